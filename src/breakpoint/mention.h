// The pieces that the kinds of breakpoint put their announcements together from; for this folder only.
#pragma once

#include <string_view>

namespace kiv {

struct bp_location;
struct breakpoint;

// " at ADDRESS: file FILE, line N." and its variants.
void mention_position(const breakpoint* b);

// The reason for a stop and the disposition, which only the machine interface shows.
void print_stop_reason_fields(const breakpoint* b, std::string_view reason);

// Reminds the user, at a stop, that the breakpoint is not quite where it was asked for.
void repeat_adjustment_warning(const breakpoint* b, const bp_location& location);

} // namespace kiv

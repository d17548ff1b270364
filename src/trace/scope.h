// Static tracepoint markers as the target describes them.
#pragma once

#include "common/basic_types.h"
#include "trace/tracepoint.h"

#include <string_view>
#include <vector>

namespace kiv {

struct breakpoint;

// The static tracepoints with a location at the address, once for each such location.
std::vector<breakpoint*> static_tracepoints_at(core_addr address);

// "ADDRESS:HEX-ID:HEX-EXTRA", as the remote target receives it. The extra data runs to the end of the text; the offset
// at which it starts goes to `extra_data_start` when that is given.
static_tracepoint_marker parse_marker_definition(std::string_view text, std::size_t* extra_data_start = nullptr);

} // namespace kiv

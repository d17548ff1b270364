// The breakpoint commands and the operations behind them, for the other modules that offer them.
#pragma once

#include "breakpoint/kinds.h"
#include "common/basic_types.h"
#include "utility/function_ref.h"

#include <string>
#include <string_view>

namespace kiv {

struct breakpoint;
struct linespec_result;
struct ui_out;

void break_command(std::string_view args, bool from_tty);
// The same for a location that the caller has decoded already: `decoded` is what `location` decodes to.
void break_at_decoded_location(std::string_view location, const linespec_result& decoded, bool from_tty);
void tbreak_command(std::string_view args, bool from_tty);

// Watchpoints on an expression; no options are looked for in the text.
void watch_expression(std::string_view text, bool from_tty);
void read_watch_expression(std::string_view text, bool from_tty);
void access_watch_expression(std::string_view text, bool from_tty);

// Visits the breakpoints of a list of numbers and ranges, and reports the words that name none.
void for_each_numbered_breakpoint(std::string_view list, function_ref<void(breakpoint*)> visit);

void enable_breakpoint_with_disposition(breakpoint* b, bp_disposition disposition, int count);
void disable_one_breakpoint(breakpoint* b);
void apply_ignore_count(longest number, int count, bool from_tty);

// "info breakpoints".
void breakpoints_info(std::string_view args, bool from_tty);

// Prints the "bkpt" tuple of one breakpoint. Answers false when none has that number; errors propagate.
bool query_breakpoint(ui_out& out, int number);

} // namespace kiv

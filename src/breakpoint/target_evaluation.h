// Conditions and dynamic printfs that the target evaluates by itself; for this folder only.
#pragma once

#include "breakpoint/breakpoint.h"

#include <string_view>

namespace kiv {

// Whether the "condition-evaluation" setting comes to "target" at present.
bool condition_evaluation_is_target();

// That, and the target is able to. Everything below does nothing without it.
bool conditions_go_to_target();

// Changes only mark locations. The next insertion at an address compiles and sends all its conditions.
void mark_breakpoint_modified(breakpoint* b);
void mark_breakpoint_location_modified(bp_location* location);
void force_breakpoint_reinsertion(const bp_location& location);
void build_target_condition_list(bp_location& location);

// "host", "target" or "host or target".
std::string_view bp_condition_evaluator(const breakpoint* b);
std::string_view bp_location_condition_evaluator(const bp_location& location);

// The locations of ordinary breakpoints that share the address and program space of this one.
std::vector<bp_location*> breakpoint_locations_sharing(const bp_location& location);

// ---- In dprintf.cpp

void build_target_command_list(bp_location& location);

// Makes a dynamic printf's command list from its format and arguments.
void update_dprintf_command_list(breakpoint* b);

// A dynamic printf prints where it is hit, and so does not take the stop: the "continue" of its list is what the
// user sees of that, and the program stays where another breakpoint or a step stops it. A failure to print has been
// reported when this returns. A list that the user gave the breakpoint instead of its own is left to run at the stop.
// A call that the arguments make passes by the dynamic printf, neither printing nor stopping there.
enum class dprintf_hit { printed, failed, other_commands, within_own_printing };
dprintf_hit dprintf_print_at_hit(breakpoint* b);

} // namespace kiv

// The kinds of breakpoint, and the other small enumerations that describe one.
#pragma once

#include <string_view>

namespace kiv {

enum bptype : int {
    bp_none,
    bp_breakpoint,
    bp_hardware_breakpoint,
    bp_until,
    bp_finish,
    bp_watchpoint,
    bp_hardware_watchpoint,
    bp_read_watchpoint,
    bp_access_watchpoint,
    bp_longjmp,
    bp_longjmp_resume,
    bp_longjmp_call_dummy,
    bp_exception,
    bp_exception_resume,
    bp_step_resume,
    bp_hp_step_resume,
    bp_watchpoint_scope,
    bp_call_dummy,
    bp_std_terminate,
    bp_shlib_event,
    bp_thread_event,
    bp_overlay_event,
    bp_longjmp_master,
    bp_std_terminate_master,
    bp_exception_master,
    bp_catchpoint,
    bp_tracepoint,
    bp_fast_tracepoint,
    bp_static_tracepoint,
    bp_dprintf,
    bp_jit_event,
    bp_zelk_ifunc_resolver,
    bp_zelk_ifunc_resolver_return,
};

enum class bp_enable_state {
    disabled,
    enabled,
    call_disabled, // for as long as a function of the program is being called
    permanent,     // the breakpoint instruction is part of the program's own code
};

// What becomes of a breakpoint once it has stopped the program.
enum class bp_disposition { delete_when_hit, delete_at_next_stop, disable, keep };

// How a stop is to be shown after the breakpoints have had their say.
enum print_stop_action { print_unknown = -1, print_src_and_loc, print_src_only, print_nothing };

// The words of the Type and Disp columns.
std::string_view bptype_description(bptype type);
std::string_view disposition_word(bp_disposition disposition);

} // namespace kiv

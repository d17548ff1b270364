// The stop chain: which breakpoints explain a stop, what is to be done about it, and what the user is told.
#pragma once

#include "breakpoint/breakpoint.h"
#include "common/ptid.h"
#include "value/value.h"

#include <memory>
#include <span>
#include <vector>

namespace kiv {

enum target_waitkind : int;

enum class bpstat_printing {
    normal, // ask the breakpoint
    noop,
    done, // the message is out already; the frame is still to be shown
};

// One location that was hit.
struct bpstat {
    bp_location_ref bp_location_at;
    breakpoint_handle breakpoint_at; // null once that breakpoint is deleted
    std::shared_ptr<const counted_command_line> commands;
    value_ref old_val; // a watchpoint's value before the change
    bool print = true;
    bool stop = true;
    bpstat_printing print_it = bpstat_printing::normal;
};

// A plain value: copy it to save it, clear it to release it. It is empty when nothing explains the stop.
using bpstat_chain = std::vector<bpstat>;

// In order of rising priority.
enum bpstat_what_main_action {
    BPSTAT_WHAT_NONE,
    BPSTAT_WHAT_SINGLE, // step over the breakpoint and go on
    BPSTAT_WHAT_SET_LONGJMP_RESUME,
    BPSTAT_WHAT_CLEAR_LONGJMP_RESUME,
    BPSTAT_WHAT_STEP_RESUME,
    BPSTAT_WHAT_STOP_SILENT,
    BPSTAT_WHAT_STOP_NOISY,
    BPSTAT_WHAT_HP_STEP_RESUME,
};

// How a call into the program came to its end.
enum class call_dummy_stop { none, stack_dummy, std_terminate };

struct bpstat_decision {
    bpstat_what_main_action main_action = BPSTAT_WHAT_NONE;
    call_dummy_stop call_dummy = call_dummy_stop::none;
    bool is_longjmp = false; // the longjmp actions serve exceptions too
};

// Builds the chain: tests conditions, counts hits and compares watched values.
bpstat_chain bpstat_for_stop(const address_space* aspace, core_addr stop_address, ptid thread,
                             const wait_status_record& status);

bpstat_decision bpstat_what(const bpstat_chain& chain);
print_stop_action bpstat_print(const bpstat_chain& chain, target_waitkind kind);
bool bpstat_causes_stop(const bpstat_chain& chain);
const bpstat* bpstat_find_breakpoint(const bpstat_chain& chain, const breakpoint* b);

// Whether a software watchpoint needs the program to be single-stepped.
bool bpstat_should_step();

// Asks the target whether a watchpoint caused the stop, and marks the hardware watchpoints accordingly.
bool watchpoints_triggered(const wait_status_record& status);

// Deletes the temporary breakpoints that stopped, and all that were waiting for the next stop to be deleted.
void auto_delete_breakpoints(const bpstat_chain& chain);

// Runs the command lists of the current thread's stop, and of each further stop that they lead to.
void bpstat_run_breakpoint_commands();
void clear_stop_actions();

// Reads the list of shared libraries again.
void handle_solib_event();
void print_solib_event(bool is_catchpoint);

} // namespace kiv

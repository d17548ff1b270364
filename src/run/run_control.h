// Run control: letting the program run, waiting for it, and finishing its stop.
//
// A command calls clear_proceed_status, says in the thread's record how far it is to go, and calls proceed.
#pragma once

#include "common/basic_types.h"
#include "common/ptid.h"
#include "target/target_vector.h"

#include <optional>

namespace kiv {

// The pc of the current thread at its last event, or when it was made current.
core_addr current_stop_pc();

// Settings.
extern bool non_stop;
extern bool observer_mode;
extern bool schedule_multiple;
extern bool step_mode; // "step" stops in functions without line information
extern bool detach_on_fork;
extern bool disable_randomization;
extern int stop_on_solib_events;
extern int debug_run_control;
extern bool debug_displaced_stepping;
extern exec_direction execution_direction;

enum class proceed_mode {
    run,
    step,              // for a stepping command
    stop_at_next_trap, // and say nothing of it
};

// The address to proceed from when the thread goes on where it stopped.
inline constexpr std::nullopt_t where_stopped = std::nullopt;

void clear_proceed_status();

// Resumes the current thread. Unless the target is asynchronous, returns when the program has stopped again.
void proceed(std::optional<core_addr> address, kiv_signal signal, proceed_mode mode);

// Handles events until one ends in a stop.
void wait_for_inferior();

// Tells the user of the stop and brings the debugger back into its stopped state.
void normal_stop();

// The way in from the event loop, for asynchronous targets.
void inferior_event_handler(inferior_event event);

// Resets run control before a program is started or attached.
void init_wait_for_inferior();

// After connecting to a program that runs already: waits for its first stop and reports it.
void start_remote(bool from_tty);

struct target_event {
    kiv::ptid ptid{};
    wait_status_record status;
};
const target_event& get_last_target_status();

// Follows a change of the target's permissions.
void recompute_observer_mode();

// Makes "exec-direction" forward again, for when the target that could run backwards goes.
void reset_execution_direction();

} // namespace kiv

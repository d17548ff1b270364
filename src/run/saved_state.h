// The state of a stopped program, put aside while the debugger calls a function in it.
#pragma once

#include <memory>

namespace kiv {

struct regcache;

// What the program needs to go on where it was: registers, stop signal, stop pc and signal information.
struct saved_program_state;

struct discard_program_state {
    void operator()(saved_program_state* state) const;
};
using saved_program_state_ptr = std::unique_ptr<saved_program_state, discard_program_state>;

// Also clears the current thread's stop signal.
saved_program_state_ptr save_program_state();
void restore_program_state(saved_program_state_ptr state);
regcache* program_state_registers(saved_program_state* state);

// What the debugger needs to go on with its command: the thread's stepping state and the selected frame.
struct saved_command_state;

struct discard_command_state {
    void operator()(saved_command_state* state) const;
};
using saved_command_state_ptr = std::unique_ptr<saved_command_state, discard_command_state>;

// Also takes the current thread's momentary breakpoints from it.
saved_command_state_ptr save_command_state();
void restore_command_state(saved_command_state_ptr state);

} // namespace kiv

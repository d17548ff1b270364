// The commands that start, resume and let go of the program, as far as other modules use them.
#pragma once

#include "common/ptid.h"

#include <string_view>

namespace kiv {

struct target_vector;
struct thread_record;
struct type;
struct value;

// Removes a trailing "&" and tells whether there was one.
bool take_background_suffix(std::string_view& args);

void continue_resume(bool all_threads);
void proceed_thread(thread_record* thread);
void interrupt_program(bool all_threads);

void attach_command(std::string_view args, bool from_tty);
void detach_command(std::string_view args, bool from_tty);

// The set-up that follows the creation of a process, or attaching to one.
void complete_inferior_setup(target_vector* target, bool from_tty);
// Takes hold of a process that the target found by itself, as attach would, stopping it first when it runs.
void adopt_new_inferior(ptid thread, bool leave_running, bool from_tty);
// The same for a process that the target found in the event that it is reporting, stopped: the stop is shown as the
// event's, once, by the one who waits for it.
void adopt_reporting_inferior(ptid thread);

// What the function that has just finished returned; null when that cannot be known.
value* get_return_value(value* function, type* value_type);

} // namespace kiv

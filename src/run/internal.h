// What the command files of this folder share.
#pragma once

#include "cli/command.h"
#include "common/continuation.h"
#include "run/thread.h"

#include <string_view>
#include <utility>

namespace kiv {

struct frame_record;
struct ui_out;

// The sub-commands of "kill".
extern command_list killlist;

void register_inferior_commands();
void register_lifecycle_commands();
void register_step_commands();
void register_finish_command();
void register_environment_commands();
void register_register_commands();

// "(running)", or the frame with its source line, to end a line that announces a switch.
void print_selected_thread_position(ui_out& out);

// Raises the error that says why the current thread cannot be set going, if there is one.
void require_resumable_thread();

// Takes a trailing "&" off the arguments; without one, an asynchronous target is given the terminal until it stops.
void choose_foreground_or_background(std::string_view& args);
// The first half alone: tells whether the command is to run in the background, if the target can do that at all.
bool take_background_request(std::string_view& args);
void run_in_foreground();

// Whether proceed has returned with the program still running, as it does on an asynchronous target.
bool command_still_running();

// To be called after proceed: runs the action now, or when the command of that thread has ended.
void when_command_ends(int thread_number, continuation action);

// Keeps a longjmp or an exception from carrying the thread out of the frame unseen, for as long as it exists.
class longjmp_guard {
public:
    longjmp_guard() = default;
    longjmp_guard(thread_record* thread, const frame_id& frame);
    longjmp_guard(longjmp_guard&& other) noexcept : thread_number_(std::exchange(other.thread_number_, 0)) {}
    ~longjmp_guard();

private:
    int thread_number_ = 0;
};

} // namespace kiv

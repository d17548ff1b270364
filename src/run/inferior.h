// Inferiors: the programs that the debugger debugs or is ready to debug. One always exists, and one is current.
#pragma once

#include "common/basic_types.h"
#include "common/continuation.h"
#include "common/data_key.h"
#include "run/environment.h"
#include "run/program_space.h"
#include "utility/function_ref.h"

#include <list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

// How the next stop is to be treated.
enum quiet_stop {
    QUIET_STOP_NONE,
    QUIET_STOP,        // start-up and library loading: the stop is not reported
    QUIET_STOP_REMOTE, // the first stop of a remote connection
    QUIET_STOP_ATTACH, // a stop without a real signal ends the attach silently
};

struct inferior {
    int number = 0;
    int pid = 0; // 0 while there is no process
    bool pid_is_made_up = false;
    quiet_stop stop_soon = QUIET_STOP_NONE;
    bool removable = false; // made automatically, and pruned once it has no process
    std::shared_ptr<address_space> aspace;
    program_space* pspace = nullptr;

    // For the next run.
    std::string args;
    std::string terminal; // empty for the debugger's own
    kiv::environment environment;

    bool was_attached = false;
    inferior* vfork_parent = nullptr;
    inferior* vfork_child = nullptr;
    bool detach_pending = false;      // detach when the vfork child execs or exits
    bool awaiting_vfork_done = false; // the vfork child still shares this memory
    bool detaching = false;
    continuation_list continuations;
    std::optional<longest> exit_code;
    int symbol_read_flags = 0;
    data_registry module_data;
};

// Newest first.
extern std::list<inferior>& inferior_list;

// The setting "print inferior-events".
extern bool print_inferior_events;

// `announce` is false for a machine interface, whose stream the notice of the first inferior would corrupt.
void initialize_inferiors(bool announce);

inferior* current_inferior();
void set_current_inferior(inferior* inf);

// The caller binds the new record to its spaces.
inferior* add_inferior_silent(int pid);
inferior* add_inferior(int pid);
inferior* add_inferior_with_spaces();
void inferior_appeared(inferior* inf, int pid);

// The process is gone; the record stays, ready to run again.
void exit_inferior(int pid);
void exit_inferior_silent(int pid);
void exit_inferior_num_silent(int number);
void detach_inferior(int pid); // announced as detached
void discard_all_inferiors();
// The same, but the threads live on: another inferior has taken the process over.
void disown_process(inferior* inf);

// The record goes too.
void delete_inferior_common(inferior* inf, bool silent);
void delete_inferior(int pid); // announced as exited
void delete_inferior_silent(int pid);
void prune_inferiors();

// Forgets every inferior without notice; numbering starts again, and there is no current inferior until the caller
// makes one current.
void init_inferior_list();

inferior* find_inferior_id(longest number);
bool valid_inferior_id(int number);
inferior* find_inferior_pid(int pid);
inferior* find_inferior_for_program_space(const program_space* pspace);
int inferior_number_of_pid(int pid);    // 0 when there is none
int pid_of_inferior_number(int number); // -1 when there is none
bool in_inferior_list(int pid);
int number_of_inferiors();
bool have_inferiors();      // some inferior has a process
bool have_live_inferiors(); // and that process can execute

// Gives the first inferior for which the callback, which may delete it, answers true.
inferior* iterate_over_inferiors(function_ref<bool(inferior*)> callback);

// The current inferior's settings for its next run.
void set_inferior_args(std::string_view args);
void set_inferior_argv(std::span<const std::string> words);
const std::string& get_inferior_args();
void set_inferior_io_terminal(std::string_view name);
const std::string& get_inferior_io_terminal();

class scoped_restore_current_inferior {
public:
    scoped_restore_current_inferior() = default;
    scoped_restore_current_inferior(const scoped_restore_current_inferior&) = delete;
    scoped_restore_current_inferior& operator=(const scoped_restore_current_inferior&) = delete;
    ~scoped_restore_current_inferior() { set_current_inferior(saved); }

private:
    inferior* saved = current_inferior();
};

} // namespace kiv

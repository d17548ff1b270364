// The target stack and its entry points. An operation without an entry point here is called through the slot of
// `current_target`, which is never empty unless its comment says so.
#pragma once

#include "target/target_vector.h"

namespace kiv {

struct objfile;

// The stack flattened into one record. Its `beneath` is the top of the stack.
extern target_vector current_target;

inline target_vector* top_target()
{
    return current_target.beneath;
}

// Registers a kind of target and its "target NAME" command. The record must live for ever.
struct cmd_list_element;
// Gives the command "target NAME" that opens it.
cmd_list_element* add_target(target_vector* target);

void push_target(target_vector* target);
bool unpush_target(target_vector* target);
void pop_target();
void pop_all_targets_above(strata stratum, bool quitting);
void pop_all_targets(bool quitting);
void target_close(target_vector* target, bool quitting);
bool target_is_pushed(const target_vector* target);

// What every target's open routine does first: gets rid of the program being debugged.
void target_preopen(bool from_tty);
// Forgets what was learnt from the previous process.
void target_pre_inferior();
void target_require_runnable();

// The one registered target that can run a program. Failing that: an error naming the purpose, or, with none, null.
target_vector* find_default_run_target(std::string_view purpose);
void find_default_attach(target_vector*, std::string_view args, bool from_tty);
// Refuses, when the target that "attach" would use cannot attach, before the program that runs now is killed for it.
void target_require_attach();
void find_default_create_inferior(target_vector*, std::string_view exec_file, std::string_view args,
                                  std::span<const std::string> environment, bool from_tty);

[[noreturn]] void noprocess();
[[noreturn]] void tcomplain();

// For the slots of targets.
longest default_xfer_partial(target_vector* target, const transfer_request& request);
bool default_child_has_all_memory(target_vector*);
bool default_child_has_memory(target_vector*);
bool default_child_has_stack(target_vector*);
bool default_child_has_registers(target_vector*);
bool default_child_has_execution(target_vector*, ptid thread);
std::string normal_pid_to_str(ptid thread);
void generic_mourn_inferior();

// Processes.
void target_attach(std::string_view args, bool from_tty);
void target_detach(std::string_view args, bool from_tty);
void target_disconnect(std::string_view args, bool from_tty);
void target_create_inferior(std::string_view exec_file, std::string_view args, std::span<const std::string> environment,
                            bool from_tty);
void target_load(std::string_view args, bool from_tty);
void target_kill();
void target_mourn_inferior();
int target_follow_fork(bool follow_child);
void target_info_proc(std::string_view args, info_proc_what what);
std::optional<std::string> target_get_osdata(std::string_view type);

// Running.
void target_resume(ptid thread, bool step, kiv_signal signal);
ptid target_wait(ptid thread, wait_status_record& status, int options);
void target_stop(ptid thread);
void target_pass_signals(std::span<const bool> by_signal);
void target_program_signals(std::span<const bool> by_signal);

// Threads and their registers.
bool target_thread_alive(ptid thread);
void target_find_new_threads();
std::string target_pid_to_str(ptid thread);
std::string target_thread_name(thread_record* thread);
int target_core_of_thread(ptid thread);
kivarch* target_thread_architecture(ptid thread);
address_space* target_thread_address_space(ptid thread);
core_addr target_translate_tls_address(objfile* objfile, core_addr offset);
void target_fetch_registers(regcache* registers, int regno);
void target_prepare_to_store(regcache* registers);
void target_store_registers(regcache* registers, int regno);

// Breakpoints and watchpoints.
int target_insert_breakpoint(kivarch* arch, bp_target_info* placement);
int target_remove_breakpoint(kivarch* arch, bp_target_info* placement);
int target_insert_mask_watchpoint(core_addr address, core_addr mask, watch_access access);
int target_remove_mask_watchpoint(core_addr address, core_addr mask, watch_access access);
int target_masked_watch_num_registers(core_addr address, core_addr mask);
int target_ranged_break_num_registers();

// The first answer from the given target downwards; null when there is none.
section_table* target_get_section_table(target_vector* target);
const target_desc* target_read_description(target_vector* target);

void target_flash_erase(ulongest address, longest length);
void target_flash_done();

// What the stack has and can do.
bool target_has_memory();
bool target_has_stack();
bool target_has_registers();
bool target_has_execution_1(ptid thread);
bool target_has_execution_current_thread();
bool target_supports_non_stop();
bool target_supports_disable_randomization();
bool target_can_async_p();
bool target_can_execute_reverse();

// The terminal. These may be called before the stack exists.
void target_terminal_inferior();
void target_terminal_ours();
void target_terminal_ours_for_output();

// A front end's hooks, run after an attach, and after a detach or the end of a process.
inline void (*attach_hook)() = nullptr;
inline void (*detach_hook)() = nullptr;

// Settings.
extern int targetdebug;
extern bool target_async_permitted;
extern bool trust_readonly;
extern bool stack_cache_enabled_p;
extern bool may_write_registers;
extern bool may_write_memory;
extern bool may_insert_breakpoints;
extern bool may_insert_tracepoints;
extern bool may_insert_fast_tracepoints;
extern bool may_stop;

// Makes what "show" says of the permissions and of "target-async" agree with the flags above.
void update_target_permissions();

} // namespace kiv

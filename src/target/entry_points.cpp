// The entry points of the target stack: each finds the target that implements an operation, calls it, and brings
// the debugger's own state up to date.
#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "breakpoint/internal.h"
#include "breakpoint/locations.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/options.h"
#include "frame/frame.h"
#include "frame/inline_frames.h"
#include "ruk/io.h"
#include "run/displaced_stepping.h"
#include "run/thread.h"
#include "symtab/objfile.h"
#include "target/exec.h"
#include "target/internal.h"

namespace kiv {

namespace {

using slots = target_vector;

// For the operations without which there is nothing to fall back on; `otherwise` raises the error.
template <typename Slot>
target_vector* required_target(Slot slots::*slot, function_ref<void()> otherwise)
{
    target_vector* target = first_target_with(slot);
    if (!target)
        otherwise();
    return target;
}

template <typename Slot>
target_vector* expected_target(Slot slots::*slot, std::string_view purpose)
{
    return required_target(slot, [&] { KIV_INTERNAL_ERROR("could not find a target to %s", purpose); });
}

template <typename Slot, typename... Args>
bool any_target_has(Slot slots::*slot, Args... args)
{
    for (target_vector* target = top_target(); target; target = target->beneath)
        if ((target->*slot)(target, args...))
            return true;
    return false;
}

bool ask_first_target(bool (*slots::*slot)())
{
    const target_vector* target = first_target_with(slot);
    return target && (target->*slot)();
}

void send_signal_set(void (*slots::*slot)(std::span<const bool>), std::string_view name, std::span<const bool> set)
{
    const target_vector* target = first_target_with(slot);
    if (!target)
        return;
    if (targetdebug) {
        log_printf("%s (%d, {", name, set.size());
        for (std::size_t signal = 0; signal < set.size(); ++signal)
            if (set[signal])
                log_printf(" %s", kiv_signal_to_name(static_cast<kiv_signal>(signal)));
        log_printf(" })\n");
    }
    (target->*slot)(set);
}

int change_mask_watchpoint(decltype(slots::to_insert_mask_watchpoint) slots::*slot, std::string_view name,
                           core_addr address, core_addr mask, watch_access access)
{
    target_vector* target = first_target_with(slot);
    if (!target)
        return 1;
    const int result = (target->*slot)(target, address, mask, access);
    trace_target("%s (0x%08x, 0x%08x, %d) = %d\n", name, address, mask, access, result);
    return result;
}

[[noreturn]] void explain_tls_failure(const exception& failure, const objfile* file)
{
    const bool is_library = file->flags & objfile_shared;
    const std::string_view kind = is_library ? "shared library" : "executable file";
    switch (failure.code) {
    case error_code::tls_no_library_support:
        throw_formatted_error("Cannot find thread-local variables in this thread library.");
    case error_code::tls_load_module_not_found:
        throw_formatted_error("Cannot find %s `%s' in dynamic linker's load module list", kind, file->name);
    case error_code::tls_not_allocated_yet:
        throw_formatted_error(
            "The inferior has not yet allocated storage for thread-local variables in\nthe %s `%s'\nfor %s",
            is_library ? "shared library" : "executable", file->name, target_pid_to_str(inferior_ptid));
    case error_code::tls_generic:
        throw_formatted_error("Cannot find thread-local storage for %s, %s %s:\n%s", target_pid_to_str(inferior_ptid),
                              kind, file->name, failure.message);
    default: throw_exception(failure);
    }
}

} // namespace

// Processes

void target_attach(std::string_view args, bool from_tty)
{
    target_vector* target = expected_target(&slots::to_attach, "attach");
    target->to_attach(target, args, from_tty);
    trace_target("target_attach (%s, %d)\n", text_or_null(args), from_tty);
}

void target_detach(std::string_view args, bool from_tty)
{
    if (!kivarch_has_global_breakpoints(target_kivarch) && inferior_ptid != null_ptid)
        remove_breakpoints_pid(inferior_ptid.pid);
    finish_displaced_step_before_detach();
    target_vector* target = expected_target(&slots::to_detach, "detach");
    target->to_detach(target, args, from_tty);
    trace_target("target_detach (%s, %d)\n", text_or_null(args), from_tty);
}

void target_disconnect(std::string_view args, bool from_tty)
{
    remove_breakpoints();
    target_vector* target = required_target(&slots::to_disconnect, tcomplain);
    trace_target("target_disconnect (%s, %d)\n", text_or_null(args), from_tty);
    target->to_disconnect(target, args, from_tty);
}

void target_create_inferior(std::string_view exec_file, std::string_view args, std::span<const std::string> environment,
                            bool from_tty)
{
    target_vector* target = expected_target(&slots::to_create_inferior, "create inferior");
    target->to_create_inferior(target, exec_file, args, environment, from_tty);
    trace_target("target_create_inferior (%s, %s, xxx, %d)\n", text_or_null(exec_file), args, from_tty);
}

void target_load(std::string_view args, bool from_tty)
{
    target_dcache_invalidate();
    current_target.to_load(args, from_tty);
}

void target_kill()
{
    target_vector* target = required_target(&slots::to_kill, noprocess);
    trace_target("target_kill ()\n");
    target->to_kill(target);
}

void target_mourn_inferior()
{
    target_vector* target = expected_target(&slots::to_mourn_inferior, "follow mourn inferior");
    target->to_mourn_inferior(target);
    trace_target("target_mourn_inferior ()\n");
    ruk_cache_close_all();
}

void generic_mourn_inferior()
{
    const ptid mourned = std::exchange(inferior_ptid, null_ptid);
    // Before anything deletes a breakpoint, which would try to lift it from the dead process.
    mark_breakpoints_out();
    if (mourned != null_ptid)
        exit_inferior(mourned.pid);
    reset_breakpoints_for_new_run(inferior_phase::exited);
    registers_changed();
    // The next process may have the same identifier.
    target_dcache_invalidate();
    reopen_exec_file();
    reinit_frame_cache();
    if (detach_hook)
        detach_hook();
}

int target_follow_fork(bool follow_child)
{
    target_vector* target = expected_target(&slots::to_follow_fork, "follow fork");
    const int result = target->to_follow_fork(target, follow_child);
    trace_target("target_follow_fork (%d) = %d\n", follow_child, result);
    return result;
}

void target_info_proc(std::string_view args, info_proc_what what)
{
    target_vector* target = first_target_with(&slots::to_info_proc, top_or_default_run_target(process_stratum, {}));
    if (!target)
        throw_formatted_error("Not supported on this target.");
    target->to_info_proc(target, args, what);
    trace_target("target_info_proc (\"%s\", %d)\n", args, what);
}

std::optional<std::string> target_get_osdata(std::string_view type)
{
    return target_read_stralloc(top_or_default_run_target(process_stratum, "get OS data"), TARGET_OBJECT_OSDATA, type);
}

// Running

void target_resume(ptid thread, bool step, kiv_signal signal)
{
    target_dcache_invalidate();
    target_vector* target = required_target(&slots::to_resume, noprocess);
    target->to_resume(target, thread, step, signal);
    trace_target("target_resume (%d, %s, %s)\n", thread.pid, step ? "step" : "continue", kiv_signal_to_name(signal));
    registers_changed_ptid(thread);
    set_executing(thread, true);
    set_running(thread, true);
    clear_inline_frame_state(thread);
}

ptid target_wait(ptid thread, wait_status_record& status, int options)
{
    target_vector* target = required_target(&slots::to_wait, noprocess);
    const ptid reporter = target->to_wait(target, thread, status, options);
    if (targetdebug)
        log_printf("target_wait (%d, status) = %d,   %s\n", thread.pid, reporter.pid, wait_status_to_string(status));
    return reporter;
}

void target_stop(ptid thread)
{
    if (may_stop)
        current_target.to_stop(thread);
    else
        report_warning("May not interrupt or stop the target, ignoring attempt");
}

void target_pass_signals(std::span<const bool> by_signal)
{
    send_signal_set(&slots::to_pass_signals, "target_pass_signals", by_signal);
}

void target_program_signals(std::span<const bool> by_signal)
{
    send_signal_set(&slots::to_program_signals, "target_program_signals", by_signal);
}

// Threads and their registers

bool target_thread_alive(ptid thread)
{
    target_vector* target = first_target_with(&slots::to_thread_alive);
    if (!target)
        return false;
    const bool alive = target->to_thread_alive(target, thread);
    trace_target("target_thread_alive (%d) = %d\n", thread.pid, alive);
    return alive;
}

void target_find_new_threads()
{
    if (target_vector* target = first_target_with(&slots::to_find_new_threads)) {
        target->to_find_new_threads(target);
        trace_target("target_find_new_threads ()\n");
    }
}

std::string normal_pid_to_str(ptid thread)
{
    return string_printf("process %d", thread.pid);
}

std::string target_pid_to_str(ptid thread)
{
    target_vector* target = first_target_with(&slots::to_pid_to_str);
    return target ? target->to_pid_to_str(target, thread) : normal_pid_to_str(thread);
}

std::string target_thread_name(thread_record* thread)
{
    return current_target.to_thread_name(thread);
}

int target_core_of_thread(ptid thread)
{
    target_vector* target = first_target_with(&slots::to_core_of_thread);
    if (!target)
        return -1;
    const int core = target->to_core_of_thread(target, thread);
    trace_target("target_core_of_thread (%d) = %d\n", thread.pid, core);
    return core;
}

kivarch* target_thread_architecture(ptid thread)
{
    return current_target.to_thread_architecture(&current_target, thread);
}

address_space* target_thread_address_space(ptid thread)
{
    if (target_vector* target = first_target_with(&slots::to_thread_address_space)) {
        address_space* aspace = target->to_thread_address_space(target, thread);
        KIV_ASSERT(aspace);
        if (targetdebug)
            log_printf("target_thread_address_space (%s) = %d\n", target_pid_to_str(thread), aspace->number);
        return aspace;
    }
    trace_target("pid %d for ptid (%d, %ld,%ld)\n", thread.pid, thread.pid, thread.lwp, thread.tid);
    const inferior* owner = find_inferior_pid(thread.pid);
    if (!owner || !owner->aspace)
        KIV_INTERNAL_ERROR("Can't determine the current address space of thread %s inf %s\n", target_pid_to_str(thread),
                           host_address_string(owner));
    return owner->aspace.get();
}

core_addr target_translate_tls_address(objfile* file, core_addr offset)
{
    target_vector* target = first_target_with(&slots::to_thread_local_storage_address);
    if (!target || !kivarch_fetch_tls_load_module_address_p(target_kivarch))
        throw_formatted_error("Cannot find thread-local variables on this target");
    try {
        const core_addr load_module = kivarch_fetch_tls_load_module_address(target_kivarch, file);
        if (load_module == 0)
            throw_error(error_code::tls_load_module_not_found, "TLS load module not found");
        return target->to_thread_local_storage_address(target, inferior_ptid, load_module, offset);
    } catch (const exception& failure) {
        explain_tls_failure(failure, file);
    }
}

void target_fetch_registers(regcache* registers, int regno)
{
    if (target_vector* target = first_target_with(&slots::to_fetch_registers)) {
        target->to_fetch_registers(target, registers, regno);
        trace_register("target_fetch_registers", registers, regno);
    }
}

void target_prepare_to_store(regcache* registers)
{
    current_target.to_prepare_to_store(registers);
}

void target_store_registers(regcache* registers, int regno)
{
    if (!may_write_registers)
        throw_formatted_error("Writing to registers is not allowed (regno %d)", regno);
    target_vector* target = required_target(&slots::to_store_registers, noprocess);
    target->to_store_registers(target, registers, regno);
    trace_register("target_store_registers", registers, regno);
}

// Breakpoints and watchpoints

int target_insert_breakpoint(kivarch* arch, bp_target_info* placement)
{
    if (may_insert_breakpoints)
        return current_target.to_insert_breakpoint(arch, placement);
    report_warning("May not insert breakpoints");
    return 1;
}

int target_remove_breakpoint(kivarch* arch, bp_target_info* placement)
{
    if (may_insert_breakpoints)
        return current_target.to_remove_breakpoint(arch, placement);
    report_warning("May not remove breakpoints");
    return 1;
}

int target_insert_mask_watchpoint(core_addr address, core_addr mask, watch_access access)
{
    return change_mask_watchpoint(&slots::to_insert_mask_watchpoint, "target_insert_mask_watchpoint", address, mask,
                                  access);
}

int target_remove_mask_watchpoint(core_addr address, core_addr mask, watch_access access)
{
    return change_mask_watchpoint(&slots::to_remove_mask_watchpoint, "target_remove_mask_watchpoint", address, mask,
                                  access);
}

int target_masked_watch_num_registers(core_addr address, core_addr mask)
{
    target_vector* target = first_target_with(&slots::to_masked_watchpoint_register_count);
    return target ? target->to_masked_watchpoint_register_count(target, address, mask) : -1;
}

int target_ranged_break_num_registers()
{
    target_vector* target = first_target_with(&slots::to_ranged_breakpoint_register_count);
    return target ? target->to_ranged_breakpoint_register_count(target) : -1;
}

// Descriptions and flash

section_table* target_get_section_table(target_vector* target)
{
    trace_target("target_get_section_table ()\n");
    target = first_target_with(&slots::to_get_section_table, target);
    return target ? target->to_get_section_table(target) : nullptr;
}

const target_desc* target_read_description(target_vector* target)
{
    for (; target; target = target->beneath)
        if (target->to_read_description)
            if (const target_desc* description = target->to_read_description(target))
                return description;
    return nullptr;
}

void target_flash_erase(ulongest address, longest length)
{
    target_vector* target = required_target(&slots::to_flash_erase, tcomplain);
    trace_target("target_flash_erase (0x%x, %016x)\n", address, length);
    target->to_flash_erase(target, address, length);
}

void target_flash_done()
{
    target_vector* target = required_target(&slots::to_flash_done, tcomplain);
    trace_target("target_flash_done\n");
    target->to_flash_done(target);
}

// What the stack has and can do

bool target_has_memory()
{
    return any_target_has(&slots::to_has_memory);
}

bool target_has_stack()
{
    return any_target_has(&slots::to_has_stack);
}

bool target_has_registers()
{
    return any_target_has(&slots::to_has_registers);
}

bool target_has_execution_1(ptid thread)
{
    return any_target_has(&slots::to_has_execution, thread);
}

bool target_has_execution_current_thread()
{
    return target_has_execution_1(inferior_ptid);
}

bool default_child_has_all_memory(target_vector*)
{
    return inferior_ptid != null_ptid;
}

bool default_child_has_memory(target_vector*)
{
    return inferior_ptid != null_ptid;
}

bool default_child_has_stack(target_vector*)
{
    return inferior_ptid != null_ptid;
}

bool default_child_has_registers(target_vector*)
{
    return inferior_ptid != null_ptid;
}

bool default_child_has_execution(target_vector*, ptid thread)
{
    return thread != null_ptid;
}

bool target_supports_non_stop()
{
    return ask_first_target(&slots::to_supports_non_stop);
}

bool target_supports_disable_randomization()
{
    return ask_first_target(&slots::to_can_disable_randomization);
}

bool target_can_async_p()
{
    return ask_first_target(&slots::to_can_async_p);
}

bool target_can_execute_reverse()
{
    return ask_first_target(&slots::to_can_execute_reverse);
}

// The terminal

void target_terminal_inferior()
{
    // A program that runs in the background leaves the terminal to the debugger.
    if (top_target() && (foreground_execution || !target_can_async_p()))
        current_target.to_terminal_inferior();
}

void target_terminal_ours()
{
    if (top_target())
        current_target.to_terminal_ours();
}

void target_terminal_ours_for_output()
{
    if (top_target())
        current_target.to_terminal_ours_for_output();
}

} // namespace kiv

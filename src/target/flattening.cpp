// The flattened view of the target stack: which slots are inherited, and what stands in when no target fills one.
#include "arch/kivarch.h"
#include "common/errors.h"
#include "run/thread.h"
#include "target/internal.h"
#include "target/memory_breakpoints.h"

#include <cerrno>

namespace kiv {

target_vector current_target;

namespace {

constexpr auto complain = refuse_with<tcomplain>;

int nomemory(core_addr, std::span<byte>, bool, target_vector*)
{
    errno = EIO;
    return 0;
}

bool default_watchpoint_addr_within_range(target_vector*, core_addr address, core_addr start, int length)
{
    return address >= start && longest{address - start} < length;
}

int default_region_ok_for_hw_watchpoint(core_addr, int length)
{
    return length <= kivarch_ptr_bit(target_kivarch) / 8;
}

void default_terminal_info(std::string_view, bool)
{
    unfiltered_printf("No saved terminal information.\n");
}

ptid default_get_ada_task_ptid(int lwp, int thread)
{
    return ptid_from_parts(inferior_ptid.pid, lwp, thread);
}

exec_direction default_execution_direction()
{
    if (target_can_execute_reverse() && target_can_async_p())
        KIV_INTERNAL_ERROR("to_execution_direction must be implemented for reverse async");
    return exec_direction::forward;
}

kivarch* default_thread_architecture(target_vector*, ptid)
{
    return target_kivarch;
}

longest current_xfer_partial(target_vector* target, const transfer_request& request)
{
    return target->beneath ? target->beneath->to_xfer_partial(target->beneath, request) : -1;
}

template <typename Slot>
void inherit(Slot target_vector::*slot, std::type_identity_t<Slot> fallback = {})
{
    const target_vector* supplier = first_target_with(slot);
    current_target.*slot = supplier ? supplier->*slot : fallback;
}

using slots = target_vector;

void inherit_description()
{
    inherit(&slots::to_shortname);
    inherit(&slots::to_longname);
    inherit(&slots::to_doc);
    inherit(&slots::to_stratum);
    inherit(&slots::to_magic);
    inherit(&slots::to_files_info, target_ignore);
    inherit(&slots::to_thread_control_flags);
    inherit(&slots::to_attach_returns_at_once);
    inherit(&slots::to_cannot_attach);
    inherit(&slots::to_can_run, answer<false>);
    inherit(&slots::to_can_async_p);
    inherit(&slots::to_is_async_p);
    inherit(&slots::to_can_execute_reverse);
    inherit(&slots::to_multi_process, answer<false>);
    inherit(&slots::to_evaluates_breakpoint_conditions, answer<false>);
    inherit(&slots::to_runs_breakpoint_commands, answer<false>);
}

void inherit_process_operations()
{
    inherit(&slots::to_post_attach, target_ignore);
    inherit(&slots::to_prepare_to_store, refuse_with<noprocess>);
    inherit(&slots::to_xfer_memory, nomemory);
    inherit(&slots::to_load, complain);
    inherit(&slots::to_post_startup_inferior, target_ignore);
    inherit(&slots::to_has_exited, target_ignore);
    inherit(&slots::to_extra_thread_info, target_ignore);
    inherit(&slots::to_thread_name, target_ignore);
    inherit(&slots::to_stop, target_ignore);
    inherit(&slots::to_rcmd, complain);
    inherit(&slots::to_pid_to_exec_file, target_ignore);
    inherit(&slots::to_log_command);
    inherit(&slots::to_async, complain);
    inherit(&slots::to_find_memory_regions);
    inherit(&slots::to_make_corefile_notes);
    inherit(&slots::to_get_bookmark);
    inherit(&slots::to_goto_bookmark);
    inherit(&slots::to_ada_task_thread_ptid, default_get_ada_task_ptid);
    inherit(&slots::to_execution_direction, default_execution_direction);
    inherit(&slots::to_thread_architecture, default_thread_architecture);
    inherit(&slots::to_thread_block_address, complain);
    inherit(&slots::to_apply_permissions, target_ignore);
}

void inherit_breakpoint_operations()
{
    inherit(&slots::to_insert_breakpoint, memory_insert_breakpoint);
    inherit(&slots::to_remove_breakpoint, memory_remove_breakpoint);
    inherit(&slots::to_can_use_hw_breakpoint, answer<0>);
    inherit(&slots::to_insert_hw_breakpoint, answer<-1>);
    inherit(&slots::to_remove_hw_breakpoint, answer<-1>);
    inherit(&slots::to_insert_watchpoint, answer<-1>);
    inherit(&slots::to_remove_watchpoint, answer<-1>);
    inherit(&slots::to_stopped_by_watchpoint, answer<false>);
    inherit(&slots::to_watchpoint_needs_step);
    inherit(&slots::to_watchpoint_continues);
    inherit(&slots::to_stopped_data_address, target_ignore);
    inherit(&slots::to_watchpoint_addr_within_range, default_watchpoint_addr_within_range);
    inherit(&slots::to_region_ok_for_hw_watchpoint, default_region_ok_for_hw_watchpoint);
    inherit(&slots::to_can_accel_watchpoint_condition, answer<false>);
    inherit(&slots::to_insert_fork_catchpoint, answer<1>);
    inherit(&slots::to_remove_fork_catchpoint, answer<1>);
    inherit(&slots::to_insert_vfork_catchpoint, answer<1>);
    inherit(&slots::to_remove_vfork_catchpoint, answer<1>);
    inherit(&slots::to_insert_exec_catchpoint, answer<1>);
    inherit(&slots::to_remove_exec_catchpoint, answer<1>);
    inherit(&slots::to_syscall_catchpoint, answer<1>);
}

void inherit_terminal_operations()
{
    inherit(&slots::to_terminal_init, target_ignore);
    inherit(&slots::to_terminal_inferior, target_ignore);
    inherit(&slots::to_terminal_ours_for_output, target_ignore);
    inherit(&slots::to_terminal_ours, target_ignore);
    inherit(&slots::to_terminal_save_ours, target_ignore);
    inherit(&slots::to_terminal_info, default_terminal_info);
}

void inherit_tracepoint_operations()
{
    inherit(&slots::to_can_toggle_tracepoints, answer<false>);
    inherit(&slots::to_string_tracing, answer<false>);
    inherit(&slots::to_start_trace_setup, complain);
    inherit(&slots::to_send_tracepoint, complain);
    inherit(&slots::to_tracepoint_download_allowed, answer<false>);
    inherit(&slots::to_send_trace_variable, complain);
    inherit(&slots::to_tracepoint_on, complain);
    inherit(&slots::to_tracepoint_off, complain);
    inherit(&slots::to_send_readonly_regions, complain);
    inherit(&slots::to_start_trace_run, complain);
    inherit(&slots::to_trace_run_status, answer<-1>);
    inherit(&slots::to_tracepoint_hit_status, complain);
    inherit(&slots::to_stop_trace_run, complain);
    inherit(&slots::to_select_trace_frame, target_ignore);
    inherit(&slots::to_trace_variable_value, target_ignore);
    inherit(&slots::to_write_trace_file, complain);
    inherit(&slots::to_fetch_tracepoints, answer<0>);
    inherit(&slots::to_fetch_trace_variables, answer<0>);
    inherit(&slots::to_read_trace_buffer, complain);
    inherit(&slots::to_fast_tracepoint_min_length, answer<-1>);
    inherit(&slots::to_disconnected_tracing, target_ignore);
    inherit(&slots::to_circular_trace_buffer, target_ignore);
    inherit(&slots::to_trace_notes, answer<false>);
    inherit(&slots::to_static_marker_at, answer<false>);
    inherit(&slots::to_static_markers_by_id, target_ignore);
    inherit(&slots::to_trace_frame_contents, complain);
    inherit(&slots::to_switch_agent, complain);
    inherit(&slots::to_agent_available, answer<false>);
}

} // namespace

void update_current_target(target_vector* top)
{
    current_target = {
        .beneath = top,
        .to_open = complain,
        .to_close = target_ignore,
        .to_xfer_partial = current_xfer_partial,
    };
    inherit_description();
    inherit_process_operations();
    inherit_breakpoint_operations();
    inherit_terminal_operations();
    inherit_tracepoint_operations();
    if (targetdebug)
        install_tracing_wrappers();
}

} // namespace kiv

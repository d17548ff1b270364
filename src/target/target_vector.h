// The record of operations through which every access to the program being debugged goes.
//
// A target fills the slots that it implements and leaves the others empty. A slot that takes the target itself is
// usually reached by an entry point of target/target.h, which walks the stack; the others are inherited into the
// flattened `current_target`, and are called there.
#pragma once

#include "common/basic_types.h"
#include "common/ptid.h"
#include "target/file_io.h"
#include "target/memory_regions.h"
#include "target/section_table.h"
#include "target/transfer.h"
#include "target/wait_status.h"

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct address_space;
struct bp_location;
struct bp_target_info;
struct breakpoint;
struct expression;
struct kivarch;
struct regcache;
struct static_tracepoint_marker;
struct target_desc;
struct thread_record;
struct tsv_s;
struct trace_status;
struct traceframe_info;
struct uploaded_tp;
struct uploaded_tsv;
struct ui_file;
enum class trace_find_type;
enum class watch_access;

// A higher stratum stays above a lower one on the stack, which holds at most one target of each.
enum strata { dummy_stratum, file_stratum, process_stratum, thread_stratum, record_stratum, arch_stratum };

enum class exec_direction { forward, reverse };
enum class info_proc_what { minimal, mappings, status, stat, cmdline, exe, cwd, all };

enum class inferior_event {
    ready, // the target has an event to take
    timer,
    execution_complete,
    execution_continues, // one step of a command of several has finished
};

// A bit of to_thread_control_flags.
inline constexpr int can_lock_scheduler = 1;

inline constexpr int target_magic = 3840;

struct auxv_entry {
    core_addr type = 0;
    core_addr value = 0;
};

struct trace_frame_match {
    int frame = -1; // -1 when none was found
    int tracepoint = -1;
};

struct program_memory_region {
    core_addr address = 0;
    ulongest size = 0;
    bool readable = false;
    bool writable = false;
    bool executable = false;
};

struct target_vector {
    target_vector* beneath = nullptr;
    const char* to_shortname = nullptr; // as typed after "target"
    const char* to_longname = nullptr;
    const char* to_doc = nullptr;
    void* to_data = nullptr; // private to a target that is built at run time

    // Opening and closing. to_xclose is for a target built at run time, and releases the record itself.
    void (*to_open)(std::string_view args, bool from_tty) = nullptr;
    void (*to_xclose)(target_vector*, bool quitting) = nullptr;
    void (*to_close)(bool quitting) = nullptr;
    void (*to_attach)(target_vector*, std::string_view args, bool from_tty) = nullptr;
    void (*to_post_attach)(int pid) = nullptr;
    void (*to_detach)(target_vector*, std::string_view args, bool from_tty) = nullptr;
    void (*to_disconnect)(target_vector*, std::string_view args, bool from_tty) = nullptr;

    // Running, registers (-1 is all of them) and memory.
    void (*to_resume)(target_vector*, ptid, bool step, kiv_signal) = nullptr;
    ptid (*to_wait)(target_vector*, ptid, wait_status_record& status, int options) = nullptr;
    void (*to_fetch_registers)(target_vector*, regcache*, int regno) = nullptr;
    void (*to_store_registers)(target_vector*, regcache*, int regno) = nullptr;
    void (*to_prepare_to_store)(regcache*) = nullptr;
    // The older interface for memory alone, used by default_xfer_partial: the bytes moved, or 0 with errno set.
    int (*to_xfer_memory)(core_addr, std::span<byte> buffer, bool write, target_vector*) = nullptr;
    void (*to_files_info)(target_vector*) = nullptr;

    // Breakpoints and watchpoints. Insertion and removal give 0 on success.
    int (*to_insert_breakpoint)(kivarch*, bp_target_info*) = nullptr;
    int (*to_remove_breakpoint)(kivarch*, bp_target_info*) = nullptr;
    int (*to_can_use_hw_breakpoint)(int breakpoint_kind, int count, int other_kind_count) = nullptr;
    int (*to_ranged_breakpoint_register_count)(target_vector*) = nullptr;
    int (*to_insert_hw_breakpoint)(kivarch*, bp_target_info*) = nullptr;
    int (*to_remove_hw_breakpoint)(kivarch*, bp_target_info*) = nullptr;
    int (*to_remove_watchpoint)(core_addr, int length, watch_access, expression* condition) = nullptr;
    int (*to_insert_watchpoint)(core_addr, int length, watch_access, expression* condition) = nullptr;
    int (*to_insert_mask_watchpoint)(target_vector*, core_addr, core_addr mask, watch_access) = nullptr;
    int (*to_remove_mask_watchpoint)(target_vector*, core_addr, core_addr mask, watch_access) = nullptr;
    bool (*to_stopped_by_watchpoint)() = nullptr;
    bool to_watchpoint_needs_step = false; // a triggered watchpoint must be single-stepped over
    bool to_watchpoint_continues = false;  // the program stops after the watched access
    std::optional<core_addr> (*to_stopped_data_address)(target_vector*) = nullptr;
    bool (*to_watchpoint_addr_within_range)(target_vector*, core_addr, core_addr start, int length) = nullptr;
    int (*to_region_ok_for_hw_watchpoint)(core_addr, int length) = nullptr; // the registers needed; 0 for "no"
    bool (*to_can_accel_watchpoint_condition)(core_addr, int length, watch_access, expression* condition) = nullptr;
    int (*to_masked_watchpoint_register_count)(target_vector*, core_addr, core_addr mask) = nullptr;

    // The terminal.
    void (*to_terminal_init)() = nullptr;
    void (*to_terminal_inferior)() = nullptr;
    void (*to_terminal_ours_for_output)() = nullptr;
    void (*to_terminal_ours)() = nullptr;
    void (*to_terminal_save_ours)() = nullptr;
    void (*to_terminal_info)(std::string_view args, bool from_tty) = nullptr;

    // The life of a process. Catchpoint operations give 0 on success.
    void (*to_kill)(target_vector*) = nullptr;
    void (*to_load)(std::string_view args, bool from_tty) = nullptr;
    void (*to_create_inferior)(target_vector*, std::string_view exec_file, std::string_view args,
                               std::span<const std::string> environment, bool from_tty) = nullptr;
    void (*to_post_startup_inferior)(ptid) = nullptr;
    int (*to_insert_fork_catchpoint)(int pid) = nullptr;
    int (*to_remove_fork_catchpoint)(int pid) = nullptr;
    int (*to_insert_vfork_catchpoint)(int pid) = nullptr;
    int (*to_remove_vfork_catchpoint)(int pid) = nullptr;
    int (*to_follow_fork)(target_vector*, bool follow_child) = nullptr; // non-zero when it was not followed
    int (*to_insert_exec_catchpoint)(int pid) = nullptr;
    int (*to_remove_exec_catchpoint)(int pid) = nullptr;
    int (*to_syscall_catchpoint)(int pid, bool needed, int any_count, std::span<const int> table) = nullptr;
    std::optional<int> (*to_has_exited)(int pid, int wait_status) = nullptr; // the exit status
    void (*to_mourn_inferior)(target_vector*) = nullptr;
    bool (*to_can_run)() = nullptr;
    void (*to_pass_signals)(std::span<const bool> by_signal) = nullptr;
    void (*to_program_signals)(std::span<const bool> by_signal) = nullptr;

    // Threads. An empty text is "none".
    bool (*to_thread_alive)(target_vector*, ptid) = nullptr;
    void (*to_find_new_threads)(target_vector*) = nullptr;
    std::string (*to_pid_to_str)(target_vector*, ptid) = nullptr;
    std::string (*to_extra_thread_info)(thread_record*) = nullptr;
    std::string (*to_thread_name)(thread_record*) = nullptr;
    void (*to_stop)(ptid) = nullptr;
    void (*to_rcmd)(std::string_view command, ui_file& output) = nullptr;
    std::string (*to_pid_to_exec_file)(int pid) = nullptr;
    void (*to_log_command)(std::string_view command) = nullptr; // stays empty in current_target unless supplied

    // What the target is and has.
    section_table* (*to_get_section_table)(target_vector*) = nullptr;
    strata to_stratum = dummy_stratum;
    bool (*to_has_all_memory)(target_vector*) = nullptr;
    bool (*to_has_memory)(target_vector*) = nullptr;
    bool (*to_has_stack)(target_vector*) = nullptr;
    bool (*to_has_registers)(target_vector*) = nullptr;
    bool (*to_has_execution)(target_vector*, ptid) = nullptr;
    int to_thread_control_flags = 0;
    bool to_attach_returns_at_once = false; // attaching does not stop the program
    bool to_cannot_attach = false;          // "attach" is refused before anything is given up for it
    bool (*to_can_async_p)() = nullptr;
    bool (*to_is_async_p)() = nullptr;
    void (*to_async)(void (*callback)(inferior_event)) = nullptr; // no callback switches the delivery off
    bool (*to_supports_non_stop)() = nullptr;

    // Core files and bookmarks.
    int (*to_find_memory_regions)(function_ref<int(const program_memory_region&)> report) = nullptr;
    std::vector<byte> (*to_make_corefile_notes)(ruk_file* output) = nullptr;
    std::string (*to_get_bookmark)(std::string_view args, bool from_tty) = nullptr;
    void (*to_goto_bookmark)(std::string_view bookmark, bool from_tty) = nullptr;

    // Objects. to_xfer_partial gives the bytes moved, 0 at the end of the object, -1 on failure.
    core_addr (*to_thread_local_storage_address)(target_vector*, ptid, core_addr load_module,
                                                 core_addr offset) = nullptr;
    longest (*to_xfer_partial)(target_vector*, const transfer_request&) = nullptr;
    std::vector<mem_region> (*to_memory_map)(target_vector*) = nullptr;
    void (*to_flash_erase)(target_vector*, ulongest address, longest length) = nullptr;
    void (*to_flash_done)(target_vector*) = nullptr;
    const target_desc* (*to_read_description)(target_vector*) = nullptr;
    ptid (*to_ada_task_thread_ptid)(int lwp, int thread) = nullptr;
    // Consumes one entry of `rest`: 1, 0 at the end, -1 on error.
    int (*to_parse_auxv_entry)(target_vector*, std::span<const byte>& rest, auxv_entry& entry) = nullptr;
    memory_search_result (*to_search_memory)(target_vector*, core_addr start, ulongest length,
                                             std::span<const byte> pattern) = nullptr;

    // Capabilities.
    bool (*to_can_execute_reverse)() = nullptr; // stays empty in current_target unless supplied
    exec_direction (*to_execution_direction)() = nullptr;
    bool (*to_multi_process)() = nullptr;
    bool (*to_can_toggle_tracepoints)() = nullptr;
    bool (*to_can_disable_randomization)() = nullptr;
    bool (*to_string_tracing)() = nullptr;
    bool (*to_evaluates_breakpoint_conditions)() = nullptr;
    bool (*to_runs_breakpoint_commands)() = nullptr;
    kivarch* (*to_thread_architecture)(target_vector*, ptid) = nullptr;
    address_space* (*to_thread_address_space)(target_vector*, ptid) = nullptr;

    // The target's file system.
    fileio_result (*to_fileio_open)(std::string_view name, int flags, int mode) = nullptr;
    fileio_result (*to_fileio_pwrite)(int descriptor, std::span<const byte> bytes, ulongest offset) = nullptr;
    fileio_result (*to_fileio_pread)(int descriptor, std::span<byte> buffer, ulongest offset) = nullptr;
    fileio_result (*to_fileio_close)(int descriptor) = nullptr;
    fileio_result (*to_fileio_unlink)(std::string_view name) = nullptr;
    fileio_link (*to_fileio_readlink)(std::string_view name) = nullptr;
    void (*to_info_proc)(target_vector*, std::string_view args, info_proc_what) = nullptr;

    // Trace experiments.
    void (*to_start_trace_setup)() = nullptr;
    void (*to_send_tracepoint)(bp_location*) = nullptr;
    bool (*to_tracepoint_download_allowed)() = nullptr;
    void (*to_send_trace_variable)(tsv_s*) = nullptr;
    void (*to_tracepoint_on)(bp_location*) = nullptr;
    void (*to_tracepoint_off)(bp_location*) = nullptr;
    void (*to_send_readonly_regions)() = nullptr;
    void (*to_start_trace_run)() = nullptr;
    int (*to_trace_run_status)(trace_status&) = nullptr; // -1 when unknown
    void (*to_tracepoint_hit_status)(breakpoint*, uploaded_tp*) = nullptr;
    void (*to_stop_trace_run)() = nullptr;
    trace_frame_match (*to_select_trace_frame)(trace_find_type, int number, core_addr first,
                                               core_addr second) = nullptr;
    std::optional<longest> (*to_trace_variable_value)(int number) = nullptr;
    int (*to_write_trace_file)(std::string_view file_name) = nullptr;
    int (*to_fetch_tracepoints)(std::vector<uploaded_tp>& list) = nullptr;
    int (*to_fetch_trace_variables)(std::vector<uploaded_tsv>& list) = nullptr;
    longest (*to_read_trace_buffer)(std::span<byte> buffer, ulongest offset) = nullptr;
    int (*to_fast_tracepoint_min_length)() = nullptr;
    void (*to_disconnected_tracing)(bool) = nullptr;
    void (*to_circular_trace_buffer)(bool) = nullptr;
    bool (*to_trace_notes)(std::optional<std::string_view> user, std::optional<std::string_view> notes,
                           std::optional<std::string_view> stop_notes) = nullptr;

    int (*to_core_of_thread)(target_vector*, ptid) = nullptr;
    int (*to_verify_memory)(target_vector*, std::span<const byte> data, core_addr) = nullptr;
    std::optional<core_addr> (*to_thread_block_address)(ptid) = nullptr;
    void (*to_apply_permissions)() = nullptr;
    bool (*to_static_marker_at)(core_addr, static_tracepoint_marker& marker) = nullptr;
    void (*to_static_markers_by_id)(std::string_view id, std::vector<static_tracepoint_marker>& markers) = nullptr;
    bool (*to_trace_frame_contents)(traceframe_info& contents) = nullptr; // false when the target cannot tell
    bool (*to_switch_agent)(bool use) = nullptr;
    bool (*to_agent_available)() = nullptr;

    int to_magic = 0; // target_magic in every valid record
};

} // namespace kiv

#include "mi/notifications.h"

#include "arch/kivarch.h"
#include "breakpoint/breakpoint.h"
#include "breakpoint/commands.h"
#include "common/catchers.h"
#include "common/observers.h"
#include "common/scope_guard.h"
#include "frame/frame.h"
#include "frame/frame_printing.h"
#include "mi/execute.h"
#include "mi/output.h"
#include "run/run_control.h"
#include "run/thread.h"
#include "symtab/download.h"
#include "symtab/shared_library.h"
#include "target/target.h"
#include "top/interpreter.h"

#include <algorithm>
#include <chrono>

namespace kiv {
namespace {

mi_out* stop_output = nullptr;

// A record with an output object of its own, so that it can come in the middle of a command's results. It speaks
// the version of the interpreter that reports.
void write_async_record(std::string_view head, function_ref<void(ui_out&)> add_fields)
{
    mi_out fields(stop_output->version());
    scoped_restore<ui_out*> use_fields(current_uiout, &fields);
    add_fields(fields);
    mi_write_record(std::string(head) + fields.take_body());
}

// For what may happen while the program has the terminal.
void notify(std::string_view head, function_ref<void(ui_out&)> add_fields)
{
    target_terminal_ours();
    write_async_record(head, add_fields);
}

void add_group_id(ui_out& out, std::string_view name, const inferior* group)
{
    out.field_fmt(name, "i%d", group->number);
}

void report_thread(std::string_view head, const thread_record* thread)
{
    write_async_record(head, [&](ui_out& out) {
        out.field_int("id", thread->number);
        if (const inferior* group = find_inferior_pid(thread->ptid.pid))
            add_group_id(out, "group-id", group);
    });
}

void mi_new_thread(thread_record* thread)
{
    report_thread("=thread-created", thread);
}

void mi_thread_exit(thread_record* thread, bool silent)
{
    if (silent)
        return;
    target_terminal_ours();
    report_thread("=thread-exited", thread);
}

void mi_inferior_added(inferior* group)
{
    notify("=thread-group-added", [&](ui_out& out) { add_group_id(out, "id", group); });
}

void mi_inferior_removed(inferior* group)
{
    notify("=thread-group-removed", [&](ui_out& out) { add_group_id(out, "id", group); });
}

void mi_inferior_appeared(inferior* group)
{
    notify("=thread-group-started", [&](ui_out& out) {
        add_group_id(out, "id", group);
        out.field_int("pid", group->pid);
    });
}

void mi_inferior_exit(inferior* group)
{
    notify("=thread-group-exited", [&](ui_out& out) {
        add_group_id(out, "id", group);
        if (group->exit_code)
            out.field_fmt("exit-code", "%#o", static_cast<std::uint32_t>(*group->exit_code));
    });
}

void report_library(const so_list* library, bool loaded)
{
    notify(loaded ? "=library-loaded" : "=library-unloaded", [&](ui_out& out) {
        out.field_string("id", library->reported_name);
        out.field_string("target-name", library->reported_name);
        out.field_string("host-name", library->resolved_name);
        if (loaded)
            out.field_int("symbols-loaded", library->syms_read);
        if (!kivarch_has_global_solist(target_kivarch))
            add_group_id(out, "thread-group", current_inferior());
    });
}

bool is_reported(const breakpoint* b)
{
    return b->is_user_breakpoint() && !mi_current_command.suppress_breakpoint_events;
}

// An error leaves the description short, but well formed.
void report_breakpoint(std::string_view head, const breakpoint* b)
{
    if (is_reported(b))
        notify(head,
               [&](ui_out& out) { capture_exception([&] { query_breakpoint(out, b->number); }, catch_mask::error); });
}

void mi_breakpoint_deleted(breakpoint* b)
{
    if (is_reported(b))
        notify("=breakpoint-deleted", [&](ui_out& out) { out.field_int("id", b->number); });
}

// A call from an expression is the debugger's own business.
bool is_in_inferior_call(ptid id)
{
    const thread_record* thread = find_thread_ptid(id);
    return thread && thread->control.in_inferior_call;
}

void mi_about_to_proceed()
{
    if (!is_in_inferior_call(inferior_ptid))
        mi_current_command.proceeded = true;
}

void report_running_threads(ptid resumed)
{
    const auto processes = std::ranges::count_if(inferior_list, [](const inferior& each) { return each.pid != 0; });
    if (resumed == wildcard_ptid || (ptid_is_process_only(resumed) && processes == 1)) {
        mi_write_record("*running,thread-id=\"all\"");
        return;
    }
    for (const thread_record& thread : thread_list)
        if (ptid_match(thread.ptid, resumed))
            mi_write_record(string_printf("*running,thread-id=\"%d\"", thread.number));
}

void mi_on_resume(ptid resumed)
{
    if (is_in_inferior_call(resumed == wildcard_ptid || ptid_is_process_only(resumed) ? inferior_ptid : resumed))
        return;
    const bool answers =
        mi_current_command.proceeded && !std::exchange(mi_current_command.running_record_printed, true);
    if (answers)
        mi_write_record(mi_current_command.token + "^running");
    report_running_threads(resumed);
    // The command will not return before the program stops, so this is the prompt that goes with its answer.
    if (answers && !target_can_async_p())
        mi_write_prompt();
}

void describe_stop(const bpstat_chain* chain, ui_out& out)
{
    // A console command has told the console; the front end is told the same.
    if (current_uiout != &out) {
        scoped_restore use_output(current_uiout, &out);
        if (chain)
            bpstat_print(*chain, get_last_target_status().status.kind);
        print_stack_frame(get_selected_frame(), false, SRC_AND_LOC);
    }

    const int thread = thread_number_of_ptid(inferior_ptid);
    out.field_int("thread-id", thread);
    if (non_stop) {
        ui_out_list stopped(out, "stopped-threads");
        out.field_int({}, thread);
    } else {
        out.field_string("stopped-threads", "all");
    }
    if (const int core = target_core_of_thread(inferior_ptid); core != -1)
        out.field_int("core", core);
}

void mi_on_normal_stop(const bpstat_chain* chain, bool print_frame)
{
    if (print_frame && has_stack_frames())
        describe_stop(chain, *stop_output);
    mi_write_record("*stopped" + stop_output->take_fields() + mi_timing_field());
}

void mi_load_progress(std::string_view section, std::uint64_t section_sent, std::uint64_t section_size,
                      std::uint64_t total_sent, std::uint64_t total_size)
{
    using namespace std::chrono;
    static std::optional<std::string> announced_section;
    static std::optional<steady_clock::time_point> last_report;
    if (!current_interpreter()->uiout().is_mi_like_p())
        return;

    const auto report = [&](bool with_amounts_sent) {
        write_async_record(mi_current_command.token + "+download", [&](ui_out& out) {
            ui_out_tuple progress(out);
            out.field_string("section", section);
            if (with_amounts_sent)
                out.field_fmt("section-sent", "%u", section_sent);
            out.field_fmt("section-size", "%u", section_size);
            if (with_amounts_sent)
                out.field_fmt("total-sent", "%u", total_sent);
            out.field_fmt("total-size", "%u", total_size);
        });
    };
    if (std::exchange(announced_section, section) != section)
        report(false);
    if (!last_report || steady_clock::now() - *last_report >= 500ms) {
        last_report = steady_clock::now();
        report(true);
    }
}

} // namespace

void mi_start_notifications(mi_out& output)
{
    stop_output = &output;
    observer_attach_new_thread(mi_new_thread);
    observer_attach_thread_exit(mi_thread_exit);
    observer_attach_inferior_added(mi_inferior_added);
    observer_attach_inferior_appeared(mi_inferior_appeared);
    observer_attach_inferior_exit(mi_inferior_exit);
    observer_attach_inferior_removed(mi_inferior_removed);
    observer_attach_solib_loaded([](so_list* library) { report_library(library, true); });
    observer_attach_solib_unloaded([](so_list* library) { report_library(library, false); });
    observer_attach_breakpoint_created([](breakpoint* b) { report_breakpoint("=breakpoint-created", b); });
    observer_attach_breakpoint_modified([](breakpoint* b) { report_breakpoint("=breakpoint-modified", b); });
    observer_attach_breakpoint_deleted(mi_breakpoint_deleted);
    observer_attach_about_to_proceed(mi_about_to_proceed);
    observer_attach_target_resumed(mi_on_resume);
    observer_attach_normal_stop(mi_on_normal_stop);

    for (const inferior& group : inferior_list)
        write_async_record("=thread-group-added", [&](ui_out& out) { add_group_id(out, "id", &group); });
}

void mi_install_load_progress()
{
    show_load_progress_hook = mi_load_progress;
}

void mi_report_selected_thread(const thread_record& thread)
{
    notify("=thread-selected", [&](ui_out& out) { out.field_int("id", thread.number); });
}

} // namespace kiv

#include "mi/execute.h"

#include "breakpoint/stop_chain.h"
#include "cli/execute.h"
#include "common/catchers.h"
#include "common/scope_guard.h"
#include "frame/frame.h"
#include "mi/commands.h"
#include "mi/notifications.h"
#include "mi/output.h"
#include "run/thread.h"
#include "target/target.h"
#include "top/interpreter.h"
#include "top/quit.h"
#include "ui/output.h"
#include "ui/query.h"

#include <chrono>
#include <sys/resource.h>

namespace kiv {
namespace {

// In seconds.
struct mi_timing_record {
    double wall_clock;
    double user;
    double system;
};

bool mi_timings_enabled = false;
std::optional<mi_timing_record> mi_current_start_time;

mi_timing_record mi_timestamp()
{
    const auto seconds = [](timeval time) { return static_cast<double>(time.tv_sec) + time.tv_usec / 1e6; };
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const std::chrono::duration<double> now = std::chrono::steady_clock::now().time_since_epoch();
    return {now.count(), seconds(usage.ru_utime), seconds(usage.ru_stime)};
}

// Nobody is there to be asked, so every question is answered yes.
void execute_in_interpreter(interp& interpreter, std::span<const std::string> lines)
{
    scoped_restore answer_yes(query_hook, [](std::string_view) { return true; });
    for (const std::string& line : lines)
        if (const std::optional<exception> failure = interpreter.exec(line))
            throw_exception({.message = failure->message, .has_message = failure->has_message});
}

void check_global_options(const mi_parsed_command& command)
{
    if (command.all && command.thread_group)
        throw_formatted_error("Cannot specify --thread-group together with --all");
    if (command.all && command.thread)
        throw_formatted_error("Cannot specify --thread together with --all");
    if (command.thread_group && command.thread)
        throw_formatted_error("Cannot specify --thread together with --thread-group");
    if (command.frame && !command.thread)
        throw_formatted_error("Cannot specify --frame without --thread");
}

// The selection stays after the command.
void select_context(const mi_parsed_command& command)
{
    if (command.thread_group) {
        inferior* group = find_inferior_id(*command.thread_group);
        if (!group)
            throw_formatted_error("Invalid thread group for the --thread-group option");
        mi_switch_to_inferior(group);
    }
    if (command.thread) {
        const thread_record* thread = find_thread_id(*command.thread);
        if (!thread)
            throw_formatted_error("Invalid thread id: %d", *command.thread);
        if (thread->state == THREAD_EXITED)
            throw_formatted_error("Thread id: %d has terminated", *command.thread);
        switch_to_thread(thread->ptid);
    }
    if (command.frame) {
        int levels = *command.frame;
        frame_record* frame = find_relative_frame(get_current_frame(), levels);
        if (levels != 0)
            throw_formatted_error("Invalid frame id: %d", levels);
        select_frame(frame);
    }
}

void run_command(const mi_parsed_command& command)
{
    if (!command.row) {
        log_printf("%s\n", command.args);
        execute_in_interpreter(*interp_lookup("console"), {&command.args, 1});
        return;
    }
    command_execution_scope scope;
    check_global_options(command);
    select_context(command);
    scoped_restore own_answer(mi_current_command.suppress_breakpoint_events, command.name.starts_with("break-"));
    if (command.row->handler)
        command.row->handler(command);
    else
        mi_execute_cli_command(command.row->cli_command, command.row->passes_arguments ? command.args : "");
}

void mi_print_exception(std::string_view token, const exception& failure)
{
    mi_write_record(
        string_printf("%s^error,msg=%s", token, mi_quoted(failure.has_message ? failure.message : "unknown error")));
}

void run_and_answer(const mi_parsed_command& command, mi_out& output)
{
    mi_current_start_time = mi_timings_enabled ? std::optional(mi_timestamp()) : std::nullopt;
    const std::optional<exception> failure = capture_exception([&] { run_command(command); }, catch_mask::all);
    const std::string body = output.take_body();
    if (failure)
        mi_print_exception(mi_current_command.token, *failure);
    else if (!mi_current_command.running_record_printed)
        mi_write_record(mi_current_command.token + (command.name == "target-select" ? "^connected" : "^done") + body +
                        mi_timing_field());
}

// A front end hears of a change of thread unless it asked for that very thread.
void report_thread_change(const mi_parsed_command& command, ptid previous)
{
    const thread_record* thread = find_thread_ptid(inferior_ptid);
    if (!thread || !top_level_is_mi_like() || command.name == "thread-select")
        return;
    if (command.thread ? thread->number != *command.thread : previous != null_ptid && previous != inferior_ptid)
        mi_report_selected_thread(*thread);
}

} // namespace

void mi_execute_line(std::string_view line, mi_out& output)
{
    if (current_target.to_log_command)
        current_target.to_log_command(line);

    // Commands nest through "-interpreter-exec". A nested one that resumes the program has "^running" for its own
    // answer, and the command around it still has its own.
    scoped_restore keep_state(mi_current_command, mi_command_state{.token = std::string(mi_take_token(line))});
    scoped_restore<ui_out*> use_output(current_uiout, &output);
    output.take_body(); // whatever a breakpoint's commands or start-up left there

    mi_parsed_command command;
    if (const auto failure = capture_exception([&] { command = mi_parse_line(line); }, catch_mask::all)) {
        mi_print_exception(mi_current_command.token, *failure);
        return;
    }
    const ptid previous_thread = inferior_ptid;
    run_and_answer(command, output);

    // The command has had its answer: whatever resumes the program from now on must not give it another.
    scoped_restore answered(mi_current_command.running_record_printed, true);
    catch_errors(bpstat_run_breakpoint_commands, "", catch_mask::all);
    report_thread_change(command, previous_thread);
}

std::string mi_timing_field()
{
    if (!mi_timings_enabled || !mi_current_start_time)
        return {};
    const mi_timing_record start = *mi_current_start_time, now = mi_timestamp();
    return string_printf(",time={wallclock=\"%0.5f\",user=\"%0.5f\",system=\"%0.5f\"}",
                         now.wall_clock - start.wall_clock, now.user - start.user, now.system - start.system);
}

void mi_switch_to_inferior(inferior* group)
{
    set_current_inferior(group);
    const thread_record* thread = group->pid != 0 ? any_live_thread_of_process(group->pid) : nullptr;
    switch_to_thread(thread ? thread->ptid : null_ptid);
    set_current_program_space(group->pspace);
}

void mi_cmd_enable_timings(const mi_parsed_command& command)
{
    const std::string_view choice = command.argv.empty() ? std::string_view("yes") : command.argv[0];
    if (command.argv.size() > 1 || (choice != "yes" && choice != "no"))
        throw_formatted_error("-enable-timings: Usage: %s {yes|no}", command.name);
    mi_timings_enabled = choice == "yes";
}

void mi_cmd_interpreter_exec(const mi_parsed_command& command)
{
    if (command.argv.size() < 2)
        throw_formatted_error("-interpreter-exec: Usage: -interpreter-exec interp command");
    interp* interpreter = interp_lookup(command.argv[0]);
    if (!interpreter)
        throw_formatted_error("-interpreter-exec: could not find interpreter \"%s\"", command.argv[0]);
    execute_in_interpreter(*interpreter, std::span(command.argv).subspan(1));
}

void mi_cmd_kiv_exit(const mi_parsed_command&)
{
    mi_write_record(mi_current_command.token + "^exit");
    force_quit({}, false);
}

void mi_cmd_list_features(const mi_parsed_command& command)
{
    if (!command.argv.empty())
        throw_formatted_error("-list-features should be passed no arguments");
    ui_out_list features(*current_uiout, "features");
    for (const char* feature : {"frozen-varobjs", "pending-breakpoints", "thread-info", "data-read-memory-bytes",
                                "breakpoint-notifications", "ada-task-info"})
        current_uiout->field_string({}, feature);
}

} // namespace kiv

// The command lists of breakpoints: the "commands" command, what a list may hold, and running the lists after a stop.
#include "breakpoint/command_lists.h"

#include "breakpoint/commands.h"
#include "breakpoint/module.h"
#include "breakpoint/stop_chain.h"
#include "breakpoint/tracepoints.h"
#include "cli/command.h"
#include "common/errors.h"
#include "common/observers.h"
#include "common/options.h"
#include "common/scope_guard.h"
#include "run/thread.h"
#include "target/target.h"
#include "trace/tracepoint.h"
#include "ui/annotate.h"

#include <algorithm>
#include <optional>

namespace kiv {

namespace {

using shared_commands = std::shared_ptr<const counted_command_line>;

// True while bpstat_run_breakpoint_commands is at work; a nested call sees it and returns, leaving
// the lists to the outer one.
bool executing_breakpoint_commands = false;
// Raised by note_program_resumed and lowered at the start of each pass over a stop. It is read
// after each command, since a resumed program makes the rest of the list out of date.
bool breakpoint_proceeded = false;

// ---- What a list may hold

bool is_while_stepping(const command_line& node)
{
    return node.kind == control_kind::while_stepping;
}

// Goes down into the bodies and else parts, so a "collect" inside an "if" is refused just as one
// at the top level is.
void check_no_tracepoint_commands(const command_lines& lines)
{
    for (const command_line& node : lines) {
        if (is_while_stepping(node))
            throw_formatted_error("The 'while-stepping' command can only be used for tracepoints");
        check_no_tracepoint_commands(node.body);
        if (node.else_body)
            check_no_tracepoint_commands(*node.else_body);
        // The space in the prefix keeps a command whose name merely begins with these letters from
        // being refused.
        if (node.line.starts_with("collect "))
            throw_formatted_error("The 'collect' command can only be used for tracepoints");
        if (node.line.starts_with("teval "))
            throw_formatted_error("The 'teval' command can only be used for tracepoints");
    }
}

// Only a list with a 'while-stepping' at its top level is checked further. The type is tested
// before the count, so a fast tracepoint gets the message about its type even if the command
// occurs twice.
void check_tracepoint_actions(bptype type, const command_lines& lines)
{
    const auto stepping = std::ranges::find_if(lines, is_while_stepping);
    if (stepping == lines.end())
        return;
    if (type == bp_fast_tracepoint)
        throw_formatted_error("The 'while-stepping' command cannot be used for fast tracepoint");
    if (type == bp_static_tracepoint)
        throw_formatted_error("The 'while-stepping' command cannot be used for static tracepoint");
    if (std::ranges::count_if(lines, is_while_stepping) > 1)
        throw_formatted_error("The 'while-stepping' command can be used only once");
    // By now there is exactly one at the top level, so looking into the body of the first found is
    // enough.
    if (std::ranges::any_of(stepping->body, is_while_stepping))
        throw_formatted_error("The 'while-stepping' command cannot be nested");
}

void validate_commands_for_breakpoint(const breakpoint* b, const command_lines& lines)
{
    if (is_tracepoint(b))
        check_tracepoint_actions(b->type, lines);
    else
        check_no_tracepoint_commands(lines);
}

// Validation may throw, and it comes first so that a refused list leaves the breakpoint as it was.
void install_commands(breakpoint* b, shared_commands commands)
{
    validate_commands_for_breakpoint(b, commands->lines);
    // An empty list is stored as null, so null is the one sign of having no commands. The pointer
    // may have been moved from here, which is why the step count below is taken from the
    // breakpoint.
    b->commands = commands->lines.empty() ? nullptr : std::move(commands);
    if (is_tracepoint(b))
        static_cast<tracepoint*>(b)->step_count = tracepoint_step_count(breakpoint_commands(b));
    annotate_breakpoints_changed();
    // Number 0 marks a breakpoint that has not been numbered, and observers are not told of its
    // changes.
    if (b->number != 0)
        observer_notify_breakpoint_modified(b);
}

// ---- The "commands" command

// The breakpoints that the last command made.
std::string newest_breakpoints()
{
    // With a previous count of 3 and a count of 6 the result is "4-6"; with 5 and 6 it is "6".
    // Before any breakpoint is made it is empty.
    if (breakpoint_count - prev_breakpoint_count > 1)
        return string_printf("%d-%d", prev_breakpoint_count + 1, breakpoint_count);
    return breakpoint_count > 0 ? string_printf("%d", breakpoint_count) : "";
}

std::optional<command_lines> read_commands_for(breakpoint* b, std::string_view numbers, bool from_tty)
{
    // The cast holds only for tracepoints; the validator is therefore passed on below only when
    // is_tracepoint says so.
    const auto check_action = [&](std::string_view line) { validate_action_line(line, static_cast<tracepoint*>(b)); };
    return read_command_lines(string_printf("Type commands for breakpoint(s) %s, one per line.", numbers), from_tty,
                              true, is_tracepoint(b) ? script_line_validator(check_action) : nullptr);
}

// The lines are asked for once, when the first of the breakpoints has been found.
void give_commands(std::string_view args,
                   function_ref<std::optional<command_lines>(breakpoint*, std::string_view numbers)> obtain_lines)
{
    const std::string numbers = args.empty() ? newest_breakpoints() : std::string(args);
    bool found = false;
    shared_commands commands;
    for_each_numbered_breakpoint(numbers, [&](breakpoint* b) {
        // The flag is raised on the first visit whether or not lines come back. If none do, the
        // later breakpoints are not asked about, nothing is installed, and the error at the end is
        // not raised either.
        if (!std::exchange(found, true))
            if (auto lines = obtain_lines(b, numbers))
                commands = std::make_shared<counted_command_line>(std::move(*lines));
        // All the breakpoints share one list. The comparison skips a breakpoint that already holds
        // it, as when "2 2" names the same one twice.
        if (commands && b->commands != commands)
            install_commands(b, commands);
    });
    if (!found)
        throw_formatted_error("No breakpoints specified.");
}

void commands_command(std::string_view args, bool from_tty)
{
    give_commands(args,
                  [&](breakpoint* b, std::string_view numbers) { return read_commands_for(b, numbers, from_tty); });
}

// ---- Running

// A call into the program comes back to the same stop, so it does not end the list.
void note_program_resumed()
{
    // A thread that cannot be found counts as resumed, so the list ends rather than running on
    // against an unknown state.
    const thread_record* thread = find_thread_ptid(inferior_ptid);
    if (!thread || !thread->control.in_inferior_call)
        breakpoint_proceeded = true;
}

// Null unless the current thread is standing at a stop.
bpstat_chain* current_stop_chain()
{
    thread_record* thread = inferior_ptid == null_ptid ? nullptr : find_thread_ptid(inferior_ptid);
    if (!thread || thread->state != THREAD_STOPPED || !target_has_execution_current_thread())
        return nullptr;
    return &thread->control.stop_chain;
}

void run_command_list(const counted_command_line& commands)
{
    // Skips the leading "silent", which is a request about the announcement and no command to
    // execute. is_silent implies at least one line, so the offset stays within the list.
    for (const command_line& node : std::span(commands.lines).subspan(commands.is_silent() ? 1 : 0)) {
        execute_control_command(node);
        // After "continue", a following "print x" is dropped: it was meant for the stop that has
        // just been left.
        if (breakpoint_proceeded)
            return;
    }
}

// Any command may replace the chain, so it is looked up anew for each element.
void run_commands_of_this_stop()
{
    breakpoint_proceeded = false;
    for (std::size_t i = 0; !breakpoint_proceeded; ++i) {
        bpstat_chain* chain = current_stop_chain();
        if (!chain || i >= chain->size())
            return;
        // Taking the list out of the chain keeps it from running twice for the same stop. The
        // local pointer also keeps the lines alive if one of them deletes the breakpoint or gives
        // it other commands.
        if (const shared_commands commands = std::exchange((*chain)[i].commands, nullptr))
            run_command_list(*commands);
    }
}

} // namespace

bool counted_command_line::is_silent() const
{
    return !lines.empty() && lines.front().kind == control_kind::simple &&
           (lines.front().line == "silent" || (xdb_compat && lines.front().line == "Q"));
}

void breakpoint_set_commands(breakpoint* b, command_lines lines)
{
    install_commands(b, std::make_shared<counted_command_line>(std::move(lines)));
}

// The pointer looks into the shared list, so it is good only while something still holds that
// list.
const command_lines* breakpoint_commands(const breakpoint* b)
{
    return b->commands ? &b->commands->lines : nullptr;
}

control_result commands_from_control_command(std::string_view args, const command_line& node)
{
    // The lines are a copy of the node's body, so nothing is asked of the user and the script
    // keeps its own.
    give_commands(args, [&](breakpoint*, std::string_view) { return node.body; });
    return control_result::next;
}

// Empties the elements but leaves them in the chain, so what stopped the thread can still be told.
// It also serves as the cleanup when a command fails.
void clear_stop_actions()
{
    if (thread_record* thread = inferior_ptid == null_ptid ? nullptr : find_thread_ptid(inferior_ptid)) {
        for (bpstat& stop : thread->control.stop_chain) {
            stop.commands.reset();
            stop.old_val.reset();
        }
    }
}

void bpstat_run_breakpoint_commands()
{
    // A command of a list, such as "source", may itself execute command lines.
    if (executing_breakpoint_commands || !current_stop_chain())
        return;
    const scoped_restore executing(executing_breakpoint_commands, true);
    const scoped_keep_command_repeat keep_repeat;
    // If a command throws, the remaining lists of the stop are dropped instead of being left for a
    // later call to run.
    scope_exit abandon_after_error(clear_stop_actions);

    // With an asynchronous target the next stop is yet to come, and will see to its own commands.
    do
        run_commands_of_this_stop();
    while (breakpoint_proceeded && !target_can_async_p());
    // A normal end must not clear anything: the thread may by now stand at another stop, whose
    // actions are still wanted.
    abandon_after_error.release();
}

void register_command_list_commands()
{
    // This observer is the only thing that raises breakpoint_proceeded; without it a list would
    // run on after the program had moved.
    observer_attach_about_to_proceed(note_program_resumed);
    add_top_command("commands", command_class::breakpoints, commands_command,
                    "Set commands to be executed when a breakpoint is hit.\n"
                    "Give breakpoint numbers or ranges as the argument; without one, the\n"
                    "breakpoints that were set last are meant.\n"
                    "Type the commands on the following lines, and \"end\" to finish.\n"
                    "If the first of them is \"silent\", the stop itself is not announced.");
}

} // namespace kiv

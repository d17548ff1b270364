/*
 * Runs a command line from start to finish: execute_command_line sets up the scope and tells the
 * module hooks, while dispatch_command finds the command and calls it between its own hooks. The
 * line in progress is kept in shared state, from which set_repeat_arguments rebuilds the line
 * saved for repeating. execute_command_to_string wraps the same path and collects the output.
 */
#include "cli/execute.h"

#include "cli/completer.h"
#include "cli/input.h"
#include "cli/lookup.h"
#include "cli/trace.h"
#include "cli/user_command.h"
#include "common/errors.h"
#include "common/options.h"
#include "common/scope_guard.h"
#include "common/stack_guard.h"
#include "symtab/objfile.h"
#include "top/signal_catchers.h"
#include "ui/event_loop.h"
#include "ui/output.h"
#include "ui/pager.h"
#include "ui/ui_file.h"
#include "ui/ui_out.h"
#include "utility/text.h"

namespace kiv {
namespace {

// The line of the innermost running command, and its part before the arguments.
struct running_line {
    std::string_view whole;
    std::string_view command_words;
};

running_line running;
bool keep_command_repeat = false;

// A line run from a script, or while a scoped_keep_command_repeat is alive, leaves the saved line
// as it is.
bool may_change_repeat()
{
    return !keep_command_repeat && !server_command && current_input_stream == stdin;
}

// Inside a script a program that runs in the foreground must have stopped before the next line is executed.
void wait_for_foreground_execution()
{
    if (!interp_async_mode)
        while (foreground_execution && do_one_event()) {
        }
}

void dispatch_command(std::string_view line, bool from_tty)
{
    const std::string_view words = skip_blanks(line);
    print_command_trace(words);

    std::string_view args = words;
    // The lookup moves `args` past the command's words. The shared pointer keeps the command alive
    // until its post hook has run, even if its own handler deletes or redefines it.
    const auto command = lookup_cmd(args, cmdlist, "", tolerate::nothing, true)->shared_from_this();
    // `args` is a suffix of `line`, so the difference in size is the front part: "show commands 5"
    // is 15 characters with 1 left, giving "show commands " of 14. A nested command puts the outer
    // record back when it ends.
    scoped_restore note_line(running, {line, line.substr(0, line.size() - args.size())});
    if (command->type != set_cmd && command->handler != complete_command)
        args = remove_trailing_blanks(args);

    execute_cmd_pre_hook(*command);
    if (command->warn_at_next_use)
        deprecated_cmd_warning(words);
    if (!cmd_func_p(*command))
        throw_formatted_error("That is not a command, just a help topic.");
    cmd_func(*command, args, from_tty);
    wait_for_foreground_execution();
    execute_cmd_post_hook(*command);
}

} // namespace

command_execution_scope::command_execution_scope()
{
    if (command_execution_hooks.scope_entered)
        command_execution_hooks.scope_entered();
}

void execute_command_line(std::string_view line, bool from_tty)
{
    obey_termination_request();
    check_host_stack();
    // After an error, the commands of the breakpoints that the program stopped at are not run.
    scope_exit abandon_stop_actions([] {
        if (command_execution_hooks.line_failed)
            command_execution_hooks.line_failed();
    });
    // Declared after the guard and so destroyed first: on an error the temporary values are freed
    // before line_failed is called.
    command_execution_scope scope;

    const std::string own_line(line); // the command may change what the caller passed
    if (command_execution_hooks.line_starting)
        command_execution_hooks.line_starting(own_line);
    if (!skip_blanks(own_line).empty())
        dispatch_command(own_line, from_tty);
    release_mapped_object_file_pages_if_many();
    if (command_execution_hooks.line_finished)
        command_execution_hooks.line_finished();
    abandon_stop_actions.release();
}

std::string execute_command_to_string(std::string_view line, bool from_tty)
{
    // In batch mode a question takes its default answer at once and the pager never waits.
    const scoped_batch_page_size batch;
    // Makes wait_for_foreground_execution handle events until the program stops, so that its
    // output is collected too.
    const scoped_restore synchronous(interp_async_mode, false);

    // Must outlive the two guards below, which detach the streams and `uiout` from it.
    mem_file captured;
    const scope_exit restore_streams([saved = output_streams::current()] { saved.install(); });
    ui_out& uiout = *current_uiout;
    const bool redirected = uiout.redirect(&captured);
    if (!redirected)
        report_warning("Current output protocol does not support redirection");
    scope_exit end_redirection([&] { uiout.redirect(nullptr); });
    if (!redirected)
        end_redirection.release();

    output_streams::all(captured).install();
    execute_command_line(line, from_tty);
    return captured.take();
}

void cancel_command_repeat()
{
    if (may_change_repeat())
        saved_command_line.clear();
}

void set_repeat_arguments(std::string_view args)
{
    // The saved line is replaced only if it is the one now running, not a line nested in it. "show
    // commands 5" with "+" becomes "show commands +".
    if (may_change_repeat() && !running.whole.empty() && saved_command_line == running.whole)
        saved_command_line = string_printf("%s %s", remove_trailing_blanks(running.command_words), args);
}

scoped_keep_command_repeat::scoped_keep_command_repeat() : was_kept_(std::exchange(keep_command_repeat, true)) {}

scoped_keep_command_repeat::~scoped_keep_command_repeat()
{
    keep_command_repeat = was_kept_;
}

} // namespace kiv

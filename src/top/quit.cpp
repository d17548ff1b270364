#include "top/quit.h"

#include "cli/history.h"
#include "common/catchers.h"
#include "common/cleanups.h"
#include "common/errors.h"
#include "common/options.h"
#include "expr/evaluate.h"
#include "run/inferior.h"
#include "run/thread.h"
#include "target/target.h"
#include "top/line_editor.h"
#include "top/terminal.h"
#include "trace/tracepoint.h"
#include "ui/output.h"
#include "ui/query.h"
#include "utility/process.h"

#include <utility>

namespace kiv {
namespace {

bool confirm_quit()
{
    if (!have_live_inferiors())
        return true;
    std::string question = "A debugging session is active.\n\n";
    for (const inferior& program : inferior_list) {
        if (program.pid == 0)
            continue;
        const std::string process = target_pid_to_str(ptid_from_pid(program.pid));
        if (program.was_attached)
            string_appendf(question, "\tInferior %d [%s] will be detached.\n", program.number, process);
        else
            string_appendf(question, "\tInferior %d [%s] will be killed.\n", program.number, process);
    }
    return query_user("%s\nQuit anyway? ", question);
}

void kill_or_detach(const inferior& program, std::string_view args, bool from_tty)
{
    const thread_record* thread = program.pid != 0 ? any_thread_of_process(program.pid) : nullptr;
    if (!thread)
        return;
    switch_to_thread(thread->ptid);
    if (!target_has_execution_current_thread())
        return;
    if (program.was_attached)
        target_detach(args, from_tty);
    else
        target_kill();
}

void release_programs(std::string_view args, bool from_tty)
{
    iterate_over_inferiors([&](inferior* program) {
        kill_or_detach(*program, args, from_tty);
        return false;
    });
    pop_all_targets(true);
}

// The arguments of a quit go on to the detaching of the programs that were attached to.
[[noreturn]] void end_session(int status, std::string_view args, bool from_tty)
{
    // A signal that ends the session while it is ending already (its history waiting for a FIFO's reader, say) ends
    // the step under way as an interrupt would, and the session goes on ending from the next one: begun again, that
    // step would only wait once more.
    static bool ending = false;
    if (std::exchange(ending, true))
        raise_fatal("Quit");
    // One by one, so that a program that will not die does not cost the user the history; every step is one, so
    // that nothing raised while the session ends keeps it from ending.
    const auto attempt = [](function_ref<void()> step) { catch_errors(step, "Quitting: ", catch_mask::all); };
    // In the background the modes are the foreground's, and a change of them would stop the debugger until it came
    // back.
    if (!debugger_in_background())
        attempt(abandon_edited_line);
    attempt([&] { release_programs(args, from_tty); });
    attempt(save_history);
    attempt(run_final_cleanups);
    attempt([] { set_wrap_point(""); });
    exit_with_hook(status);
}

} // namespace

void quit_command(std::string_view args, bool from_tty)
{
    if (!confirm_quit())
        throw_formatted_error("Not confirmed.");
    disconnect_tracing(from_tty);
    force_quit(args, from_tty);
}

void quit_without_confirmation()
{
    confirm_operations = false;
    quit_command({}, false);
}

void force_quit(std::string_view status_expression, bool from_tty)
{
    int status = return_child_status ? child_exit_status : 0;
    if (!status_expression.empty())
        status = static_cast<int>(parse_and_eval_long(status_expression));
    end_session(status, status_expression, from_tty);
}

void force_quit_with_status(int status, bool from_tty)
{
    end_session(status, {}, from_tty);
}

} // namespace kiv

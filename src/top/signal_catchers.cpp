#include "top/signal_catchers.h"

#include "common/catchers.h"
#include "target/target.h"
#include "top/console_input.h"
#include "top/quit.h"
#include "ui/event_loop.h"
#include "ui/ui_file.h"
#include "utility/file_replacement.h"

#include <cstdio>

namespace kiv {
namespace {

async_handler* interrupt_handler;
async_handler* termination_handler;
async_handler* arithmetic_handler;
async_handler* continuation_handler;

volatile std::sig_atomic_t termination_signal = 0;
volatile std::sig_atomic_t continuations = 0;

// Calls are not restarted, so that a wait ends and its flags are looked at.
void install_catcher(int signal_number, void (*catcher)(int, siginfo_t*, void*), int flags = 0)
{
    struct sigaction action {};
    action.sa_sigaction = catcher;
    action.sa_flags = SA_SIGINFO | flags;
    sigaction(signal_number, &action, nullptr);
}

bool is_ignored(int signal_number)
{
    struct sigaction action {};
    sigaction(signal_number, nullptr, &action);
    return action.sa_handler == SIG_IGN;
}

void handle_sigint(int, siginfo_t*, void*)
{
    quit_flag = 1;
    mark_async_signal_handler(interrupt_handler);
}

// The interrupt stops whatever is under way, a running program included.
void handle_termination(int signal_number, siginfo_t*, void*)
{
    termination_signal = signal_number;
    mark_async_signal_handler(termination_handler);
    std::raise(SIGINT);
}

void handle_sigquit(int, siginfo_t*, void*) {}

// Whoever had the terminal while the debugger was stopped may have left it in other modes.
void handle_sigcont(int, siginfo_t*, void*)
{
    continuations = continuations + 1;
    mark_async_signal_handler(continuation_handler);
}

// A file that would outgrow the size limit is a write that fails with EFBIG, reported by whoever wrote, as a full disk
// is. Catching rather than ignoring it leaves the signal's default to the commands that the shell runs.
void handle_sigxfsz(int, siginfo_t*, void*) {}

// If the processor raised it, returning runs the same instruction again: that must be the end of the debugger.
void handle_sigfpe(int, siginfo_t* cause, void*)
{
    if (cause->si_code > 0)
        std::signal(SIGFPE, SIG_DFL);
    else
        mark_async_signal_handler(arithmetic_handler);
}

void hang_up()
{
    catch_errors(quit_without_confirmation, "Could not kill the program being debugged", catch_mask::all);
    catch_errors([] { pop_all_targets(true); }, "", catch_mask::all);
    abandon_writes_in_progress();
    std::signal(SIGHUP, SIG_DFL);
    std::raise(SIGHUP);
}

} // namespace

void obey_termination_request()
{
    const int signal_number = termination_signal;
    if (signal_number == 0)
        return;
    termination_signal = 0;
    quit_flag = 0;
    // A file that the signal caught half written gets back what it held before anything that may never end, such as
    // the killing of a program.
    abandon_writes_in_progress();
    if (signal_number == SIGHUP)
        hang_up();
    force_quit({}, false);
}

void raise_quit()
{
    obey_termination_request();
    // No target here passes the interrupt on to the program, so there is nothing for the user to expect.
    raise_fatal("Quit");
}

int times_continued()
{
    return continuations;
}

void install_signal_catchers()
{
    termination_handler = create_async_signal_handler(obey_termination_request);
    // If the flag is clear by then, the interrupt has already ended a command.
    interrupt_handler = create_async_signal_handler(check_quit);
    arithmetic_handler = create_async_signal_handler([] { throw_formatted_error("Erroneous arithmetic operation."); });

    install_catcher(SIGINT, handle_sigint);
    install_catcher(SIGTERM, handle_termination);
    // A write that waits for a FIFO's reader ends at an interrupt, or at a signal that ends the session.
    writes_interrupted = [] { return quit_flag != 0; };
    std::signal(SIGTRAP, SIG_DFL);
    install_catcher(SIGQUIT, handle_sigquit);
    if (!is_ignored(SIGHUP))
        install_catcher(SIGHUP, handle_termination);
    install_catcher(SIGFPE, handle_sigfpe);
    // The stop signals keep their default actions, which stop the debugger wherever it is, and the system call that a
    // stop cut short is made again once it goes on: a change of the terminal's modes, or a write of its output.
    continuation_handler = create_async_signal_handler(show_prompt_again);
    install_catcher(SIGCONT, handle_sigcont, SA_RESTART);
    // Ignored, it makes such writes fail as well, and the commands that the shell runs inherit that.
    if (!is_ignored(SIGXFSZ))
        install_catcher(SIGXFSZ, handle_sigxfsz);
}

} // namespace kiv

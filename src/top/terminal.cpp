/*
 * Keeps two sets of terminal settings, the debugger's in a static record and the program's in data
 * attached to its inferior, and swaps them as control passes between the two. init_stdin_terminal
 * has to come first, since it opens the handle that the modes are read through. For a run, the
 * init operation seeds the program's settings from ours, the give operation applies them, and the
 * take-back operation saves what the program left and puts ours back. A program on a terminal of
 * its own skips the swap, and a typed interrupt is passed on to it.
 */
#include "top/terminal.h"

#include "cli/setting.h"
#include "common/errors.h"
#include "common/observers.h"
#include "remote/serial.h"
#include "run/inferior.h"
#include "run/thread.h"
#include "target/child_target.h"
#include "target/target.h"
#include "top/signal_catchers.h"
#include "ui/output.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <optional>
#include <unistd.h>

namespace kiv {
namespace {

// How one party left the terminal. There is no job control, so the process group is only recorded.
struct terminal_settings {
    terminal_state state; // empty without a handle on standard input
    int process_group = 0;
    // These flags belong to the open file description, which a program shares when it inherits
    // standard input. If it sets O_NONBLOCK there, the debugger's reads change too, so the flags
    // are swapped along with the modes.
    int descriptor_flags = 0;
};

// How the program left the terminal, and the terminal of its own that it may run on instead of ours.
struct inferior_terminal_info : terminal_settings {
    std::optional<std::string> terminal_name;
};

// A signal's action, put aside.
class saved_action {
public:
    explicit saved_action(int signal_number) : signal_number_(signal_number) {}

    void replace(void (*handler)(int))
    {
        struct sigaction action {};
        action.sa_handler = handler;
        // A failed call leaves restore() with nothing to put back. A second replace() without a
        // restore() in between would save our own replacement as the old action, and the first one
        // would be lost.
        saved_ = sigaction(signal_number_, &action, &old_) == 0;
    }

    void restore()
    {
        if (std::exchange(saved_, false))
            sigaction(signal_number_, &old_, nullptr);
    }

private:
    int signal_number_;
    struct sigaction old_ {};
    bool saved_ = false;
};

auto_boolean interactive_mode = auto_boolean::automatic;
serial_handle stdin_handle;
bool stdin_is_terminal = false;
// The modes are the terminal's as the debugger first had it in the foreground: a shell that runs a command in the
// background goes on with its own line editor, whose modes no one else wants.
terminal_settings our_settings;
bool our_modes_taken = false;
bool terminal_is_ours = true;
saved_action our_interrupt(SIGINT), our_quit(SIGQUIT);

// The terminal named for the next run, and the interrupt that goes on to a program on a terminal of its own.
std::optional<std::string> next_run_terminal_name;
// Holds SIGINT, as our_interrupt does. Where both are in force they must be undone in reverse
// order, or the action put back last is the other's replacement and not the debugger's handler.
saved_action interrupt_before_passthrough(SIGINT);
volatile std::sig_atomic_t interrupted_process = 0;

const data_key<inferior, inferior_terminal_info> terminal_info_key;

inferior_terminal_info& current_terminal_info()
{
    return terminal_info_key.get_or_create(current_inferior());
}

terminal_state read_terminal_state()
{
    return stdin_handle ? serial_save_terminal_state(*stdin_handle) : terminal_state();
}

void check_handover(int result, const char* step)
{
    if (result != 0)
        unfiltered_fprintf(*std_err_stream, "[%s failed in terminal_inferior: %s]\n", step, system_error_text(errno));
}

std::string describe_descriptor_flags(int flags)
{
    // The access mode is a masked field and O_RDONLY is zero, so it is compared and not tested as
    // a bit. On Linux for x86, 0x802 gives "O_RDWR | O_NONBLOCK".
    const int access_mode = flags & O_ACCMODE;
    std::string text = access_mode == O_RDONLY ? "O_RDONLY" : access_mode == O_WRONLY ? "O_WRONLY" : "O_RDWR";
    if (flags & O_NONBLOCK)
        text += " | O_NONBLOCK";
    if (flags & O_APPEND)
        text += " | O_APPEND";
    if (const int others = flags & ~(O_ACCMODE | O_NONBLOCK | O_APPEND))
        string_appendf(text, " | 0x%x", others);
    return text;
}

void show_interactive_mode(ui_file& stream, std::string_view mode)
{
    if (interactive_mode == auto_boolean::automatic)
        filtered_fprintf(stream, "Debugger's interactive mode is %s (currently %s).\n", mode,
                         debugger_has_terminal() ? "on" : "off");
    else
        filtered_fprintf(stream, "Debugger's interactive mode is %s.\n", mode);
}

void info_terminal_command(std::string_view args, bool from_tty)
{
    current_target.to_terminal_info(args, from_tty);
}

bool stopped_by_reading_in_background()
{
    struct sigaction action {};
    sigset_t held;
    return sigaction(SIGTTIN, nullptr, &action) == 0 && action.sa_handler == SIG_DFL &&
           sigprocmask(SIG_BLOCK, nullptr, &held) == 0 && !sigismember(&held, SIGTTIN);
}

} // namespace

bool debugger_in_background()
{
    // tcgetpgrp gives -1 where standard input is not our controlling terminal, and that counts as
    // not being in the background.
    const pid_t foreground = tcgetpgrp(STDIN_FILENO);
    return foreground > 0 && foreground != getpgrp();
}

bool debugger_has_terminal()
{
    return interactive_mode == auto_boolean::automatic ? stdin_is_terminal : interactive_mode == auto_boolean::on;
}

void init_stdin_terminal()
{
    stdin_handle = serial_wrap_fd(STDIN_FILENO);
    stdin_is_terminal = !read_terminal_state().empty();
    // The state stays empty until wait_for_terminal_foreground() first reads it, since modes read
    // in the background could be those of the shell's line editor.
    our_settings = {terminal_state(), getpgrp(), fcntl(STDIN_FILENO, F_GETFL)};
    our_modes_taken = false;
    if (!debugger_in_background())
        wait_for_terminal_foreground();
}

void wait_for_terminal_foreground()
{
    if (!stdin_is_terminal)
        return;
    // The whole group stops, as for a read, so that the shell sees the job stop. Continued in the background, it
    // stops again, unless it was told to end, as a shell tells a job that it kills; a signal that stopped nothing came
    // to a group that the system does not stop.
    while (debugger_in_background() && stopped_by_reading_in_background()) {
        // An unchanged count means that the signal stopped nothing; without the break the loop
        // would go on sending it without end.
        const int continued_before = times_continued();
        ::kill(0, SIGTTIN);
        obey_termination_request();
        if (times_continued() == continued_before)
            break;
    }
    // Read once. A take-back also comes through here while the program's modes are still in force,
    // and a fresh reading then would mistake them for ours.
    if (!std::exchange(our_modes_taken, true))
        our_settings.state = read_terminal_state();
}

std::string terminal_modes_now()
{
    return read_terminal_state();
}

void adopt_terminal_modes(const std::string& modes)
{
    if (!stdin_handle || modes.empty())
        return;
    serial_restore_terminal_state(*stdin_handle, modes);
    our_settings.state = modes;
    our_modes_taken = true;
}

namespace {

void terminal_init_inferior_pgrp()
{
    if (!debugger_has_terminal())
        return;
    wait_for_terminal_foreground();
    // Assigning through the base type copies the modes and flags but leaves terminal_name, which
    // may already be recorded for this run.
    static_cast<terminal_settings&>(current_terminal_info()) = our_settings;
    current_terminal_info().process_group = inferior_ptid.pid;
    terminal_is_ours = true;
}

void terminal_save_ours()
{
    if (!debugger_has_terminal())
        return;
    wait_for_terminal_foreground();
    our_settings.state = read_terminal_state();
}

void terminal_give_to_inferior()
{
    // The exchange comes first, so the terminal counts as given away even if nothing is handed
    // over, and a second give in a row returns at once.
    if (!std::exchange(terminal_is_ours, false) || !debugger_has_terminal())
        return;
    const inferior_terminal_info& theirs = current_terminal_info();
    if (theirs.state.empty() || theirs.terminal_name)
        return;
    wait_for_terminal_foreground();
    check_handover(fcntl(STDIN_FILENO, F_SETFL, theirs.descriptor_flags), "fcntl F_SETFL");
    check_handover(serial_restore_terminal_state(*stdin_handle, theirs.state), "setting tty state");
    // Without job control, a typed interrupt or quit reaches the debugger as well. While the
    // program has the terminal the key is meant for the program, so ours are ignored until the
    // take-back.
    our_interrupt.replace(SIG_IGN);
    our_quit.replace(SIG_IGN);
}

void terminal_take_back()
{
    if (std::exchange(terminal_is_ours, true))
        return;
    // Done before the tests below, so that the handlers come back even if interactive-mode was
    // switched off while the program ran.
    our_interrupt.restore();
    our_quit.restore();
    inferior_terminal_info& theirs = current_terminal_info();
    if (!stdin_handle || !debugger_has_terminal() || theirs.terminal_name)
        return;

    wait_for_terminal_foreground();
    // The program's modes and flags must be read before ours overwrite them; the next give applies
    // what is saved here.
    theirs.state = read_terminal_state();
    theirs.descriptor_flags = fcntl(STDIN_FILENO, F_GETFL);
    if (!current_inferior()->was_attached)
        theirs.process_group = our_settings.process_group;
    serial_restore_terminal_state_noflush(*stdin_handle, our_settings.state, theirs.state);
    fcntl(STDIN_FILENO, F_SETFL, our_settings.descriptor_flags);
}

void terminal_take_back_for_output()
{
    terminal_take_back();
}

void print_terminal_status(std::string_view, bool)
{
    if (!debugger_has_terminal()) {
        filtered_puts("This KIV does not control a terminal.\n");
        return;
    }
    if (inferior_ptid == null_ptid)
        return;
    const inferior_terminal_info& theirs = current_terminal_info();
    filtered_puts("Inferior's terminal status (currently saved by KIV):\n");
    filtered_printf("File descriptor flags = %s\n", describe_descriptor_flags(theirs.descriptor_flags));
    filtered_printf("Process group = %d\n", theirs.process_group);
    if (stdin_handle)
        serial_show_terminal_state(*stdin_handle, theirs.state, *std_out_stream);
}

// In a child process that has just been made, where only calls that are safe after a fork may be made.
[[noreturn]] void end_child_setup(std::string_view what)
{
    const std::string report = string_printf("%s: %s.\n", what, system_error_text(errno));
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, report.data(), report.size());
    ::_exit(1);
}

void pass_interrupt_on(int)
{
    ::kill(interrupted_process, SIGINT);
}

} // namespace

void remember_inferior_tty_name(std::optional<std::string> name)
{
    next_run_terminal_name = std::move(name);
}

void open_inferior_terminal_in_child()
{
    if (!next_run_terminal_name)
        return;
    const int opened = ::open(next_run_terminal_name->c_str(), O_RDWR | O_NOCTTY);
    if (opened < 0)
        end_child_setup(*next_run_terminal_name);
    for (int descriptor = 0; descriptor <= 2; ++descriptor) {
        // open() returns the lowest free descriptor, so it may itself be 0, 1 or 2, and closing it
        // would lose the terminal. With 0 free, opened is 0, the loop fills 1 and 2, and the close
        // at the end is skipped.
        if (opened == descriptor)
            continue;
        ::close(descriptor);
        if (::dup2(opened, descriptor) < 0)
            end_child_setup(string_printf("dup'ing tty into fd %d", descriptor));
    }
    if (opened > 2)
        ::close(opened);
}

void record_inferior_terminal_name()
{
    // This must come after the new process is made, because it empties next_run_terminal_name.
    // Done sooner, the child would find no name and keep our streams.
    current_terminal_info().terminal_name = std::exchange(next_run_terminal_name, std::nullopt);
}

void install_interrupt_passthrough(int host_process)
{
    if (!current_inferior()->was_attached && !current_terminal_info().terminal_name)
        return;
    // Set before the handler goes in. An interrupt between the two steps would otherwise go to the
    // process of an earlier run or, with the initial 0, to our own process group.
    interrupted_process = host_process;
    interrupt_before_passthrough.replace(pass_interrupt_on);
}

void remove_interrupt_passthrough()
{
    interrupt_before_passthrough.restore();
}

void copy_inferior_terminal_info(inferior* to, inferior* from)
{
    terminal_info_key.get_or_create(to) = terminal_info_key.get_or_create(from);
}

void register_terminal_commands()
{
    shared_terminal = {.init = terminal_init_inferior_pgrp,
                       .give_to_inferior = terminal_give_to_inferior,
                       .take_back_for_output = terminal_take_back_for_output,
                       .take_back = terminal_take_back,
                       .save_ours = terminal_save_ours,
                       .print_status = print_terminal_status};
    add_info_command("terminal", info_terminal_command, "Print inferior's saved terminal status.");
    add_setshow_auto_boolean_cmd(
        interactive_mode, {.name = "interactive-mode",
                           .category = command_class::support,
                           .set_doc = "Set whether KIV's standard input is a terminal.",
                           .show_doc = "Show whether KIV's standard input is a terminal.",
                           .help_doc = "If on, KIV assumes that standard input is a terminal.  In practice, it\n"
                                       "means that KIV should wait for the user to answer queries associated to\n"
                                       "commands entered at the command prompt.  If off, KIV assumes that standard\n"
                                       "input is not a terminal, and uses the default answer to all queries.\n"
                                       "If auto (the default), determine which mode to use based on the standard\n"
                                       "input settings.",
                           .show_function = show_interactive_mode});
    // Name and modes go with the process they belonged to, so a later one in the same inferior
    // starts from empty settings.
    observer_attach_inferior_exit([](inferior* exited) { terminal_info_key.clear(exited); });
}

void _initialize_terminal()
{
    register_terminal_commands();
}

} // namespace kiv

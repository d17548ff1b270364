// The commands that begin and end the debugger's hold on a process: run, start, attach, detach, disconnect and kill.
#include "arch/current_description.h"
#include "arch/kivarch.h"
#include "breakpoint/commands.h"
#include "breakpoint/internal.h"
#include "cli/completer.h"
#include "common/errors.h"
#include "common/observers.h"
#include "common/options.h"
#include "common/scope_guard.h"
#include "frame/frame.h"
#include "frame/frame_printing.h"
#include "ruk/error.h"
#include "ruk/io.h"
#include "run/control_state.h"
#include "run/execution_commands.h"
#include "run/internal.h"
#include "symtab/objfile.h"
#include "symtab/shared_library.h"
#include "symtab/source_path.h"
#include "symtab/symbol_file.h"
#include "target/exec.h"
#include "target/target.h"
#include "top/console_input.h"
#include "trace/tracepoint.h"
#include "ui/query.h"
#include "ui/ui_out.h"

#include <optional>

namespace kiv {

// Has external linkage because internal.h declares it extern. register_lifecycle_commands attaches
// this same list to "kill" as its sub-command list.
command_list killlist;

namespace {

// Keeps just the pid of the selected ptid. In non-stop mode the callers use it where a request or
// a cleanup concerns the process and not the one thread that happens to be selected.
ptid current_process()
{
    return ptid_from_pid(inferior_ptid.pid);
}

void require_process()
{
    if (inferior_ptid == null_ptid)
        throw_formatted_error("The program is not being run.");
}

// Picks up a program that was rebuilt since it was loaded. Callers run this before they look
// anything up by symbol: run_program before it places the breakpoint at main, and the attach path
// before complete_inferior_setup sets the breakpoints again.
void reread_changed_files()
{
    reopen_exec_file();
    reread_symbols();
}

// Starting

void kill_for_restart(bool from_tty)
{
    // Either condition alone means that there is nothing to kill, so a first "run" passes through
    // here without a question.
    if (inferior_ptid == null_ptid || !target_has_execution_current_thread())
        return;
    // Comes before the question and the kill, so that a target that cannot start programs refuses
    // while the old process is still alive.
    target_require_runnable();
    // Without from_tty the old process is killed unasked. A "no" leaves by an error, which also
    // ends run_program before it has reset any breakpoint counts or reread a file.
    if (from_tty && !query_user("The program being debugged has been started already.\nStart it from the beginning? "))
        throw_formatted_error("Program not restarted.");
    target_kill();
}

// With the executable /tmp/a and the arguments "1 2" the line reads "Starting program: /tmp/a 1
// 2". Without an executable the name field is left out but its separating space stays.
void announce_start(std::string_view executable)
{
    ui_out& out = *current_uiout;
    out.field_string({}, "Starting program");
    out.text(": ");
    if (!executable.empty())
        out.field_string("execfile", executable);
    out.spaces(1);
    out.field_string("infargs", get_inferior_args());
    out.text("\n");
    // Flushed here so that the line comes out before anything the new program prints.
    out.flush();
}

// Common body of "run" and "start", which differ just in the temporary breakpoint. The steps up to
// target_create_inferior need no process; those after it work on the new one through
// inferior_ptid.
void run_program(std::string_view args, bool from_tty, bool stop_at_main)
{
    cancel_command_repeat();
    kill_for_restart(from_tty);
    init_wait_for_inferior();
    clear_breakpoint_hit_counts();
    target_pre_inferior();
    reread_changed_files();
    // Must follow reread_changed_files, so that main is looked up in the current symbols, and
    // precede the creation of the process, so that the breakpoint is there before the program gets
    // going.
    if (stop_at_main)
        tbreak_command(main_name(), false);

    if (non_stop && !target_supports_non_stop())
        throw_formatted_error("The target does not support running in non-stop mode.");
    // The "&" has to be gone before the arguments are stored, or the program would be handed it as
    // an argument. If nothing is left, the arguments of the last run stay in force.
    choose_foreground_or_background(args);
    if (!args.empty())
        set_inferior_args(args);
    const std::string executable(get_exec_file(false));
    if (from_tty)
        announce_start(executable);
    target_create_inferior(executable, get_inferior_args(), environment_vector(current_inferior()->environment),
                           from_tty);

    // If the setup or proceed raises an error, the guard brings the recorded thread states back in
    // line with the target. The scope is computed here, after the creation, because inferior_ptid
    // names the new process only from then on. In all-stop mode it covers the threads of all
    // processes.
    scope_exit finish_thread_state_cleanup(
        [scope = non_stop ? current_process() : wildcard_ptid] { finish_thread_state(scope); });
    complete_inferior_setup(&current_target, false);
    // With the address given, a breakpoint at the entry point is not stepped over.
    proceed(thread_pc(inferior_ptid), KIV_SIGNAL_0, proceed_mode::run);
    // Reached only when proceed has returned normally; from then on the handling of stops looks
    // after the thread states.
    finish_thread_state_cleanup.release();
}

void run_command(std::string_view args, bool from_tty)
{
    run_program(args, from_tty, false);
}

void start_command(std::string_view args, bool from_tty)
{
    // Tested before run_program, which would otherwise kill a running process first and then fail
    // to find main.
    if (!have_minimal_symbols())
        throw_formatted_error("No symbol table loaded.  Use the \"file\" command.");
    run_program(args, from_tty, true);
}

void run_no_args_command(std::string_view, bool)
{
    set_inferior_args({});
}

void load_initial_libraries(bool from_tty)
{
    // Reads the counter afresh at each call. If it goes from 4 to 5 while the observers of the
    // library module run, the libraries have been read already and the function returns; if it is
    // still 4, they are added below.
    const auto generation = [] { return program_space_libraries(current_program_space).solib_add_generation; };
    const unsigned before = generation();
    libraries_inferior_created(from_tty);
    if (generation() != before)
        return;
    if (info_verbose)
        report_warning("platform-specific solib_create_inferior_hook did not load initial shared libraries.");
    if (!kivarch_has_global_solist(target_kivarch))
        solib_add({}, false, auto_solib_add);
}

// Attaching

void find_executable_of_process(bool from_tty)
{
    // An executable that is already set wins: the target is not asked for a name, and the files
    // are merely reread if they have changed.
    if (!get_exec_file(false).empty()) {
        reread_changed_files();
        return;
    }
    const std::string reported = current_target.to_pid_to_exec_file(inferior_ptid.pid);
    // A target that cannot name the program does not make the attach fail; it goes on without an
    // executable or symbols.
    if (reported.empty())
        return;
    // If the reported name "prog" is found as /work/prog, that path is loaded; if the search finds
    // nothing, "prog" itself is tried.
    const std::string path = find_in_source_path(reported).value_or(reported);
    const ruk_reports_once reports; // one file, opened twice
    exec_file_load(path, from_tty);
    symbol_file_add_main(path, from_tty);
}

// A thread that has a signal to report stays stopped.
void leave_attached_process_running(int pid)
{
    // In all-stop mode the selected thread decides for the whole process: if it has a signal to
    // report, nothing is resumed.
    if (!non_stop) {
        if (inferior_thread()->stop_signal == KIV_SIGNAL_0)
            proceed_thread(inferior_thread());
        return;
    }
    // In non-stop mode threads are judged one by one, and resuming them may change the selection,
    // so it is restored at the end.
    const scoped_restore_current_thread keep_thread;
    iterate_over_threads([pid](thread_record* thread) {
        // Passes over threads of other processes, those that have exited or already run, and those
        // that somebody has asked to stop, whose stop is still to be reported.
        if (thread->ptid.pid == pid && thread->state != THREAD_EXITED && !thread->executing &&
            !thread->stop_requested && thread->stop_signal == KIV_SIGNAL_0)
            proceed_thread(thread);
        // False makes the iteration go on to the next thread; true would end it at the first.
        return false;
    });
}

// What an attach sets up before it shows where the process stands.
void set_up_attached_process(bool from_tty)
{
    // The special first stop of the attach is over. Cleared before anything else here, so that
    // later stops are treated as ordinary ones even if a step below raises an error.
    current_inferior()->stop_soon = QUIET_STOP_NONE;
    // Must come before complete_inferior_setup, which loads the shared libraries only when the
    // program space has an executable.
    find_executable_of_process(from_tty);
    current_target.to_post_attach(inferior_ptid.pid);
    complete_inferior_setup(&current_target, from_tty);
    // Undoes the target_terminal_ours of complete_inferior_setup. In the foreground case
    // normal_stop takes the terminal back when it shows the stop.
    target_terminal_inferior();
}

void finish_attach(bool from_tty, bool background)
{
    set_up_attached_process(from_tty);
    if (background) {
        leave_attached_process_running(inferior_ptid.pid);
        return;
    }
    // On an asynchronous target this may run from a continuation, after attach_command has
    // returned and released its own guard, so the input has to be given back here.
    if (target_can_async_p())
        sync_execution_done();
    if (non_stop)
        target_stop(current_process());
    normal_stop();
    if (attach_hook)
        attach_hook();
}

// On an asynchronous target the rest waits for the first stop, and then leaves the program running when
// LATER_IN_BACKGROUND; on a synchronous one it follows that stop, and leaves it running when NOW_IN_BACKGROUND.
void finish_attach_after_first_stop(quiet_stop mode, bool from_tty, bool later_in_background, bool now_in_background)
{
    // Set before the wait, so that the coming stop is taken for the one that the attach itself
    // caused. set_up_attached_process resets it.
    current_inferior()->stop_soon = mode;
    if (target_can_async_p()) {
        // Captures by value, since the continuation runs after this function has returned. If the
        // command failed, the rest of the attach is dropped.
        add_inferior_continuation([=](bool failed) {
            if (!failed)
                finish_attach(from_tty, later_in_background);
        });
        return;
    }
    wait_for_inferior();
    if (target_has_execution_current_thread())
        finish_attach(from_tty, now_in_background);
    else
        normal_stop(); // it ended before it could be stopped
}

void finish_attach_after_first_stop(quiet_stop mode, bool from_tty, bool background)
{
    finish_attach_after_first_stop(mode, from_tty, background, background);
}

// Letting go

void disconnect_command(std::string_view args, bool from_tty)
{
    cancel_command_repeat();
    // Done while the connection still exists; target_disconnect then ends it, and only after that
    // are the library and thread lists emptied.
    disconnect_tracing(from_tty);
    target_disconnect(args, from_tty);
    no_shared_libraries();
    init_thread_list();
    if (detach_hook)
        detach_hook();
}

void kill_command(std::string_view, bool)
{
    require_process();
    if (!query_user("Kill the program being debugged? "))
        throw_formatted_error("Not confirmed.");
    target_kill();
    // While another inferior lives, the thread list is still needed. Otherwise it is emptied, and
    // if a target that is left has a stack, such as a core file, its frame is shown.
    if (!have_inferiors()) {
        init_thread_list();
        if (target_has_stack()) {
            filtered_printf("In %s,\n", current_target.to_longname);
            print_stack_frame(get_selected_frame(), true, SRC_AND_LOC);
        }
    }
    ruk_cache_close_all();
}

} // namespace

void complete_inferior_setup(target_vector* target, bool from_tty)
{
    target_terminal_ours();
    // The description settles which registers there are, so it has to be fetched before thread_pc
    // reads one.
    target_find_description();
    core_addr& stop_pc = current_run_control().stop_pc;
    // Zeroed first, so that a target that cannot supply the pc yet leaves 0 here and not the
    // address of an earlier stop. Errors of any other kind go on to the caller.
    stop_pc = 0;
    try {
        stop_pc = thread_pc(inferior_ptid);
    } catch (const error_exception& failure) {
        if (failure.code != error_code::not_available)
            throw;
    }
    if (current_program_space->exec_file)
        load_initial_libraries(from_tty);
    // Watchpoints that were set before there was a process may now get help from the hardware.
    breakpoint_re_set_for_new_process();
    // Last, so that the observers find the description, the libraries and the breakpoints in
    // place.
    observer_notify_inferior_created(target, from_tty);
}

void adopt_new_inferior(ptid thread, bool leave_running, bool from_tty)
{
    // A selection that existed before comes back when the function ends. If there was none, the
    // optional stays empty and the new thread remains selected.
    std::optional<scoped_restore_current_thread> keep_thread;
    if (inferior_ptid != null_ptid)
        keep_thread.emplace();
    switch_to_thread(thread);
    // A synchronous target would wait for the process to stop again before the debugger could go on: there it stays
    // stopped, and the stop is shown.
    const bool background = leave_running && target_can_async_p();
    // The setup reads registers and memory, which needs a stopped thread, so a running one is
    // stopped first and the rest waits for that stop.
    if (inferior_thread()->executing) {
        target_stop(inferior_ptid);
        finish_attach_after_first_stop(QUIET_STOP_REMOTE, from_tty, non_stop, background);
        return;
    }
    finish_attach(from_tty, background);
}

void adopt_reporting_inferior(ptid thread)
{
    std::optional<scoped_restore_current_thread> keep_thread;
    if (inferior_ptid != null_ptid)
        keep_thread.emplace();
    switch_to_thread(thread);
    // Leaves out both normal_stop and the resumption that finish_attach would add: the process is
    // set up but its stop is not shown here.
    set_up_attached_process(false);
}

void attach_command(std::string_view args, bool from_tty)
{
    cancel_command_repeat();
    target_require_attach();
    if (!kivarch_has_global_solist(target_kivarch) && target_has_execution_current_thread()) {
        if (!query_user("A program is being debugged already.  Kill it? "))
            throw_formatted_error("Not killed.");
        target_kill();
    }
    target_pre_inferior();
    if (non_stop && !target_supports_non_stop())
        throw_formatted_error("Cannot attach to this target in non-stop mode");
    // Takes the "&" off the arguments, so this has to happen before target_attach reads them as a
    // process id or a device.
    const bool background = take_background_request(args);
    if (!background)
        run_in_foreground();
    // From here on an error, such as a process id that does not exist, must not leave the terminal
    // with the program. On success finish_attach or the handling of the stop gives it back, hence
    // the release at the end.
    scope_exit give_input_back(sync_execution_done);

    target_attach(args, from_tty);
    current_target.to_terminal_init();
    init_wait_for_inferior();
    if (non_stop)
        target_stop(background ? inferior_ptid : current_process());
    if (current_target.to_attach_returns_at_once)
        finish_attach(from_tty, background);
    else
        finish_attach_after_first_stop(QUIET_STOP_ATTACH, from_tty, background);
    give_input_back.release();
}

void detach_command(std::string_view args, bool from_tty)
{
    cancel_command_repeat();
    require_process();
    // Tracing is ended while the target still has the process; after target_detach it could no
    // longer be reached.
    disconnect_tracing(from_tty);
    target_detach(args, from_tty);
    if (!kivarch_has_global_solist(target_kivarch))
        no_shared_libraries();
    if (!have_inferiors())
        init_thread_list();
    if (detach_hook)
        detach_hook();
}

void register_lifecycle_commands()
{
    constexpr command_class running = command_class::running;
    set_cmd_completer(
        add_top_command("run", running, run_command,
                        "Start debugged program.  You may specify arguments to give it.\n"
                        "Args may include \"*\", or \"[...]\"; they are expanded using \"sh\".\n"
                        "Input and output redirection with \">\", \"<\", or \">>\" are also allowed.\n\n"
                        "With no arguments, uses arguments last specified (with \"run\" or \"set args\").\n"
                        "To cancel previous arguments and run with no arguments,\n"
                        "use \"set args\" without arguments."),
        filename_completer);
    add_top_alias("r", "run", running, true);
    if (xdb_compat)
        add_top_command("R", running, run_no_args_command, "Start debugged program with no arguments.");
    set_cmd_completer(add_top_command("start", running, start_command,
                                      "Run the debugged program until the beginning of the main procedure.\n"
                                      "It takes arguments for the program as \"run\" does."),
                      filename_completer);
    add_top_command("attach", running, attach_command,
                    "Attach to a process or file outside of KIV.\n"
                    "The argument is a process id or a device, as the target needs.  Unless\n"
                    "\"file\" has named the program, KIV asks the target which it is.");
    // A word that names no sub-command goes to the target, which judges its own arguments.
    add_prefix_cmd("detach", running, detach_command,
                   "Detach a process or file previously attached.\n"
                   "If a process, it is no longer traced, and it continues its execution.  If\n"
                   "you were debugging a file, the file is closed and kiv no longer accesses it.",
                   detachlist, "detach ", true, cmdlist);
    add_top_command("disconnect", running, disconnect_command,
                    "Disconnect from a target.\n"
                    "The target will wait for another debugger to connect.  Not available for\n"
                    "all targets.");
    // With false, an unknown word after "kill" is an error, whereas "detach" above passes it on to
    // its command.
    add_prefix_cmd("kill", running, kill_command, "Kill execution of program being debugged.", killlist, "kill ", false,
                   cmdlist);
}

} // namespace kiv

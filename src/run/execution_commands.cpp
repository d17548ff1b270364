// The commands that simply set the program going again, and what all execution commands have in common.
#include "run/execution_commands.h"

#include "arch/kivarch.h"
#include "breakpoint/commands.h"
#include "breakpoint/creation.h"
#include "breakpoint/internal.h"
#include "cli/completer.h"
#include "common/catchers.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/options.h"
#include "expr/evaluate.h"
#include "frame/frame.h"
#include "run/control_state.h"
#include "run/internal.h"
#include "symtab/location.h"
#include "symtab/overlay.h"
#include "symtab/symbol.h"
#include "target/target.h"
#include "top/console_input.h"
#include "trace/tracepoint.h"
#include "ui/query.h"
#include "utility/text.h"
#include "value/scalars.h"

namespace kiv {

namespace {

// The weakest of the checks here: it passes even while a trace frame is selected, which
// require_live_program refuses.
void require_execution()
{
    if (!target_has_execution_current_thread())
        throw_formatted_error("The program is not being run.");
}

void require_live_program()
{
    require_execution();
    if (get_traceframe_number() >= 0)
        throw_formatted_error("Cannot execute this command while looking at trace frames.");
}

// The thread whose stop the user has in mind; null when there has been none.
thread_record* thread_of_last_stop()
{
    // In non-stop mode threads stop independently, so the selected one counts. In all-stop mode it
    // is the thread of the last target event, even if the user has selected another since.
    return find_thread_ptid(non_stop ? inferior_ptid : get_last_target_status().ptid);
}

void set_ignore_counts_for_continue(std::string_view count_expression, bool from_tty)
{
    // Evaluating the count may call a function, which replaces the chain.
    std::vector<int> numbers;
    // A hit whose breakpoint has been deleted has a null pointer, and numbers of zero or less are
    // passed over, so numbers can stay empty although the chain is not.
    if (const thread_record* thread = thread_of_last_stop())
        for (const bpstat& hit : thread->control.stop_chain)
            if (hit.breakpoint_at && hit.breakpoint_at->number > 0)
                numbers.push_back(hit.breakpoint_at->number);

    for (const int number : numbers) {
        // The argument counts the stops; the ignore count, the crossings before the one that stops, is an int.
        longest crossings = 0;
        // An argument of 3 gives 2: two crossings are ignored and the third one stops. The
        // subtraction is checked because the lowest value of longest minus 1 would overflow.
        if (__builtin_sub_overflow(parse_and_eval_long(count_expression), 1, &crossings))
            throw_formatted_error("Value out of range.");
        apply_ignore_count(number, longest_to_int(crossings), from_tty);
        if (from_tty)
            filtered_printf("  ");
    }
    // Said from a script too: the count that was asked for is not kept.
    if (numbers.empty())
        filtered_printf("Not stopped at any breakpoint; argument ignored.\n");
}

// The order of parsing matters: a trailing & is taken off first, then a leading -a, and what is
// left is the count.
void continue_command(std::string_view args, bool from_tty)
{
    require_execution();
    choose_foreground_or_background(args);
    const bool all_threads = consume_prefix(args, "-a");
    if (all_threads && !non_stop)
        throw_formatted_error("`-a' is meaningless in all-stop mode.");
    if (all_threads && !args.empty())
        throw_formatted_error("Can't resume all threads and specify proceed count simultaneously.");
    if (!args.empty())
        set_ignore_counts_for_continue(args, from_tty);
    if (from_tty)
        filtered_printf("Continuing.\n");
    continue_resume(all_threads);
}

// Turns the location into exactly one address. A location that matches several places, or none, is
// refused, since the thread can go on at only one.
sal_record jump_destination(std::string_view location)
{
    std::vector<sal_record> positions =
        decode_line_at_last_displayed(location, DECODE_LINE_FIRST_LINE | DECODE_LINE_OUT_OF_LINE);
    if (positions.size() != 1)
        throw_formatted_error("Unreasonable jump request");
    sal_record& destination = positions.front();
    if (!destination.symtab && destination.pc == 0)
        throw_formatted_error("No source file has been specified.");
    resolve_sal_address(destination);
    return destination;
}

// Asks at most two questions: one if the destination lies outside the current function, one if its
// section is an overlay that is not mapped. The first is skipped when the current pc lies in no
// known function. Refusing either gives false.
bool user_accepts_jump(const sal_record& destination)
{
    // Inlined code counts as part of the function that it lies in, at both ends.
    const symbol* here = find_pc_function(get_frame_pc(get_current_frame()));
    symbol* there = find_pc_function(destination.pc);
    if (here && here != there &&
        !query_user("Line %d is not in `%s'.  Jump anyway? ", destination.line, here->print_name()))
        return false;
    objfile_section* section = there ? fixup_symbol_section(there, nullptr)->obj_section : nullptr;
    return !section_is_overlay(section) || section_is_mapped(section) ||
           query_user("WARNING!!!  Destination is in unmapped overlay!  Jump anyway? ");
}

void jump_command(std::string_view args, bool from_tty)
{
    require_resumable_thread();
    // The & is only noted here. Switching to the foreground waits until the location has been
    // resolved and the questions answered, so a refused jump does not get that far.
    const bool background = take_background_request(args);
    if (args.empty())
        error_missing_argument("starting address");
    const sal_record destination = jump_destination(args);
    if (!user_accepts_jump(destination))
        throw_formatted_error("Not confirmed.");
    if (from_tty)
        filtered_printf("Continuing at %s.\n", format_target_address(get_current_arch(), destination.pc));
    if (!background)
        run_in_foreground();
    clear_proceed_status();
    proceed(destination.pc, KIV_SIGNAL_0, proceed_mode::run);
}

void go_command(std::string_view args, bool from_tty)
{
    if (args.empty()) {
        filtered_printf("Usage: go <location>\n");
        return;
    }
    // The temporary breakpoint must be in place before the jump, which sets the program going at
    // that same location.
    tbreak_command(args, from_tty);
    jump_command(args, from_tty);
}

// Names are tried first, and anything else is evaluated as an integer expression. Zero is handled
// before kiv_signal_from_command, so both 0 and 1 - 1 give KIV_SIGNAL_0.
kiv_signal signal_named_by(std::string_view text)
{
    if (const kiv_signal named = kiv_signal_from_name(text); named != KIV_SIGNAL_UNKNOWN)
        return named;
    const longest number = parse_and_eval_long(text);
    return number == 0 ? KIV_SIGNAL_0 : kiv_signal_from_command(number);
}

void signal_command(std::string_view args, bool from_tty)
{
    // Otherwise an empty line could deliver the signal a second time.
    cancel_command_repeat();
    require_resumable_thread();
    choose_foreground_or_background(args);
    if (args.empty())
        error_missing_argument("signal number");
    const kiv_signal signal = signal_named_by(args);
    if (from_tty && signal == KIV_SIGNAL_0)
        filtered_printf("Continuing with no signal.\n");
    else if (from_tty)
        filtered_printf("Continuing with signal %s.\n", kiv_signal_to_name(signal));
    clear_proceed_status();
    proceed(where_stopped, signal, proceed_mode::run);
}

void interrupt_command(std::string_view args, bool)
{
    // On a target without asynchronous execution the command returns without a message.
    if (!target_can_async_p())
        return;
    cancel_command_repeat();
    const bool all_threads = args.starts_with("-a");
    if (all_threads && !non_stop)
        throw_formatted_error("-a is meaningless in all-stop mode.");
    interrupt_program(all_threads);
}

// A finished step is told alone, whatever the stop chain holds. Otherwise each hit gets a line,
// and the signal is told only when the chain is empty, so a breakpoint stop is not also reported
// as a signal.
void print_why_stopped(const thread_record& thread)
{
    if (thread.control.step_finished) {
        filtered_printf("It stopped after being stepped.\n");
        return;
    }
    for (const bpstat& hit : thread.control.stop_chain)
        if (hit.breakpoint_at)
            filtered_printf("It stopped at breakpoint %d.\n", hit.breakpoint_at->number);
        else
            filtered_printf("It stopped at a breakpoint that has since been deleted.\n");
    if (thread.control.stop_chain.empty() && thread.stop_signal != KIV_SIGNAL_0)
        filtered_printf("It stopped with signal %s, %s.\n", kiv_signal_to_name(thread.stop_signal),
                        kiv_signal_to_string(thread.stop_signal));
}

void info_program_command(std::string_view, bool from_tty)
{
    if (!target_has_execution_current_thread()) {
        filtered_printf("The program being debugged is not being run.\n");
        return;
    }
    // In all-stop mode this may be another thread than the selected one, and it may have exited or
    // be running again, so its state is checked before its stop is described.
    const thread_record* thread = thread_of_last_stop();
    if (!thread || thread->state == THREAD_EXITED)
        throw_formatted_error("Invalid selected thread.");
    if (thread->state == THREAD_RUNNING)
        throw_formatted_error("Selected thread is running.");
    current_target.to_files_info(&current_target);
    filtered_printf("Program stopped at %s.\n", format_target_address(target_kivarch, current_stop_pc()));
    print_why_stopped(*thread);
    if (!from_tty)
        filtered_printf("Type \"info stack\" or \"info registers\" for more information.\n");
}

void register_resume_commands()
{
    constexpr command_class running = command_class::running;
    add_top_command("continue", running, continue_command,
                    "Continue program being debugged, after signal or breakpoint.\n"
                    "When it is stopped at a breakpoint, an argument N sets the ignore count of\n"
                    "that breakpoint to N - 1, so that it next stops the Nth time it is reached.\n\n"
                    "In non-stop mode only the current thread continues; with -a all stopped\n"
                    "threads do.\n"
                    "Specifying -a and an ignore count simultaneously is an error.");
    add_top_alias("c", "cont", running, true);
    add_top_alias("fg", "cont", running, true);
    set_cmd_completer(add_top_command("jump", running, jump_command,
                                      "Continue program being debugged at specified line or address.\n"
                                      "The argument is LINENUM or *ADDR, where ADDR is an expression."),
                      location_completer);
    // The command go and its alias g exist only if xdb_compat is already set when registration
    // runs.
    if (xdb_compat) {
        set_cmd_completer(add_top_command("go", running, go_command,
                                          "Usage: go <location>\n"
                                          "Continue program being debugged, stopping at specified line or \n"
                                          "address."),
                          location_completer);
        add_top_alias("g", "go", running, true);
    }
    add_top_command("signal", running, signal_command,
                    "Continue program giving it signal specified by the argument.\n"
                    "With the argument \"0\" it continues without a signal.");
    add_top_command("interrupt", running, interrupt_command,
                    "Interrupt the execution of the debugged program.\n"
                    "In non-stop mode only the current thread is interrupted, unless -a is given.");
    add_info_command("program", info_program_command, "Execution status of the program.");
}

} // namespace

// The checks go from broad to narrow: a program with execution, no trace frame, a selected thread
// that has not exited, and that thread not executing.
void require_resumable_thread()
{
    require_live_program();
    if (inferior_ptid == null_ptid || is_exited(inferior_ptid))
        throw_formatted_error("Cannot execute this command without a live selected thread.");
    if (is_executing(inferior_ptid))
        throw_formatted_error("Cannot execute this command while the selected thread is running.");
}

// Takes a final & and the blanks before it off args. The first & must also be the last character,
// so 5 & leaves 5, while a && b stays as it is.
bool take_background_suffix(std::string_view& args)
{
    if (args.empty() || args.find('&') != args.size() - 1)
        return false;
    args = remove_trailing_blanks(args.substr(0, args.size() - 1));
    return true;
}

// An & on a target that cannot run asynchronously is an error, not a silent run in the foreground.
bool take_background_request(std::string_view& args)
{
    const bool background = take_background_suffix(args);
    if (background && !target_can_async_p())
        throw_formatted_error("Asynchronous execution not supported on this target.");
    return background;
}

void run_in_foreground()
{
    if (target_can_async_p())
        sync_execution_start();
}

void choose_foreground_or_background(std::string_view& args)
{
    if (!take_background_request(args))
        run_in_foreground();
}

bool command_still_running()
{
    const thread_record* thread = find_thread_ptid(inferior_ptid);
    return thread && thread->state == THREAD_RUNNING && target_can_async_p();
}

// Runs the action at once if the command is already over, else leaves it as a continuation on the
// thread. The thread is given by number because it may be gone by now, in which case the action
// also runs at once. The direct call passes false.
void when_command_ends(int thread_number, continuation action)
{
    thread_record* thread = find_thread_id(thread_number);
    if (thread && command_still_running())
        add_continuation(thread, std::move(action));
    else
        action(false);
}

// Only the number is kept, so the destructor does not touch a thread record that may have been
// deleted meanwhile.
longjmp_guard::longjmp_guard(thread_record* thread, const frame_id& frame) : thread_number_(thread->number)
{
    set_longjmp_breakpoints_for_thread(thread, frame);
}

longjmp_guard::~longjmp_guard()
{
    // Zero means that there is nothing to delete. Errors are caught because an exception that
    // leaves a destructor would end the debugger.
    if (thread_number_ != 0)
        catch_errors([this] { delete_longjmp_breakpoints(thread_number_); }, "", catch_mask::all);
}

void proceed_thread(thread_record* thread)
{
    // clear_proceed_status and proceed are given no thread and work on the current one, so the
    // switch comes first. The caller's selection is not restored here; continue_resume sees to
    // that where it loops.
    switch_to_thread(thread->ptid);
    clear_proceed_status();
    proceed(where_stopped, KIV_SIGNAL_DEFAULT, proceed_mode::run);
}

void continue_resume(bool all_threads)
{
    if (!non_stop || !all_threads) {
        require_resumable_thread();
        proceed_thread(inferior_thread());
        return;
    }
    // The selected thread may itself be running when all threads are asked for, so only the
    // program is checked, not the thread.
    require_live_program();
    const scoped_restore_current_thread keep_thread;
    iterate_over_threads([](thread_record* thread) {
        if (thread->state == THREAD_STOPPED)
            proceed_thread(thread);
        // False lets the iteration go on to the next thread.
        return false;
    });
}

void interrupt_program(bool all_threads)
{
    const ptid scope = all_threads ? wildcard_ptid : inferior_ptid;
    target_stop(scope);
    // Only non-stop mode marks threads as asked to stop. The null ptid names no thread, so nothing
    // is marked for it.
    if (non_stop && scope != null_ptid)
        set_stop_requested(scope, true);
}

void _initialize_infcmd()
{
    register_environment_commands();
    register_lifecycle_commands();
    register_resume_commands();
    register_step_commands();
    register_finish_command();
    register_register_commands();
}

} // namespace kiv

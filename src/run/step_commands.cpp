// The commands that run the program a little way: "step", "next", "stepi", "nexti", "until" and "advance".
#include "breakpoint/internal.h"
#include "cli/completer.h"
#include "common/errors.h"
#include "common/options.h"
#include "common/scope_guard.h"
#include "expr/evaluate.h"
#include "frame/frame.h"
#include "frame/inline_frames.h"
#include "run/control_state.h"
#include "run/internal.h"
#include "symtab/block.h"
#include "symtab/minimal_symbol.h"
#include "symtab/source_position.h"
#include "symtab/symbol.h"
#include "target/target.h"

namespace kiv {

namespace {

enum class step_unit { line, instruction };

// What is left to do of a stepping command.
struct step_plan {
    step_unit unit;
    call_stepping calls;
    longest count; // with the step in progress
    // Moves along with the plan from one step to the next, so it covers the whole command and not
    // a single step.
    longjmp_guard guard;
};

// Clears the status before anything else, so callers must set the goal and the call stepping mode
// after this call, not before it.
step_origin begin_step_in_current_frame()
{
    clear_proceed_status();
    frame_record* frame = get_current_frame();
    return step_origin_at(frame, find_frame_sal(frame));
}

// The choices are tried in order: the range of the line at the pc, then a single instruction if
// step_mode is on, then the whole function, which the user is told about. If the bounds of the
// function are unknown too, there is nothing to step through and the command fails.
step_goal source_step_goal(core_addr pc, const step_origin& origin)
{
    if (const std::optional<pc_range> line = find_pc_line_range(pc))
        return step_range{line->start, line->end, origin};
    if (step_mode)
        return one_instruction{origin};
    const std::optional<function_extent> function = find_pc_partial_function(pc);
    if (!function)
        throw_formatted_error("Cannot find bounds of current function");
    target_terminal_ours();
    filtered_printf("Single stepping until exit from function %s,\nwhich has no line number information.\n",
                    function->name);
    return step_range{function->start, function->end, origin};
}

// Entering an inlined call moves nothing, but must look like any other step.
void pretend_to_stop(thread_record* thread)
{
    // Sets by hand what a finished step would leave behind, so that normal_stop reports it like
    // one.
    thread->more_steps_pending = false;
    thread->control.step_finished = true;
    current_run_control().print_frame_at_stop = true;
    normal_stop();
    // The target was not resumed and will send no event, so on an asynchronous target the end is
    // announced here.
    if (target_can_async_p())
        inferior_event_handler(inferior_event::execution_complete);
}

// Spends steps on the inlined calls that begin at the pc. Tells whether a real step is left to make.
bool enter_inlined_calls(step_plan& plan)
{
    // Only "step" uses this mode, so the other commands go straight to a real step. With "step 3"
    // and two inlined calls at the pc, the count falls to 1 and a real step follows. With three
    // calls it falls to 0, and the command ends without resuming the program.
    while (plan.calls == STEP_CALLS_OVER_NO_LINES && inline_skipped_frames(inferior_ptid) > 0) {
        clear_proceed_status();
        set_running(resume_scope_ptid(current_run_control(), inferior_ptid, true), true);
        step_into_inline_frame(inferior_ptid);
        if (--plan.count == 0) {
            pretend_to_stop(inferior_thread());
            return false;
        }
    }
    return true;
}

void start_one_step(step_plan& plan)
{
    if (!enter_inlined_calls(plan))
        return;
    // Taken only now, because entering an inlined call changes the frame from which the step
    // starts.
    const step_origin origin = begin_step_in_current_frame();
    thread_record* thread = inferior_thread();
    thread->control.goal = plan.unit == step_unit::instruction
                               ? one_instruction{origin}
                               : source_step_goal(get_frame_pc(get_current_frame()), origin);
    thread->control.call_stepping_mode = plan.calls;
    // For "step 3" this is true, true and then false.
    thread->more_steps_pending = plan.count > 1;
    proceed(where_stopped, KIV_SIGNAL_DEFAULT, proceed_mode::step);
}

// Any other reason for the stop ends the command.
bool next_step_is_due()
{
    return target_has_execution_current_thread() && inferior_thread()->between_steps();
}

// Takes a number and not a pointer, because the thread may have ended by the time this runs. In
// that case there is nothing to clear.
void forget_pending_steps(int thread_number)
{
    if (thread_record* thread = find_thread_id(thread_number))
        thread->more_steps_pending = false;
}

// On an asynchronous target this returns after each resume, and is called again when that step has ended.
void make_steps(step_plan plan)
{
    const int thread_number = inferior_thread()->number;
    // Covers every way out, an error from start_one_step included, until it is released below.
    scope_exit command_ends([=] { forget_pending_steps(thread_number); });
    for (; plan.count > 0; --plan.count) {
        start_one_step(plan);
        if (command_still_running()) {
            // The step is still under way, so the flag must stay set. From here the continuation
            // is responsible for clearing it.
            command_ends.release();
            // The return below bypasses the decrement of the loop, so it is made here: after the
            // first resume of "step 3" the continuation gets a count of 2.
            --plan.count;
            // The plan moves in together with its guard, which would otherwise end with this
            // function while the program is still running. The lambda is mutable so that it can
            // move the plan on to the next call.
            add_intermediate_continuation(find_thread_id(thread_number),
                                          [thread_number, plan = std::move(plan)](bool failed) mutable {
                                              if (!failed && next_step_is_due())
                                                  make_steps(std::move(plan));
                                              else
                                                  forget_pending_steps(thread_number);
                                          });
            return;
        }
        if (!next_step_is_due())
            return;
    }
}

template <step_unit Unit, call_stepping Calls>
void step_command_common(std::string_view args, bool)
{
    require_resumable_thread();
    // Must come before the count is evaluated, as a "&" left in args would be read as part of the
    // expression.
    const bool background = take_background_request(args);
    // One step is the default. Zero or a negative count ends the command before the program is
    // resumed.
    const longest count = args.empty() ? 1 : parse_and_eval_long(args);
    if (count <= 0)
        return;
    if (!background)
        run_in_foreground();
    // Of the commands registered below only "stepi" uses STEP_CALLS_INTO and gets an empty guard.
    // The others tie theirs to the thread and the frame in which the command began.
    make_steps({Unit, Calls, count,
                Calls == STEP_CALLS_INTO ? longjmp_guard()
                                         : longjmp_guard(inferior_thread(), get_frame_id(get_current_frame()))});
}

// A line may have several entries in a row, as the step and the test at the bottom of a loop have.
core_addr end_of_line_at(core_addr pc)
{
    sal_record line = find_pc_line(pc, false);
    for (;;) {
        const sal_record next = find_pc_line(line.end, false);
        if (next.line != line.line || next.symtab != line.symtab || next.end <= line.end)
            return line.end;
        line = next;
    }
}

// From the start of the function to the end of the line: a jump backwards does not end the step.
pc_range range_before_next_line(core_addr pc)
{
    // In a function that starts at 0x1000, with the current line ending at 0x1040, a jump back to
    // 0x1010 is still inside the range, so a loop runs on until control passes its last line.
    if (const symbol* function = find_pc_function(pc))
        return {function->function_block->start, end_of_line_at(pc)};
    // Without a full symbol, the nearest minimal symbol gives the start. Without that either, no
    // range can be made.
    const minimal_symbol* label = lookup_minimal_symbol_by_pc(pc);
    if (!label)
        throw_formatted_error("Execution is not within a known function.");
    return {label->address, pc};
}

void until_next_line()
{
    const step_origin origin = begin_step_in_current_frame();
    thread_record* thread = inferior_thread();
    // Kept because the thread may have ended when proceed returns, and its pointer is then of no
    // use.
    const int thread_number = thread->number;
    const pc_range range = range_before_next_line(get_frame_pc(get_current_frame()));
    thread->control.goal = step_range{range.start, range.end, origin};
    thread->control.call_stepping_mode = STEP_CALLS_OVER;
    longjmp_guard guard(thread, get_frame_id(get_current_frame()));
    proceed(where_stopped, KIV_SIGNAL_DEFAULT, proceed_mode::step);
    // The body is empty on purpose: the lambda is there to own the guard until the command has
    // ended, which may be after this function returns.
    when_command_ends(thread_number, [guard = std::move(guard)](bool) {});
}

void until_command(std::string_view args, bool from_tty)
{
    require_resumable_thread();
    // Takes the "&" out of args, so "until &" counts as "until" without a location.
    choose_foreground_or_background(args);
    if (args.empty())
        until_next_line();
    else
        until_location_command(args, from_tty, false);
}

void advance_command(std::string_view args, bool from_tty)
{
    require_resumable_thread();
    // Tested while the "&" is still in args, so one that stands alone has to be named here as
    // well.
    if (args.empty() || args == "&")
        error_missing_argument("a location");
    choose_foreground_or_background(args);
    until_location_command(args, from_tty, true);
}

// The text about the argument N is added here, so a summary should describe a single step.
void add_step_command(std::string_view name, std::string_view alias, command_handler handler, std::string_view summary)
{
    add_top_command(
        name, command_class::running, handler,
        string_printf("%s\nArgument N means do this N times (or till program stops for another reason).", summary));
    // An alias of one letter is an abbreviation, which help leaves out.
    add_top_alias(alias, name, alias.size() == 1 ? command_class::running : command_class::aliases, alias.size() == 1);
}

} // namespace

void register_step_commands()
{
    // The four commands share one handler and differ only in its template arguments, the unit of a
    // step and the treatment of calls.
    add_step_command("step", "s", step_command_common<step_unit::line, STEP_CALLS_OVER_NO_LINES>,
                     "Step program until it reaches a different source line.");
    add_step_command("next", "n", step_command_common<step_unit::line, STEP_CALLS_OVER>,
                     "Step program, proceeding through subroutine calls.");
    add_step_command("stepi", "si", step_command_common<step_unit::instruction, STEP_CALLS_INTO>,
                     "Step one instruction exactly.");
    add_step_command("nexti", "ni", step_command_common<step_unit::instruction, STEP_CALLS_OVER>,
                     "Step one instruction, but proceed through subroutine calls.");
    if (xdb_compat)
        add_top_alias("S", "next", command_class::running, true);

    set_cmd_completer(add_top_command("until", command_class::running, until_command,
                                      "Execute until the program reaches a source line greater than the current\n"
                                      "or a specified location (same args as break command) within the current frame."),
                      location_completer);
    add_top_alias("u", "until", command_class::running, true);
    set_cmd_completer(
        add_top_command("advance", command_class::running, advance_command,
                        "Continue the program up to the given location (same form as args for break command).\n"
                        "It also stops when the current frame returns."),
        location_completer);
}

} // namespace kiv

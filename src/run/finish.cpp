// "finish", and the value that a function has returned.
#include "arch/kivarch.h"
#include "breakpoint/internal.h"
#include "common/catchers.h"
#include "common/errors.h"
#include "common/observers.h"
#include "frame/frame.h"
#include "frame/frame_printing.h"
#include "frame/frame_values.h"
#include "lang/type_print.h"
#include "run/control_state.h"
#include "run/execution_commands.h"
#include "run/internal.h"
#include "symtab/source_position.h"
#include "symtab/symbol.h"
#include "target/target.h"
#include "ui/ui_out.h"
#include "value/history.h"
#include "value/print.h"
#include "value/print_settings.h"
#include "value/type.h"
#include "value/type_lookup.h"
#include "value/value.h"

namespace kiv {

namespace {

void print_finish_value(value* function, type* result_type)
{
    ui_out& out = *current_uiout;
    mem_file text;
    if (value* result = get_return_value(function, result_type)) {
        out.text("Value returned is ");
        out.field_fmt("kiv-result-var", "$%d", record_latest_value(result));
        out.text(" = ");
        value_print(result, text, get_raw_print_options());
        out.field_stream("return-value", text);
        out.text("\n");
    } else {
        out.text("Value returned has type: ");
        type_print(result_type, "", text, -1);
        out.field_stream("return-type", text);
        out.text(". Cannot determine contents\n");
    }
}

void show_what_was_returned(symbol* function)
{
    type* result_type = function->type->target_type();
    if (!result_type || check_typedef(result_type)->code() == TYPE_CODE_VOID)
        return;
    try {
        print_finish_value(read_var_value(function, get_current_frame()), result_type);
    } catch (const exception& failure) {
        exception_print(*std_out_stream, failure);
    }
}

void finish_continuation(const breakpoint* return_breakpoint, symbol* function)
{
    if (!target_has_execution_current_thread() || !is_stopped(inferior_ptid))
        return;
    if (function && return_breakpoint &&
        bpstat_find_breakpoint(inferior_thread()->control.stop_chain, return_breakpoint))
        show_what_was_returned(function);
    // The stop itself has left this to us, so that a front end's record of it includes the value.
    if (const thread_record* thread = find_thread_ptid(inferior_ptid);
        thread && thread->control.runs_to_finish && !thread->control.stop_chain.empty())
        observer_notify_normal_stop(&thread->control.stop_chain, true);
}

void finish_forward(symbol* function, frame_record* caller)
{
    thread_record* thread = inferior_thread();
    const int thread_number = thread->number;
    const frame_id caller_id = get_frame_id(caller);
    sal_record return_point = find_pc_line(get_frame_pc(caller), false);
    return_point.pc = get_frame_pc(caller);

    scoped_breakpoint return_breakpoint(set_momentary_breakpoint(get_frame_arch(caller), return_point,
                                                                 get_stack_frame_id(caller), bp_finish, thread->ptid));
    if (get_frame_type(caller) == SIGTRAMP_FRAME)
        wait_for_trampoline_return(return_breakpoint.get());
    longjmp_guard guard(thread, caller_id);
    thread->control.runs_to_finish = true;
    proceed(where_stopped, KIV_SIGNAL_DEFAULT, proceed_mode::run);
    when_command_ends(thread_number,
                      [function, held = std::move(return_breakpoint), guard = std::move(guard)](bool failed) {
                          if (!failed)
                              finish_continuation(held.get(), function);
                      });
}

// Back to the start of the function; from there the event handler makes the last step, to the call.
void finish_backward()
{
    const core_addr pc = get_frame_pc(get_current_frame());
    const std::optional<function_extent> function = find_pc_partial_function(pc);
    if (!function)
        throw_formatted_error("Finish: couldn't find function.");
    const core_addr line_start = find_pc_line(function->start, false).pc;
    const core_addr entry = line_start != 0 ? line_start : function->start;

    thread_record* thread = inferior_thread();
    thread->control.runs_to_finish = true;
    if (entry == pc)
        thread->control.goal = one_instruction{};
    else
        insert_step_resume_breakpoint_at(thread, get_selected_frame(), entry);
    proceed(where_stopped, KIV_SIGNAL_DEFAULT, entry == pc ? proceed_mode::step : proceed_mode::run);
}

// The outermost frame inside an inlined one that returns into its code, when there is one: neither inlined nor left
// by a tail call.
frame_record* frame_returning_into(frame_record* inlined)
{
    frame_record* inner = get_next_frame(inlined);
    while (inner && (get_frame_type(inner) == INLINE_FRAME || get_frame_type(inner) == TAIL_CALL_FRAME))
        inner = get_next_frame(inner);
    return inner;
}

// There is no return to stop at, and no value to show: the code is stepped through as if by "next" in the caller.
// When the thread is inside functions that the inlined code called, the step would stop at their next line, as a step
// from the innermost frame: it runs free to where the outermost of them returns first.
void aim_past_inlined_code(frame_record* inlined, frame_record* caller)
{
    thread_record* thread = inferior_thread();
    thread_step_state& control = thread->control;
    control.goal = stop_on_arrival{step_origin_at(caller, {})};
    control.call_stepping_mode = STEP_CALLS_OVER;
    if (frame_record* called = frame_returning_into(inlined))
        insert_step_resume_breakpoint_at_caller(thread, called);
}

frame_record* caller_of(frame_record* frame)
{
    frame_record* caller = get_prev_frame(frame);
    if (!caller)
        throw_formatted_error("\"finish\" not meaningful in the outermost frame.");
    return caller;
}

// A function that was left by a tail call is never returned to, and neither is the code inlined into it: such a frame
// shows where the call was made, not where the program will go on.
bool is_returned_to(frame_record* frame)
{
    while (frame && get_frame_type(frame) == INLINE_FRAME)
        frame = get_prev_frame_1(frame);
    return !frame || get_frame_type(frame) != TAIL_CALL_FRAME;
}

// What a handler of a signal answers is dropped on the way back, where the interrupted code has its registers again.
bool returns_a_value(frame_record* frame)
{
    frame_record* caller = get_prev_frame(frame);
    return !caller || get_frame_type(caller) != SIGTRAMP_FRAME;
}

frame_record* frame_returned_to(frame_record* frame)
{
    do
        frame = caller_of(frame);
    while (!is_returned_to(frame));
    return frame;
}

// Where the program stops when the frame has returned. A signal trampoline goes back to the place that its context
// holds when it runs, which the handlers inside it may change until they return: the finish waits at the trampoline
// and moves on from there (see the handling of a stop). Only a trampoline that runs already has its place settled.
frame_record* frame_to_stop_in(frame_record* frame)
{
    if (get_frame_type(frame) == SIGTRAMP_FRAME && frame_relative_level(frame) > 0)
        return frame;
    return frame_returned_to(frame);
}

void announce_finish(std::string_view lead_in)
{
    filtered_puts(lead_in);
    print_stack_frame(get_selected_frame(), true, LOCATION);
}

void finish_command(std::string_view args, bool from_tty)
{
    require_resumable_thread();
    choose_foreground_or_background(args);
    if (!args.empty())
        throw_formatted_error("The \"finish\" command does not take any arguments.");
    frame_record* frame = get_selected_frame("No selected frame.");
    // Inlined code whose function has made a tail call has no more code to run: the return that ends it is the
    // return from that call.
    const bool inlined = get_frame_type(frame) == INLINE_FRAME && is_returned_to(frame);
    frame_record* caller = inlined ? caller_of(frame) : frame_to_stop_in(frame);
    symbol* function = returns_a_value(frame) ? find_pc_function(get_frame_address_in_block(frame)) : nullptr;

    clear_proceed_status();
    if (from_tty)
        announce_finish(executing_in_reverse() && !inlined ? "Run back to call of " : "Run till exit from ");
    if (inlined) {
        aim_past_inlined_code(frame, caller);
        proceed(where_stopped, KIV_SIGNAL_DEFAULT, proceed_mode::step);
    } else if (executing_in_reverse()) {
        finish_backward();
    } else {
        finish_forward(function, caller);
    }
}

} // namespace

value* get_return_value(value* function, type* value_type)
{
    const std::shared_ptr<regcache>& finished = current_run_control().finish_registers;
    const regcache_ptr present = finished ? nullptr : regcache_dup(get_current_regcache());
    regcache* registers = present ? present.get() : finished.get();
    kivarch* arch = get_regcache_arch(registers);
    type* result_type = check_typedef(value_type);
    KIV_ASSERT(result_type->code() != TYPE_CODE_VOID);
    if (kivarch_return_value(arch, function, result_type, nullptr, {}, {}) == RETURN_VALUE_STRUCT_CONVENTION)
        return nullptr;
    value* result = allocate_value(result_type);
    kivarch_return_value(arch, function, result_type, registers, value_contents_raw(result), {});
    return result;
}

void register_finish_command()
{
    add_top_command("finish", command_class::running, finish_command,
                    "Execute until selected stack frame returns.\n"
                    "Upon return, the value returned is printed and put in the value history.");
    add_top_alias("fin", "finish", command_class::running, true);
}

} // namespace kiv

// Calling a function of the program: a dummy frame is built on its stack, with a breakpoint where the function will
// return, and the program is run from the function's entry.
#include "arch/kivarch.h"
#include "breakpoint/internal.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "common/scope_guard.h"
#include "frame/dummy_frames.h"
#include "frame/frame.h"
#include "lang/ada/ada.h"
#include "lang/language.h"
#include "run/control_state.h"
#include "run/saved_state.h"
#include "symtab/block.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "symtab/overlay.h"
#include "symtab/source_position.h"
#include "target/memory.h"
#include "target/target.h"
#include "trace/tracepoint.h"
#include "ui/ui_file.h"
#include "ui/ui_out.h"
#include "value/builtin_types.h"
#include "value/cast.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"
#include "value/value.h"

namespace kiv {

namespace {

bool coerce_float_to_double = true;
bool unwind_on_signal = false;
bool unwind_on_terminating_exception = true;

bool is_function(const type* t)
{
    return t->code() == TYPE_CODE_FUNC || t->code() == TYPE_CODE_METHOD;
}

std::string get_function_name(core_addr address)
{
    if (const symbol* function = find_pc_function(address))
        return function->print_name();
    if (const minimal_symbol* label = lookup_minimal_symbol_by_pc(address))
        return label->print_name();
    return string_printf("at 0x%x", address);
}

// The type in which an argument of the given type is passed.
type* promoted_type(kivarch* arch, type* declared, bool prototyped)
{
    const builtin_type_set& builtin = arch_builtin_types(arch);
    switch (declared->code()) {
    case TYPE_CODE_INT:
    case TYPE_CODE_CHAR:
    case TYPE_CODE_BOOL:
    case TYPE_CODE_ENUM: return declared->length < builtin.builtin_int->length ? builtin.builtin_int : declared;
    case TYPE_CODE_FLT:
        if (prototyped || !coerce_float_to_double || declared->length == builtin.builtin_double->length)
            return declared;
        return declared->length < builtin.builtin_double->length ? builtin.builtin_double : builtin.builtin_long_double;
    case TYPE_CODE_FUNC: return lookup_pointer_type(declared);
    case TYPE_CODE_ARRAY:
        return current_language->la_c_style_arrays && !declared->is_vector()
                   ? lookup_pointer_type(declared->target_type())
                   : declared;
    default: return declared;
    }
}

// What a reference parameter is bound to: the argument itself, when it is an object of the referred type in memory;
// else the argument converted to that type, which may then exist only in the debugger.
value* referred_object(type* reference, value* argument)
{
    type* referred = check_typedef(reference->target_type());
    if (value_lval_const(argument) == lval_memory &&
        check_typedef(value_type(argument))->main_type == referred->main_type)
        return argument;
    return value_cast(referred, argument);
}

// `parameter` is null beyond the declared parameters. For a reference to const, the result may be the object that it
// is to refer to, not yet in memory: the caller puts it there.
value* coerce_call_argument(kivarch* arch, value* argument, type* parameter, bool prototyped)
{
    type* given = check_typedef(value_type(argument));
    type* wanted = parameter ? check_typedef(parameter) : given;
    if (current_language->la_number == language_number::ada)
        argument = ada_convert_actual(argument, wanted);
    argument = value_coerce_to_target(argument);

    if (wanted->code() == TYPE_CODE_REF) {
        if (given->code() == TYPE_CODE_REF)
            return value_cast_pointers(wanted, argument, false);
        value* object = referred_object(wanted, argument);
        const bool may_be_temporary = check_typedef(wanted->target_type())->is_const();
        return value_lval_const(object) == lval_memory || !may_be_temporary ? value_make_reference(object) : object;
    }
    wanted = promoted_type(arch, wanted, prototyped);
    return wanted == given ? argument : value_cast(wanted, argument);
}

void require_ability_to_call()
{
    if (!target_has_execution_current_thread())
        noprocess();
    if (get_traceframe_number() >= 0)
        throw_formatted_error("May not call functions while looking at trace frames.");
    if (executing_in_reverse())
        throw_formatted_error("Cannot call functions in reverse mode.");
    if (!kivarch_push_dummy_call_p(get_frame_arch(get_current_frame())))
        throw_formatted_error("This target does not support function calls.");
}

// Always waits for the stop, and gives what was raised meanwhile.
std::optional<exception> run_called_function(thread_record* thread, core_addr pc)
{
    const ptid caller = thread->ptid;
    // A call that a breakpoint's condition or a watchpoint's expression makes happens while a stop is being judged,
    // when the thread is still running as far as the user is concerned.
    const bool made_by_user = !thread->control.in_inferior_call && thread->state == THREAD_STOPPED;
    const bool was_in_call = std::exchange(thread->control.in_inferior_call, true);
    clear_proceed_status();
    suspend_watchpoints_for_call();
    thread->control.runs_to_finish = true;

    // A machine interface reports no stop of a call but the end of the program, so what the run would add to a
    // record of a stop (the signal, the breakpoint, the frame) goes nowhere else: the command that made the call
    // gives its own answer.
    mem_file unreported;
    std::optional<ui_out_redirection> elsewhere;
    if (current_uiout->is_mi_like_p())
        elsewhere.emplace(*current_uiout, unreported);

    std::optional<exception> failure;
    try {
        proceed(pc, KIV_SIGNAL_0, proceed_mode::run);
        if (target_can_async_p() && is_running(inferior_ptid)) {
            wait_for_inferior();
            normal_stop();
        }
    } catch (const exception& caught) {
        failure = caught;
    }

    thread = find_thread_ptid(caller); // it may have exited
    reenable_watchpoints_after_call(made_by_user);
    if (thread && failure)
        auto_delete_breakpoints(thread->control.stop_chain);
    if (thread) {
        thread->control.in_inferior_call = was_in_call;
        // The stop has saved what the call returned, if it returned. A call left unfinished must not pass for a
        // "finish" at the next stop, which would then go unannounced to a front end.
        thread->control.runs_to_finish = false;
    }
    return failure;
}

// One call, from the building of its frame to the fetching of its value.
class inferior_call {
public:
    explicit inferior_call(value* function) : function_(function), arch_(get_frame_arch(get_current_frame())) {}

    value* make(std::span<value* const> args)
    {
        push_dummy_frame(args);
        if (unwind_on_terminating_exception)
            set_terminate_breakpoint();
        const scope_exit terminate_breakpoints_cleanup(delete_terminate_breakpoint);

        const ptid caller = inferior_ptid;
        if (const std::optional<exception> failure = run_called_function(inferior_thread(), start_.real_pc))
            explain_failure(*failure);
        check_that_function_returned(caller);

        // The stop has popped the dummy frame, after saving the registers that hold the value.
        const std::shared_ptr<regcache> registers = std::move(current_run_control().finish_registers);
        resume_callers_command();
        return fetch_result(registers.get());
    }

private:
    bool stack_grows_down() const { return kivarch_inner_than(arch_, 1, 2); }

    core_addr aligned(core_addr sp) const { return kivarch_frame_align_p(arch_) ? kivarch_frame_align(arch_, sp) : sp; }

    core_addr beyond(core_addr sp, core_addr distance) const
    {
        return stack_grows_down() ? sp - distance : sp + distance;
    }

    core_addr free_stack_pointer() const
    {
        const core_addr old_sp = get_frame_sp(get_current_frame());
        if (!kivarch_frame_align_p(arch_))
            return old_sp;
        const core_addr sp = beyond(aligned(old_sp), kivarch_frame_red_zone_size(arch_));
        KIV_ASSERT(sp == aligned(sp));
        // The stack must always grow, or two nested dummy frames would have one identity.
        return sp != old_sp ? sp : aligned(beyond(old_sp, 1));
    }

    void examine_function()
    {
        const function_address found = find_function_addr(function_);
        address_ = found.address;
        result_type_ = check_typedef(found.return_type ? found.return_type : arch_builtin_types(arch_).builtin_int);
        result_through_first_argument_ = kivarch_return_in_first_hidden_param_p(arch_, result_type_);
    }

    call_dummy_code choose_return_address(core_addr sp, std::span<value* const> args) const
    {
        if (kivarch_call_dummy_location(arch_) == call_dummy_place::at_entry_point)
            return {.sp = sp, .real_pc = address_, .breakpoint_address = entry_point_address()};
        KIV_ASSERT(kivarch_push_dummy_code_p(arch_));
        type* returned = result_through_first_argument_ ? arch_builtin_types(arch_).builtin_void : result_type_;
        const call_dummy_code code =
            kivarch_push_dummy_code(arch_, sp, address_, args, returned, get_current_regcache());
        // So that a user who looks at the return address finds an instruction there.
        core_addr place = code.breakpoint_address;
        const std::span<const byte> instruction = kivarch_breakpoint_from_pc(arch_, place);
        write_memory(place, instruction);
        return code;
    }

    // Room for `length` bytes beyond `sp`, which moves past it.
    core_addr reserve_on_stack(core_addr& sp, core_addr length) const
    {
        if (stack_grows_down())
            return sp = aligned(sp - length);
        const core_addr room = aligned(sp);
        sp = aligned(room + length);
        return room;
    }

    // A reference to const may be bound to a value that is not in memory, as to a temporary object: it is put on
    // the stack beside the arguments, where it lasts as long as the call.
    value* bind_to_temporary(value* object, core_addr& sp) const
    {
        const std::span<const byte> contents = value_contents(object);
        const core_addr address = reserve_on_stack(sp, contents.size());
        write_memory(address, contents);
        return value_make_reference(value_at_lazy(value_type(object), address));
    }

    std::vector<value*> coerce_arguments(std::span<value* const> given, core_addr& sp) const
    {
        type* signature = check_typedef(value_type(function_));
        if (signature->code() == TYPE_CODE_PTR)
            signature = check_typedef(signature->target_type());
        const std::span<const field> parameters = is_function(signature) ? signature->fields() : std::span<field>();
        if (given.size() < parameters.size())
            throw_formatted_error("Too few arguments in function call.");

        std::vector<value*> args(given.begin(), given.end());
        for (std::size_t index = args.size(); index-- > 0;) {
            type* parameter = index < parameters.size() ? parameters[index].type : nullptr;
            const bool prototyped =
                signature->code() == TYPE_CODE_METHOD || (parameter && signature->has(TYPE_FLAG_PROTOTYPED));
            args[index] = coerce_call_argument(arch_, args[index], parameter, prototyped);
            if (parameter && check_typedef(parameter)->code() == TYPE_CODE_REF &&
                check_typedef(value_type(args[index]))->code() != TYPE_CODE_REF)
                args[index] = bind_to_temporary(args[index], sp);
            if (parameter && language_pass_by_reference(parameter))
                args[index] = value_address_of(args[index]);
        }
        return args;
    }

    // Gives the new stack pointer.
    core_addr reserve_room_for_result(core_addr sp)
    {
        result_address_ = reserve_on_stack(sp, result_type_->length);
        return sp;
    }

    void build_frame(std::span<value* const> given)
    {
        const core_addr free_sp = free_stack_pointer();
        examine_function();
        start_ = choose_return_address(free_sp, given);
        core_addr sp = start_.sp;
        std::vector<value*> args = coerce_arguments(given, sp);

        if (result_through_first_argument_ || using_struct_return(arch_, function_, result_type_))
            sp = reserve_room_for_result(sp);
        if (result_through_first_argument_)
            args.insert(args.begin(), value_from_pointer(lookup_pointer_type(result_type_), *result_address_));
        sp = kivarch_push_dummy_call(arch_, function_, get_current_regcache(), start_.breakpoint_address, args, sp,
                                     result_through_first_argument_ ? std::nullopt : result_address_);
        dummy_id_ = frame_id_build(sp, start_.breakpoint_address);
    }

    // Its ring also holds the breakpoints that watch for a longjmp out of the call.
    void plant_return_breakpoint()
    {
        const core_addr pc = start_.breakpoint_address;
        breakpoint* on_return =
            set_momentary_breakpoint(arch_, {.pspace = current_program_space, .section = find_pc_overlay(pc), .pc = pc},
                                     dummy_id_, bp_call_dummy, inferior_ptid);
        on_return->disposition = bp_disposition::delete_when_hit;
        if (breakpoint* on_longjmp = set_longjmp_breakpoint_for_call_dummy())
            std::swap(on_return->related_breakpoint, on_longjmp->related_breakpoint);
        breakpoint* member = on_return;
        do
            breakpoints_.push_back(member);
        while ((member = member->related_breakpoint) != on_return);
    }

    // When this fails, the program is as it was.
    void push_dummy_frame(std::span<value* const> args)
    {
        command_state_ = save_command_state();
        saved_program_state_ptr program_state = save_program_state();
        scope_exit undo([&] {
            restore_program_state(std::move(program_state));
            resume_callers_command();
        });
        build_frame(args);
        plant_return_breakpoint();
        undo.release();
        dummy_frame_push(std::move(program_state), dummy_id_);
    }

    // The dummy frame is gone, and with it the need for its breakpoints.
    void resume_callers_command()
    {
        for (const breakpoint_handle& planted : breakpoints_)
            if (planted)
                delete_breakpoint(planted);
        restore_command_state(std::move(command_state_));
    }

    void unwind()
    {
        dummy_frame_pop(dummy_id_);
        resume_callers_command();
    }

    std::string abandoned() const
    {
        return string_printf("Evaluation of the expression containing the function\n(%s) will be abandoned.",
                             get_function_name(address_));
    }

    // The dummy frame stays, for the user to look at and for the function to return to.
    std::string left_unfinished() const
    {
        return abandoned() + "\nWhen the function is done executing, KIV will silently stop.";
    }

    [[noreturn]] void explain_failure(const exception& failure) const
    {
        if (failure.reason != exception_reason::error)
            throw_exception(failure);
        throw_error(failure.code, "%s\nAn error occurred while in a function called from KIV.\n%s", failure.message,
                    left_unfinished());
    }

    [[noreturn]] void explain_signal()
    {
        constexpr std::string_view signaled =
            "The program being debugged was signaled while in a function called from KIV.";
        if (!unwind_on_signal)
            throw_formatted_error("%s\nKIV remains in the frame where the signal was received.\n"
                                  "To change this behavior use \"set unwindonsignal on\".\n%s",
                                  signaled, left_unfinished());
        unwind();
        throw_formatted_error("%s\nKIV has restored the context to what it was before the call.\n"
                              "To change this behavior use \"set unwindonsignal off\".\n%s",
                              signaled, abandoned());
    }

    [[noreturn]] void explain_termination()
    {
        unwind();
        throw_formatted_error("The program being debugged entered a std::terminate call, most likely\n"
                              "caused by an unhandled C++ exception.  KIV blocked this call in order\n"
                              "to prevent the program from being terminated, and has restored the\n"
                              "context to its original state before the call.\n"
                              "To change this behaviour use \"set unwind-on-terminating-exception off\".\n"
                              "Evaluation of the expression containing the function (%s)\nwill be abandoned.",
                              get_function_name(address_));
    }

    void check_that_function_returned(ptid caller)
    {
        if (!target_has_execution_current_thread())
            throw_formatted_error("The program being debugged exited while in a function called from KIV.\n%s",
                                  abandoned());
        const run_control_state& state = current_run_control();
        if (inferior_ptid != caller && state.stopped_by_signal)
            throw_formatted_error(
                "The program received a signal in another thread while\nmaking a function call from KIV.\n%s",
                left_unfinished());
        if (inferior_ptid != caller)
            throw_formatted_error("The program stopped in another thread while making a function call from KIV.\n%s",
                                  left_unfinished());
        if (state.stopped_by_signal)
            explain_signal();
        if (state.dummy_stop == call_dummy_stop::std_terminate)
            explain_termination();
        if (state.dummy_stop == call_dummy_stop::none || !state.finish_registers)
            throw_formatted_error("The program being debugged stopped while in a function called from KIV.\n%s",
                                  left_unfinished());
    }

    value* fetch_result(regcache* registers) const
    {
        value* result = allocate_value(result_type_);
        const std::span<byte> contents = value_contents_raw(result);
        if (result_type_->code() == TYPE_CODE_VOID)
            return result;
        if (result_through_first_argument_ ||
            kivarch_return_value(arch_, function_, result_type_, nullptr, {}, {}) == RETURN_VALUE_STRUCT_CONVENTION)
            read_memory(*result_address_, contents);
        else
            kivarch_return_value(arch_, function_, result_type_, registers, contents, {});
        return result;
    }

    value* function_;
    kivarch* arch_;
    core_addr address_ = 0;
    type* result_type_ = nullptr;
    bool result_through_first_argument_ = false; // the language's doing, of which the ABI knows nothing
    std::optional<core_addr> result_address_;    // when it is returned in memory
    call_dummy_code start_{};
    frame_id dummy_id_;
    std::vector<breakpoint_handle> breakpoints_;
    saved_command_state_ptr command_state_;
};

value* call_in_inferior(value* function, std::span<value* const> args)
{
    require_ability_to_call();
    return inferior_call(function).make(args);
}

} // namespace

void _initialize_infcall()
{
    inferior_call_hook = call_in_inferior;
    add_setshow_boolean_cmd(coerce_float_to_double,
                            {.name = "coerce-float-to-double",
                             .category = command_class::obscure,
                             .set_doc = "Set coercion of floats to doubles when calling functions.",
                             .show_doc = "Show coercion of floats to doubles when calling functions",
                             .help_doc = "Variables of type float should generally be converted to doubles before\n"
                                         "calling an unprototyped function, and left alone when calling a prototyped\n"
                                         "function.  However, some older debug info formats do not provide enough\n"
                                         "information to determine that a function is prototyped.  If this flag is\n"
                                         "set, KIV will perform the conversion for a function it considers\n"
                                         "unprototyped.\n"
                                         "The default is to perform the conversion.\n",
                             .show_format = "Coercion of floats to doubles when calling functions is %s.\n"});
    add_setshow_boolean_cmd(
        unwind_on_signal, {.name = "unwindonsignal",
                           .set_doc = "Set unwinding of stack if a signal is received while in a call dummy.",
                           .show_doc = "Show unwinding of stack if a signal is received while in a call dummy.",
                           .help_doc = "The unwindonsignal lets the user determine what kiv should do if a signal\n"
                                       "is received while in a function called from kiv (call dummy).  If set, kiv\n"
                                       "unwinds the stack and restore the context to what as it was before the call.\n"
                                       "The default is to stop in the frame where the signal was received.",
                           .show_format = "Unwinding of stack if a signal is received while in a call dummy is %s.\n"});
    add_setshow_boolean_cmd(
        unwind_on_terminating_exception,
        {.name = "unwind-on-terminating-exception",
         .set_doc = "Set unwinding of stack if std::terminate is called while in call dummy.",
         .show_doc = "Show unwinding of stack if std::terminate() is called while in a call dummy.",
         .help_doc = "The unwind on terminating exception flag lets the user determine\n"
                     "what kiv should do if a std::terminate() call is made from the\n"
                     "default exception handler.  If set, kiv unwinds the stack and restores\n"
                     "the context to what it was before the call.  If unset, kiv allows the\n"
                     "std::terminate call to proceed.\n"
                     "The default is to unwind the frame.",
         .show_format = "Unwind stack if a C++ exception is unhandled while in a call dummy is %s.\n"});
}

} // namespace kiv

// The evaluation of an Objective-C message, which is sent through the program's own run-time library.

#include "arch/kivarch.h"
#include "common/errors.h"
#include "expr/evaluator.h"
#include "frame/function_lookup.h"
#include "lang/objc/objc.h"
#include "symtab/minimal_symbol.h"
#include "target/target.h"
#include "value/builtin_types.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"

namespace kiv {

namespace {

value* pointer_to(type* function_type, value* function)
{
    return value_from_pointer(lookup_pointer_type(function_type), value_as_address(function));
}

// One kind of run-time library sends a message itself; the other looks up the method, which is then called.
class message_sender {
public:
    message_sender(kivarch* arch, value* receiver, longest selector)
        : arch_(arch), builtin_(arch_builtin_types(arch)), receiver_(receiver), selector_(selector),
          looks_up_(lookup_minimal_symbol("objc_msg_lookup"))
    {
        if (looks_up_) {
            type* method = lookup_pointer_type(lookup_function_type(builtin_.builtin_data_pointer));
            send_ = send_returning_struct_ =
                pointer_to(lookup_function_type(method), find_function_in_inferior("objc_msg_lookup").function);
        } else {
            send_ = find_function_in_inferior("objc_msgSend").function;
            send_returning_struct_ = find_function_in_inferior("objc_msgSend_stret").function;
        }
    }

    // Asks the receiver for the method, and gives the send function the method's type if that is known.
    value* prepare(type* expected)
    {
        core_addr responds = find_selector("respondsToSelector:", "respondsTo:");
        core_addr method_for = find_selector("methodForSelector:", "methodFor:");
        if (ask(responds) == 0)
            throw_formatted_error("Target does not respond to this message selector.");

        core_addr address = static_cast<core_addr>(ask(method_for));
        symbol* code =
            address ? find_pc_function(kivarch_convert_from_func_ptr_addr(arch_, address, &current_target)) : nullptr;
        if (!code)
            return send_function(nullptr, expected);

        value* method = value_of_variable(code, nullptr);
        if (value_type(method)->code() != TYPE_CODE_FUNC)
            throw_formatted_error("method address has symbol information with non-function type; skipping");
        type* result = find_function_addr(method).return_type;
        if (expected && (!result || check_typedef(result)->code() == TYPE_CODE_ERROR))
            result = expected;
        knows_method_ = true;
        return pointer_to(value_type(method), send_function(method, result));
    }

    value* send(value* function, std::vector<value*> arguments) const
    {
        arguments.insert(arguments.begin(), {receiver_, number(selector_)});
        if (looks_up_ && knows_method_)
            function =
                call_function_by_hand(pointer_to(lookup_function_type(value_type(function)), function), arguments);
        return call_function_by_hand(function, arguments);
    }

private:
    value* number(longest n) const { return value_from_longest(builtin_.builtin_long, n); }

    core_addr find_selector(std::string_view name, std::string_view older_name) const
    {
        for (std::string_view candidate : {name, older_name})
            if (core_addr selector = lookup_objc_selector(arch_, candidate))
                return selector;
        throw_formatted_error("no '%s' or '%s' method", older_name, name);
    }

    // Sends a message that takes our selector as its argument.
    longest ask(core_addr question) const
    {
        value* arguments[] = {receiver_, number(question), number(selector_)};
        value* answer = call_function_by_hand(send_, arguments);
        return value_as_long(looks_up_ ? call_function_by_hand(answer, arguments) : answer);
    }

    value* send_function(value* method, type* result) const
    {
        return result && using_struct_return(arch_, method, check_typedef(result)) ? send_returning_struct_ : send_;
    }

    kivarch* arch_;
    const builtin_type_set& builtin_;
    value* receiver_;
    longest selector_;
    bool looks_up_;
    bool knows_method_ = false;
    value* send_;
    value* send_returning_struct_;
};

type* message_result_type(value* function, type* expected)
{
    type* signature = check_typedef(value_type(function));
    if (signature->code() == TYPE_CODE_PTR)
        signature = signature->target_type();
    type* result = signature->target_type();
    if (!result)
        throw_formatted_error("Expression of type other than \"method returning ...\" used as a method");
    return result->code() == TYPE_CODE_ERROR && expected ? expected : result;
}

} // namespace

value* operator_evaluator::objc_message()
{
    // Even the type of the result depends on what the receiver really is.
    value* receiver = evaluate_subexp(builtin().builtin_data_pointer, exp_, position_, eval_normal);
    int count = datum(2).longcst;
    auto without_sending = [&](type* result) {
        for (int i = 0; i < count; ++i)
            skip_operand();
        return value_zero(result, not_lval);
    };
    if (value_as_long(receiver) == 0)
        return without_sending(builtin().builtin_long);

    message_sender sender(exp_.arch, receiver, datum(1).longcst);
    prepared_call call{sender.prepare(expected_)};
    if (types_only())
        return without_sending(message_result_type(call.function, expected_));
    add_arguments(call, count);
    return sender.send(call.function, std::move(call.arguments));
}

} // namespace kiv

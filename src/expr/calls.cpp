// The evaluation of calls: choosing the function, gathering its arguments and making the call. Fortran's argument
// lists are here too, as only the operand's type tells a call from a subscript.

#include "common/errors.h"
#include "expr/evaluator.h"
#include "frame/frame.h"
#include "lang/cxx/abi.h"
#include "lang/cxx/lookup.h"
#include "lang/language.h"
#include "symtab/lookup.h"
#include "symtab/symbol.h"
#include "utility/text.h"
#include "value/arrays.h"
#include "value/builtin_types.h"
#include "value/convenience.h"
#include "value/members.h"
#include "value/memory.h"
#include "value/overload.h"
#include "value/scalars.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"

namespace kiv {

namespace {

// Evaluates a call from the expression's elements, where the callee stands first and its arguments
// follow. function_call looks at the callee's opcode without consuming it and picks the way to
// prepare the call; the chosen method consumes the callee, gathers the arguments and settles which
// function is meant. The outcome is a prepared_call, which make_call either carries out or, when
// just types are wanted, turns into a zero of the result type. Operands are consumed in the order
// they were written, because reading one moves the position on to the next. Fortran's lists start
// from the evaluated operand and end in the same make_call, in a slice or in an element.
constexpr int most_fortran_subscripts = 7;

// Goes by the language the expression was parsed in. Both the setting and C++ are needed;
// otherwise a named function is called just as the parser bound it.
bool resolves_overloads(const expression& exp)
{
    return overload_resolution && exp.language->la_number == language_number::cplus;
}

// The function or method type behind a callee; null when it is neither, nor leads to one.
type* signature_of(value* callee)
{
    // Looks through at most one reference and then one pointer, resolving typedefs at each step. A
    // reference to a pointer to a function leads to the function, but a pointer to a pointer to a
    // function gives null.
    type* t = check_typedef(value_type(callee));
    if (t->code() == TYPE_CODE_REF)
        t = check_typedef(t->target_type());
    if (t->code() == TYPE_CODE_PTR || t->code() == TYPE_CODE_METHODPTR)
        t = check_typedef(t->target_type());
    return t->code() == TYPE_CODE_FUNC || t->code() == TYPE_CODE_METHOD ? t : nullptr;
}

type* result_type_of(value* callee)
{
    type* signature = signature_of(callee);
    type* result = signature ? signature->target_type() : nullptr;
    // For a function flagged as indirect, the call's result lies one level deeper, in the target
    // of its target type. That may be null as well, so the check for null comes after this step.
    if (result && signature->has(TYPE_FLAG_INDIRECT_FUNCTION))
        result = result->target_type();
    if (!result)
        throw_formatted_error("Expression of type other than \"Function returning ...\" used as function");
    return result;
}

discrete_bounds index_range(type* array)
{
    // An index type whose bounds can't be determined yields default bounds instead of an error.
    return get_discrete_bounds(check_typedef(array)->index_type()).value_or(discrete_bounds{});
}

} // namespace

value* operator_evaluator::function_call()
{
    // The count covers the written arguments and not the callee, nor any object that a method call
    // adds in front of them.
    int count = datum(1).longcst;
    exp_opcode callee = next_opcode();
    if (callee == STRUCTOP_MEMBER || callee == STRUCTOP_MPTR)
        return make_call(prepare_member_pointer_call(count));
    if (callee == STRUCTOP_STRUCT || callee == STRUCTOP_PTR)
        return make_call(prepare_member_call(count));
    if (callee == OP_SCOPE && resolves_overloads(exp_))
        return make_call(prepare_scoped_call(count));
    // An OP_ADL_FUNC callee carries a name and no symbol, so it needs the overload search whatever
    // the settings are. A callee that is already a symbol goes there just when overloads are
    // resolved; if not, it falls through to the plain call, as OP_SCOPE does.
    if (callee == OP_ADL_FUNC || (callee == OP_VAR_VALUE && resolves_overloads(exp_)))
        return make_call(prepare_overloaded_call(count));
    return make_call(prepare_plain_call(count));
}

void operator_evaluator::add_arguments(prepared_call& call, int count)
{
    // The callee must have been consumed by now, since this takes whatever operands come next.
    for (int i = 0; i < count; ++i)
        call.arguments.push_back(coerced_operand());
}

operator_evaluator::prepared_call operator_evaluator::prepare_member_pointer_call(int count)
{
    // Either form leaves a pointer to the object: "." takes the address of its left side, while
    // the other form's left side is evaluated as it stands. This has to come before
    // names_class_method, which inspects the operand after the object.
    value* object = enter_operand().op_ == STRUCTOP_MEMBER ? address_operand() : operand();
    if (names_class_method())
        return prepare_class_method_call(object, count);
    value* selector = coerce_ref(operand());
    if (check_typedef(value_type(selector))->code() != TYPE_CODE_METHODPTR)
        throw_formatted_error("Non-pointer-to-member value used in pointer-to-member construct");

    // When only types are wanted, the selector stands in for the function: signature_of can see
    // through a method pointer, so the method itself need not be located.
    prepared_call call{types_only() ? selector : cp_abi_method_ptr_to_value(object, selector)};
    call.arguments.push_back(object);
    add_arguments(call, count);
    return call;
}

// The grammar reads a.Base::f() as a call through the pointer &Base::f, which would dispatch a virtual method to
// the object's own override; but a call qualified by its class calls that class's method, and picks among overloads.
bool operator_evaluator::names_class_method() const
{
    if (next_opcode() != UNOP_ADDR)
        return false;
    // Steps over the UNOP_ADDR group by its length and leaves position_ alone, so that either way
    // of preparing the call can still consume the operand from its start.
    const int scope_at = position_ + operator_size_at(exp_, position_).length;
    if (exp_.opcode_at(scope_at) != OP_SCOPE)
        return false;
    type* scope = check_typedef(exp_.elements[scope_at + 1].type);
    // In the OP_SCOPE group the type comes first and the name second. A namespace, or a name that
    // check_field doesn't find in the class, leaves the call to the ordinary pointer path.
    return scope->is_struct_or_union() && check_field(scope, exp_.string_at(scope_at + 2));
}

operator_evaluator::prepared_call operator_evaluator::prepare_class_method_call(value* object_pointer, int count)
{
    // Consumes the two groups that names_class_method looked at: first UNOP_ADDR, then OP_SCOPE,
    // whose data give the class and the method's name.
    enter_operand();
    operator_evaluator qualified = enter_operand();
    type* scope = qualified.datum(1).type;
    // The object is cast to the class that was named, so for a.Base::f() the search starts from
    // Base and not from the class of a.
    prepared_call call{.arguments = {value_cast(lookup_pointer_type(scope), coerce_ref(object_pointer))}};
    add_arguments(call, count);
    overload_choice choice = find_overload_match({.search = overload_search::methods,
                                                  .name = qualified.text(2),
                                                  .arguments = call.arguments,
                                                  .locate_virtual = !types_only(),
                                                  .as_named = true});
    call.function = choice.method;
    // The object took part in the ranking as argument 0. The match supplies the object pointer to
    // pass instead, and a static method takes none, so the slot is then removed.
    call.arguments[0] = choice.object;
    if (choice.is_static)
        call.arguments.erase(call.arguments.begin());
    return call;
}

operator_evaluator::prepared_call operator_evaluator::prepare_member_call(int count)
{
    operator_evaluator access = enter_operand();
    std::string_view name = access.text(1);
    bool is_dot = access.op_ == STRUCTOP_STRUCT;
    // Slot 0 is reserved for the object pointer, and the written arguments start at slot 1. Both
    // branches below rely on this layout.
    prepared_call call{.arguments = {is_dot ? address_operand() : computable(pointer_operand())}};
    add_arguments(call, count);

    bool is_static;
    if (resolves_overloads(exp_)) {
        overload_choice choice = find_overload_match({.search = overload_search::methods,
                                                      .name = name,
                                                      .arguments = call.arguments,
                                                      .locate_virtual = !types_only()});
        call.function = choice.method;
        call.arguments[0] = choice.object;
        is_static = choice.is_static;
    } else {
        value* object = call.arguments[0];
        callable_member member =
            value_struct_method(object, call.arguments, name, is_dot ? "structure" : "structure pointer");
        call.function = member.function;
        // The pointer to pass is built afresh from the type and address of the object once the
        // lookup is done, and replaces the one that was evaluated.
        call.arguments[0] = value_from_pointer(lookup_pointer_type(value_type(object)), value_object_address(object));
        is_static = member.is_static;
    }
    // A static method has no hidden argument, so leaving the object in place would shift the
    // written arguments by one.
    if (is_static)
        call.arguments.erase(call.arguments.begin());
    return call;
}

operator_evaluator::prepared_call operator_evaluator::prepare_scoped_call(int count)
{
    operator_evaluator qualified = enter_operand();
    type* scope = check_typedef(qualified.datum(1).type);
    std::string_view name = qualified.text(2);
    prepared_call call;

    // A scope that is no structure or union is taken as a namespace. Any one symbol of that name
    // is enough to start from, since the overload search then chooses among the functions.
    if (!scope->is_struct_or_union()) {
        const block* context = get_selected_block();
        symbol* any_overload =
            cp_lookup_symbol_with_imports(text_or_empty(scope->tagname()), name, context, VAR_DOMAIN).sym;
        if (!any_overload)
            throw_formatted_error("No symbol \"%s\" in namespace \"%s\".", name, scope->tagname());
        add_arguments(call, count);
        // The name is qualified, so namespaces that belong to the argument types must not add
        // candidates.
        overload_choice choice = find_overload_match({.search = overload_search::functions,
                                                      .arguments = call.arguments,
                                                      .function = any_overload,
                                                      .argument_dependent_lookup = false});
        call.function = variable(choice.function, context);
        return call;
    }

    // There is no object, but the methods are ranked as if there were, to tell what is wrong with calling one.
    call.arguments.push_back(value_zero(lookup_pointer_type(scope), not_lval));
    add_arguments(call, count);
    overload_choice choice = find_overload_match(
        {.search = overload_search::methods, .name = name, .arguments = call.arguments, .locate_virtual = false});
    // Past this check the method is static, so the zero pointer in slot 0 served the ranking alone
    // and is dropped before the call.
    if (!choice.is_static)
        throw_formatted_error("Call to overloaded function %s requires `this' pointer", name);
    call.function = choice.method;
    call.arguments.erase(call.arguments.begin());
    return call;
}

operator_evaluator::prepared_call operator_evaluator::prepare_overloaded_call(int count)
{
    operator_evaluator callee = enter_operand();
    prepared_call call;
    add_arguments(call, count);

    // An OP_ADL_FUNC callee has its name at datum 3 and the search goes by that; otherwise it
    // starts from the symbol at datum 2. Both keep their block at datum 1.
    overload_request request{.search = overload_search::functions, .arguments = call.arguments};
    if (callee.op_ == OP_ADL_FUNC)
        request.name = callee.text(3);
    else
        request.function = callee.datum(2).symbol;
    // The function chosen can differ from the one the parser bound: a name bound to f(int) may end
    // up as f(double) once the arguments are ranked. It is still read in the callee's block.
    call.function = variable(find_overload_match(request).function, callee.datum(1).block);
    return call;
}

operator_evaluator::prepared_call operator_evaluator::prepare_plain_call(int count)
{
    prepared_call call{coerced_operand()};
    const type* signature = signature_of(call.function);
    // Arguments that match a declared parameter are evaluated with its type as the expected one,
    // and the rest without. With two parameters and three arguments, declared is 2 and one is left
    // for add_arguments; with one argument, declared is 1. A method's signature, or none at all,
    // gives 0.
    int declared = signature && signature->code() == TYPE_CODE_FUNC ? std::min(count, signature->nfields()) : 0;
    for (int i = 0; i < declared; ++i)
        call.arguments.push_back(operand(signature->fields()[i].type));
    add_arguments(call, count - declared);
    return call;
}

value* operator_evaluator::make_call(const prepared_call& call) const
{
    // Checked before anything reads the function's type, so a missing function is an error even
    // when only the type is wanted.
    if (!call.function)
        throw_formatted_error("Cannot evaluate function -- may be inlined");
    bool is_internal = value_type(call.function)->code() == TYPE_CODE_INTERNAL_FUNCTION;
    // Nothing runs in the program on this path. An internal function has no signature to take a
    // result type from, so int is reported for it.
    if (types_only())
        return value_zero(is_internal ? builtin().builtin_int : result_type_of(call.function), not_lval);
    if (is_internal)
        return call_internal_function(exp_.arch, exp_.language, call.function, call.arguments);
    return call_function_by_hand(coerce_ref(call.function), call.arguments);
}

// Fortran

int fortran_array_dimensions(type* array)
{
    int dimensions = 0;
    // Each dimension is one array type nested in another, and typedefs may stand between them. A
    // two-dimensional array gives 2; a string as the element type ends the count.
    for (array = check_typedef(array); array->code() == TYPE_CODE_ARRAY; array = check_typedef(array->target_type()))
        ++dimensions;
    if (dimensions == 0)
        throw_formatted_error("Can't get dimensions for a non-array type");
    return dimensions;
}

value* operator_evaluator::fortran_argument_list()
{
    int count = datum(1).longcst;
    // The operand has to be evaluated first, since its type decides how the elements that follow
    // are read.
    value* subject = operand();
    type* t = check_typedef(value_type(subject));
    if (t->code() == TYPE_CODE_PTR) {
        // Arguments are passed by address, and are meant as the objects themselves.
        type_code target = check_typedef(t->target_type())->code();
        // A pointer to an array, string or function is followed once and its type read again. Any
        // other pointer is kept and goes to the call branch below.
        if (target == TYPE_CODE_ARRAY || target == TYPE_CODE_STRING || target == TYPE_CODE_FUNC) {
            subject = value_ind(subject);
            t = check_typedef(value_type(subject));
        }
    }

    if (t->code() == TYPE_CODE_PTR || t->code() == TYPE_CODE_FUNC) {
        prepared_call call{subject};
        add_arguments(call, count);
        return make_call(call);
    }
    if (t->code() != TYPE_CODE_ARRAY && t->code() != TYPE_CODE_STRING)
        throw_formatted_error("Cannot perform substring on this type");
    // The range is recognized before it is consumed, and only as the sole subscript.
    if (count == 1 && next_opcode() == OP_F90_RANGE)
        return fortran_range_slice(subject);
    if (t->code() == TYPE_CODE_ARRAY)
        return fortran_element(subject, count);
    if (count != 1)
        throw_formatted_error("Wrong number of subscripts");
    return value_subscript(subject, value_as_long(coerced_operand()));
}

value* operator_evaluator::fortran_range_slice(value* array)
{
    auto kind = static_cast<f90_range_kind>(enter_operand().datum(1).longcst);
    // The array's own bounds fill in whichever end was left out. The ends that were given are
    // stored in order, low before high, so the two reads below can't be swapped.
    discrete_bounds bounds = index_range(value_type(array));
    if (kind == f90_range_kind::high_default || kind == f90_range_kind::both_given)
        bounds.low = integer_operand();
    if (kind == f90_range_kind::low_default || kind == f90_range_kind::both_given)
        bounds.high = integer_operand();
    int low = longest_to_int(bounds.low);
    // Both ends are inclusive: a range of 2 to 5 has length 5 - 2 + 1 = 4. The sum is done in
    // longest because it can exceed an int even when both ends fit, as with 0 to 2147483647.
    return value_slice(array, low, longest_to_int(longest{longest_to_int(bounds.high)} - low + 1));
}

// Arrays are stored column by column, so the last subscript selects first.
value* operator_evaluator::fortran_element(value* array, int count)
{
    if (count > most_fortran_subscripts)
        throw_formatted_error("Too many subscripts for F77 (%d Max)", most_fortran_subscripts);
    if (count != fortran_array_dimensions(value_type(array)))
        throw_formatted_error("Wrong number of subscripts");
    std::vector<longest> subscripts;
    // Subscripts can only be read from left to right, but are applied from right to left, so they
    // are collected first.
    for (int i = 0; i < count; ++i)
        subscripts.push_back(value_as_long(coerced_operand()));
    // For a(2,3), 3 is applied to the outermost array type and 2 to the array that this selects.
    // The lower bound is read again on every turn, because each dimension has its own.
    for (; !subscripts.empty(); subscripts.pop_back())
        array = value_subscript_element(array, subscripts.back(), index_range(value_type(array)).low);
    return array;
}

} // namespace kiv

// The evaluator's entry points and dispatch, and the operators that name, select, view and address objects.

#include "expr/evaluate.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "arch/user_registers.h"
#include "common/errors.h"
#include "common/stack_guard.h"
#include "expr/evaluator.h"
#include "expr/parse.h"
#include "frame/frame.h"
#include "frame/frame_values.h"
#include "lang/cxx/abi.h"
#include "lang/language.h"
#include "lang/objc/objc.h"
#include "symtab/symbol.h"
#include "target/target.h"
#include "value/arithmetic.h"
#include "value/arrays.h"
#include "value/builtin_types.h"
#include "value/cast.h"
#include "value/convenience.h"
#include "value/history.h"
#include "value/members.h"
#include "value/memory.h"
#include "value/print_settings.h"
#include "value/scalars.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"

namespace kiv {

namespace {

// The resolved type of what a value denotes: for a reference, that of the object.
type* object_type(type* t)
{
    t = check_typedef(t);
    return t->code() == TYPE_CODE_REF ? check_typedef(t->target_type()) : t;
}

std::span<const byte> bytes_of(std::string_view text)
{
    return {reinterpret_cast<const byte*>(text.data()), text.size()};
}

value* null_pointer_to(type* target)
{
    return value_zero(lookup_pointer_type(target), not_lval);
}

[[noreturn]] void refuse_subscript(const type* t)
{
    if (t->name())
        throw_formatted_error("cannot subscript something of type `%s'", t->name());
    throw_formatted_error("cannot subscript requested type");
}

bool decays_without_reading(const expression& exp, const symbol* variable)
{
    language_number language = exp.language->la_number;
    type* t = check_typedef(variable->type);
    return t->code() == TYPE_CODE_ARRAY && !t->is_vector() &&
           (language == language_number::c || language == language_number::cplus || language == language_number::objc);
}

} // namespace

// Entry points

value* evaluate_subexp(type* expected, expression& exp, int& position, eval_mode mode)
{
    check_host_stack();
    return exp.language->la_expression_ops->evaluate(expected, exp, position, mode);
}

value* evaluate_subexp_standard(type* expected, expression& exp, int& position, eval_mode mode)
{
    if (mode != eval_skip)
        return operator_evaluator(expected, exp, position, mode).evaluate();
    operator_size size = operator_size_at(exp, position);
    position += size.length;
    for (int i = 0; i < size.operands; ++i)
        evaluate_subexp(nullptr, exp, position, eval_skip);
    return skip_placeholder(exp);
}

value* skip_placeholder(const expression& exp)
{
    return value_from_longest(arch_builtin_types(exp.arch).builtin_int, 1);
}

value* evaluate_subexp_for_address(expression& exp, int& position, eval_mode mode)
{
    if (mode == eval_skip)
        return evaluate_subexp(nullptr, exp, position, mode);
    return operator_evaluator(nullptr, exp, position, mode).evaluate_address();
}

value* evaluate_subexp_with_coercion(expression& exp, int& position, eval_mode mode)
{
    const exp_element* group = &exp.elements[position];
    if (mode == eval_skip || group->opcode != OP_VAR_VALUE || !decays_without_reading(exp, group[2].symbol))
        return evaluate_subexp(nullptr, exp, position, mode);

    position += operator_size_at(exp, position).length;
    type* element = check_typedef(group[2].symbol->type)->target_type();
    if (mode == eval_avoid_side_effects)
        return null_pointer_to(element);
    return value_cast(lookup_pointer_type(element), address_of_variable(group[2].symbol, group[1].block));
}

value* evaluate_expression(expression& exp)
{
    int position = 0;
    return evaluate_subexp(nullptr, exp, position, eval_normal);
}

value* evaluate_subexpression_type(expression& exp, int position)
{
    return evaluate_subexp(nullptr, exp, position, eval_avoid_side_effects);
}

value* evaluate_type(expression& exp)
{
    return evaluate_subexpression_type(exp, 0);
}

value* parse_and_eval(std::string_view text)
{
    return evaluate_expression(*parse_expression(text));
}

longest parse_and_eval_long(std::string_view text)
{
    return value_as_long(parse_and_eval(text));
}

core_addr parse_and_eval_address(std::string_view text)
{
    return value_as_address(parse_and_eval(text));
}

ulongest parse_and_eval_end(std::string_view text)
{
    value* end = parse_and_eval(text);
    if (!is_integral_type(value_type(end)) || value_as_long(end) < static_cast<longest>(address_space_end))
        return value_as_address(end);
    if (value_as_long(end) > static_cast<longest>(address_space_end))
        throw_formatted_error("Value out of range.");
    return address_space_end;
}

value* parse_to_comma_and_eval(std::string_view& text)
{
    return evaluate_expression(*parse_expression_at(text, 0, nullptr, true));
}

type* parse_and_eval_type(std::string_view text)
{
    expression_ptr cast = parse_expression(string_printf("(%s)0", text));
    if (cast->opcode_at(0) != UNOP_CAST)
        throw_formatted_error("Internal error in eval_type.");
    return cast->elements[1].type;
}

watched_value fetch_subexp_value(expression& exp, int& position, bool want_chain)
{
    watched_value watched;
    value_mark mark = value_chain_mark();
    try {
        watched.result = evaluate_subexp(nullptr, exp, position, eval_normal);
    } catch (const error_exception& failure) {
        if (failure.code != error_code::memory)
            throw;
    }
    try {
        if (watched.result && value_lazy(watched.result))
            value_fetch_lazy(watched.result);
        watched.fetched = watched.result;
    } catch (const error_exception&) {
        // The location can still be watched: it may become readable.
    }
    if (want_chain)
        watched.chain = value_release_to_mark(mark);
    return watched;
}

std::optional<std::string_view> extract_member_name(const expression& exp, int& position)
{
    if (exp.opcode_at(position) != STRUCTOP_STRUCT && exp.opcode_at(position) != STRUCTOP_PTR)
        return std::nullopt;
    std::string_view name = exp.string_at(position + 1);
    position += operator_size_at(exp, position).length;
    return name;
}

// One operator

operator_evaluator::operator_evaluator(type* expected, expression& exp, int& position, eval_mode mode)
    : expected_(expected), exp_(exp), position_(position), mode_(mode), start_(position), op_(exp.opcode_at(position))
{
    position += operator_size_at(exp, position).length;
}

const builtin_type_set& operator_evaluator::builtin() const
{
    return arch_builtin_types(exp_.arch);
}

value* operator_evaluator::boolean(bool truth) const
{
    return value_from_longest(language_bool_type(exp_.language, exp_.arch), truth);
}

longest operator_evaluator::integer_operand()
{
    return value_as_long(computable(operand()));
}

value* operator_evaluator::computable(value* v) const
{
    return types_only() ? value_or_zero_for_type(v) : v;
}

value* value_or_zero_for_type(value* v)
{
    try {
        value* object = coerce_ref(v);
        if (!value_must_coerce_to_target(object)) {
            if (check_typedef(value_type(object))->code() != TYPE_CODE_ARRAY)
                value_contents(object);
            return v;
        }
    } catch (const error_exception&) {
        // Its contents do not matter.
    }
    return value_zero(object_type(value_type(v)), lval_memory);
}

value* operator_evaluator::evaluate()
{
    switch (op_) {
    case OP_LONG: return value_from_longest(datum(1).type, datum(2).longcst);
    case OP_DOUBLE: return value_from_double(datum(1).type, datum(2).dblcst);
    case OP_DECFLOAT: return value_from_bytes(datum(1).type, datum(2).bytes);
    case OP_BOOL: return boolean(datum(1).longcst);
    case OP_STRING: return value_string(bytes_of(text(1)), language_string_char_type(exp_.language, exp_.arch));
    case OP_BITSTRING:
        return value_bitstring({datum(2).bytes.data(), static_cast<std::size_t>(datum(1).longcst + 7) / 8},
                               datum(1).longcst, builtin().builtin_int);
    case OP_COMPLEX: {
        value* real = operand();
        return value_literal_complex(real, operand(), datum(1).type);
    }
    case OP_ARRAY: return aggregate();
    case OP_OBJC_SELECTOR:
        return value_from_pointer(builtin().builtin_data_pointer, lookup_objc_selector(exp_.arch, text(1)));
    case OP_OBJC_NSSTRING: return value_nsstring(exp_.arch, text(1));

    case OP_VAR_VALUE:
    case OP_ADL_FUNC: return variable(datum(2).symbol, datum(1).block);
    case OP_VAR_ENTRY_VALUE: return entry_value();
    case OP_LAST: return access_value_history(datum(1).longcst);
    case OP_INTERNALVAR: return value_of_internalvar(exp_.arch, datum(1).internalvar);
    case OP_REGISTER: return register_value();
    case OP_THIS: return value_of_this(exp_.language);
    case OP_SCOPE: return scoped_name(false);
    case OP_TYPE: return type_name();
    case TYPE_INSTANCE: return type_instance();

    case STRUCTOP_STRUCT: return member(operand(), "structure");
    case STRUCTOP_PTR: return pointer_member();
    case STRUCTOP_MEMBER:
    case STRUCTOP_MPTR: return member_through_pointer();
    case BINOP_SUBSCRIPT: {
        value* array = operand();
        return subscript(array, operand());
    }
    case MULTI_SUBSCRIPT: return multiple_subscripts();
    case TERNOP_SLICE:
    case TERNOP_SLICE_COUNT: return slice();
    case BINOP_REPEAT: return repetition();

    case UNOP_CAST:
    case UNOP_DYNAMIC_CAST:
    case UNOP_REINTERPRET_CAST: return cast();
    case UNOP_MEMVAL:
    case UNOP_MEMVAL_TLS: return memory_view();
    case UNOP_IND: return indirection();
    case UNOP_ADDR: return address_operand();
    case UNOP_SIZEOF: return size_of();

    case BINOP_ADD:
    case BINOP_SUB:
    case BINOP_MUL:
    case BINOP_DIV:
    case BINOP_INTDIV:
    case BINOP_REM:
    case BINOP_MOD:
    case BINOP_EXP:
    case BINOP_LSH:
    case BINOP_RSH:
    case BINOP_BITWISE_AND:
    case BINOP_BITWISE_IOR:
    case BINOP_BITWISE_XOR:
    case BINOP_CONCAT:
    case BINOP_IN: return binary_operation();
    case BINOP_EQUAL:
    case BINOP_NOTEQUAL:
    case BINOP_LESS:
    case BINOP_GTR:
    case BINOP_LEQ:
    case BINOP_GEQ: return comparison();
    case BINOP_LOGICAL_AND:
    case BINOP_LOGICAL_OR: return logical_operation();
    case UNOP_NEG:
    case UNOP_PLUS:
    case UNOP_COMPLEMENT:
    case UNOP_LOGICAL_NOT: return unary_operation();
    case BINOP_ASSIGN:
    case BINOP_ASSIGN_MODIFY: return assignment();
    case UNOP_PREINCREMENT:
    case UNOP_PREDECREMENT:
    case UNOP_POSTINCREMENT:
    case UNOP_POSTDECREMENT: return increment();
    case TERNOP_COND: return conditional();
    case BINOP_COMMA: operand(); return operand();

    case OP_FUNCALL: return function_call();
    case OP_F77_UNDETERMINED_ARGLIST: return fortran_argument_list();
    case OP_OBJC_MSGCALL: return objc_message();

    case BINOP_RANGE: throw_formatted_error("':' operator used in invalid context");
    default: throw_formatted_error("KIV does not (yet) know how to evaluate that kind of expression");
    }
}

// Names

value* operator_evaluator::variable(symbol* sym, const block* scope) const
{
    // The real value is preferred even for its type alone: it can tell an object's run-time type.
    try {
        return value_of_variable(sym, scope);
    } catch (const error_exception&) {
        if (!types_only())
            throw;
        return value_zero(sym->type, not_lval);
    }
}

value* operator_evaluator::entry_value() const
{
    symbol* parameter = datum(1).symbol;
    if (types_only())
        return value_zero(parameter->type, not_lval);
    if (parameter->aclass != LOC_COMPUTED || !parameter->ops->read_variable_at_entry)
        throw_formatted_error("Symbol \"%s\" does not have any specific entry value", parameter->print_name());
    return parameter->ops->read_variable_at_entry(parameter, get_selected_frame("No frame selected."));
}

value* operator_evaluator::register_value() const
{
    int regnum = user_reg_map_name_to_regnum(exp_.arch, text(1));
    if (regnum < 0)
        throw_formatted_error("Register $%s not available.", text(1));
    if (types_only() && regnum < kivarch_num_cooked_regs(exp_.arch))
        return value_zero(register_type(exp_.arch, regnum), not_lval);
    value* contents = value_of_register(regnum, get_selected_frame());
    if (!contents)
        throw_formatted_error("Value of register %s not available.", text(1));
    return contents;
}

value* operator_evaluator::scoped_name(bool want_address) const
{
    value* found = value_aggregate_elt(datum(1).type, text(2), expected_, want_address, mode_);
    if (!found)
        throw_formatted_error("There is no field named %s", text(2));
    return found;
}

value* operator_evaluator::type_name() const
{
    if (!types_only())
        throw_formatted_error("Attempt to use a type name as an expression");
    // A typedef stands for its target. One whose target is still to be found gets it now, as any later look at the
    // type would give it, so that the answer does not depend on what was asked before.
    type* named = datum(1).type;
    if (named->code() != TYPE_CODE_TYPEDEF)
        return value_zero(named, not_lval);
    if (!named->target_type())
        check_typedef(named);
    return value_zero(named->target_type() ? named->target_type() : named, not_lval);
}

// "name(types)": the operand is told which overload is meant.
value* operator_evaluator::type_instance()
{
    std::vector<type*> parameters;
    for (longest i = 0; i < datum(1).longcst; ++i)
        parameters.push_back(datum(2 + i).type);
    type* signature = lookup_function_type_with_arguments(builtin().builtin_void, parameters);
    return evaluate_subexp_standard(signature, exp_, position_, mode_);
}

// Members and elements

value* operator_evaluator::member(value* object, std::string_view kind) const
{
    if (!types_only())
        return value_struct_elt(object, text(1), kind);
    type* aggregate = object_type(value_type(object));
    while (aggregate->code() == TYPE_CODE_ARRAY)
        aggregate = check_typedef(aggregate->target_type());
    return value_zero(lookup_struct_elt_type(aggregate, text(1)), lval_memory);
}

// The left side of "->". An object's operator-> is applied for as long as it gives another object that has one.
value* operator_evaluator::pointer_operand()
{
    constexpr int longest_chain = 256;
    value* pointer = operand();
    for (int applied = 0; unop_user_defined(STRUCTOP_PTR, pointer); ++applied) {
        if (applied == longest_chain)
            throw_formatted_error("Circular chain of operator-> functions.");
        try {
            pointer = value_user_unop(pointer, STRUCTOP_PTR, mode_);
        } catch (const error_exception& failure) {
            if (failure.code != error_code::not_found)
                throw;
            break;
        }
    }
    return pointer;
}

value* operator_evaluator::pointer_member()
{
    value* pointer = pointer_operand();
    type* declared = check_typedef(value_type(pointer));
    if (user_print_settings.object && type_is_pointer_or_reference(declared) &&
        check_typedef(declared->target_type())->code() == TYPE_CODE_STRUCT)
        if (runtime_type_info runtime = value_rtti_indirect_type(computable(pointer)))
            pointer = value_cast(runtime.type, pointer);
    return member(pointer, "structure pointer");
}

// ".*" and "->*"
value* operator_evaluator::member_through_pointer()
{
    value* object = op_ == STRUCTOP_MEMBER ? address_operand() : operand();
    value* selector = coerce_ref(operand());
    type* t = check_typedef(value_type(selector));
    if (t->code() == TYPE_CODE_METHODPTR)
        return types_only() ? value_zero(t->target_type(), not_lval)
                            : value_ind(cp_abi_method_ptr_to_value(object, selector));
    if (t->code() != TYPE_CODE_MEMBERPTR)
        throw_formatted_error("non-pointer-to-member value used in pointer-to-member construct");
    if (types_only())
        return value_zero(t->target_type(), lval_memory);

    object = coerce_array_or_function(object);
    if (check_typedef(value_type(object))->code() != TYPE_CODE_PTR)
        throw_formatted_error("Attempt to take contents of a non-pointer value.");
    object = value_cast_pointers(lookup_pointer_type(t->domain_type()), object, true);
    // The member lies within the object, so not past either end of memory.
    return value_at_lazy(t->target_type(), checked_object_address(value_as_address(object), value_as_long(selector)));
}

value* operator_evaluator::subscript(value* array, value* index) const
{
    if (binop_user_defined(BINOP_SUBSCRIPT, array, index))
        return value_user_binop(array, index, BINOP_SUBSCRIPT, OP_NULL, mode_);

    type* t = object_type(value_type(array));
    bool takes_strings = op_ == MULTI_SUBSCRIPT;
    if (takes_strings && t->code() == TYPE_CODE_BITSTRING)
        return types_only() ? boolean(false)
                            : value_bitstring_subscript(language_bool_type(exp_.language, exp_.arch), coerce_ref(array),
                                                        value_as_long(index));
    if (t->code() != TYPE_CODE_ARRAY && t->code() != TYPE_CODE_PTR && !(takes_strings && t->code() == TYPE_CODE_STRING))
        refuse_subscript(t);
    if (!types_only())
        return value_subscript(array, value_as_long(index));
    bool is_indirect = type_is_pointer_or_reference(check_typedef(value_type(array)));
    return value_zero(t->target_type(), is_indirect ? lval_memory : value_lval_const(array));
}

value* operator_evaluator::multiple_subscripts()
{
    value* element = coerced_operand();
    for (longest i = 0; i < datum(1).longcst; ++i)
        element = subscript(element, coerced_operand());
    return element;
}

value* operator_evaluator::slice()
{
    value* array = operand();
    int low = longest_to_int(integer_operand());
    longest last = longest_to_int(integer_operand());
    return value_slice(array, low, longest_to_int(op_ == TERNOP_SLICE ? last - low + 1 : last));
}

// Casts and memory

value* operator_evaluator::cast()
{
    type* to = datum(1).type;
    value* v = operand(to);
    if (op_ == UNOP_CAST)
        return value_type(v) == to ? v : value_cast(to, computable(v));
    if (op_ == UNOP_REINTERPRET_CAST)
        return value_reinterpret_cast(to, computable(v));
    if (types_only() && check_typedef(to)->code() == TYPE_CODE_REF)
        return value_zero(to, not_lval);
    return value_dynamic_cast(to, computable(v));
}

// "{type} address", and the symbols that have no debug information.
value* operator_evaluator::memory_view()
{
    bool is_thread_local = op_ == UNOP_MEMVAL_TLS;
    type* viewed = datum(is_thread_local ? 2 : 1).type;
    value* place = operand(expected_);
    if (types_only())
        return value_zero(viewed, lval_memory);
    core_addr address = value_as_address(place);
    return value_at_lazy(viewed, is_thread_local ? target_translate_tls_address(datum(1).objfile, address) : address);
}

value* operator_evaluator::indirection()
{
    value* pointer = operand(expected_ && expected_->code() == TYPE_CODE_PTR ? expected_->target_type() : nullptr);
    type* t = object_type(value_type(pointer));
    if (t->code() == TYPE_CODE_METHODPTR || t->code() == TYPE_CODE_MEMBERPTR)
        throw_formatted_error("Attempt to dereference pointer to member without an object");
    if (unop_user_defined(UNOP_IND, pointer))
        return value_user_unop(pointer, UNOP_IND, mode_);

    // A bare number is taken as the address of an int, so that "*0x1000" can be typed.
    if (t->code() == TYPE_CODE_INT)
        return types_only() ? value_zero(builtin().builtin_int, lval_memory)
                            : value_at_lazy(builtin().builtin_int, value_as_address(pointer));
    if (!types_only())
        return value_ind(pointer);
    if (t->code() != TYPE_CODE_PTR && t->code() != TYPE_CODE_ARRAY && t->code() != TYPE_CODE_FUNC)
        throw_formatted_error("Attempt to take contents of a non-pointer value.");
    return value_zero(t->code() == TYPE_CODE_FUNC ? t : t->target_type(), lval_memory);
}

value* operator_evaluator::size_of()
{
    mode_ = eval_avoid_side_effects;
    type* measured;
    if (next_opcode() == OP_VAR_VALUE) {
        const operator_evaluator variable_operand = enter_operand();
        symbol* sym = variable_operand.datum(2).symbol;
        measured = sym->type;
        // An array whose bounds the program decides has its length only in the variable's own value.
        if (const type_code code = check_typedef(measured)->code(); code == TYPE_CODE_ARRAY || code == TYPE_CODE_STRING)
            measured = value_type(variable_operand.variable(sym, variable_operand.datum(1).block));
    } else if (next_opcode() == UNOP_IND) {
        enter_operand();
        value* pointer = operand();
        type* t = object_type(value_type(pointer));
        if (unop_user_defined(UNOP_IND, pointer))
            measured = value_type(value_user_unop(pointer, UNOP_IND, mode_));
        else if (t->code() == TYPE_CODE_PTR || t->code() == TYPE_CODE_ARRAY)
            measured = t->target_type();
        else
            throw_formatted_error("Attempt to take contents of a non-pointer value.");
    } else {
        measured = value_type(operand());
    }
    const std::uint32_t size = checked_type_length(object_type(measured));
    return value_from_longest(language_size_type_holding(exp_.language ? exp_.language : current_language, exp_.arch, size),
                              size);
}

value* operator_evaluator::evaluate_address()
{
    if (op_ == OP_SCOPE)
        return scoped_name(true);
    if (op_ == UNOP_MEMVAL)
        return value_cast(lookup_pointer_type(datum(1).type), computable(operand()));
    if (op_ == UNOP_IND) {
        value* pointer = operand();
        if (unop_user_defined(UNOP_IND, pointer))
            return address_of_value(value_user_unop(pointer, UNOP_IND, mode_));
        return coerce_array_or_function(computable(pointer));
    }
    if (op_ == OP_VAR_VALUE && check_typedef(datum(2).symbol->type)->code() != TYPE_CODE_REF) {
        symbol* sym = datum(2).symbol;
        if (!types_only())
            return address_of_variable(sym, datum(1).block);
        if (sym->aclass == LOC_CONST || sym->aclass == LOC_CONST_BYTES || sym->aclass == LOC_REGISTER)
            throw_formatted_error("Attempt to take address of register or constant.");
        return null_pointer_to(sym->type);
    }
    position_ = start_;
    return address_of_value(operand());
}

value* operator_evaluator::address_of_value(value* v) const
{
    if (!types_only())
        return value_address_of(v);
    type* t = check_typedef(value_type(v));
    if (t->code() == TYPE_CODE_REF)
        return null_pointer_to(t->target_type());
    if (value_lval_const(v) != lval_memory && !value_must_coerce_to_target(v))
        throw_formatted_error("Attempt to take address of value not located in memory.");
    return null_pointer_to(value_type(v));
}

} // namespace kiv

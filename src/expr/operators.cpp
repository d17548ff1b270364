// The evaluation of arithmetic, comparisons, logic and assignment, and the promotions that come before them.

#include "arch/kivarch.h"
#include "common/errors.h"
#include "expr/evaluator.h"
#include "lang/language.h"
#include "value/arithmetic.h"
#include "value/arrays.h"
#include "value/assign.h"
#include "value/builtin_types.h"
#include "value/cast.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <compare>

namespace kiv {

namespace {

bool promotes_like_c(const language_record* language)
{
    language_number number = language->la_number;
    return number == language_number::c || number == language_number::cplus || number == language_number::objc ||
           number == language_number::assembly;
}

// Ordered so that the greater of two operands' kinds is the one that both are promoted to.
struct integer_kind {
    std::uint32_t length;
    bool is_unsigned;

    auto operator<=>(const integer_kind&) const = default;
};

integer_kind promoted_kind(const type* t, const type* int_type)
{
    return t->length < int_type->length ? integer_kind{int_type->length, false}
                                        : integer_kind{t->length, t->is_unsigned()};
}

type* opencl_integer_type(const language_record* language, kivarch* arch, integer_kind kind)
{
    for (std::string_view name : {"int", "long"})
        if (type* candidate = lookup_signed_typename(language, arch, name); kind.length <= candidate->length)
            return kind.is_unsigned ? lookup_unsigned_typename(language, arch, name) : candidate;
    return nullptr;
}

type* common_integer_type(const language_record* language, kivarch* arch, const type* a, const type* b)
{
    const builtin_type_set& builtin = arch_builtin_types(arch);
    integer_kind kind = std::max(promoted_kind(a, builtin.builtin_int), promoted_kind(b, builtin.builtin_int));
    if (language->la_number == language_number::opencl)
        return opencl_integer_type(language, arch, kind);
    if (promotes_like_c(language) && kind.length <= builtin.builtin_int->length)
        return kind.is_unsigned ? builtin.builtin_unsigned_int : builtin.builtin_int;
    if (kind.length <= builtin.builtin_long->length)
        return kind.is_unsigned ? builtin.builtin_unsigned_long : builtin.builtin_long;
    return kind.is_unsigned ? builtin.builtin_unsigned_long_long : builtin.builtin_long_long;
}

// Null when the operands are to be left as they are.
type* common_type(const language_record* language, kivarch* arch, type* a, type* b)
{
    bool a_is_float = a->code() == TYPE_CODE_FLT, b_is_float = b->code() == TYPE_CODE_FLT;
    if (!(a_is_float || is_integral_type(a)) || !(b_is_float || is_integral_type(b)))
        return nullptr;
    if (a->code() == TYPE_CODE_BOOL && b->code() == TYPE_CODE_BOOL)
        return nullptr;
    if (!a_is_float && !b_is_float)
        return common_integer_type(language, arch, a, b);
    if (promotes_like_c(language) || language->la_number == language_number::opencl)
        return nullptr;
    const builtin_type_set& builtin = arch_builtin_types(arch);
    return std::max(a->length, b->length) > builtin.builtin_double->length ? builtin.builtin_long_double
                                                                           : builtin.builtin_double;
}

bool is_division(exp_opcode op)
{
    return op == BINOP_DIV || op == BINOP_INTDIV || op == BINOP_REM || op == BINOP_MOD;
}

bool holds(exp_opcode relation, value* a, value* b)
{
    switch (relation) {
    case BINOP_EQUAL: return value_equal(a, b);
    case BINOP_NOTEQUAL: return !value_equal(a, b);
    case BINOP_LESS: return value_less(a, b);
    case BINOP_GTR: return value_less(b, a);
    case BINOP_LEQ: return value_less(a, b) || value_equal(a, b);
    default: return value_less(b, a) || value_equal(a, b);
    }
}

} // namespace

void unop_promote(const language_record*, kivarch* arch, value*& operand)
{
    operand = coerce_ref(operand);
    type* t = check_typedef(value_type(operand));
    type* int_type = arch_builtin_types(arch).builtin_int;
    if (is_integral_type(t) && t->length < int_type->length)
        operand = value_cast(int_type, operand);
}

void binop_promote(const language_record* language, kivarch* arch, value*& left, value*& right)
{
    left = coerce_ref(left);
    right = coerce_ref(right);
    if (type* common = common_type(language, arch, check_typedef(value_type(left)), check_typedef(value_type(right)))) {
        left = value_cast(common, left);
        right = value_cast(common, right);
    }
}

bool pointer_arithmetic_type_p(const language_record* language, type* t)
{
    t = check_typedef(t);
    if (t->code() == TYPE_CODE_REF)
        t = check_typedef(t->target_type());
    if (t->code() == TYPE_CODE_ARRAY)
        return !t->is_vector() && language->la_c_style_arrays;
    return t->code() == TYPE_CODE_PTR || t->code() == TYPE_CODE_FUNC;
}

// A built-in operator on numbers or pointers.
value* operator_evaluator::arithmetic(value* left, value* right, exp_opcode op) const
{
    left = coerce_ref(left);
    right = coerce_ref(right);
    auto is_pointer = [&](value* v) { return pointer_arithmetic_type_p(exp_.language, value_type(v)); };
    auto is_integer = [](value* v) { return is_integral_type(value_type(v)); };

    if (op == BINOP_ADD && is_pointer(left) && is_integer(right))
        return value_pointer_add(left, value_as_long(right));
    if (op == BINOP_ADD && is_integer(left) && is_pointer(right))
        return value_pointer_add(right, value_as_long(left));
    if (op == BINOP_SUB && is_pointer(left) && is_integer(right))
        return value_pointer_add(left, static_cast<longest>(-static_cast<ulongest>(value_as_long(right))));
    if (op == BINOP_SUB && is_pointer(left) && is_pointer(right))
        return value_from_longest(builtin().builtin_long, value_ptrdiff(left, right));

    if (types_only() && is_division(op) && value_logical_not(right))
        right = value_one(value_type(right));
    if ((op == BINOP_LSH || op == BINOP_RSH || op == BINOP_EXP) && is_integer(right))
        unop_promote(exp_.language, exp_.arch, left);
    else
        binop_promote(exp_.language, exp_.arch, left, right);
    return scalar_binop(left, right, op);
}

value* operator_evaluator::binary_operation()
{
    bool coerces = op_ == BINOP_ADD || op_ == BINOP_SUB || op_ == BINOP_CONCAT || op_ == BINOP_IN;
    value* left = coerces ? coerced_operand() : operand();
    value* right = coerces ? coerced_operand() : operand();
    if (op_ == BINOP_CONCAT)
        return value_concatenate(left, right);
    if (op_ == BINOP_IN)
        return boolean(value_in_set(left, right));
    if (binop_user_defined(op_, left, right))
        return value_user_binop(left, right, op_, OP_NULL, mode_);
    return arithmetic(computable(left), computable(right), op_);
}

value* operator_evaluator::unary_operation()
{
    value* v = operand();
    if (unop_user_defined(op_, v))
        return value_user_unop(v, op_, mode_);
    v = computable(v);
    if (op_ == UNOP_LOGICAL_NOT)
        return boolean(value_logical_not(v));
    unop_promote(exp_.language, exp_.arch, v);
    return op_ == UNOP_NEG ? value_neg(v) : op_ == UNOP_PLUS ? value_unary_plus(v) : value_bitwise_complement(v);
}

value* operator_evaluator::comparison()
{
    value* left = operand();
    value* right = operand(value_type(left));
    if (binop_user_defined(op_, left, right))
        return value_user_binop(left, right, op_, OP_NULL, mode_);
    left = computable(left);
    right = computable(right);
    binop_promote(exp_.language, exp_.arch, left, right);
    return boolean(holds(op_, left, right));
}

// Finds the type of the next operand without consuming it. The left side of "&&" is there to guard the right, so
// memory that cannot be read on the way is no reason to fail.
bool operator_evaluator::right_operand_is_class()
{
    scoped_value_mark temporaries;
    try {
        return unop_user_defined(op_, evaluate_subexpression_type(exp_, position_));
    } catch (const error_exception& failure) {
        if (failure.code != error_code::memory)
            throw;
        return false;
    }
}

value* operator_evaluator::logical_operation()
{
    value* left = operand();
    if (types_only()) {
        value* right = operand();
        if (binop_user_defined(op_, left, right))
            return value_user_binop(left, right, op_, OP_NULL, mode_);
        bool first = !value_logical_not(computable(left)), second = !value_logical_not(computable(right));
        return boolean(op_ == BINOP_LOGICAL_AND ? first && second : first || second);
    }
    if (unop_user_defined(op_, left) || right_operand_is_class())
        return value_user_binop(left, operand(), op_, OP_NULL, mode_);

    bool truth = !value_logical_not(left);
    if (truth == (op_ == BINOP_LOGICAL_AND))
        truth = !value_logical_not(operand());
    else
        skip_operand();
    return boolean(truth);
}

value* operator_evaluator::conditional()
{
    if (value_logical_not(computable(operand()))) {
        skip_operand();
        return operand();
    }
    value* chosen = operand();
    skip_operand();
    return chosen;
}

value* operator_evaluator::repetition()
{
    value* first = operand();
    value* count = coerce_ref(computable(operand()));
    if (check_typedef(value_type(count))->code() != TYPE_CODE_INT)
        throw_formatted_error("Non-integral right operand for \"@\" operator.");
    int times = longest_to_int(value_as_long(count));
    return types_only() ? allocate_repeated_value(value_type(first), times) : value_repeat(coerce_ref(first), times);
}

value* operator_evaluator::assignment()
{
    // A convenience variable takes the type of whatever it is given.
    value* target = operand();
    value* source = operand(value_lval_const(target) == lval_internalvar ? nullptr : value_type(target));
    if (types_only())
        return target;
    if (op_ == BINOP_ASSIGN)
        return value_assign(target, source);

    exp_opcode combining = datum(1).opcode;
    if (binop_user_defined(op_, target, source))
        return value_user_binop(target, source, op_, combining, mode_);
    return value_assign(target, arithmetic(target, source, combining));
}

value* operator_evaluator::increment()
{
    value* target = operand(expected_);
    if (types_only())
        return target;
    if (unop_user_defined(op_, target))
        return value_user_unop(target, op_, mode_);

    value* object = coerce_ref(target);
    bool is_postfix = op_ == UNOP_POSTINCREMENT || op_ == UNOP_POSTDECREMENT;
    value* before = is_postfix ? value_as_non_lvalue(object) : nullptr;
    type* t = value_type(object);
    value* one = value_one(pointer_arithmetic_type_p(exp_.language, t) ? builtin().builtin_int : t);
    bool goes_up = op_ == UNOP_PREINCREMENT || op_ == UNOP_POSTINCREMENT;
    value* after = value_assign(target, arithmetic(object, one, goes_up ? BINOP_ADD : BINOP_SUB));
    return is_postfix ? before : after;
}

} // namespace kiv

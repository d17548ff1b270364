// Operators on numbers, vectors and pointers. Integers are computed in 64 bits and wrap to the result's width.

#include "value/arithmetic.h"

#include "common/errors.h"
#include "value/arrays.h"
#include "value/cast.h"
#include "value/decimal_float.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/target_float.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <compare>
#include <limits>
#include <utility>

namespace kiv {

namespace {

type* resolved_type(const value* v)
{
    return check_typedef(value_type(v));
}

bool is_float(const type* t)
{
    return t->code() == TYPE_CODE_FLT;
}

bool is_decimal(const type* t)
{
    return t->code() == TYPE_CODE_DECFLOAT;
}

bool is_number(type* t)
{
    return is_float(t) || is_decimal(t) || is_integral_type(t);
}

// Of two types, the one with this code; the longer when both have it.
type* dominant_type(type* a, type* b, type_code code)
{
    return a->code() == code && (b->code() != code || a->length >= b->length) ? a : b;
}

// Decimal floating point

// At least one operand is a decimal; an integer takes the other's type.
std::pair<decimal_source, decimal_source> value_args_as_decimal(value* a, value* b)
{
    type* first = resolved_type(a);
    type* second = resolved_type(b);
    if (is_float(first) || is_float(second))
        throw_formatted_error("Mixing decimal floating types with other floating types is not allowed.");

    auto as_decimal = [&](value* operand, type* other) {
        if (is_decimal(resolved_type(operand)))
            return decimal_contents(operand);
        if (!is_integral_type(value_type(operand)))
            throw_formatted_error("Don't know how to convert from %s to %s.", first->name(), second->name());
        value* converted = allocate_value(other);
        decimal_from_integer_value(operand, decimal_contents_raw(converted));
        return decimal_contents(converted);
    };
    return {as_decimal(a, second), as_decimal(b, first)};
}

value* decimal_binop(value* a, value* b, exp_opcode op)
{
    auto [x, y] = value_args_as_decimal(a, b);
    if (op != BINOP_ADD && op != BINOP_SUB && op != BINOP_MUL && op != BINOP_DIV && op != BINOP_EXP)
        throw_formatted_error("Operation not valid for decimal floating point number.");
    value* result = allocate_value(dominant_type(resolved_type(a), resolved_type(b), TYPE_CODE_DECFLOAT));
    decimal_binary_op(op, x, y, decimal_contents_raw(result));
    return result;
}

// Binary floating point and booleans

double float_power(double base, double exponent)
{
    errno = 0;
    double power = std::pow(base, exponent);
    if (errno)
        throw_formatted_error("Cannot perform exponentiation: %s", system_error_text(errno));
    return power;
}

double host_float_operation(double x, double y, exp_opcode op)
{
    switch (op) {
    case BINOP_ADD: return x + y;
    case BINOP_SUB: return x - y;
    case BINOP_MUL: return x * y;
    case BINOP_DIV: return x / y;
    case BINOP_EXP: return float_power(x, y);
    case BINOP_MIN: return x < y ? x : y;
    case BINOP_MAX: return x > y ? x : y;
    default: throw_formatted_error("Integer-only operation on floating point number.");
    }
}

// A NaN that comes out is the first operand that is one, as the target's processor passes them on; one that an
// invalid operation makes is the positive quiet NaN that the target makes, whatever sign the host's has.
double float_operation(double x, double y, exp_opcode op)
{
    const double result = host_float_operation(x, y, op);
    if (!std::isnan(result))
        return result;
    if (std::isnan(x))
        return x;
    if (std::isnan(y))
        return y;
    return std::numeric_limits<double>::quiet_NaN();
}

longest boolean_operation(longest x, longest y, exp_opcode op)
{
    switch (op) {
    case BINOP_BITWISE_AND: return x & y;
    case BINOP_BITWISE_IOR: return x | y;
    case BINOP_BITWISE_XOR: return x ^ y;
    case BINOP_EQUAL: return x == y;
    case BINOP_NOTEQUAL: return x != y;
    default: throw_formatted_error("Invalid operation on booleans.");
    }
}

// Integers. `Integer` is longest or ulongest; whatever can overflow is done unsigned.

template <typename Integer>
struct division {
    Integer quotient;
    Integer remainder;
};

template <typename Integer>
division<Integer> divide(Integer x, Integer y)
{
    if (y == 0)
        throw_formatted_error("Division by zero");
    if (std::cmp_equal(y, -1)) // the host traps on the most negative number
        return {static_cast<Integer>(-static_cast<ulongest>(x)), 0};
    return {x / y, x % y};
}

// The result has the sign of the divisor.
template <typename Integer>
Integer floored_modulus(Integer x, Integer y)
{
    if (y == 0)
        return x;
    Integer remainder = divide(x, y).remainder;
    return remainder != 0 && std::cmp_less(remainder, 0) != std::cmp_less(y, 0) ? remainder + y : remainder;
}

template <typename Integer>
ulongest integer_power(Integer base, longest exponent)
{
    if (exponent < 0) {
        if (base == 0)
            throw_formatted_error("Attempt to raise 0 to negative power.");
        if (std::cmp_equal(base, -1))
            return exponent % 2 ? -1 : 1;
        return base == 1;
    }
    ulongest power = 1;
    for (ulongest square = base; exponent != 0; exponent >>= 1, square *= square)
        if (exponent & 1)
            power *= square;
    return power;
}

template <typename Integer>
ulongest integer_operation(Integer x, Integer y, exp_opcode op)
{
    const ulongest ux = x, uy = y;
    const std::uint32_t shift = static_cast<std::uint32_t>(y);
    switch (op) {
    case BINOP_ADD: return ux + uy;
    case BINOP_SUB: return ux - uy;
    case BINOP_MUL: return ux * uy;
    case BINOP_DIV:
    case BINOP_INTDIV: return divide(x, y).quotient;
    case BINOP_REM: return divide(x, y).remainder;
    case BINOP_MOD: return floored_modulus(x, y);
    case BINOP_EXP: return integer_power(x, y);
    case BINOP_LSH: return shift < 64 ? ux << shift : 0;
    case BINOP_RSH: return shift < 64 ? x >> shift : x >> 63 >> 1;
    case BINOP_LOGICAL_AND: return x && y;
    case BINOP_LOGICAL_OR: return x || y;
    case BINOP_BITWISE_AND: return x & y;
    case BINOP_BITWISE_IOR: return x | y;
    case BINOP_BITWISE_XOR: return x ^ y;
    case BINOP_EQUAL: return x == y;
    case BINOP_NOTEQUAL: return x != y;
    case BINOP_LESS: return x < y;
    case BINOP_GTR: return x > y;
    case BINOP_LEQ: return x <= y;
    case BINOP_GEQ: return x >= y;
    case BINOP_MIN: return std::min(x, y);
    case BINOP_MAX: return std::max(x, y);
    default: throw_formatted_error("Invalid binary operation on numbers.");
    }
}

type* integer_result_type(type* a, type* b, exp_opcode op)
{
    if (op == BINOP_LSH || op == BINOP_RSH || op == BINOP_EXP)
        return a;
    if (a->length != b->length)
        return a->length > b->length ? a : b;
    return !a->is_unsigned() && b->is_unsigned() ? b : a;
}

value* integer_binop(value* a, value* b, exp_opcode op)
{
    type* result = integer_result_type(resolved_type(a), resolved_type(b), op);
    longest x = value_as_long(a), y = value_as_long(b);
    if (result->is_unsigned())
        return value_from_ulongest(result, integer_operation<ulongest>(x, y, op));
    return value_from_longest(result, static_cast<longest>(integer_operation<longest>(x, y, op)));
}

// Vectors

value* widen_to_vector(value* scalar, type* vector)
{
    if (!is_number(resolved_type(scalar)))
        throw_formatted_error("Argument to operation not a number or boolean.");
    return value_cast(vector, scalar);
}

value* for_each_lane(value* vector, value* (*operation)(value*))
{
    return make_vector_value(resolved_type(vector),
                             [&](longest index) { return operation(value_subscript(vector, index)); });
}

// Comparison

// For the pairs of operands that have an order; none for the others.
std::optional<std::partial_ordering> compare_ordered(value* a, value* b)
{
    type* first = resolved_type(a);
    type* second = resolved_type(b);
    auto both_are = [&](bool (*test)(const type*)) {
        return (test(first) || is_integral_type(first)) && (test(second) || is_integral_type(second));
    };
    if (both_are(is_float))
        return value_as_double(a) <=> value_as_double(b);
    if (both_are(is_decimal)) {
        auto [x, y] = value_args_as_decimal(a, b);
        return decimal_compare_values(x, y) <=> 0;
    }
    if (both_are([](const type* t) { return t->code() == TYPE_CODE_PTR; }))
        return static_cast<core_addr>(value_as_long(a)) <=> static_cast<core_addr>(value_as_long(b));
    if (first->code() == TYPE_CODE_STRING && second->code() == TYPE_CODE_STRING)
        return value_string_compare(a, b) <=> 0;
    return std::nullopt;
}

bool both_integral(const value* a, const value* b)
{
    return is_integral_type(value_type(a)) && is_integral_type(value_type(b));
}

bool same_code_and_length(const value* a, const value* b)
{
    return resolved_type(a)->code() == resolved_type(b)->code() && resolved_type(a)->length == resolved_type(b)->length;
}

// A value of a type that was not read has no contents to compare, and is never equal, less or greater.
void refuse_unread_operands(const value* a, const value* b)
{
    for (const value* operand : {a, b}) {
        type* t = resolved_type(operand);
        if (t->code() == TYPE_CODE_ERROR)
            throw_formatted_error("Cannot compare values of type %s.", t->name() ? t->name() : "<error type>");
    }
}

type* pointer_type_of(value*& pointer)
{
    pointer = coerce_array_or_function(pointer);
    type* t = resolved_type(pointer);
    if (t->code() != TYPE_CODE_PTR)
        throw_formatted_error("Attempt to take contents of a non-pointer value.");
    return t;
}

} // namespace

value* scalar_binop(value* a, value* b, exp_opcode op)
{
    a = coerce_ref(a);
    b = coerce_ref(b);
    type* first = resolved_type(a);
    type* second = resolved_type(b);
    if (first->is_vector() || second->is_vector())
        return value_vector_binop(first->is_vector() ? a : widen_to_vector(a, second),
                                  second->is_vector() ? b : widen_to_vector(b, first), op);
    if (!is_number(first) || !is_number(second))
        throw_formatted_error("Argument to arithmetic operation not a number or boolean.");

    if (is_decimal(first) || is_decimal(second))
        return decimal_binop(a, b, op);
    if (is_float(first) || is_float(second))
        return value_from_double(dominant_type(first, second, TYPE_CODE_FLT),
                                 float_operation(value_as_double(a), value_as_double(b), op));
    if (first->code() == TYPE_CODE_BOOL || second->code() == TYPE_CODE_BOOL)
        return value_from_longest(first, boolean_operation(value_as_long(a), value_as_long(b), op));
    return integer_binop(a, b, op);
}

value* value_vector_binop(value* a, value* b, exp_opcode op)
{
    type* first = resolved_type(a);
    type* second = resolved_type(b);
    if (!first->is_vector() || !second->is_vector())
        throw_formatted_error("Vector operations are only supported among vectors");
    discrete_bounds first_bounds = vector_bounds(first), second_bounds = vector_bounds(second);
    type* first_lane = check_typedef(first->target_type());
    type* second_lane = check_typedef(second->target_type());
    if (first_lane->code() != second_lane->code() || first_lane->length != second_lane->length ||
        first_lane->is_unsigned() != second_lane->is_unsigned() || first_bounds.low != second_bounds.low ||
        first_bounds.high != second_bounds.high)
        throw_formatted_error("Cannot perform operation on vectors with different types");
    return make_vector_value(
        first, [&](longest index) { return scalar_binop(value_subscript(a, index), value_subscript(b, index), op); });
}

value* value_unary_plus(value* v)
{
    v = coerce_ref(v);
    type* t = resolved_type(v);
    if (!is_number(t) && !t->is_vector())
        throw_formatted_error("Argument to positive operation not a number.");
    return value_from_bytes(t, value_contents(v));
}

value* value_neg(value* v)
{
    v = coerce_ref(v);
    type* t = resolved_type(v);
    if (is_decimal(t)) {
        value* negated = value_from_bytes(t, value_contents(v));
        std::size_t sign_byte = type_byte_order(t) == byte_order::big ? 0 : t->length - 1;
        writable_contents_part(value_contents_raw(negated), sign_byte, 1)[0] ^= 0x80;
        return negated;
    }
    if (is_float(t)) {
        value* negated = value_from_bytes(t, value_contents(v));
        floatformat_negate(floatformat_from_type(t), writable_contents_part(value_contents_raw(negated), 0, t->length));
        return negated;
    }
    if (is_integral_type(t))
        return value_from_longest(t, static_cast<longest>(-static_cast<ulongest>(value_as_long(v))));
    if (t->is_vector())
        return for_each_lane(v, value_neg);
    throw_formatted_error("Argument to negate operation not a number.");
}

value* value_bitwise_complement(value* v)
{
    v = coerce_ref(v);
    type* t = resolved_type(v);
    if (is_integral_type(t))
        return value_from_longest(t, ~value_as_long(v));
    if (t->is_vector())
        return for_each_lane(v, value_bitwise_complement);
    throw_formatted_error("Argument to complement operation not an integer, boolean.");
}

longest find_size_for_pointer_math(type* pointer)
{
    type* target = check_typedef(pointer->target_type());
    if (target->length != 0 || target->code() == TYPE_CODE_VOID)
        return std::max<longest>(target->length, 1);
    checked_type_length(target); // an array too long for a length is no incomplete type
    if (const char* name = target->name() ? target->name() : target->tagname())
        throw_formatted_error(
            "Cannot perform pointer math on incomplete type \"%s\", try casting to a known type, or void *.", name);
    throw_formatted_error("Cannot perform pointer math on incomplete types, try casting to a known type, or void *.");
}

namespace {

// Where no element is passed over, one too large for a length still lies at the pointer's own address, as `*p` finds.
longest element_size_for(type* pointer, longest count)
{
    if (count == 0 && check_typedef(pointer->target_type())->has(TYPE_FLAG_OVERSIZED))
        return 0;
    return find_size_for_pointer_math(pointer);
}

} // namespace

value* value_pointer_add(value* pointer, longest count)
{
    type* t = pointer_type_of(pointer);
    ulongest distance = static_cast<ulongest>(count) * element_size_for(t, count);
    value* moved = value_from_pointer(t, static_cast<core_addr>(value_as_address(pointer) + distance));

    // A synthetic pointer has no address: only its location can tell what the moved one points to.
    if (value_lval_const(pointer) == lval_computed) {
        set_value_component_location(moved, pointer);
        set_value_offset(moved, value_offset(pointer));
        set_value_modifiable(moved, false);
    }
    return moved;
}

value* value_element_pointer(value* pointer, longest index)
{
    type* t = pointer_type_of(pointer);
    // A synthetic pointer has no address to wrap; any other's element lies wholly within the address space, or its
    // address would wrap round to another object.
    if (value_lval_const(pointer) != lval_computed) {
        const longest size = element_size_for(t, index);
        check_within_address_space(wide_integer{value_as_address(pointer)} + wide_integer{index} * size, size);
    }
    return value_pointer_add(pointer, index);
}

longest value_ptrdiff(value* a, value* b)
{
    type* first = check_typedef(pointer_type_of(a)->target_type());
    type* second = check_typedef(pointer_type_of(b)->target_type());
    longest size = first->length;
    if (size != second->length)
        throw_formatted_error("First argument of `-' is a pointer and second argument is neither\n"
                              "an integer nor a pointer of the same type.");
    if (size == 0) {
        // A size too large for a length is known, and no element count can be had from it.
        checked_type_length(first);
        checked_type_length(second);
        report_warning("Type size unknown, assuming 1. Try casting to a known type, or void *.");
        size = 1;
    }
    return (value_as_long(a) - value_as_long(b)) / size;
}

bool value_logical_not(value* v)
{
    v = coerce_array_or_function(v);
    type* t = resolved_type(v);
    if (is_float(t))
        return value_as_double(v) == 0;
    if (is_decimal(t))
        return decimal_zero_p(decimal_contents(v));
    return std::ranges::all_of(value_contents(v), [](byte b) { return b == 0; });
}

bool value_is_true(value* tested)
{
    return !value_logical_not(tested);
}

bool value_equal(value* a, value* b)
{
    a = coerce_array_or_function(a);
    b = coerce_array_or_function(b);
    refuse_unread_operands(a, b);
    if (both_integral(a, b))
        return value_as_long(scalar_binop(a, b, BINOP_EQUAL));
    if (std::optional<std::partial_ordering> order = compare_ordered(a, b))
        return *order == 0;
    if (!same_code_and_length(a, b))
        throw_formatted_error("Invalid type combination in equality test.");
    return value_contents_identical(a, b);
}

bool value_less(value* a, value* b)
{
    a = coerce_array_or_function(a);
    b = coerce_array_or_function(b);
    refuse_unread_operands(a, b);
    if (both_integral(a, b))
        return value_as_long(scalar_binop(a, b, BINOP_LESS));
    std::optional<std::partial_ordering> order = compare_ordered(a, b);
    if (!order)
        throw_formatted_error("Invalid type combination in ordering comparison.");
    return *order < 0;
}

bool value_same_type_and_bytes(value* a, value* b)
{
    return same_code_and_length(a, b) && value_contents_identical(a, b);
}

int value_string_compare(value* a, value* b)
{
    std::span<const byte> x = value_contents(a), y = value_contents(b);
    return std::ranges::lexicographical_compare(y, x) - std::ranges::lexicographical_compare(x, y);
}

} // namespace kiv

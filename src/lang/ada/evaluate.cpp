// Evaluating Ada expressions: the operators whose meaning differs from the standard one, attributes, membership
// tests and aggregates. The rest goes to the standard evaluator.
#include "lang/ada/ada.h"
#include "lang/ada/ada_language.h"
#include "lang/ada/descriptors.h"
#include "lang/ada/fixing.h"
#include "lang/ada/known_types.h"
#include "lang/ada/opcodes.h"
#include "lang/ada/tagged.h"

#include "arch/kivarch.h"
#include "common/errors.h"
#include "common/stack_guard.h"
#include "dwarf/bit_copy.h"
#include "dwarf/dynamic_types.h"
#include "expr/evaluate.h"
#include "lang/type_print.h"
#include "symtab/symbol.h"
#include "target/memory.h"
#include "value/arithmetic.h"
#include "value/arrays.h"
#include "value/assign.h"
#include "value/builtin_types.h"
#include "value/cast.h"
#include "value/convenience.h"
#include "value/members.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"
#include "value/value.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace kiv {
namespace {

// The int of the expression's own architecture, which need not match the host's. It serves where
// no better type is known: 'pos and 'size results, array bounds without an index type, and reads
// through a bare integer address.
type* builtin_int(const expression& exp)
{
    return arch_builtin_types(exp.arch).builtin_int;
}

// Both boolean() below and the logical operators take their result type from here, so a comparison
// and an `and` yield the same type for one language and architecture.
type* boolean_type(const expression& exp)
{
    return language_bool_type(exp.language, exp.arch);
}

// The same int for callers that hold a value but no expression, such as component_at, which builds
// subscripts from an aggregate's index numbers.
type* builtin_int_of(value* v)
{
    return arch_builtin_types(get_type_arch(value_type(v))).builtin_int;
}

// False is stored as 0 and true as 1; the /= operator relies on that when it turns the result of
// an equality round.
value* boolean(const expression& exp, bool truth)
{
    return value_from_longest(boolean_type(exp), truth ? 1 : 0);
}

// Steps over the operand that begins at POSITION.
void skip_operand(expression& exp, int& position)
{
    // Operands differ in length, so evaluating in skip mode is how the end of one is found. It
    // follows that an evaluation case must move the position past all its operands even when it
    // computes nothing, or whatever is read next starts in the wrong place.
    evaluate_subexp(nullptr, exp, position, eval_skip);
}

bool is_fixed_point(type* t)
{
    return is_fixed_point_type(t);
}

bool is_integral(type* t)
{
    t = check_typedef(t);
    // One level of range is looked through, so a range over a floating-point type is not integral.
    // The range must have a target type, since it is followed without a test.
    if (t->code() == TYPE_CODE_RANGE)
        t = check_typedef(t->target_type());
    return t->code() == TYPE_CODE_INT || t->code() == TYPE_CODE_CHAR || t->code() == TYPE_CODE_BOOL
           || t->code() == TYPE_CODE_ENUM;
}

// A range counts as discrete whatever it constrains, unlike in is_integral, which looks at the
// type underneath.
bool is_discrete(type* t)
{
    const type_code code = check_typedef(t)->code();
    return code == TYPE_CODE_INT || code == TYPE_CODE_RANGE || code == TYPE_CODE_ENUM || code == TYPE_CODE_BOOL
           || code == TYPE_CODE_CHAR;
}

// Floating point is included, as this decides whether a literal may be converted to the type that
// its context expects. Arrays, records and pointers answer false, so a literal compared with one
// of them keeps its own type.
bool is_scalar(type* t)
{
    switch (ada_check_typedef(t)->code()) {
    case TYPE_CODE_INT: case TYPE_CODE_RANGE: case TYPE_CODE_ENUM: case TYPE_CODE_BOOL: case TYPE_CODE_CHAR:
    case TYPE_CODE_FLT:
        return true;
    default:
        return false;
    }
}

type* without_references(type* t)
{
    t = check_typedef(t);
    // Typedefs are stripped after each step, so a reference to a typedef of another reference is
    // followed down to the object's type.
    while (t->code() == TYPE_CODE_REF)
        t = check_typedef(t->target_type());
    return t;
}

// An array reached through a descriptor, or packed, as a plain array; any other value fixed.
value* as_array(value* v)
{
    // The reference goes first and the value is fixed next, because the tests below look at the
    // type of the object itself, as it stands once its real layout is known.
    v = ada_to_fixed_value(coerce_ref(v));
    type* t = ada_check_typedef(value_type(v));
    if (ada_is_array_descriptor_type(t) || ada_is_constrained_packed_array_type(t))
        return ada_coerce_to_simple_array(v);
    return v;
}

// What an operator works on: the object that a reference denotes. When only types are wanted, a reference may be a
// stand-in that denotes nothing, and a zero of its object's type takes its place.
value* operand_object(value* v, eval_mode mode)
{
    // The zero is substituted before the reference is followed. In the other order, a type-only
    // evaluation would try to reach an object through a reference that leads nowhere.
    return coerce_ref(mode == eval_avoid_side_effects ? value_or_zero_for_type(v) : v);
}

// Range types reduced to the type that they constrain.
type* base_type(type* t)
{
    t = without_references(t);
    // A subtype of a subtype is a range over a range, so the loop runs until something else is
    // found. A range with no target type is returned as it is, which also keeps the loop from
    // following null.
    while (t->code() == TYPE_CODE_RANGE && t->target_type())
        t = check_typedef(t->target_type());
    return t;
}

// An array type that leaves its bounds to each object: a descriptor, or an array whose bounds lie with its elements.
bool leaves_bounds_to_objects(type* t)
{
    t = check_typedef(t);
    return ada_is_array_descriptor_type(t) || (t->code() == TYPE_CODE_ARRAY && is_dynamic_type(t));
}

// What a conversion to such a type makes of an operand: an array keeps its own bounds, and nothing else converts. A
// descriptor type has no layout of elements to lay over the operand, so the array stands as it is.
value* convert_to_open_array(type* to, value* v)
{
    // The object behind a reference is what gets checked, but for a descriptor target the caller
    // receives V itself, reference and all.
    value* operand = coerce_ref(v);
    type* from = check_typedef(value_type(operand));
    if (!ada_is_array_descriptor_type(from) && from->code() != TYPE_CODE_ARRAY)
        throw_formatted_error("Invalid cast.");
    type* target = check_typedef(to);
    const int dimensions = ada_array_arity(target);
    type* element = ada_array_element_type(target, dimensions);
    type* given = ada_array_element_type(from, ada_array_arity(from));
    // The number of dimensions and the size of an element must agree; the element types and the
    // number of elements are not compared. A 10-element array of 4-byte integers thus passes for
    // an open array of another 4-byte type, while one of 2-byte elements is refused.
    if (dimensions != ada_array_arity(from) || !element || !given ||
        check_typedef(element)->length != check_typedef(given)->length)
        throw_formatted_error("Invalid cast.");
    return ada_is_array_descriptor_type(target) ? v : value_cast(to, v);
}

} // namespace

// Goes from the special conversions to the general one. A value that already has the type comes
// back as the same object, so it keeps its place in the program's memory; open arrays come next,
// then fixed point, and value_cast takes what is left.
value* ada_value_cast(type* to, value* v)
{
    if (check_typedef(value_type(v)) == check_typedef(to))
        return v;
    if (leaves_bounds_to_objects(to))
        return convert_to_open_array(to, v);
    // The target is tested before the source. A conversion between two fixed-point types therefore
    // goes through value_to_fixed, and fixed_to_value sees just those targets that are not fixed
    // point.
    if (is_fixed_point(to))
        return value_type(v) == to ? v : value_to_fixed(to, v);
    if (is_fixed_point(value_type(v)))
        return fixed_to_value(to, v);
    return value_cast(to, v);
}

// Stricter than ada_value_cast: a fixed-point result for a type that is not fixed point is refused
// here, where the cast would convert it. The reference is followed first so that the type tested
// is the object's.
value* ada_convert_result(value* result, type* result_type)
{
    result = coerce_ref(result);
    if (is_fixed_point(result_type))
        return value_to_fixed(result_type, result);
    if (is_fixed_point(value_type(result)))
        throw_formatted_error("Fixed-point values must be assigned to fixed-point variables");
    return value_cast(result_type, result);
}

void move_bits(std::span<byte> target, longest target_bit, std::span<const byte> source, longest source_bit,
               longest count, bool big_endian)
{
    // The positions are signed because callers get them by subtraction. They are checked before
    // the casts below, which would turn a negative one into a huge unsigned number. Each end is
    // then checked in bits: 3 bits at bit 30 of a 4-byte target end at 33, past its 32, and stop
    // here.
    KIV_ASSERT(target_bit >= 0 && source_bit >= 0 && count >= 0);
    KIV_ASSERT(static_cast<ulongest>(target_bit + count) <= target.size() * 8);
    KIV_ASSERT(static_cast<ulongest>(source_bit + count) <= source.size() * 8);
    copy_bitwise(target, static_cast<std::uint64_t>(target_bit), source, static_cast<std::uint64_t>(source_bit),
                 static_cast<std::uint64_t>(count), big_endian);
}

namespace {

bool bits_big_endian(type* t)
{
    return kivarch_bits_big_endian(get_type_arch(t));
}

// Arrays whose elements, as many and of as many bits, lie alike, so that the bits of one may be copied into the other.
bool same_array_shape(type* a, type* b)
{
    if (a == b)
        return true;
    // Total length is compared before the elements are looked at, and this test also applies to
    // the element types when the function calls itself.
    if (a->code() != b->code() || a->length != b->length)
        return false;
    // This ends the recursion. Two elements that are not arrays match when their codes and lengths
    // do, but records and unions match just when they are the very same type, since equal size
    // says nothing about where their components lie.
    if (a->code() != TYPE_CODE_ARRAY)
        return a->code() != TYPE_CODE_STRUCT && a->code() != TYPE_CODE_UNION;
    const std::optional<discrete_bounds> a_bounds = get_array_bounds(a), b_bounds = get_array_bounds(b);
    // The bounds are compared by their distance, so 1 .. 5 matches 0 .. 4 and differs from 1 .. 6.
    // An unknown bound on either side counts as a mismatch. The bit size in the first field tells
    // whether, and how tightly, the elements are packed.
    if (!a_bounds || !b_bounds || a_bounds->high - a_bounds->low != b_bounds->high - b_bounds->low
        || a->fields()[0].bitsize != b->fields()[0].bitsize)
        return false;
    return same_array_shape(ada_check_typedef(a->target_type()), ada_check_typedef(b->target_type()));
}

// A value dereferenced and fixed, with an array reached through a descriptor or packed made a plain array.
value* as_assignable(value* v)
{
    v = ada_to_fixed_value(coerce_ref(v));
    type* t = ada_check_typedef(value_type(v));
    // Unlike in as_array, a plain array passes through the coercion too, so both sides of an
    // assignment reach the shape test in the same form.
    if (t->code() == TYPE_CODE_ARRAY || ada_is_array_descriptor_type(t) || ada_is_constrained_packed_array_type(t))
        return ada_coerce_to_simple_array(v);
    return v;
}

} // namespace

// Both sides are first brought to plain, fixed objects, and the target must then still be a place
// that can be written. Most assignments go on to value_assign; a float, record or array that
// occupies a bit-field in memory is handled here by reading, patching and rewriting the bytes
// around it. The returned value stands for the target with its new contents.
value* ada_value_assign(value* target, value* source)
{
    target = as_assignable(target);
    source = as_assignable(source);
    if (value_lval_const(target) == not_lval || !value_modifiable(target))
        throw_formatted_error("Left operand of assignment is not a modifiable lvalue.");
    type* target_type = ada_check_typedef(value_type(target));
    const int bits = value_bitsize(target);
    const type_code code = target_type->code();
    // Three things must hold together for the code below: the target is in memory, it has a size
    // in bits, and it is a float, record or array. Anything else, such as an integer bit-field or
    // a register, returns at this point.
    if (value_lval_const(target) != lval_memory || bits == 0
        || (code != TYPE_CODE_FLT && code != TYPE_CODE_STRUCT && code != TYPE_CODE_ARRAY))
        return value_assign(target, source);

    // A component packed into a few bits: the bytes around it are read, the bits replaced and the bytes written.
    if (code == TYPE_CODE_FLT)
        source = value_cast(value_type(target), source);
    else if (code == TYPE_CODE_ARRAY && !same_array_shape(target_type, ada_check_typedef(value_type(source))))
        throw_formatted_error("Incompatible types in assignment");
    // The buffer covers every byte that the component touches, rounded up. A component of 10 bits
    // at bit 3 gives (3 + 10 + 7) / 8 = 2 bytes, enough for bits 3 to 12. Its neighbours' bits in
    // those bytes are read first so that they are written back unchanged.
    const int bit_position = value_bitpos(target);
    std::vector<byte> buffer(static_cast<std::size_t>((bit_position + bits + 7) / 8));
    read_memory(value_address(target), buffer);
    const std::span<const byte> source_bytes = value_contents(source);
    // A source that is not packed has a bit size of 0, and its width is then that of its whole
    // contents.
    const longest source_bits = value_bitsize(source) ? value_bitsize(source)
                                                      : 8 * static_cast<longest>(source_bytes.size());
    // Without this test, a narrow source would make move_bits read past the source's end or, on a
    // big-endian target, start at a negative bit.
    if (source_bits < bits)
        throw_formatted_error("Incompatible types in assignment");
    const bool big_endian = bits_big_endian(target_type);
    // With big-endian bits the end of the source is taken: for 10 bits of a 32-bit source the copy
    // starts at bit 22. Otherwise it starts at bit 0.
    move_bits(buffer, bit_position, source_bytes, big_endian ? source_bits - bits : 0, bits, big_endian);
    write_memory_with_notification(value_address(target), buffer);

    // The copy keeps the target's type and place. It is marked as fetched before its contents are
    // filled in, because a lazy value would be read from the program again on first use. The two
    // sides may differ in size, so just the shorter length is copied.
    value* result = value_copy(target);
    set_value_lazy(result, false);
    const std::span<byte> contents = value_contents_raw(result);
    std::copy_n(source_bytes.begin(), std::min(contents.size(), source_bytes.size()), contents.begin());
    return result;
}

namespace {

value* zero_of(type* t)
{
    return value_zero(t, not_lval);
}

// Fixed-point operands of a comparison as numbers that compare as their values do: those of one type as they stand,
// once its small is known to be read, and those of different smalls as floating-point numbers.
void comparable_fixed_point(const expression& exp, value*& left, value*& right)
{
    // Both answers are taken before either operand is replaced. With nothing fixed-point on either
    // side the operands are left for the caller's binop_promote.
    const bool left_fixed = is_fixed_point(value_type(left));
    const bool right_fixed = is_fixed_point(value_type(right));
    if (!left_fixed && !right_fixed)
        return;
    type* double_type = arch_builtin_types(exp.arch).builtin_double;
    if (left_fixed && right_fixed && check_typedef(value_type(left)) == check_typedef(value_type(right))) {
        fixed_point_scale(value_type(left));
        return;
    }
    // A side that is not fixed point stays untouched. Comparing a fixed-point value with an
    // integer thus gives a double on one side and the integer on the other, and the caller's
    // promotion brings them together.
    if (left_fixed)
        left = fixed_to_value(double_type, left);
    if (right_fixed)
        right = fixed_to_value(double_type, right);
}

// X in L .. H, after promotion.
value* membership(const expression& exp, value* x, value* low, value* high)
{
    // The helpers replace the operands passed to them, and the two bounds may have different
    // types. X is therefore copied for each bound, so that promotion against the low one cannot
    // affect the comparison with the high one.
    value* x_low = x;
    comparable_fixed_point(exp, x_low, low);
    binop_promote(exp.language, exp.arch, x_low, low);
    value* x_high = x;
    comparable_fixed_point(exp, x_high, high);
    binop_promote(exp.language, exp.arch, x_high, high);
    // Both bounds belong to the range, hence less-or-equal on each side. An empty range needs no
    // special case: 5 in 6 .. 4 fails at once because 5 is not at most 4.
    const bool below_high = value_less(x_high, high) || value_equal(x_high, high);
    const bool above_low = value_less(low, x_low) || value_equal(low, x_low);
    return boolean(exp, below_high && above_low);
}

// A length that the result type cannot hold is an error, not a number wrapped to fit.
value* length_value(type* result_type, wide_integer length)
{
    // The width that matters is that of the type under a range, not the range's own bounds, which
    // a length may well exceed.
    type* holder = check_typedef(result_type);
    if (holder->code() == TYPE_CODE_RANGE && holder->target_type())
        holder = check_typedef(holder->target_type());
    if (holder->length > 0 && holder->length < sizeof(wide_integer)) {
        // A signed type gives up one bit: one byte signed has 7, so the largest length is 127 and
        // 200 is refused, while one byte unsigned goes up to 255. The test on the size above keeps
        // the shift smaller than the width of wide_integer.
        const int bits = static_cast<int>(holder->length * 8) - (holder->is_unsigned() ? 0 : 1);
        const wide_integer largest = (wide_integer{1} << bits) - 1;
        if (length > largest || length < -largest - 1)
            throw_formatted_error("The length of this array, %s, does not fit in %u bits.", wide_integer_text(length),
                                  holder->length * 8);
    }
    return value_from_longest(result_type, static_cast<longest>(length));
}

// The type in which an attribute of an array's dimension is given: its index type, or int. A length is a count,
// which an enumeration or character index could not hold.
type* bound_type(const expression& exp, type* array, int dimension, const char* name, exp_opcode op)
{
    type* index = ada_index_type(array, dimension, name);
    if (!index)
        return builtin_int(exp);
    // An array indexed by an enumeration of three literals has length 3, while its positions run
    // from 0 to 2, so the index type would have no literal for the length. Ranges keep the index
    // type even here, and length_value then checks that the number fits.
    if (op == OP_ATR_LENGTH) {
        const type_code code = check_typedef(index)->code();
        if (code != TYPE_CODE_INT && code != TYPE_CODE_RANGE)
            return builtin_int(exp);
    }
    return index;
}

// The attribute of an evaluated object, whose bounds may exist only at run time. A packed array is
// unpacked first so that its index type and bounds can be found as for any other array. When just
// the type is wanted, the function returns before it asks the object for a bound.
value* value_attribute(const expression& exp, value* prefix, int dimension, eval_mode mode, exp_opcode op)
{
    const char* name = ada_attribute_name(op);
    prefix = coerce_ref(prefix);
    if (ada_is_constrained_packed_array_type(value_type(prefix)))
        prefix = ada_coerce_to_simple_array(prefix);
    type* result_type = bound_type(exp, value_type(prefix), dimension, name, op);
    if (mode == eval_avoid_side_effects)
        return allocate_value(result_type);
    if (op == OP_ATR_LENGTH)
        return length_value(result_type, ada_array_length(prefix, dimension));
    // 'length has already returned, so 'last selects the high bound and what remains is 'first.
    return value_from_longest(result_type, ada_array_bound(prefix, dimension, op == OP_ATR_LAST ? 1 : 0));
}

// The attribute of a type name, with no object to consult. A discrete type answers with its own
// bounds and ignores the dimension; otherwise the prefix is treated as an array type and the
// bounds are those of the given dimension.
value* type_attribute(const expression& exp, type* prefix, int dimension, eval_mode mode, exp_opcode op)
{
    const char* name = ada_attribute_name(op);
    type* resolved = ada_check_typedef(prefix);
    if (is_discrete(resolved)) {
        // A named type may have its real bounds recorded elsewhere, so the fixed range replaces it
        // when one is found. A null answer leaves the type as it was. Enumerations skip this step.
        if (resolved->code() != TYPE_CODE_ENUM && !ada_type_name(prefix).empty())
            if (type* fixed = to_fixed_range_type(prefix, nullptr))
                prefix = fixed;
        // This comes before the type-only return, so 'length of a discrete type is refused even
        // when nothing but its type is asked for.
        if (op == OP_ATR_LENGTH)
            throw_formatted_error("the 'length attribute applies only to array types");
        // The result has the prefix type itself, not int, so the first value of an enumeration is
        // shown as its literal.
        if (mode == eval_avoid_side_effects)
            return zero_of(prefix);
        return value_from_longest(prefix, op == OP_ATR_FIRST ? ada_discrete_type_low_bound(prefix)
                                                             : ada_discrete_type_high_bound(prefix));
    }
    if (resolved->code() == TYPE_CODE_FLT)
        throw_formatted_error("unimplemented type attribute");
    if (ada_is_constrained_packed_array_type(prefix))
        prefix = decode_constrained_packed_array_type(prefix);
    type* result_type = bound_type(exp, prefix, dimension, name, op);
    if (mode == eval_avoid_side_effects)
        return allocate_value(result_type);
    const longest low = ada_array_bound_from_type(prefix, dimension, 0);
    if (op == OP_ATR_FIRST)
        return value_from_longest(result_type, low);
    const longest high = ada_array_bound_from_type(prefix, dimension, 1);
    // The length is counted from both bounds and passes through length_value, as it does for an
    // object, so the same limit on the result type applies on both routes.
    return op == OP_ATR_LAST ? value_from_longest(result_type, high)
                             : length_value(result_type, bounds_count({low, high}));
}

// 'first, 'last and 'length of a value or a type, for a dimension.
value* dimension_attribute(expression& exp, int& position, eval_mode mode, exp_opcode op)
{
    // Exactly one of these two is set below, and which one it is chooses between value_attribute
    // and type_attribute at the end.
    type* prefix_type = nullptr;
    value* prefix = nullptr;
    // A type prefix is read straight from the expression, because evaluating a bare type name in
    // normal mode is an error. It fills three elements: the operator, the type, and a closing
    // element.
    if (exp.opcode_at(position) == OP_TYPE) {
        prefix_type = exp.elements[position + 1].type;
        position += 3;
    } else {
        prefix = evaluate_subexp(nullptr, exp, position, mode);
    }
    // The dimension must be a literal: four elements with the number in the third. Its value is
    // taken without evaluation, and the position is moved past it before the skip test so that
    // skipping also ends after the whole attribute.
    if (exp.opcode_at(position) != OP_LONG)
        throw_formatted_error("Invalid operand to '%s", ada_attribute_name(op));
    const longest dimension = exp.elements[position + 2].longcst;
    position += 4;
    if (mode == eval_skip)
        return skip_placeholder(exp);
    // Dimensions count from 1, and the upper limit makes the casts to int below exact.
    if (dimension < 1 || dimension > std::numeric_limits<int>::max())
        throw_formatted_error("invalid dimension number to '%s", ada_attribute_name(op));
    if (prefix)
        return value_attribute(exp, prefix, static_cast<int>(dimension), mode, op);
    return type_attribute(exp, prefix_type, static_cast<int>(dimension), mode, op);
}

// Integer division and remainder with truncation toward zero, as Ada defines them.
value* integer_division(const expression&, exp_opcode op, value* left, value* right)
{
    // Ranges and references are removed first, so the test sees the types underneath and the
    // result gets the unconstrained left type. A result outside the operand's subtype, though
    // inside its base type, can thus still be held.
    type* left_type = base_type(value_type(left));
    type* right_type = base_type(value_type(right));
    const bool integers = is_integral(left_type) && is_integral(right_type);
    if (!integers)
        return scalar_binop(left, right, op);
    const longest divisor = value_as_long(right);
    // Tested before anything divides. The same function also serves multiplication, where a zero
    // right operand is ordinary, so that operator is exempt.
    if (divisor == 0 && op != BINOP_MUL)
        throw_formatted_error("second operand of %s must not be zero.", operator_text(op));
    // From here on only signed division and remainder are left. BINOP_MOD must not reach the code
    // below, because the sign of Ada's mod follows the divisor: -7 mod 2 is 1, while -7 rem 2 is
    // -1.
    if (op == BINOP_MUL || op == BINOP_MOD || left_type->is_unsigned())
        return scalar_binop(left, right, op);
    const longest dividend = value_as_long(left);
    longest quotient;
    longest remainder;
    // Dividing the most negative longest by -1 overflows in C++, which is undefined and traps on
    // some hosts. Negation in unsigned arithmetic gives the same quotient for the other dividends,
    // and the remainder by -1 is 0 for all of them.
    if (divisor == -1) {
        // The most negative value divided by -1 wraps, as the target's arithmetic does.
        quotient = static_cast<longest>(ulongest{0} - static_cast<ulongest>(dividend));
        remainder = 0;
    } else {
        // C++ division truncates toward zero, as Ada's does: -7 / 2 gives -3 with remainder -1,
        // and 7 / -2 gives -3 with remainder 1. The remainder takes the dividend's sign.
        quotient = dividend / divisor;
        remainder = dividend % divisor;
    }
    value* result = allocate_value(left_type);
    pack_long(value_contents_raw(result), left_type, op == BINOP_DIV ? quotient : remainder);
    return result;
}

bool is_array_like(type* t)
{
    // A descriptor counts too, although its code is not that of an array, so that an array reached
    // through a fat pointer is compared by its elements.
    const type_code code = without_references(t)->code();
    return code == TYPE_CODE_ARRAY || code == TYPE_CODE_STRING || ada_is_array_descriptor_type(without_references(t));
}

value* array_equality(const expression& exp, value* left, value* right)
{
    // Descriptors and packed arrays are turned into plain arrays first, so that the bytes compared
    // are elements, not pointers to elements and bounds.
    left = as_array(left);
    right = as_array(right);
    // The caller comes here when either side is an array, so the other may be anything; mixing
    // them is an error for both = and /=.
    if (!is_array_like(value_type(left)) || !is_array_like(value_type(right)))
        throw_formatted_error("Attempt to compare array with non-array");
    type* left_type = check_typedef(value_type(left));
    type* right_type = check_typedef(value_type(right));
    // Arrays of different total size are unequal, not an error. The bounds themselves are not
    // compared: 1 .. 3 and 5 .. 7 with the same bytes are equal.
    if (left_type->length != right_type->length)
        return boolean(exp, false);
    const std::span<const byte> a = value_contents(left);
    const std::span<const byte> b = value_contents(right);
    return boolean(exp, std::equal(a.begin(), a.end(), b.begin(), b.end()));
}

// Calls and indexing, which Ada writes alike.

void check_resolved_callee(const expression& exp, int callee)
{
    // Checked before the callee is evaluated, so that an unresolved name in a call gives this
    // message in skip mode too, where evaluating the variable alone would let it pass.
    if (exp.opcode_at(callee) == OP_VAR_VALUE && exp.elements[callee + 2].symbol->domain == UNDEF_DOMAIN)
        throw_formatted_error("Unexpected unresolved symbol, %s, during evaluation",
                              exp.elements[callee + 2].symbol->print_name());
}

// An array in memory, or one reached through a reference, is indexed through its address.
value* callee_form(value* callee, eval_mode mode)
{
    type* t = value_type(callee);
    // Packed arrays come first, whether given directly or through a pointer. They are decoded to a
    // plain array value, which evaluate_call then indexes by value and not by address.
    if (ada_is_constrained_packed_array_type(desc_base_type(t)))
        return ada_coerce_to_simple_array(callee);
    type* resolved = ada_check_typedef(t);
    // Packed elements are found by their bits, in the array itself, even where a pointer or reference leads to it.
    if (type* array = desc_base_type(t);
        array && array->code() == TYPE_CODE_ARRAY && array->nfields() > 0 && array->fields()[0].bitsize != 0) {
        if (mode == eval_avoid_side_effects) // the pointer or reference is only a zero of its type
            return value_zero(array, lval_memory);
        return resolved->code() == TYPE_CODE_PTR ? ada_value_ind(callee) : ada_coerce_ref(callee);
    }
    // The object is fixed before its address is taken, so the resulting pointer leads to a type
    // with its real bounds. A reference to a function or to a descriptor also becomes a pointer
    // here, and evaluate_call looks at the pointer's target.
    if (resolved->code() == TYPE_CODE_REF)
        return value_address_of(ada_to_fixed_value(coerce_ref(callee)));
    // With a pointer in place of the array, evaluate_call takes the route through
    // index_through_pointer, which works out one element's address. An array that exists just in
    // the debugger has no address and is returned unchanged.
    if (resolved->code() == TYPE_CODE_ARRAY && value_lval_const(callee) == lval_memory)
        return value_address_of(callee);
    return callee;
}

value* zero_element(type* element)
{
    if (!element)
        throw_formatted_error("element type of array unknown");
    return value_zero(ada_aligned_type(element), lval_memory);
}

// Indexing through a pointer to an array: one level of elements for each subscript.
value* index_through_pointer(value* pointer, type* array, std::span<value* const> indices)
{
    // `level` is the array type that the current subscript applies to. It steps to the element
    // type after each one, so a two-dimensional access goes through the row type to the element.
    type* level = array;
    bool outside = false;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        level = ada_check_typedef(level);
        // The number reported is how many subscripts were used before the levels ran out: a third
        // subscript on a two-level array says that 2 were expected.
        if (level->code() != TYPE_CODE_ARRAY)
            throw_formatted_error("too many subscripts (%d expected)", static_cast<int>(i));
        type* element = level->target_type();
        // Subscripts and bounds are compared as positions, so enumeration and character indexes
        // work like numbers.
        const longest low = ada_discrete_type_low_bound(level->index_type());
        const longest position = ada_pos_attribute(indices[i]);
        // The flag makes the warning appear once per access, however many subscripts are outside,
        // and it is remembered for the result. The access continues, since looking at such an
        // element is allowed.
        if (ada_index_is_outside(level, position) && !outside) {
            report_warning("array or string index out of range");
            outside = true;
        }
        // The step is negative for a subscript below the low bound. With bounds 1 .. 10, subscript
        // 3 and 4-byte elements it is 2, and the address moves on by 8 bytes.
        const longest step = position - low;
        // The cast changes what the pointer leads to, not where. Its address is still the start of
        // the current level and becomes the start of the next one after the step is added.
        pointer = value_cast(lookup_pointer_type(element), pointer);
        const ulongest length = check_typedef(element)->length;
        // The element must lie wholly within the address space, or its address would wrap round to another object.
        const wide_integer address = wide_integer{value_as_address(pointer)} + wide_integer{step} * length;
        check_within_address_space(address, length);
        pointer = value_from_pointer(value_type(pointer), static_cast<core_addr>(address));
        level = element;
    }
    value* element = unwrap_value(value_ind(pointer));
    // An element outside the array belongs to some other object, so the result loses its place in
    // memory and a later assignment to it is refused.
    return outside ? value_as_non_lvalue(element) : element;
}

// Decides by the callee's type, after callee_form, what the parentheses mean: a call, a subscript
// of a descriptor, or a subscript of an array by value or by address. In type-only mode each
// branch that yields a value returns one of the right type without calling the program or reading
// elements.
value* evaluate_call(const expression& exp, value* callee, std::span<value* const> arguments, eval_mode mode)
{
    const int count = static_cast<int>(arguments.size());
    callee = callee_form(callee, mode);
    type* t = check_typedef(value_type(callee));
    if (t->code() == TYPE_CODE_PTR) {
        type* target = check_typedef(t->target_type());
        switch (target->code()) {
        case TYPE_CODE_FUNC:
            t = target;
            break;
        case TYPE_CODE_ARRAY:
            break;
        // A pointer to a record may lead to an array descriptor. The object is read just when
        // values are wanted; otherwise the callee stays a pointer, which does no harm because that
        // mode uses `t` alone from here on.
        case TYPE_CODE_STRUCT:
            if (mode != eval_avoid_side_effects)
                callee = ada_to_fixed_value(ada_value_ind(callee));
            t = target;
            break;
        default:
            throw_formatted_error("cannot subscript or call something of type `%s'",
                                  type_to_string(value_type(callee)).value_or(""));
        }
    }
    switch (t->code()) {
    case TYPE_CODE_FUNC: {
        if (mode == eval_avoid_side_effects) {
            type* result = t->target_type();
            // An indirect function is a resolver that returns the address of the real function, so
            // the type of the call's result lies one level further down.
            if (result && t->has(TYPE_FLAG_INDIRECT_FUNCTION))
                result = check_typedef(result)->target_type();
            if (!result)
                throw_formatted_error("Expression of type other than \"Function returning ...\" used as function");
            return allocate_value(result);
        }
        return call_function_by_hand(callee, arguments);
    }
    case TYPE_CODE_INTERNAL_FUNCTION:
        if (mode == eval_avoid_side_effects)
            return zero_of(builtin_int(exp));
        return call_internal_function(exp.arch, exp.language, callee, arguments);
    case TYPE_CODE_STRUCT: {
        const int arity = ada_array_arity(t);
        // A record is indexable only when it describes an array, and then it has an element type.
        // Null means an ordinary record. The element is looked up before the subscripts are
        // counted, so that a record gets the message about records.
        type* element = ada_array_element_type(t, count);
        if (!element)
            throw_formatted_error("cannot subscript or call a record");
        if (arity != count)
            throw_formatted_error("wrong number of subscripts; expecting %d", arity);
        if (mode == eval_avoid_side_effects)
            return value_zero(ada_aligned_type(element), lval_memory);
        return unwrap_value(ada_value_subscript(callee, arguments));
    }
    case TYPE_CODE_ARRAY:
    case TYPE_CODE_STRING:
        if (mode == eval_avoid_side_effects)
            return zero_element(ada_array_element_type(t, count));
        return unwrap_value(ada_value_subscript(ada_coerce_to_simple_array(callee), arguments));
    case TYPE_CODE_PTR: {
        // The array type behind the pointer is fixed first, so that the low bound and element size
        // used for the address are the real ones.
        type* array = to_fixed_array_type(t->target_type(), nullptr);
        if (mode == eval_avoid_side_effects)
            return zero_element(ada_array_element_type(array, count));
        return index_through_pointer(callee, array, arguments);
    }
    default:
        throw_formatted_error("Attempt to index or call something other than an array or function");
    }
}

// Slices.

value* evaluate_slice(expression& exp, int& position, eval_mode mode)
{
    // All three operands are evaluated before the skip test, so the position ends after the whole
    // slice in any mode.
    value* array = evaluate_subexp(nullptr, exp, position, mode);
    value* low_bound = evaluate_subexp(nullptr, exp, position, mode);
    value* high_bound = evaluate_subexp(nullptr, exp, position, mode);
    // The bounds are taken as positions, so a slice bounded by characters or enumeration literals
    // is handled as one between numbers.
    const longest low = ada_pos_attribute(coerce_ref(low_bound));
    const longest high = ada_pos_attribute(coerce_ref(high_bound));
    if (mode == eval_skip)
        return skip_placeholder(exp);

    // An aligner is a wrapper record around the real object. It is opened here, or the tests below
    // would see a record where the array is.
    type* t = ada_check_typedef(value_type(array));
    if (t->code() == TYPE_CODE_REF && ada_is_aligner_type(t->target_type()))
        array = unwrap_value(coerce_ref(array));
    // The slice is found by adding whole elements to a byte address, which does not work for
    // elements that start in the middle of a byte. The same refusal occurs again below, once the
    // type behind a pointer has been fixed.
    if (ada_is_constrained_packed_array_type(value_type(coerce_ref(array))))
        throw_formatted_error("cannot slice a packed array");
    t = ada_check_typedef(value_type(array));
    // An array in memory becomes a pointer to it, which leads to the branch below that computes an
    // address. The slice then refers to the program's own elements and can be assigned to, and the
    // whole array is not needed to form it.
    if (t->code() == TYPE_CODE_REF || (t->code() == TYPE_CODE_ARRAY && value_lval_const(array) == lval_memory))
        array = value_address_of(coerce_ref(array));
    if (mode == eval_avoid_side_effects && ada_is_array_descriptor_type(value_type(array))) {
        // The slice's bounds are known without reading the descriptor's.
        type* data = ada_check_typedef(ada_type_of_array(array, false));
        // A high bound below the low one means an empty slice, which is valid and needs no
        // elements; the low bound is still passed on. A null array type must not reach this line,
        // since it is followed without a test.
        if (high < low || data->code() != TYPE_CODE_ARRAY)
            return empty_array(data, low);
        type* index = data->index_type();
        // The new range is built over the type that the index range constrains, where there is
        // one, so that slicing does not pile one range upon another.
        type* base = index && check_typedef(index)->code() == TYPE_CODE_RANGE && check_typedef(index)->target_type()
                         ? check_typedef(index)->target_type()
                         : index;
        return value_zero(create_array_type(nullptr, data->target_type(), create_range_type(nullptr, base, low, high)),
                          not_lval);
    }

    array = ada_coerce_to_simple_array_ptr(array);
    // The pointer is null when the descriptor leads to no array, and then there are no bounds to
    // slice by.
    if (!array)
        throw_formatted_error("Bounds unavailable for null array pointer.");
    // Extra pointers are followed until one remains whose target is not a pointer. The limit of 64
    // ends the loop for a pointer type that leads back to itself.
    for (int depth = 0; depth < 64; ++depth) { // a chain of pointers ends one level above the array
        type* level = ada_check_typedef(value_type(array));
        if (level->code() != TYPE_CODE_PTR || ada_check_typedef(level->target_type())->code() != TYPE_CODE_PTR)
            break;
        array = value_ind(array);
    }
    if (!ada_is_simple_array_type(value_type(array)))
        throw_formatted_error("cannot take slice of non-array");

    type* simple = ada_check_typedef(value_type(array));
    // The array is reached by address. The slice is described by a new type and a start address,
    // and its contents stay unread until someone needs them.
    if (simple->code() == TYPE_CODE_PTR) {
        type* target = ada_check_typedef(simple->target_type());
        if (high < low)
            return empty_array(target, low);
        type* fixed = ada_check_typedef(to_fixed_array_type(target, nullptr));
        if (fixed->nfields() > 0 && fixed->fields()[0].bitsize != 0)
            throw_formatted_error("cannot slice a packed array");
        type* element = fixed->target_type();
        type* index = fixed->index_type();
        type* base = check_typedef(index)->code() == TYPE_CODE_RANGE && check_typedef(index)->target_type()
                         ? check_typedef(index)->target_type()
                         : index;
        const longest array_low = ada_discrete_type_low_bound(index);
        // The start moves by whole elements from the array's own low bound. For an array from 1
        // with 4-byte elements, the slice 3 .. 5 starts 8 bytes in and is 12 bytes long. The wide
        // type keeps a low bound far outside from wrapping the address.
        const wide_integer start =
            wide_integer{value_as_address(array)} + wide_integer{low - array_low} * check_typedef(element)->length;
        type* slice = create_array_type(nullptr, element, create_range_type(nullptr, base, low, high));
        if (mode == eval_avoid_side_effects)
            return value_zero(slice, lval_memory);
        check_within_address_space(start, check_typedef(slice)->length);
        // As for an element: what lies outside the array can be read, but nothing may be stored there.
        value* part = value_at_lazy(slice, static_cast<core_addr>(start));
        // Both ends must lie inside for the slice to be assignable. As low is not above high here,
        // that covers the indexes between them.
        if (!ada_index_is_outside(fixed, low) && !ada_index_is_outside(fixed, high))
            return part;
        report_warning("slice out of range");
        return value_as_non_lvalue(part);
    }
    // What is left is an array value with no address, such as one held by the debugger, so the
    // elements have to be copied out of it.
    if (high < low)
        return empty_array(value_type(array), low);
    if (mode == eval_avoid_side_effects)
        return value_zero(create_array_type(nullptr, simple->target_type(),
                                            create_range_type(nullptr, simple->index_type(), low, high)),
                          not_lval);
    // value_slice is given ints, so the bounds and the count must fit. The first two tests also
    // keep the subtraction in the third from overflowing.
    if (low < INT_MIN || high > INT_MAX || high - low + 1 > INT_MAX)
        throw_formatted_error("slice out of range");
    // The type is replaced after the cut, so that the result carries the bounds LOW .. HIGH: the
    // slice 3 .. 5 has 'first 3 and can be indexed by 3, 4 and 5.
    value* part = value_slice(array, static_cast<int>(low), static_cast<int>(high - low + 1));
    type* range = create_range_type(nullptr, simple->index_type(), low, high);
    return value_cast(create_array_type(nullptr, simple->target_type(), range), part);
}

// Dereferencing.

value* evaluate_indirection(const expression& exp, type* expected, value* operand, eval_mode mode)
{
    // In type-only mode the operand's object is not read, except that a descriptor may be asked
    // for its array's type. In normal mode, the operand is first fixed and its references
    // followed. An integer serves as an address in both modes.
    type* t = ada_check_typedef(value_type(operand));
    if (mode == eval_avoid_side_effects) {
        if (ada_is_array_descriptor_type(t)) {
            type* data = ada_type_of_array(operand, false);
            if (!data)
                throw_formatted_error("Attempt to dereference null array pointer.");
            // The address 0 is a placeholder. The value is lazy, so nothing is read from there as
            // long as only its type is used.
            return value_at_lazy(data, 0);
        }
        if (t->code() == TYPE_CODE_PTR || t->code() == TYPE_CODE_REF || t->code() == TYPE_CODE_ARRAY) {
            type* target = ada_aligned_type(ada_check_typedef(t->target_type()));
            // The size is checked before the zero is built, because that zero would need as many
            // bytes in the debugger.
            if (check_typedef(target)->length > varsize_limit)
                throw_formatted_error("object size is larger than varsize-limit");
            return value_zero(to_static_fixed_type(target), lval_memory);
        }
        if (t->code() == TYPE_CODE_INT) {
            if (expected)
                return value_zero(to_static_fixed_type(ada_aligned_type(expected)), lval_memory);
            return value_zero(builtin_int(exp), lval_memory);
        }
        throw_formatted_error("Attempt to take contents of a non-pointer value.");
    }
    operand = ada_to_fixed_value(coerce_ref(operand));
    t = ada_check_typedef(value_type(operand));
    if (t->code() == TYPE_CODE_INT) {
        // An integer says nothing about what it points to, so the type that the context expects is
        // used, and int when there is none. This must give the same type as the type-only branch
        // above.
        if (expected)
            return ada_to_fixed_value(value_ind(value_cast(lookup_pointer_type(expected), operand)));
        return value_at_lazy(builtin_int(exp), value_as_address(operand));
    }
    // A descriptor is a record and not a pointer, so it is dereferenced by fetching the array it
    // describes.
    if (ada_is_array_descriptor_type(t))
        return ada_coerce_to_simple_array(operand);
    return ada_value_ind(operand);
}

// Aggregates.

// What an aggregate is assigned to: an array's elements or a record's visible components, inside a container whose
// contents in the debugger receive every component before the container is written back as a whole.
struct aggregate_target {
    // The outermost object, shared by nested aggregates. It must have its contents loaded, since
    // components are stored by their distance from its start.
    value* container;
    // The part that this aggregate fills: the whole container at the top level, or one component
    // of it in a nested aggregate.
    value* lhs;
    bool is_array;
    // For an array, `low` and `high` are its index bounds. For a record they are component numbers
    // counting from 0, so a record with three visible components has 0 and 2.
    longest low;
    longest high;
};

// The sorted index intervals that associations have covered, with room for as many as the associations can add.
class covered_intervals {
public:
    // The two intervals just outside the bounds are sentinels. For 1 .. 10 they are {0, 0} and
    // {11, 11}, so the space before the first and after the last association is an ordinary gap
    // between neighbours.
    covered_intervals(longest low, longest high, std::size_t capacity)
        : intervals_{{low - 1, low - 1}, {high + 1, high + 1}}, capacity_(capacity)
    {
    }

    // Records LOW .. HIGH, which must not be empty, keeping the list sorted and free of overlaps.
    // Starting from {0, 0} {11, 11}, adding 1 .. 3 inserts {1, 3}; adding 2 .. 5 then widens it to
    // {1, 5}. Intervals that merely touch stay separate, which leaves no gap between them.
    void add(longest low, longest high)
    {
        std::size_t i = 0;
        while (i < intervals_.size() && !(high >= intervals_[i].first && low <= intervals_[i].second))
            ++i;
        if (i < intervals_.size()) {
            // The new interval may reach over several old ones. `last` finds the final one it
            // overlaps; the first is widened to span them all, and those after it, up to `last`,
            // are erased.
            std::size_t last = i;
            while (last + 1 < intervals_.size() && intervals_[last + 1].first <= high)
                ++last;
            intervals_[i] = {std::min(low, intervals_[i].first), std::max(high, intervals_[last].second)};
            intervals_.erase(intervals_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                             intervals_.begin() + static_cast<std::ptrdiff_t>(last) + 1);
            return;
        }
        // An addition that overlaps nothing grows the list by one. Reaching the capacity therefore
        // means that more intervals arrived than assign_aggregate had counted.
        if (intervals_.size() >= capacity_)
            throw_formatted_error("Internal error: miscounted aggregate components.");
        // The sentinel above the high bound makes this search succeed for an interval inside the
        // bounds, so the insertion keeps the order.
        auto before = std::ranges::find_if(intervals_, [&](const auto& interval) { return interval.first > high; });
        intervals_.insert(before, {low, high});
    }

    // The indices that no association covered.
    template <class Visit>
    void for_each_gap(Visit visit) const
    {
        // A gap is what lies between the end of one interval and the start of the next. With {0,
        // 0} {1, 5} {11, 11}, the visits are 6, 7, 8, 9 and 10. An empty array from 1 to 0 has {0,
        // 0} {1, 1} and gets no visit.
        for (std::size_t i = 0; i + 1 < intervals_.size(); ++i)
            for (longest index = intervals_[i].second + 1; index < intervals_[i + 1].first; ++index)
                visit(index);
    }

private:
    // Sorted by index and without overlaps, starting with the sentinel below the low bound and
    // ending with the one above the high bound.
    std::vector<std::pair<longest, longest>> intervals_;
    // The largest number of intervals allowed, sentinels included.
    std::size_t capacity_;
};

// The INDEX-th visible component of a record: those of wrapper components count as the record's own.
value* ada_index_struct_field(int& index, value* object, int byte_offset, type* record)
{
    // Nested wrappers are handled by recursion, so the host stack is checked on the way down.
    check_host_stack();
    record = ada_check_typedef(record);
    for (int i = 0; i < record->nfields(); ++i) {
        const field& member = record->fields()[static_cast<std::size_t>(i)];
        if (!member.type)
            continue;
        if (ada_is_wrapper_field(record, i)) {
            // INDEX is shared with the nested call, which counts down for each visible component
            // it passes. When it finds nothing, the search goes on in this record with what is
            // left of the count. The wrapper's own offset is added because the nested search
            // counts its offsets from the wrapper's start.
            if (value* found = ada_index_struct_field(index, object, byte_offset + member.bitpos() / 8, member.type))
                return found;
        } else if (ada_is_variant_part(record, i)) {
            throw_formatted_error("Cannot assign this kind of variant record");
        } else if (index-- == 0) {
            return ada_value_primitive_field(object, byte_offset, i, record);
        }
    }
    // Fewer visible components than the index asked for; component_at turns this into an error.
    return nullptr;
}

value* component_at(const aggregate_target& target, longest index)
{
    if (target.is_array) {
        value* subscript = value_from_longest(builtin_int_of(target.lhs), index);
        return unwrap_value(ada_value_subscript(target.lhs, std::span<value* const>(&subscript, 1)));
    }
    // The search counts this down, so it works on a copy. The component is fixed afterwards, as
    // its real size may depend on the object.
    int remaining = static_cast<int>(index);
    value* component = ada_index_struct_field(remaining, target.lhs, 0, value_type(target.lhs));
    if (!component)
        throw_formatted_error("Cannot assign this kind of variant record");
    return ada_to_fixed_value(component);
}

// The bits of SOURCE, in the component's type, moved into the container at the component's place.
void store_component(value* container, value* component, value* source)
{
    // The source is converted first, because its bits are copied as they are and must already have
    // the component's representation.
    source = ada_value_cast(value_type(component), source);
    // The place is worked out from addresses, so both values must belong to the same object. A
    // component 4 bytes into the container and 3 bits further on starts at bit 4 * 8 + 3 = 35.
    const longest offset = static_cast<longest>(value_address(component)) - static_cast<longest>(value_address(container));
    const longest bit_offset = value_bitpos(component) - value_bitpos(container);
    const longest bits = value_bitsize(component) ? value_bitsize(component)
                                                  : 8 * static_cast<longest>(check_typedef(value_type(component))->length);
    const std::span<const byte> from = value_contents(source);
    const std::span<byte> into = value_contents_raw(container);
    const longest source_bits = 8 * static_cast<longest>(from.size());
    const longest first_bit = offset * 8 + bit_offset;
    // These are the conditions that move_bits asserts, raised here as an ordinary error, for
    // instance when the component lies outside the contents that were loaded.
    if (first_bit < 0 || first_bit + bits > 8 * static_cast<longest>(into.size()) || bits > source_bits)
        throw_formatted_error("Cannot assign this kind of variant record");
    const bool big_endian = bits_big_endian(value_type(container));
    // For a big-endian container the end of the source supplies the bits, as in ada_value_assign;
    // the excess, if there is any, lies at the front.
    move_bits(into, first_bit, from, big_endian ? source_bits - bits : 0, bits, big_endian);
}

value* assign_aggregate(value* container, value* lhs, expression& exp, int& position, eval_mode mode);

void assign_component(const aggregate_target& target, longest index, expression& exp, int expression_start)
{
    // Values made for one component are released at once, so that filling a large array does not
    // pile them up. The container was created before the mark, so it survives; nothing made in
    // between may be kept.
    const value_mark mark = value_chain_mark();
    value* component = component_at(target, index);
    // A local copy of the position, since the same expression is evaluated anew for each index
    // that an association covers.
    int position = expression_start;
    // A nested aggregate fills this component in place, in the same container. Other expressions
    // are evaluated with the component's type as the expected one, which lets a literal take that
    // type.
    if (exp.opcode_at(position) == OP_AGGREGATE)
        assign_aggregate(target.container, component, exp, position, eval_normal);
    else
        store_component(target.container, component, evaluate_subexp(value_type(component), exp, position, eval_normal));
    value_free_to_mark(mark);
}

// The component that a choice of a record aggregate names.
longest record_choice_index(type* record, const expression& exp, int choice)
{
    std::string name;
    // The parser may leave a component name as a bare name or may have resolved it to a variable
    // that happens to share it. Either way it is the name that counts, not a value.
    if (exp.opcode_at(choice) == OP_NAME)
        name = exp.string_at(choice + 1);
    else if (exp.opcode_at(choice) == OP_VAR_VALUE)
        name = symbol_display_name(exp.elements[static_cast<std::size_t>(choice) + 2].symbol);
    else
        throw_formatted_error("Invalid record component association.");
    int index = 0;
    // The number found has to agree with the order in which ada_index_struct_field counts the
    // visible components, as component_at uses it there.
    if (!find_struct_field(name, record, 0, &index))
        throw_formatted_error("Unknown component name: %s.", name);
    return index;
}

// Each choice counts as a component specification, and every other association as one.
std::size_t count_specifications(expression& exp, int position, int associations)
{
    // The position is passed by value, so this first pass over the associations leaves the
    // caller's place unchanged. `A | B => 0, others => 1` counts 2 for the choices and 1 for
    // others, 3 in all.
    std::size_t count = 0;
    for (int i = 0; i < associations; ++i) {
        count += exp.opcode_at(position) == OP_CHOICES ? static_cast<std::size_t>(exp.elements[position + 1].longcst) : 1;
        skip_operand(exp, position);
    }
    return count;
}

aggregate_target aggregate_target_of(value* container, value* lhs)
{
    // The target is fixed before its kind is tested, so that the bounds or components read below
    // are those of the actual object.
    lhs = ada_to_fixed_value(coerce_ref(lhs));
    if (value_lval_const(lhs) == not_lval || !value_modifiable(lhs))
        throw_formatted_error("Left operand of assignment is not a modifiable lvalue.");
    type* lhs_type = ada_check_typedef(value_type(lhs));
    if (lhs_type->code() == TYPE_CODE_ARRAY || ada_is_array_descriptor_type(lhs_type)
        || ada_is_constrained_packed_array_type(lhs_type)) {
        lhs = ada_coerce_to_simple_array(lhs);
        lhs_type = ada_check_typedef(value_type(lhs));
        // The bounds are read after the coercion, because a descriptor's own type has no index
        // range to ask.
        const std::optional<discrete_bounds> bounds = get_discrete_bounds(lhs_type->index_type());
        if (!bounds)
            throw_formatted_error("Left-hand side must be array or record.");
        return {container, lhs, true, bounds->low, bounds->high};
    }
    if (lhs_type->code() == TYPE_CODE_STRUCT) {
        // The search is used for its counter, which ends as the number of components it went past;
        // the last valid index is one less. A record without visible components gets 0 .. -1 and
        // so accepts no component.
        int visible = 0;
        find_struct_field("", lhs_type, 0, &visible);
        return {container, lhs, false, 0, visible - 1};
    }
    throw_formatted_error("Left-hand side must be array or record.");
}

void assign_choices(const aggregate_target& target, covered_intervals& covered, expression& exp, int& position)
{
    const int choices = static_cast<int>(exp.elements[position + 1].longcst);
    position += 3;
    // The choices come before the expression they share. They are skipped once to find where that
    // expression starts, then visited again from the saved positions.
    std::vector<int> choice_starts;
    for (int c = 0; c < choices; ++c) {
        choice_starts.push_back(position);
        skip_operand(exp, position);
    }
    // The position is moved past the expression here for good; assign_component evaluates it from
    // `start` on a copy.
    const int start = position;
    skip_operand(exp, position);
    for (int choice : choice_starts) {
        longest lower;
        longest upper;
        int at = choice;
        // A range consists of its operator and two bounds. A single choice sets both ends to the
        // same index, so the rest treats the two forms alike.
        if (exp.opcode_at(at) == OP_DISCRETE_RANGE) {
            at += 1;
            lower = value_as_long(evaluate_subexp(nullptr, exp, at, eval_normal));
            upper = value_as_long(evaluate_subexp(nullptr, exp, at, eval_normal));
        } else if (target.is_array) {
            lower = upper = value_as_long(evaluate_subexp(nullptr, exp, at, eval_normal));
        } else {
            lower = upper = record_choice_index(value_type(target.lhs), exp, at);
        }
        // An empty range is exempt from the bounds test and then passed over, so `5 .. 1 => X` is
        // accepted, covers nothing and leaves X unevaluated.
        if (lower <= upper && (lower < target.low || upper > target.high))
            throw_formatted_error("Index in component association out of bounds.");
        if (lower > upper)
            continue;
        // Recorded so that a later `others` passes these indices over. Choices that overlap are
        // merged, and the later association overwrites the earlier one.
        covered.add(lower, upper);
        for (longest index = lower; index <= upper; ++index)
            assign_component(target, index, exp, start);
    }
}

void assign_positional(const aggregate_target& target, covered_intervals& covered, expression& exp, int& position)
{
    // The expression holds the offset from the first component, so in an array that starts at 5
    // the offset 2 means index 7.
    const longest index = target.low + exp.elements[position + 1].longcst;
    position += 3;
    // Compared for equality so that the warning comes once, at the first surplus component. For an
    // array 1 .. 3, offset 3 gives index 4 and warns, and offset 4 is dropped silently.
    if (index == target.high + 1)
        report_warning("Extra components in aggregate ignored.");
    const int start = position;
    // The expression is skipped before the early return, so a surplus component still leaves the
    // position at the next association.
    skip_operand(exp, position);
    if (index > target.high)
        return;
    covered.add(index, index);
    assign_component(target, index, exp, start);
}

// The object whose contents in the debugger receive an aggregate's components.
value* aggregate_container(value* object)
{
    value* container = ada_to_fixed_value(coerce_ref(object));
    type* container_type = ada_check_typedef(value_type(container));
    if (container_type->code() == TYPE_CODE_ARRAY || ada_is_array_descriptor_type(container_type))
        container = ada_coerce_to_simple_array(container);
    // The contents are loaded before anything is assigned. Components that the aggregate does not
    // name thus keep their values when the whole object is written back.
    if (value_lazy(container))
        value_fetch_lazy(container);
    return container;
}

// Assigns the aggregate at POSITION into LHS, which lies in CONTAINER, and returns the container, whose contents
// the caller writes back to the program.
value* assign_aggregate(value* container, value* lhs, expression& exp, int& position, eval_mode mode)
{
    // Nested aggregates come back here through assign_component, so the depth is bounded by a
    // check of the host stack.
    check_host_stack();
    const int count = static_cast<int>(exp.elements[position + 1].longcst);
    position += 3;
    // In the other modes no target is examined and nothing is stored; the associations are just
    // stepped over.
    if (mode != eval_normal) {
        for (int i = 0; i < count; ++i)
            skip_operand(exp, position);
        return container;
    }
    const aggregate_target target = aggregate_target_of(container, lhs);
    // Besides the two sentinels, an association can add at most one interval per counted
    // specification, so this capacity leaves ample room.
    covered_intervals covered(target.low, target.high, 4 * count_specifications(exp, position, count) + 4);

    for (int i = 0; i < count; ++i) {
        switch (static_cast<int>(exp.opcode_at(position))) {
        case OP_CHOICES:
            assign_choices(target, covered, exp, position);
            break;
        case OP_POSITIONAL:
            assign_positional(target, covered, exp, position);
            break;
        case OP_OTHERS: {
            // `others` means what the associations before it left out, so it has to come last,
            // when the covered intervals are complete.
            if (i != count - 1)
                throw_formatted_error("Misplaced 'others' clause");
            position += 1;
            const int start = position;
            // The expression is evaluated anew for each gap, starting from `start`. It is skipped
            // once afterwards, because the position must move past it even when there was no gap.
            covered.for_each_gap([&](longest index) { assign_component(target, index, exp, start); });
            skip_operand(exp, position);
            break;
        }
        default:
            throw_formatted_error("Internal error: bad aggregate clause");
        }
    }
    return container;
}

// A pointer assigned to an array is the array it leads to, which must have the target's length.
value* matched_array_source(value* target, value* source)
{
    // Identical types and sources that are not pointers are returned unchanged, so that just a
    // pointer is ever followed.
    if (value_type(target) == value_type(source))
        return source;
    if (ada_check_typedef(value_type(source))->code() != TYPE_CODE_PTR)
        return source;
    value* array = ada_to_fixed_value(ada_value_ind(source));
    type* target_type = ada_check_typedef(value_type(coerce_ref(target)));
    type* source_type = ada_check_typedef(value_type(array));
    // When either side turns out not to be an array, the pointer itself is the source, as in an
    // ordinary assignment to a pointer variable.
    if (target_type->code() != TYPE_CODE_ARRAY || source_type->code() != TYPE_CODE_ARRAY)
        return source;
    if (target_type->length != source_type->length)
        throw_formatted_error("Incompatible types in assignment");
    // The array takes the target's type, which can have other bounds; the equal length checked
    // above makes its bytes fit.
    set_value_type(array, value_type(coerce_ref(target)));
    return array;
}

// The type of a variable, without reading it unless it is tagged, whose tag tells its actual type.
value* variable_type_only(type* expected, expression& exp, int& position)
{
    symbol* variable = exp.elements[position + 2].symbol;
    // Only the object knows the bounds of an array that the program decides. A record is shown as declared, its
    // components' bounds by the discriminants that hold them.
    type* declared = check_typedef(variable->type);
    if (declared->code() == TYPE_CODE_REF)
        declared = check_typedef(declared->target_type());
    if ((declared->code() == TYPE_CODE_ARRAY || declared->code() == TYPE_CODE_STRING) && is_dynamic_type(declared)) {
        // Evaluated for real although only the type is wanted, since the bounds exist in the
        // object alone. Just the type is kept, and the returned zero has no place in memory.
        value* object = with_shape_of_object(evaluate_subexp_standard(expected, exp, position, eval_normal));
        return value_zero(value_type(object), not_lval);
    }
    type* static_type = static_unwrap_type(variable->type);
    type* record = ada_check_typedef(static_type);
    if (record->code() == TYPE_CODE_REF)
        record = ada_check_typedef(record->target_type());
    if (!ada_is_tagged_type(record, false)) {
        // The position has to be moved by hand on this route, because the variable is not
        // evaluated; the other two get that from evaluate_subexp_standard.
        position += ada_operator_length_at(exp, position).length;
        return value_zero(to_static_fixed_type(static_type), not_lval);
    }
    value* object = coerce_ref(evaluate_subexp_standard(expected, exp, position, eval_normal));
    type* actual = nullptr;
    try {
        actual = type_from_tag(ada_value_tag(object));
    } catch (const error_exception&) {
        actual = nullptr; // an unreadable tag leaves the declared type
    }
    // When a tag was read, the zero has the type the object actually has, so components of an
    // extension can be found through a variable declared with a parent type.
    return value_zero(actual ? actual : to_static_fixed_type(record), not_lval);
}

// The type of a bitwise operator's left operand, evaluated without side effects. The standard evaluation then reads
// the operand again, and in a chain of such operators each would learn the types of all those below it again: what
// is found stays known in `known` while the outermost operator of the chain is evaluated.
type* left_operand_type(expression& exp, int& position, known_types& known)
{
    // The start and end of the operand are recorded together with its value, so that a later
    // type-only request at the same place can be answered and the position moved on without a new
    // evaluation.
    const int start = position;
    value* found = evaluate_subexp(nullptr, exp, position, eval_avoid_side_effects);
    known.remember(start, position, found);
    // Of a reference, the result has the type of the object that it denotes.
    type* left = value_type(found);
    type* resolved = check_typedef(left);
    return resolved->code() == TYPE_CODE_REF ? resolved->target_type() : left;
}

} // namespace

// The step before ada_value_assign that settles fixed point. A fixed-point target converts
// whatever it is given, while a fixed-point source for another kind of target is an error. Where
// neither side is fixed point, a pointer may stand for the array it leads to.
value* ada_assign_converted(value* target, value* source)
{
    if (is_fixed_point(value_type(target)))
        source = value_to_fixed(value_type(target), source);
    else if (is_fixed_point(value_type(source)))
        throw_formatted_error("Fixed-point values must be assigned to fixed-point variables");
    else
        source = matched_array_source(target, source);
    return ada_value_assign(target, source);
}

// Evaluates the operator at POSITION and leaves POSITION after its last operand. EXPECTED is a
// hint about the type that the context wants, and may be null. Skip mode just moves the position,
// and the type-only mode yields a value whose type is what matters. Operators without a case of
// their own go to the standard evaluator.
value* ada_evaluate_subexp(type* expected, expression& exp, int& position, eval_mode mode)
{
    // Asked first, so that an operand whose type was found earlier in a chain of bitwise operators
    // is not evaluated again.
    if (value* known = ada_known_subexpression_type(exp, expected, position, mode))
        return known;
    const int start = position;
    const exp_opcode op = exp.opcode_at(position);

    // Goes back to the operator before handing over, because the standard evaluator reads the
    // operator itself. Cases that have already moved the position can therefore still call this.
    auto standard = [&]() -> value* {
        position = start;
        return evaluate_subexp_standard(expected, exp, position, mode);
    };

    switch (static_cast<int>(op)) { // Ada's own operators are numbered beyond the enumeration
    case BINOP_ADD:
    case BINOP_SUB: {
        ++position;
        value* left = evaluate_subexp_with_coercion(exp, position, mode);
        value* right = evaluate_subexp_with_coercion(exp, position, mode);
        if (mode == eval_skip)
            return skip_placeholder(exp);
        left = operand_object(left, mode);
        right = operand_object(right, mode);
        type* left_type = check_typedef(value_type(left));
        // Addresses are added as plain numbers, with no scaling by the size of the target:
        // 16#1000# + 4 is 16#1004# whatever the pointer leads to.
        if (left_type->code() == TYPE_CODE_PTR) {
            const longest sum = op == BINOP_ADD ? value_as_long(left) + value_as_long(right)
                                                : value_as_long(left) - value_as_long(right);
            return value_from_longest(value_type(left), sum);
        }
        // Stored fixed-point numbers are counts of their type's small, so adding two of different
        // types would mix units. The test is on the identity of the types, and an integer operand
        // next to a fixed-point one is refused too.
        if ((is_fixed_point(value_type(left)) || is_fixed_point(value_type(right)))
            && value_type(left) != value_type(right))
        {
            if (op == BINOP_ADD)
                throw_formatted_error("Operands of fixed-point addition must have the same type");
            throw_formatted_error("Operands of fixed-point subtraction must have the same type");
        }
        // Taken before promotion, which may replace the left operand with one of a wider type; the
        // sum is cast back to the type the user wrote.
        type* result_type = value_type(left);
        binop_promote(exp.language, exp.arch, left, right);
        return value_cast(result_type, scalar_binop(left, right, op));
    }
    case BINOP_MUL:
    case BINOP_DIV:
    case BINOP_REM:
    case BINOP_MOD: {
        ++position;
        value* left = evaluate_subexp(nullptr, exp, position, mode);
        value* right = evaluate_subexp(nullptr, exp, position, mode);
        if (mode == eval_skip)
            return skip_placeholder(exp);
        left = operand_object(left, mode);
        right = operand_object(right, mode);
        if (mode == eval_avoid_side_effects) {
            type* left_type = value_type(left);
            binop_promote(exp.language, exp.arch, left, right);
            return zero_of(left_type);
        }
        type* double_type = arch_builtin_types(exp.arch).builtin_double;
        // Fixed-point operands are multiplied and divided as doubles, since the product of two
        // scaled counts would carry both scales.
        if (is_fixed_point(value_type(left)))
            left = fixed_to_value(double_type, left);
        if (is_fixed_point(value_type(right)))
            right = fixed_to_value(double_type, right);
        binop_promote(exp.language, exp.arch, left, right);
        return integer_division(exp, op, left, right);
    }
    case BINOP_LOGICAL_AND:
    case BINOP_LOGICAL_OR:
    case UNOP_LOGICAL_NOT: {
        // The standard evaluator keeps its own handling of the operands; only the result is
        // changed, from its truth type to the language's Boolean.
        value* result = standard();
        if (mode == eval_skip)
            return result;
        return value_cast(boolean_type(exp), result);
    }
    case BINOP_BITWISE_AND:
    case BINOP_BITWISE_IOR:
    case BINOP_BITWISE_XOR: {
        ++position;
        // The outermost operator of a chain finds no table and creates one here, which lives until
        // this case returns. An operator that finds one in exp.known shares it and must not create
        // its own.
        std::optional<known_types> chain;
        known_types* known = exp.known;
        if (!known)
            known = &chain.emplace(exp);
        // The type is learned before the evaluation because the result has to be cast back to it:
        // the standard operator may return a promoted type, while `and` on a modular type yields
        // that type.
        type* left_type = left_operand_type(exp, position, *known);
        value* result = standard();
        if (mode == eval_skip)
            return result;
        return value_cast(left_type, result);
    }
    case BINOP_LESS:
    case BINOP_GTR:
    case BINOP_LEQ:
    case BINOP_GEQ:
    case BINOP_EQUAL:
    case BINOP_NOTEQUAL: {
        ++position;
        value* left = evaluate_subexp(nullptr, exp, position, mode);
        // The right operand is given the left one's type, so that in `X = 1.5` the literal becomes
        // a value of X's type before the two are compared.
        value* right = evaluate_subexp(value_type(left), exp, position, mode);
        if (mode == eval_skip)
            return skip_placeholder(exp);
        if (mode == eval_avoid_side_effects)
            return boolean(exp, false);
        if (op != BINOP_EQUAL && op != BINOP_NOTEQUAL) {
            comparable_fixed_point(exp, left, right);
            binop_promote(exp.language, exp.arch, left, right);
            // The operands change places, so that A > B is tested as B < A and A >= B as B <= A,
            // and one expression serves all four orderings.
            if (op == BINOP_GTR || op == BINOP_GEQ)
                std::swap(left, right);
            const bool strict = op == BINOP_LESS || op == BINOP_GTR;
            return boolean(exp, value_less(left, right) || (!strict && value_equal(left, right)));
        }
        value* equal;
        // Arrays are kept away from the numeric promotion below, which suits scalars, and are
        // compared by their contents.
        if (is_array_like(value_type(left)) || is_array_like(value_type(right))) {
            equal = array_equality(exp, left, right);
        } else {
            comparable_fixed_point(exp, left, right);
            binop_promote(exp.language, exp.arch, left, right);
            equal = boolean(exp, value_equal(left, right));
        }
        if (op == BINOP_NOTEQUAL)
            return boolean(exp, value_as_long(equal) == 0);
        return equal;
    }
    case BINOP_ASSIGN: {
        ++position;
        value* left = evaluate_subexp(nullptr, exp, position, mode);
        // An aggregate has no value of its own, so it is recognised here and assigned component by
        // component instead of being evaluated.
        if (exp.opcode_at(position) == OP_AGGREGATE) {
            if (mode != eval_normal) {
                assign_aggregate(left, left, exp, position, mode);
                return left;
            }
            // The components go into the container's contents in the debugger first. Assigning the
            // container to itself then writes all of them to the program in one step, so an error
            // in a component stops the assignment before any of it reaches the program.
            value* container = assign_aggregate(aggregate_container(left), left, exp, position, mode);
            return ada_value_assign(container, container);
        }
        // A convenience variable can change type with each assignment, so its present type must
        // not influence how the new value is evaluated.
        type* target_type = value_lval_const(left) == lval_internalvar ? nullptr : value_type(left);
        value* right = evaluate_subexp(target_type, exp, position, mode);
        if (mode != eval_normal)
            return left;
        return ada_assign_converted(left, right);
    }
    case BINOP_EXP: {
        ++position;
        value* left = evaluate_subexp(nullptr, exp, position, mode);
        value* right = evaluate_subexp(nullptr, exp, position, mode);
        if (mode == eval_skip)
            return skip_placeholder(exp);
        left = operand_object(left, mode);
        right = operand_object(right, mode);
        if (mode == eval_avoid_side_effects)
            return zero_of(value_type(left));
        // With an integral exponent only the base is promoted, so the exponent does not affect the
        // type of the result. Otherwise both are brought to a common type.
        if (is_integral(value_type(right)))
            unop_promote(exp.language, exp.arch, left);
        else
            binop_promote(exp.language, exp.arch, left, right);
        return scalar_binop(left, right, BINOP_EXP);
    }
    case OP_STRING: {
        value* result = standard();
        type* string = check_typedef(value_type(result));
        // A string literal becomes an ordinary array of the same elements and index, so that
        // comparing it with a program's string or assigning it takes the array routes.
        if (mode != eval_skip && string->code() == TYPE_CODE_STRING)
            set_value_type(result, create_array_type(nullptr, string->target_type(), string->index_type()));
        return result;
    }
    case UNOP_CAST: {
        type* to = exp.elements[position + 1].type;
        position += 3;
        value* operand = evaluate_subexp(to, exp, position, mode);
        if (mode == eval_skip)
            return skip_placeholder(exp);
        if (mode == eval_avoid_side_effects)
            operand = value_or_zero_for_type(operand);
        // The target type was also passed down as the expected one, so the operand may already
        // have it, and the cast then returns it untouched.
        return ada_value_cast(to, operand);
    }
    case UNOP_QUAL: {
        type* to = exp.elements[position + 1].type;
        position += 3;
        // The qualifying type takes effect as the expected type, and no cast follows: a literal is
        // converted to it, while a variable keeps its own type.
        return ada_evaluate_subexp(to, exp, position, mode);
    }
    case UNOP_NEG: {
        ++position;
        value* operand = evaluate_subexp(nullptr, exp, position, mode);
        if (mode == eval_skip)
            return skip_placeholder(exp);
        operand = operand_object(operand, mode);
        // Promotion is left out for fixed point, and the negated value is cast back so that it
        // stays in the operand's type.
        if (is_fixed_point(value_type(operand)))
            return value_cast(value_type(operand), value_neg(operand));
        unop_promote(exp.language, exp.arch, operand);
        return value_neg(operand);
    }
    case UNOP_PLUS: {
        ++position;
        return evaluate_subexp(nullptr, exp, position, mode);
    }
    case UNOP_ABS: {
        ++position;
        value* operand = evaluate_subexp(nullptr, exp, position, mode);
        if (mode == eval_skip)
            return skip_placeholder(exp);
        operand = operand_object(operand, mode);
        // A fixed-point value keeps its type, as its negation does.
        if (is_fixed_point(value_type(operand)))
            return value_less(operand, zero_of(value_type(operand)))
                       ? value_cast(value_type(operand), value_neg(operand))
                       : operand;
        unop_promote(exp.language, exp.arch, operand);
        if (value_less(operand, zero_of(value_type(operand))))
            return value_neg(operand);
        return operand;
    }
    case OP_VAR_VALUE: {
        symbol* variable = exp.elements[position + 2].symbol;
        // Skip mode lets an unresolved name through, since the expression may be stepped over
        // before its names are resolved.
        if (mode != eval_skip && variable->domain == UNDEF_DOMAIN)
            throw_formatted_error("Unexpected unresolved symbol, %s, during evaluation", variable->print_name());
        if (mode == eval_avoid_side_effects)
            return variable_type_only(expected, exp, position);
        value* result = standard();
        if (mode == eval_skip)
            return result;
        // The standard evaluator returns the variable with its declared type; fixing gives it the
        // layout that its own bounds and discriminants imply.
        return ada_to_fixed_value(result);
    }
    case STRUCTOP_STRUCT: {
        const std::string name(exp.string_at(position + 1));
        position += ada_operator_length_at(exp, position).length;
        value* object = evaluate_subexp(nullptr, exp, position, mode);
        if (mode == eval_skip)
            return skip_placeholder(exp);
        if (mode == eval_avoid_side_effects) {
            type* record = value_type(object);
            type* component = ada_lookup_struct_elt_type(record, name, true, ada_is_tagged_type(record, true));
            // A tagged object's extension may have the component: void matches any formal.
            if (!component)
                return value_zero(arch_builtin_types(exp.arch).builtin_void, lval_memory);
            return value_zero(ada_aligned_type(component), lval_memory);
        }
        return ada_to_fixed_value(unwrap_value(ada_value_struct_elt(object, name, false)));
    }
    case UNOP_IND: {
        ++position;
        value* operand = evaluate_subexp(nullptr, exp, position, mode);
        if (mode == eval_skip)
            return skip_placeholder(exp);
        return evaluate_indirection(exp, expected, operand, mode);
    }
    case TERNOP_SLICE:
        ++position;
        return evaluate_slice(exp, position, mode);
    case OP_TYPE:
        position += 3;
        if (mode == eval_skip)
            return skip_placeholder(exp);
        if (mode == eval_avoid_side_effects)
            return allocate_value(exp.elements[start + 1].type);
        // The type-only mode has returned above: there a type name stands for a value of its type,
        // which is how an expression can be asked for its type.
        throw_formatted_error("Attempt to use a type name as an expression");
    case OP_NAME:
    case OP_AGGREGATE:
    case OP_CHOICES:
    case OP_OTHERS:
    case OP_POSITIONAL:
    case OP_DISCRETE_RANGE: {
        // These parts of an aggregate mean nothing by themselves. They are stepped over by their
        // own length and operand count, which is what lets skip_operand cross an association.
        if (mode != eval_normal) {
            const operator_size size = ada_operator_length_at(exp, position);
            position += size.length;
            for (int i = 0; i < size.operands; ++i)
                skip_operand(exp, position);
            return skip_placeholder(exp);
        }
        if (op == OP_NAME)
            throw_formatted_error("Undefined name, ambiguous name, or renaming used in component association: %s.",
                                  exp.string_at(position + 1));
        if (op == OP_AGGREGATE)
            throw_formatted_error("Aggregates only allowed on the right of an assignment");
        KIV_INTERNAL_ERROR("aggregate apparently mangled");
    }
    case BINOP_IN_BOUNDS: {
        const longest dimension = exp.elements[position + 1].longcst;
        position += 3;
        value* x = evaluate_subexp(nullptr, exp, position, mode);
        value* array = evaluate_subexp(nullptr, exp, position, mode);
        if (mode == eval_skip)
            return skip_placeholder(exp);
        if (mode == eval_avoid_side_effects)
            return boolean(exp, false);
        array = coerce_ref(array);
        if (dimension < 1 || dimension > std::numeric_limits<int>::max())
            throw_formatted_error("invalid dimension number to '%s", "range");
        const int n = static_cast<int>(dimension);
        type* bounds_type = ada_index_type(value_type(array), n, "range");
        // Without an index type for the dimension, the bounds are given the type of X, so that the
        // comparison has something to promote.
        if (!bounds_type)
            bounds_type = value_type(x);
        return membership(exp, x, value_from_longest(bounds_type, ada_array_bound(array, n, 0)),
                          value_from_longest(bounds_type, ada_array_bound(array, n, 1)));
    }
    case TERNOP_IN_RANGE: {
        ++position;
        value* x = evaluate_subexp(nullptr, exp, position, mode);
        value* low = evaluate_subexp(nullptr, exp, position, mode);
        value* high = evaluate_subexp(nullptr, exp, position, mode);
        if (mode == eval_skip)
            return skip_placeholder(exp);
        // The operands are objects by now, not references, because membership compares their types
        // and values directly.
        return membership(exp, operand_object(x, mode), operand_object(low, mode), operand_object(high, mode));
    }
    case UNOP_IN_RANGE: {
        type* range = exp.elements[position + 1].type;
        position += 3;
        value* x = evaluate_subexp(nullptr, exp, position, mode);
        if (mode == eval_skip)
            return skip_placeholder(exp);
        x = operand_object(x, mode);
        type* resolved = check_typedef(range);
        if (resolved->code() == TYPE_CODE_RANGE)
            return membership(exp, x, value_from_longest(range, resolved->bounds()->low),
                              value_from_longest(range, resolved->bounds()->high));
        // Said once, when the test is made, not also when only its type is asked for.
        if (mode == eval_normal)
            ada_lim_warning("Membership test incompletely implemented; always returns true");
        return boolean(exp, true);
    }
    case OP_FUNCALL: {
        const int count = static_cast<int>(exp.elements[position + 1].longcst);
        position += 3;
        // The position now stands at the callee, which the check needs, so this line has to stay
        // between the two steps around it.
        check_resolved_callee(exp, position);
        value* callee = evaluate_subexp(nullptr, exp, position, mode);
        std::vector<value*> arguments;
        // The callee and its arguments follow one another in the expression, and all are evaluated
        // in the caller's mode, so even a skipped call moves past them all.
        for (int i = 0; i < count; ++i)
            arguments.push_back(evaluate_subexp(nullptr, exp, position, mode));
        if (mode == eval_skip)
            return skip_placeholder(exp);
        return evaluate_call(exp, callee, arguments, mode);
    }
    case OP_ATR_FIRST:
    case OP_ATR_LAST:
    case OP_ATR_LENGTH:
        ++position;
        return dimension_attribute(exp, position, mode, op);
    case OP_ATR_MAX:
    case OP_ATR_MIN: {
        ++position;
        // The type prefix comes first and is only stepped over; the result's type follows from the
        // two operands.
        skip_operand(exp, position);
        value* a = evaluate_subexp(nullptr, exp, position, mode);
        value* b = evaluate_subexp(nullptr, exp, position, mode);
        if (mode == eval_skip)
            return skip_placeholder(exp);
        if (mode == eval_avoid_side_effects)
            return zero_of(value_type(a));
        binop_promote(exp.language, exp.arch, a, b);
        return scalar_binop(a, b, op == OP_ATR_MAX ? BINOP_MAX : BINOP_MIN);
    }
    case OP_ATR_MODULUS: {
        ++position;
        type* modular = exp.elements[position + 1].type;
        skip_operand(exp, position);
        if (mode == eval_skip)
            return skip_placeholder(exp);
        if (!ada_is_modular_type(modular))
            throw_formatted_error("'modulus must be applied to modular type");
        type* resolved = ada_check_typedef(modular);
        type* base = resolved->code() == TYPE_CODE_RANGE && resolved->target_type() ? resolved->target_type() : modular;
        // The modulus is one more than the highest value: a type with values 0 .. 99 gives 100.
        // That number lies outside the type itself, so the type beneath the range carries it where
        // there is one.
        return value_from_longest(base, ada_discrete_type_high_bound(resolved) + 1);
    }
    case OP_ATR_POS: {
        ++position;
        skip_operand(exp, position);
        value* operand = evaluate_subexp(nullptr, exp, position, mode);
        if (mode == eval_skip)
            return skip_placeholder(exp);
        if (mode == eval_avoid_side_effects)
            return zero_of(builtin_int(exp));
        return value_from_longest(builtin_int(exp), ada_pos_attribute(operand));
    }
    case OP_ATR_SIZE: {
        ++position;
        value* operand = evaluate_subexp(nullptr, exp, position, mode);
        if (mode == eval_skip)
            return skip_placeholder(exp);
        // A reference is measured as the object it denotes, not as an address. The result is in
        // bits, so a 4-byte object gives 32.
        type* measured = check_typedef(value_type(operand));
        if (measured->code() == TYPE_CODE_REF)
            measured = check_typedef(measured->target_type());
        if (mode == eval_avoid_side_effects)
            return zero_of(builtin_int(exp));
        return value_from_longest(builtin_int(exp), static_cast<longest>(checked_type_length(measured)) * 8);
    }
    case OP_ATR_TAG: {
        ++position;
        value* operand = evaluate_subexp(nullptr, exp, position, mode);
        if (mode == eval_skip)
            return skip_placeholder(exp);
        value* object = coerce_ref(operand);
        // The tag's type is known from the object's type, so the object's memory need not be read
        // for it.
        if (mode == eval_avoid_side_effects)
            return zero_of(ada_tag_type(object));
        return ada_value_tag(object);
    }
    case OP_ATR_VAL: {
        ++position;
        type* target = exp.elements[position + 1].type;
        skip_operand(exp, position);
        value* operand = evaluate_subexp(nullptr, exp, position, mode);
        if (mode == eval_skip)
            return skip_placeholder(exp);
        if (mode == eval_avoid_side_effects)
            return zero_of(target);
        operand = coerce_ref(operand);
        type* resolved = check_typedef(target);
        if (!is_discrete(resolved))
            throw_formatted_error("'VAL only defined on discrete types");
        // The argument must be an integer once one level of range is removed. Characters and
        // enumeration literals are refused, although they have positions of their own.
        type* argument = check_typedef(value_type(operand));
        if (argument->code() == TYPE_CODE_RANGE)
            argument = check_typedef(argument->target_type());
        if (argument->code() != TYPE_CODE_INT)
            throw_formatted_error("'VAL requires integral argument");
        const longest number = value_as_long(operand);
        if (resolved->code() == TYPE_CODE_ENUM) {
            // For an enumeration the number is a position, not the stored representation, and it
            // must name an existing literal. With literals represented as 1, 5 and 9, position 1
            // selects the second literal and gives 5, while position 3 is out of range.
            if (number < 0 || number >= resolved->nfields())
                throw_formatted_error("argument to 'VAL out of range");
            return value_from_longest(target, resolved->fields()[static_cast<std::size_t>(number)].enumval());
        }
        return value_from_longest(target, number);
    }
    default: {
        value* result = standard();
        // A literal takes the scalar type that its context expects; an array or record compared with one is
        // refused by the comparison itself.
        if ((op == OP_LONG || op == OP_DOUBLE) && expected && mode == eval_normal && is_scalar(expected))
            return ada_value_cast(expected, result);
        return result;
    }
    }
}

} // namespace kiv

// Evaluating Ada expressions: the operators whose meaning differs from the standard one, attributes, membership
// tests and aggregates. The rest goes to the standard evaluator.
#include "lang/ada/ada.h"
#include "lang/ada/ada_language.h"
#include "lang/ada/descriptors.h"
#include "lang/ada/fixing.h"
#include "lang/ada/opcodes.h"
#include "lang/ada/tagged.h"

#include "common/errors.h"
#include "common/stack_guard.h"
#include "expr/evaluate.h"
#include "value/arithmetic.h"
#include "value/arrays.h"
#include "value/assign.h"
#include "value/builtin_types.h"
#include "value/cast.h"
#include "value/members.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "symtab/symbol.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"
#include "value/value.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace kiv {
namespace {

type* builtin_int(const expression& exp)
{
    return arch_builtin_types(exp.arch).builtin_int;
}

type* boolean_type(const expression& exp)
{
    return language_bool_type(exp.language, exp.arch);
}

value* boolean(const expression& exp, bool truth)
{
    return value_from_longest(boolean_type(exp), truth ? 1 : 0);
}

// Steps over the operand that begins at POSITION.
void skip_operand(expression& exp, int& position)
{
    evaluate_subexp(nullptr, exp, position, eval_skip);
}

bool is_fixed_point(type* t)
{
    return t && fixed_point_encoding(t).has_value();
}

bool is_integral(type* t)
{
    t = check_typedef(t);
    if (t->code() == TYPE_CODE_RANGE)
        t = check_typedef(t->target_type());
    return t->code() == TYPE_CODE_INT || t->code() == TYPE_CODE_CHAR || t->code() == TYPE_CODE_BOOL
           || t->code() == TYPE_CODE_ENUM;
}

bool is_discrete(type* t)
{
    const type_code code = check_typedef(t)->code();
    return code == TYPE_CODE_INT || code == TYPE_CODE_RANGE || code == TYPE_CODE_ENUM || code == TYPE_CODE_BOOL
           || code == TYPE_CODE_CHAR;
}

type* without_references(type* t)
{
    t = check_typedef(t);
    while (t->code() == TYPE_CODE_REF)
        t = check_typedef(t->target_type());
    return t;
}

// An array reached through a descriptor, or packed, as a plain array; any other value fixed.
value* as_array(value* v)
{
    v = ada_to_fixed_value(coerce_ref(v));
    type* t = ada_check_typedef(value_type(v));
    if (ada_is_array_descriptor_type(t) || ada_is_constrained_packed_array_type(t))
        return ada_coerce_to_simple_array(v);
    return v;
}

// What an array's type is once descriptors and packing are seen through, for evaluation without side effects.
type* array_type_of(value* v)
{
    v = coerce_ref(v);
    type* t = ada_check_typedef(value_type(v));
    if (ada_is_array_descriptor_type(t)) {
        if (type* data = ada_type_of_array(v, false))
            return data;
    }
    return ada_check_typedef(ada_coerce_to_simple_array_type(t));
}

// Whether a call of the value is an index into it.
bool is_indexable(value* v)
{
    type* t = without_references(value_type(v));
    if (t->code() == TYPE_CODE_ARRAY || t->code() == TYPE_CODE_STRING)
        return true;
    return ada_is_array_descriptor_type(t) || ada_is_constrained_packed_array_type(t);
}

// Range types reduced to the type that they constrain.
type* base_type(type* t)
{
    t = without_references(t);
    while (t->code() == TYPE_CODE_RANGE && t->target_type())
        t = check_typedef(t->target_type());
    return t;
}

value* ada_value_cast(type* to, value* v)
{
    if (check_typedef(value_type(v)) == check_typedef(to))
        return v;
    if (is_fixed_point(to))
        return value_type(v) == to ? v : value_to_fixed(to, v);
    if (is_fixed_point(value_type(v)))
        return fixed_to_value(to, v);
    return value_cast(to, v);
}

value* zero_of(type* t)
{
    return value_zero(t, not_lval);
}

// X in L .. H, after promotion.
value* membership(const expression& exp, value* x, value* low, value* high)
{
    value* x_low = x;
    binop_promote(exp.language, exp.arch, x_low, low);
    value* x_high = x;
    binop_promote(exp.language, exp.arch, x_high, high);
    const bool below_high = value_less(x_high, high) || value_equal(x_high, high);
    const bool above_low = value_less(low, x_low) || value_equal(low, x_low);
    return boolean(exp, below_high && above_low);
}

// The index type of dimension N of an array type, or null; the dimension must exist.
type* array_dimension(type* array, longest dimension, const char* attribute)
{
    type* level = check_typedef(array);
    if (dimension < 1)
        throw_formatted_error("invalid dimension number to '%s", attribute);
    for (longest i = 1; i < dimension; ++i) {
        level = check_typedef(level->target_type());
        if (level->code() != TYPE_CODE_ARRAY)
            throw_formatted_error("invalid dimension number to '%s", attribute);
    }
    return level;
}

longest array_bound(type* array, longest dimension, bool upper, const char* attribute)
{
    type* level = array_dimension(array, dimension, attribute);
    const std::optional<discrete_bounds> bounds = get_discrete_bounds(level->index_type());
    if (!bounds)
        throw_formatted_error("invalid dimension number to '%s", attribute);
    return upper ? bounds->high : bounds->low;
}

type* index_type_of(type* array, longest dimension, const char* attribute, type* fallback)
{
    type* index = array_dimension(array, dimension, attribute)->index_type();
    if (index && check_typedef(index)->code() == TYPE_CODE_RANGE && check_typedef(index)->target_type())
        return check_typedef(index)->target_type();
    return index ? index : fallback;
}

value* dimension_attribute(type*, expression& exp, int& position, eval_mode mode, exp_opcode op)
{
    const char* name = ada_attribute_name(op);
    type* prefix_type = nullptr;
    value* prefix = nullptr;
    if (exp.opcode_at(position) == OP_TYPE) {
        prefix_type = exp.elements[position + 1].type;
        position += 3;
    } else {
        prefix = evaluate_subexp(nullptr, exp, position, eval_avoid_side_effects == mode ? mode : mode);
    }
    if (exp.opcode_at(position) != OP_LONG)
        throw_formatted_error("Invalid operand to '%s", name);
    const longest dimension = exp.elements[position + 2].longcst;
    position += 4;
    if (mode == eval_skip)
        return skip_placeholder(exp);

    if (prefix) {
        if (mode == eval_normal)
            prefix = as_array(prefix);
        type* array = mode == eval_normal ? check_typedef(value_type(prefix)) : array_type_of(prefix);
        if (array->code() != TYPE_CODE_ARRAY && array->code() != TYPE_CODE_STRING)
            throw_formatted_error("attempt to take bound of something that is not an array");
        type* result_type = op == OP_ATR_LENGTH ? builtin_int(exp) : index_type_of(array, dimension, name,
                                                                                    builtin_int(exp));
        if (mode == eval_avoid_side_effects)
            return zero_of(result_type);
        if (op == OP_ATR_LENGTH) {
            const longest low = array_bound(array, dimension, false, name);
            const longest high = array_bound(array, dimension, true, name);
            return value_from_longest(result_type, high >= low ? high - low + 1 : 0);
        }
        return value_from_longest(result_type, array_bound(array, dimension, op == OP_ATR_LAST, name));
    }

    type* resolved = check_typedef(prefix_type);
    if (is_discrete(resolved)) {
        if (op == OP_ATR_LENGTH)
            throw_formatted_error("the 'length attribute applies only to array types");
        if (mode == eval_avoid_side_effects)
            return zero_of(prefix_type);
        return value_from_longest(prefix_type, op == OP_ATR_FIRST ? ada_discrete_type_low_bound(resolved)
                                                                  : ada_discrete_type_high_bound(resolved));
    }
    if (resolved->code() == TYPE_CODE_FLT)
        throw_formatted_error("unimplemented type attribute");
    if (resolved->code() != TYPE_CODE_ARRAY && resolved->code() != TYPE_CODE_STRING)
        throw_formatted_error("attempt to take bound of something that is not an array");
    type* result_type = op == OP_ATR_LENGTH ? builtin_int(exp)
                                            : index_type_of(resolved, dimension, name, builtin_int(exp));
    if (mode == eval_avoid_side_effects)
        return zero_of(result_type);
    const longest low = array_bound(resolved, dimension, false, name);
    const longest high = array_bound(resolved, dimension, true, name);
    if (op == OP_ATR_LENGTH)
        return value_from_longest(result_type, high >= low ? high - low + 1 : 0);
    return value_from_longest(result_type, op == OP_ATR_FIRST ? low : high);
}

// Integer division and remainder with truncation toward zero, as Ada defines them.
value* integer_division(const expression&, exp_opcode op, value* left, value* right)
{
    type* left_type = base_type(value_type(left));
    type* right_type = base_type(value_type(right));
    const bool integers = is_integral(left_type) && is_integral(right_type);
    if (!integers)
        return scalar_binop(left, right, op);
    const longest divisor = value_as_long(right);
    if (divisor == 0 && op != BINOP_MUL)
        throw_formatted_error("second operand of %s must not be zero.", operator_text(op));
    if (op == BINOP_MUL || op == BINOP_MOD || left_type->is_unsigned())
        return scalar_binop(left, right, op);
    const longest dividend = value_as_long(left);
    longest quotient;
    longest remainder;
    if (divisor == -1) {
        // The most negative value divided by -1 wraps, as the target's arithmetic does.
        quotient = static_cast<longest>(ulongest{0} - static_cast<ulongest>(dividend));
        remainder = 0;
    } else {
        quotient = dividend / divisor;
        remainder = dividend % divisor;
    }
    value* result = allocate_value(left_type);
    pack_long(value_contents_raw(result), left_type, op == BINOP_DIV ? quotient : remainder);
    return result;
}

bool is_array_like(type* t)
{
    const type_code code = without_references(t)->code();
    return code == TYPE_CODE_ARRAY || code == TYPE_CODE_STRING || ada_is_array_descriptor_type(without_references(t));
}

value* array_equality(const expression& exp, value* left, value* right)
{
    left = as_array(left);
    right = as_array(right);
    if (!is_array_like(value_type(left)) || !is_array_like(value_type(right)))
        throw_formatted_error("Attempt to compare array with non-array");
    type* left_type = check_typedef(value_type(left));
    type* right_type = check_typedef(value_type(right));
    if (left_type->length != right_type->length)
        return boolean(exp, false);
    const std::span<const byte> a = value_contents(left);
    const std::span<const byte> b = value_contents(right);
    return boolean(exp, std::equal(a.begin(), a.end(), b.begin(), b.end()));
}

// Aggregates.

struct aggregate_target {
    value* lhs;
    bool is_array;
    longest low;
    longest high;
};

// The sorted, merged index intervals that associations have covered.
class covered_intervals {
public:
    covered_intervals(longest low, longest high)
        : intervals_{{low - 1, low - 1}, {high + 1, high + 1}}
    {
    }

    void add(longest low, longest high)
    {
        auto first = std::ranges::find_if(intervals_, [&](const auto& i) { return high >= i.first - 1 && low <= i.second + 1; });
        if (first == intervals_.end()) {
            auto before = std::ranges::find_if(intervals_, [&](const auto& i) { return i.first > high; });
            intervals_.insert(before, {low, high});
            return;
        }
        auto last = first;
        while (std::next(last) != intervals_.end() && std::next(last)->first <= high + 1)
            ++last;
        first->first = std::min(low, first->first);
        first->second = std::max(high, last->second);
        intervals_.erase(std::next(first), std::next(last));
    }

    // The indices that no association covered.
    template <class Visit>
    void for_each_gap(Visit visit) const
    {
        for (std::size_t i = 0; i + 1 < intervals_.size(); ++i)
            for (longest index = intervals_[i].second + 1; index < intervals_[i + 1].first; ++index)
                visit(index);
    }

private:
    std::vector<std::pair<longest, longest>> intervals_;
};

// The INDEX-th visible component of a record: those of wrapper components count as the record's own.
value* indexed_record_component(value* object, type* record, int byte_offset, int& index)
{
    check_host_stack();
    record = ada_check_typedef(record);
    for (int i = 0; i < record->nfields(); ++i) {
        const field& member = record->fields()[static_cast<std::size_t>(i)];
        if (member.name_or_empty().empty() || !member.type)
            continue;
        if (ada_is_wrapper_field(record, i)) {
            if (value* found = indexed_record_component(object, member.type, byte_offset + member.bitpos() / 8, index))
                return found;
        } else if (ada_is_variant_part(record, i)) {
            throw_formatted_error("Cannot assign this kind of variant record");
        } else if (index-- == 0) {
            return ada_value_primitive_field(object, byte_offset, i, record);
        }
    }
    return nullptr;
}

value* component_at(aggregate_target& target, longest index)
{
    if (target.is_array)
        return value_subscript(target.lhs, index);
    int remaining = static_cast<int>(index);
    value* component = indexed_record_component(target.lhs, value_type(target.lhs), 0, remaining);
    if (!component)
        throw_formatted_error("Cannot assign this kind of variant record");
    return component;
}

value* assign_aggregate(value* lhs, expression& exp, int& position, eval_mode mode);

void assign_component(aggregate_target& target, longest index, expression& exp, int expression_start)
{
    value* component = component_at(target, index);
    int position = expression_start;
    if (exp.opcode_at(position) == OP_AGGREGATE) {
        assign_aggregate(component, exp, position, eval_normal);
        return;
    }
    value* source = evaluate_subexp(value_type(component), exp, position, eval_normal);
    value_assign(component, ada_value_cast(value_type(component), source));
}

// The component that a choice of a record aggregate names.
longest record_choice_index(type* record, const expression& exp, int choice)
{
    std::string name;
    if (exp.opcode_at(choice) == OP_NAME)
        name = exp.string_at(choice + 1);
    else if (exp.opcode_at(choice) == OP_VAR_VALUE)
        name = symbol_display_name(exp.elements[static_cast<std::size_t>(choice) + 2].symbol);
    else
        throw_formatted_error("Invalid record component association.");
    int index = 0;
    if (!find_struct_field(name, record, 0, &index))
        throw_formatted_error("Unknown component name: %s.", name);
    return index;
}

value* assign_aggregate(value* lhs, expression& exp, int& position, eval_mode mode)
{
    const int count = static_cast<int>(exp.elements[position + 1].longcst);
    position += 3;
    if (mode != eval_normal) {
        for (int i = 0; i < count; ++i)
            skip_operand(exp, position);
        return lhs;
    }
    lhs = coerce_ref(lhs);
    if (value_lval_const(lhs) == not_lval)
        throw_formatted_error("Left operand of assignment is not a modifiable lvalue.");
    type* lhs_type = check_typedef(value_type(lhs));
    aggregate_target target{lhs, true, 0, -1};
    if (lhs_type->code() == TYPE_CODE_STRUCT) {
        int visible = 0;
        find_struct_field("", lhs_type, 0, &visible);
        target = {lhs, false, 0, visible - 1};
    } else if (lhs_type->code() == TYPE_CODE_ARRAY) {
        const std::optional<discrete_bounds> bounds = get_discrete_bounds(lhs_type->index_type());
        if (!bounds)
            throw_formatted_error("Left-hand side must be array or record.");
        target = {lhs, true, bounds->low, bounds->high};
    } else {
        throw_formatted_error("Left-hand side must be array or record.");
    }
    covered_intervals covered(target.low, target.high);

    for (int i = 0; i < count; ++i) {
        const exp_opcode op = exp.opcode_at(position);
        if (op == OP_POSITIONAL) {
            const longest index = target.low + exp.elements[position + 1].longcst;
            position += 3;
            if (index == target.high + 1)
                report_warning("Extra components in aggregate ignored.");
            if (index > target.high) {
                skip_operand(exp, position);
                continue;
            }
            covered.add(index, index);
            const int start = position;
            skip_operand(exp, position);
            assign_component(target, index, exp, start);
        } else if (op == OP_CHOICES) {
            const int choices = static_cast<int>(exp.elements[position + 1].longcst);
            position += 3;
            std::vector<int> choice_starts;
            for (int c = 0; c < choices; ++c) {
                choice_starts.push_back(position);
                skip_operand(exp, position);
            }
            const int start = position;
            skip_operand(exp, position);
            for (int choice : choice_starts) {
                longest lower;
                longest upper;
                int at = choice;
                if (exp.opcode_at(at) == OP_DISCRETE_RANGE) {
                    at += 1;
                    lower = value_as_long(evaluate_subexp(nullptr, exp, at, eval_normal));
                    upper = value_as_long(evaluate_subexp(nullptr, exp, at, eval_normal));
                } else if (target.is_array) {
                    lower = upper = value_as_long(evaluate_subexp(nullptr, exp, at, eval_normal));
                } else {
                    lower = upper = record_choice_index(lhs_type, exp, at);
                }
                if (lower <= upper && (lower < target.low || upper > target.high))
                    throw_formatted_error("Index in component association out of bounds.");
                if (lower > upper)
                    continue;
                covered.add(lower, upper);
                for (longest index = lower; index <= upper; ++index)
                    assign_component(target, index, exp, start);
            }
        } else if (op == OP_OTHERS) {
            if (i != count - 1)
                throw_formatted_error("Misplaced 'others' clause");
            position += 1;
            const int start = position;
            skip_operand(exp, position);
            covered.for_each_gap([&](longest index) { assign_component(target, index, exp, start); });
        } else {
            throw_formatted_error("Internal error: bad aggregate clause");
        }
    }
    return lhs;
}

} // namespace

value* ada_evaluate_subexp(type* expected, expression& exp, int& position, eval_mode mode)
{
    const int start = position;
    const exp_opcode op = exp.opcode_at(position);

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
        type* left_type = check_typedef(value_type(left));
        if (left_type->code() == TYPE_CODE_PTR) {
            const longest sum = op == BINOP_ADD ? value_as_long(left) + value_as_long(right)
                                                : value_as_long(left) - value_as_long(right);
            return value_from_longest(value_type(left), sum);
        }
        if ((is_fixed_point(value_type(left)) || is_fixed_point(value_type(right)))
            && value_type(left) != value_type(right))
            throw_formatted_error("Operands of fixed-point %s must have the same type",
                                  op == BINOP_ADD ? "addition" : "subtraction");
        type* result_type = without_references(value_type(left));
        result_type = value_type(coerce_ref(left));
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
        if (mode == eval_avoid_side_effects) {
            type* left_type = value_type(left);
            binop_promote(exp.language, exp.arch, left, right);
            return zero_of(left_type);
        }
        type* double_type = arch_builtin_types(exp.arch).builtin_double;
        if (is_fixed_point(value_type(left)))
            left = fixed_to_value(double_type, left);
        if (is_fixed_point(value_type(right)))
            right = fixed_to_value(double_type, right);
        binop_promote(exp.language, exp.arch, left, right);
        return integer_division(exp, op, coerce_ref(left), coerce_ref(right));
    }
    case BINOP_LOGICAL_AND:
    case BINOP_LOGICAL_OR:
    case UNOP_LOGICAL_NOT: {
        value* result = standard();
        if (mode == eval_skip)
            return result;
        return value_cast(boolean_type(exp), result);
    }
    case BINOP_BITWISE_AND:
    case BINOP_BITWISE_IOR:
    case BINOP_BITWISE_XOR: {
        ++position;
        type* left_type = value_type(evaluate_subexp(nullptr, exp, position, eval_avoid_side_effects));
        value* result = standard();
        if (mode == eval_skip)
            return result;
        return value_cast(left_type, result);
    }
    case BINOP_EQUAL:
    case BINOP_NOTEQUAL: {
        ++position;
        value* left = evaluate_subexp(nullptr, exp, position, mode);
        value* right = evaluate_subexp(value_type(left), exp, position, mode);
        if (mode == eval_skip)
            return skip_placeholder(exp);
        if (mode == eval_avoid_side_effects)
            return boolean(exp, false);
        value* equal;
        if (is_array_like(value_type(left)) || is_array_like(value_type(right))) {
            equal = array_equality(exp, left, right);
        } else {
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
        if (exp.opcode_at(position) == OP_AGGREGATE) {
            value* result = assign_aggregate(left, exp, position, mode);
            if (mode != eval_normal)
                return left;
            return coerce_ref(result);
        }
        type* target_type = value_lval_const(left) == lval_internalvar ? nullptr : value_type(left);
        value* right = evaluate_subexp(target_type, exp, position, mode);
        if (mode != eval_normal)
            return left;
        if (is_fixed_point(value_type(left)))
            right = value_to_fixed(value_type(left), right);
        else if (is_fixed_point(value_type(right)))
            throw_formatted_error("Fixed-point values must be assigned to fixed-point variables");
        return value_assign(left, right);
    }
    case BINOP_EXP: {
        ++position;
        value* left = evaluate_subexp(nullptr, exp, position, mode);
        value* right = evaluate_subexp(nullptr, exp, position, mode);
        if (mode == eval_skip)
            return skip_placeholder(exp);
        if (mode == eval_avoid_side_effects)
            return zero_of(value_type(left));
        if (is_integral(value_type(right)))
            unop_promote(exp.language, exp.arch, left);
        else
            binop_promote(exp.language, exp.arch, left, right);
        return scalar_binop(left, right, BINOP_EXP);
    }
    case OP_STRING: {
        value* result = standard();
        type* string = check_typedef(value_type(result));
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
        return ada_value_cast(to, operand);
    }
    case UNOP_QUAL: {
        type* to = exp.elements[position + 1].type;
        position += 3;
        return ada_evaluate_subexp(to, exp, position, mode);
    }
    case UNOP_NEG: {
        ++position;
        value* operand = evaluate_subexp(nullptr, exp, position, mode);
        if (mode == eval_skip)
            return skip_placeholder(exp);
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
        unop_promote(exp.language, exp.arch, operand);
        if (value_less(operand, zero_of(value_type(operand))))
            return value_neg(operand);
        return operand;
    }
    case OP_VAR_VALUE: {
        value* variable = standard();
        if (mode == eval_skip)
            return variable;
        if (mode == eval_avoid_side_effects)
            return value_zero(to_static_fixed_type(static_unwrap_type(value_type(variable))), not_lval);
        return ada_to_fixed_value(variable);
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
        value* pointer = evaluate_subexp(nullptr, exp, position, mode);
        if (mode == eval_skip)
            return skip_placeholder(exp);
        type* t = ada_check_typedef(value_type(pointer));
        if (mode == eval_avoid_side_effects) {
            if (ada_is_array_descriptor_type(t)) {
                type* data = ada_type_of_array(pointer, false);
                if (!data)
                    throw_formatted_error("Attempt to take contents of a non-pointer value.");
                return value_zero(data, lval_memory);
            }
            if ((t->code() == TYPE_CODE_PTR || t->code() == TYPE_CODE_REF) && t->target_type())
                return value_zero(ada_aligned_type(t->target_type()), lval_memory);
            return value_zero(arch_builtin_types(exp.arch).builtin_int, lval_memory);
        }
        if (t->code() == TYPE_CODE_INT)
            return value_at_lazy(arch_builtin_types(exp.arch).builtin_int, value_as_address(pointer));
        pointer = ada_coerce_ref(pointer);
        if (ada_is_array_descriptor_type(ada_check_typedef(value_type(pointer))))
            return ada_coerce_to_simple_array(pointer);
        return ada_value_ind(pointer);
    }
    case OP_TYPE:
        position += 3;
        if (mode == eval_skip)
            return skip_placeholder(exp);
        if (mode == eval_avoid_side_effects)
            return allocate_value(exp.elements[start + 1].type);
        throw_formatted_error("Attempt to use a type name as an expression");
    case OP_NAME:
    case OP_AGGREGATE:
    case OP_CHOICES:
    case OP_OTHERS:
    case OP_POSITIONAL:
    case OP_DISCRETE_RANGE: {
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
        type* array_type = check_typedef(value_type(as_array(array)));
        if (array_type->code() != TYPE_CODE_ARRAY && array_type->code() != TYPE_CODE_STRING)
            throw_formatted_error("attempt to take bound of something that is not an array");
        type* bound_type = index_type_of(array_type, dimension, "range", value_type(x));
        return membership(exp, x,
                          value_from_longest(bound_type, array_bound(array_type, dimension, false, "range")),
                          value_from_longest(bound_type, array_bound(array_type, dimension, true, "range")));
    }
    case TERNOP_IN_RANGE: {
        ++position;
        value* x = evaluate_subexp(nullptr, exp, position, mode);
        value* low = evaluate_subexp(nullptr, exp, position, mode);
        value* high = evaluate_subexp(nullptr, exp, position, mode);
        if (mode == eval_skip)
            return skip_placeholder(exp);
        return membership(exp, x, low, high);
    }
    case UNOP_IN_RANGE: {
        type* range = exp.elements[position + 1].type;
        position += 3;
        value* x = evaluate_subexp(nullptr, exp, position, mode);
        if (mode == eval_skip)
            return skip_placeholder(exp);
        type* resolved = check_typedef(range);
        if (resolved->code() == TYPE_CODE_RANGE)
            return membership(exp, x, value_from_longest(range, resolved->bounds()->low),
                              value_from_longest(range, resolved->bounds()->high));
        ada_lim_warning("Membership test incompletely implemented; always returns true");
        return boolean(exp, true);
    }
    case OP_FUNCALL: {
        // Indexing an array is written as a call.
        const int count = static_cast<int>(exp.elements[position + 1].longcst);
        int at = position + 3;
        if (exp.opcode_at(at) == OP_VAR_VALUE && exp.elements[at + 2].symbol->domain == UNDEF_DOMAIN)
            throw_formatted_error("Unexpected unresolved symbol, %s, during evaluation",
                                  exp.elements[at + 2].symbol->name);
        value* callee = evaluate_subexp(nullptr, exp, at, eval_avoid_side_effects);
        if (!is_indexable(callee))
            return standard();
        position += 3;
        callee = evaluate_subexp(nullptr, exp, position, mode);
        std::vector<value*> indices;
        for (int i = 0; i < count; ++i)
            indices.push_back(evaluate_subexp(nullptr, exp, position, mode));
        if (mode == eval_skip)
            return skip_placeholder(exp);
        if (mode == eval_normal)
            return unwrap_value(ada_value_subscript(as_array(callee), indices));
        type* level = array_type_of(callee);
        for (int i = 0; i < count; ++i) {
            if (level->code() != TYPE_CODE_ARRAY && level->code() != TYPE_CODE_STRING)
                throw_formatted_error("too many subscripts (%d expected)", i);
            level = ada_check_typedef(level->target_type());
        }
        return value_zero(ada_aligned_type(level), lval_memory);
    }
    case OP_ATR_FIRST:
    case OP_ATR_LAST:
    case OP_ATR_LENGTH:
        ++position;
        return dimension_attribute(expected, exp, position, mode, op);
    case OP_ATR_MAX:
    case OP_ATR_MIN: {
        ++position;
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
        type* resolved = check_typedef(modular);
        if (resolved->code() != TYPE_CODE_RANGE || !resolved->target_type()
            || check_typedef(resolved->target_type())->code() != TYPE_CODE_INT
            || !check_typedef(resolved->target_type())->is_unsigned())
            throw_formatted_error("'modulus must be applied to modular type");
        return value_from_longest(resolved->target_type(), resolved->bounds()->high + 1);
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
        type* measured = check_typedef(value_type(operand));
        if (measured->code() == TYPE_CODE_REF)
            measured = check_typedef(measured->target_type());
        if (mode == eval_avoid_side_effects)
            return zero_of(builtin_int(exp));
        return value_from_longest(builtin_int(exp), static_cast<longest>(measured->length) * 8);
    }
    case OP_ATR_TAG: {
        ++position;
        value* operand = evaluate_subexp(nullptr, exp, position, mode);
        if (mode == eval_skip)
            return skip_placeholder(exp);
        value* object = coerce_ref(operand);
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
        type* resolved = check_typedef(target);
        if (!is_discrete(resolved))
            throw_formatted_error("'VAL only defined on discrete types");
        type* argument = check_typedef(value_type(operand));
        if (argument->code() == TYPE_CODE_RANGE)
            argument = check_typedef(argument->target_type());
        if (argument->code() != TYPE_CODE_INT)
            throw_formatted_error("'VAL requires integral argument");
        const longest number = value_as_long(operand);
        if (resolved->code() == TYPE_CODE_ENUM) {
            if (number < 0 || number >= resolved->nfields())
                throw_formatted_error("argument to 'VAL out of range");
            return value_from_longest(target, resolved->fields()[static_cast<std::size_t>(number)].enumval());
        }
        return value_from_longest(target, number);
    }
    default: {
        value* result = standard();
        if ((op == OP_LONG || op == OP_DOUBLE) && expected && mode == eval_normal)
            return ada_value_cast(expected, result);
        return result;
    }
    }
}

} // namespace kiv

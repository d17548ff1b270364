// The evaluation of brace lists. Where a structure, an array or a set is expected the elements initialise one;
// otherwise they form an array of their own type.

#include "common/errors.h"
#include "common/stack_guard.h"
#include "expr/evaluator.h"
#include "value/arrays.h"
#include "value/cast.h"
#include "value/scalars.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <utility>

namespace kiv {

namespace {

void store_bytes(value* whole, longest offset, value* part)
{
    std::span<const byte> bytes = value_contents(part);
    std::ranges::copy(bytes, writable_contents_part(value_contents_raw(whole), offset, bytes.size()).begin());
}

// Walks the fields of a structure as its initialisers name or reach them. A label can lead into one variant of an
// unnamed union, whose fields the following elements then fill.
class field_cursor {
public:
    explicit field_cursor(type* structure) : structure_(structure) {}

    void move_to(std::string_view label)
    {
        variant_ = nullptr;
        if (std::optional<int> found = find_field(structure_, label)) {
            outer_ = *found;
            return;
        }
        for (outer_ = 0; outer_ < structure_->nfields(); ++outer_) {
            const field& part = structure_->fields()[outer_];
            if (!part.name_or_empty().empty() || part.type->code() != TYPE_CODE_UNION)
                continue;
            for (const field& variant : part.type->fields()) {
                if (variant.type->code() != TYPE_CODE_STRUCT)
                    continue;
                if (std::optional<int> found = find_field(variant.type, label)) {
                    variant_ = variant.type;
                    inner_ = *found;
                    return;
                }
            }
        }
        throw_formatted_error("there is no field named %s", label);
    }

    void advance()
    {
        if (variant_ && ++inner_ < variant_->nfields())
            return;
        variant_ = nullptr;
        do {
            if (++outer_ >= structure_->nfields())
                throw_formatted_error("too many initializers");
        } while (field_is_static(current()));
        if (current().type->code() == TYPE_CODE_UNION && current().name_or_empty().starts_with('0'))
            throw_formatted_error("don't know which variant you want to set");
    }

    const field& current() const { return variant_ ? variant_->fields()[inner_] : structure_->fields()[outer_]; }

    void store(value* whole, value* element) const
    {
        const field& member = current();
        int bitpos = structure_->fields()[outer_].bitpos() + (variant_ ? member.bitpos() : 0);
        element = value_cast(member.type, element);
        if (member.bitsize)
            store_bitfield(structure_, value_contents_raw(whole), value_as_long(element), bitpos, member.bitsize);
        else
            store_bytes(whole, bitpos / 8, element);
    }

private:
    static std::optional<int> find_field(const type* aggregate, std::string_view name)
    {
        auto found = std::ranges::find(aggregate->fields(), name, &field::name_or_empty);
        return found == aggregate->fields().end() ? std::nullopt
                                                  : std::optional<int>(found - aggregate->fields().begin());
    }

    type* structure_;
    int outer_ = -1;
    const type* variant_ = nullptr;
    int inner_ = -1;
};

discrete_bounds tuple_bounds(type* array)
{
    if (std::optional<discrete_bounds> bounds = get_discrete_bounds(array->index_type()))
        return *bounds;
    return {0, longest{array->length / std::max(check_typedef(array->target_type())->length, 1u)} - 1};
}

type* without_ranges(type* t)
{
    for (t = check_typedef(t); t->code() == TYPE_CODE_RANGE;)
        t = check_typedef(t->target_type());
    return t;
}

void check_set_members(type* member_type, value* low, value* high)
{
    type* wanted = without_ranges(member_type);
    type* first = without_ranges(value_type(low));
    type* last = without_ranges(value_type(high));
    bool is_enumeration = first->code() == TYPE_CODE_ENUM;
    if (first->code() != last->code() || (is_enumeration && first != last))
        throw_formatted_error("POWERSET tuple elements of different mode");
    if (wanted->code() != first->code() || (is_enumeration && wanted != first))
        throw_formatted_error("incompatible POWERSET tuple elements");
}

} // namespace

value* operator_evaluator::aggregate()
{
    int low = datum(1).longcst, high = datum(2).longcst;
    int count = high - low + 1;
    switch (expected_ ? check_typedef(expected_)->code() : TYPE_CODE_UNDEF) {
    case TYPE_CODE_STRUCT: return struct_tuple(count);
    case TYPE_CODE_ARRAY: return array_tuple(count);
    case TYPE_CODE_SET: return set_tuple(count);
    default: break;
    }
    std::vector<value*> elements;
    for (int i = 0; i < count; ++i)
        elements.push_back(computable(coerced_operand()));
    return value_array(low, high, elements);
}

value* operator_evaluator::operand_as(type* t)
{
    return value_cast(t, computable(operand(t)));
}

value* operator_evaluator::struct_tuple(int count)
{
    value* structure = allocate_value(expected_);
    field_cursor cursor(check_typedef(expected_));
    for (int i = 0; i < count; ++i) {
        std::vector<std::string_view> labels;
        while (next_opcode() == OP_LABELED)
            labels.push_back(enter_operand().text(1));
        if (labels.empty())
            cursor.advance();
        else
            cursor.move_to(labels.front());

        value* element = operand_as(cursor.current().type);
        cursor.store(structure, element);
        for (std::size_t further = 1; further < labels.size(); ++further) {
            cursor.move_to(labels[further]);
            cursor.store(structure, element);
        }
    }
    return structure;
}

value* operator_evaluator::array_tuple(int count)
{
    type* t = check_typedef(expected_);
    type* element_type = t->target_type();
    discrete_bounds bounds = tuple_bounds(t);
    bool takes_size_from_list = array_upper_bound_is_undefined(t);
    if (takes_size_from_list)
        bounds.high = bounds.low + count - 1;
    value* array = allocate_value(takes_size_from_list ? lookup_array_range_type(element_type, bounds.low, bounds.high)
                                                       : expected_);

    longest index = bounds.low;
    for (int i = 0; i < count; ++i, ++index) {
        if (next_opcode() != BINOP_RANGE) {
            value* element = operand_as(element_type);
            if (index > bounds.high)
                throw_formatted_error("Too many array elements");
            store_bytes(array, (index - bounds.low) * value_type(element)->length, element);
            continue;
        }

        // The label comes first but can be applied only once the element is known.
        enter_operand();
        int label = position_;
        skip_operand();
        value* element = operand_as(element_type);
        int after = std::exchange(position_, label);
        index = store_labelled_array_element(array, element);
        position_ = after;
    }
    return array;
}

// Returns the last index stored.
longest operator_evaluator::store_labelled_array_element(value* array, value* element)
{
    check_host_stack();
    while (next_opcode() == BINOP_COMMA) {
        enter_operand();
        store_labelled_array_element(array, element);
    }
    bool is_range = next_opcode() == BINOP_RANGE;
    if (is_range)
        enter_operand();
    longest first = integer_operand();
    longest last = is_range ? integer_operand() : first;

    discrete_bounds bounds = tuple_bounds(check_typedef(value_type(array)));
    if (first < bounds.low || last > bounds.high)
        throw_formatted_error("tuple %sindex out of range", is_range ? "range " : "");
    for (longest index = first; index <= last; ++index)
        store_bytes(array, (index - bounds.low) * value_type(element)->length, element);
    return last;
}

value* operator_evaluator::set_tuple(int count)
{
    value* set = allocate_value(expected_);
    type* member_type = check_typedef(expected_)->index_type();
    std::optional<discrete_bounds> bounds = get_discrete_bounds(member_type);
    if (!bounds)
        throw_formatted_error("(power)set type with unknown size");

    for (int i = 0; i < count; ++i) {
        bool is_range = next_opcode() == BINOP_RANGE;
        if (is_range)
            enter_operand();
        value* low = operand(member_type);
        value* high = is_range ? operand(member_type) : low;
        check_set_members(member_type, low, high);

        longest first = value_as_long(low), last = value_as_long(high);
        if (first > last) {
            report_warning("empty POWERSET tuple range");
            continue;
        }
        if (first < bounds->low || last > bounds->high)
            throw_formatted_error("POWERSET tuple element out of range");
        for (longest bit = first - bounds->low; bit <= last - bounds->low; ++bit)
            writable_contents_part(value_contents_raw(set), bit / 8, 1)[0] |= set_bit_mask(expected_, bit);
    }
    return set;
}

} // namespace kiv

// OpenCL C: the C language with vector types. Comparisons and logical operators work component by component on
// vectors, and a selection of components stays assignable.
#include "arch/kivarch.h"
#include "common/data_key.h"
#include "common/errors.h"
#include "expr/evaluate.h"
#include "expr/expression.h"
#include "frame/frame_values.h"
#include "lang/c/c_language.h"
#include "lang/c/strings.h"
#include "symtab/completion.h"
#include "symtab/lookup.h"
#include "utility/ascii.h"
#include "value/arithmetic.h"
#include "value/arrays.h"
#include "value/assign.h"
#include "value/builtin_types.h"
#include "value/cast.h"
#include "value/members.h"
#include "value/scalars.h"
#include "value/target_float.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"
#include "value/value.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace kiv {
namespace {

// Gives the debugger its OpenCL C support: a table of scalar and vector types kept with each
// architecture, an evaluator for the operators that act differently on vectors, and the record
// that registers the language. The evaluator handles logical, comparison, conditional and member
// operators and hands other opcodes to the C evaluator. Operators move a shared position through
// the expression, so even a skipped operand has to be passed over. Vector results are typed by
// searching the table, which is built on first use. A component selection from an lvalue becomes a
// computed value that reads and writes the parent vector.
constexpr int primitive_count = 76;
// Index of plain int in the table of make_primitive_types. Each group takes six slots (the scalar,
// then 2, 3, 4, 8 and 16 components), and char, uchar, short and ushort come first, so int lands
// at 4 * 6 = 24. Adding or reordering groups before int means changing this number.
constexpr int int_position = 24;

struct opencl_types {
    std::vector<type*> primitives;
};

// Ties one opencl_types set to an architecture, because the lengths of size_t and the
// pointer-sized integers differ between architectures.
const data_key<kivarch, opencl_types> opencl_types_key;

// Builds the table in a fixed order that opencl_fill_arch_types relies on when it picks types by
// index. New entries belong after the existing ones unless those indices are updated too.
opencl_types make_primitive_types(kivarch* arch)
{
    opencl_types set;
    std::vector<type*>& types = set.primitives;
    const auto add_group = [&](type* scalar, std::string_view name) {
        types.push_back(scalar);
        for (const int count : {2, 3, 4, 8, 16}) {
            type* vector = init_vector_type(scalar, count);
            // The formatted name is a temporary string, so it is copied into the type's own
            // storage, where it lasts as long as the type.
            vector->main_type->name = type_storage(vector).copy_string(string_printf("%s%d", name, count));
            // A vector of three takes the storage of four: float3 is 4 * 4 = 16 bytes long, though
            // its bounds still cover three components. find_opencl_vector_type expects this same
            // length.
            if (count == 3)
                vector->length = 4 * scalar->length;
            types.push_back(vector);
        }
    };
    const std::array<std::pair<const char*, int>, 4> integers = {{{"char", 8}, {"short", 16}, {"int", 32}, {"long", 64}}};
    for (const auto& [name, bits] : integers) {
        add_group(arch_integer_type(arch, bits, false, name), name);
        const std::string unsigned_name = string_printf("u%s", name);
        add_group(arch_integer_type(arch, bits, true, unsigned_name), unsigned_name);
    }
    add_group(arch_float_type(arch, 16, "half", &ieee_half_formats), "half");
    add_group(arch_float_type(arch, 32, "float", &ieee_single_formats), "float");
    add_group(arch_float_type(arch, 64, "double", &ieee_double_formats), "double");
    const int pointer_bits = kivarch_ptr_bit(arch);
    types.push_back(arch_boolean_type(arch, 8, true, "bool"));
    // These spellings of more than one word sit beside uchar, ushort, uint and ulong as separate
    // type objects with the same width and sign. They have no vector forms.
    types.push_back(arch_integer_type(arch, 8, true, "unsigned char"));
    types.push_back(arch_integer_type(arch, 16, true, "unsigned short"));
    types.push_back(arch_integer_type(arch, 32, true, "unsigned int"));
    types.push_back(arch_integer_type(arch, 64, true, "unsigned long"));
    types.push_back(arch_integer_type(arch, pointer_bits, true, "size_t"));
    types.push_back(arch_integer_type(arch, pointer_bits, false, "ptrdiff_t"));
    types.push_back(arch_integer_type(arch, pointer_bits, false, "intptr_t"));
    types.push_back(arch_integer_type(arch, pointer_bits, true, "uintptr_t"));
    types.push_back(arch_type(arch, TYPE_CODE_VOID, 1, "void"));
    return set;
}

// Builds the set on the first request for an architecture and returns the stored one afterwards,
// so repeated lookups give the same type objects.
const std::vector<type*>& opencl_primitive_types(kivarch* arch)
{
    if (const opencl_types* set = opencl_types_key.get(arch))
        return set->primitives;
    return opencl_types_key.emplace(arch, make_primitive_types(arch)).primitives;
}

void opencl_fill_arch_types(kivarch* arch, language_arch_data& data)
{
    const std::vector<type*>& types = opencl_primitive_types(arch);
    data.primitive_types = types;
    // Slot 0 is the scalar that opens the first group, char.
    data.string_char_type = types[0];
    // Truth values are plain int in C, so scalar comparisons get their result type from here by
    // way of boolean_type.
    data.bool_type_name = "int";
    data.default_bool_type = types[int_position];
}

bool is_vector(type* t)
{
    return check_typedef(t)->is_vector();
}

discrete_bounds vector_bounds_or_error(type* t)
{
    const auto bounds = get_array_bounds(check_typedef(t));
    if (!bounds)
        throw_formatted_error("Could not determine the vector bounds");
    return *bounds;
}

// Finds the table's vector type with the given element code, element length, sign and component
// count. It returns null when no entry matches, and throws for a count that OpenCL has no vector
// for, so callers must check counts that come from the user.
type* find_opencl_vector_type(kivarch* arch, type_code code, unsigned length, bool is_unsigned, int count)
{
    if (count != 2 && count != 3 && count != 4 && count != 8 && count != 16)
        throw_formatted_error("Invalid OpenCL vector size: %d", count);
    // Must agree with the storage rule of make_primitive_types. float3 and float4 both total 16
    // bytes, which is why the loop compares the component count from the bounds as well.
    const unsigned total = length * (count == 3 ? 4 : count);
    for (type* candidate : opencl_primitive_types(arch)) {
        if (!candidate->is_vector())
            continue;
        const auto bounds = get_array_bounds(candidate);
        type* element = check_typedef(candidate->target_type());
        if (bounds && element->code() == code && element->is_unsigned() == is_unsigned && element->length == length &&
            candidate->length == total && bounds->high - bounds->low + 1 == count)
            return candidate;
    }
    return nullptr;
}

type* boolean_type(expression& exp)
{
    return language_bool_type(exp.language, exp.arch);
}

// Operators return this once eval_skip has carried position past their operands. Returning early
// matters, since the operand values must not be used in that mode.
value* skip_result(expression& exp)
{
    return value_from_longest(arch_builtin_types(exp.arch).builtin_int, 1);
}

// The signed integer vector whose elements are as long as those of VECTOR, for the results of comparisons.
type* comparison_result_type(expression& exp, type* vector, int count, std::string_view operation)
{
    // The match is by element size alone: comparing double4 gives long4, and comparing half2 gives
    // short2. An element size without a signed integer in the table ends in the error below.
    type* element = check_typedef(check_typedef(vector)->target_type());
    if (type* found = find_opencl_vector_type(exp.arch, TYPE_CODE_INT, element->length, false, count))
        return found;
    throw_formatted_error("Cannot %s vectors of %d-byte elements", operation, static_cast<int>(element->length));
}

// Compares code, length and sign instead of type identity, so vectors declared through different
// typedefs still go together.
bool same_element_types(type* a, type* b)
{
    type* x = check_typedef(check_typedef(a)->target_type());
    type* y = check_typedef(check_typedef(b)->target_type());
    return x->code() == y->code() && x->length == y->length && x->is_unsigned() == y->is_unsigned();
}

// Compares one pair of scalars, or one pair of components for vector_compare. Both operands are
// already evaluated here; skipping the right operand of a logical operator is the business of
// opencl_evaluate_subexp.
int scalar_compare(value* left, value* right, exp_opcode op)
{
    switch (op) {
    case BINOP_EQUAL: return value_equal(left, right);
    case BINOP_NOTEQUAL: return !value_equal(left, right);
    case BINOP_LESS: return value_less(left, right);
    case BINOP_GTR: return value_less(right, left);
    // Built from less and equal, not from the negation of greater: with a NaN operand nothing is
    // greater, and a negated test would wrongly answer true.
    case BINOP_LEQ: return value_less(left, right) || value_equal(left, right);
    case BINOP_GEQ: return value_less(right, left) || value_equal(left, right);
    case BINOP_LOGICAL_AND: return !value_logical_not(left) && !value_logical_not(right);
    case BINOP_LOGICAL_OR: return !value_logical_not(left) || !value_logical_not(right);
    default: throw_formatted_error("Attempt to perform an unsupported operation");
    }
}

// Both operands must be vectors with the same element type and bounds; opencl_compare widens a
// lone scalar before it calls this.
value* vector_compare(expression& exp, value* left, value* right, exp_opcode op)
{
    type* left_type = check_typedef(value_type(left));
    type* right_type = check_typedef(value_type(right));
    if (!left_type->is_vector() || !right_type->is_vector())
        throw_formatted_error("Vector operations are not supported on scalar types");
    const discrete_bounds a = vector_bounds_or_error(left_type);
    const discrete_bounds b = vector_bounds_or_error(right_type);
    if (!same_element_types(left_type, right_type) || a.low != b.low || a.high != b.high)
        throw_formatted_error("Cannot perform operation on vectors with different types");

    const int count = static_cast<int>(a.high - a.low + 1);
    type* result_type = comparison_result_type(exp, left_type, count, "compare");
    value* result = allocate_value(result_type);
    const unsigned width = check_typedef(result_type->target_type())->length;
    const std::span<byte> bytes = value_contents_raw(result);
    for (int i = 0; i < count; ++i) {
        const bool truth = scalar_compare(value_subscript(left, i), value_subscript(right, i), op);
        // A true component has all its bits set, which reads as -1 in the signed result type,
        // whereas a scalar comparison gives 1. So {1, 5} < {3, 3} yields {-1, 0}.
        std::fill_n(bytes.begin() + i * width, width, truth ? 0xff : 0);
    }
    return result;
}

value* opencl_compare(expression& exp, value* left, value* right, exp_opcode op)
{
    const bool left_vector = is_vector(value_type(left));
    const bool right_vector = is_vector(value_type(right));
    if (!left_vector && !right_vector)
        return value_from_longest(boolean_type(exp), scalar_compare(left, right, op));
    if (left_vector && right_vector)
        return vector_compare(exp, left, right, op);

    // A reference to whichever parameter is the scalar, so that the cast below replaces it in
    // place and the operands keep their order. The order matters for the relational operators.
    value*& scalar = left_vector ? right : left;
    type* scalar_type = check_typedef(value_type(scalar));
    if (scalar_type->code() != TYPE_CODE_FLT && !is_integral_type(scalar_type))
        throw_formatted_error("Argument to operation not a number or boolean.");
    scalar = value_cast(value_type(left_vector ? left : right), scalar);
    return vector_compare(exp, left, right, op);
}

// Logical not by component, with the same encoding as vector_compare: {0, 5} becomes {-1, 0}.
value* vector_not(expression& exp, value* operand)
{
    type* t = check_typedef(value_type(operand));
    const discrete_bounds bounds = vector_bounds_or_error(t);
    const int count = static_cast<int>(bounds.high - bounds.low + 1);
    type* result_type = comparison_result_type(exp, t, count, "negate");
    value* result = allocate_value(result_type);
    const unsigned width = check_typedef(result_type->target_type())->length;
    const std::span<byte> bytes = value_contents_raw(result);
    for (int i = 0; i < count; ++i)
        std::fill_n(bytes.begin() + i * width, width, value_logical_not(value_subscript(operand, i)) ? 0xff : 0);
    return result;
}

// The selected components of a vector that is an lvalue: reading and writing go to the vector's own.
class component_ops final : public computed_value_ops {
public:
    component_ops(value* vector, std::vector<int> indices) : vector_(vector), indices_(std::move(indices)) {}

    // Fills V from the parent vector in the order of the selection. For .wy on a float4 the
    // indices are {3, 1}, so source bytes 12 to 15 go to target bytes 0 to 3, and source bytes 4
    // to 7 follow them.
    void read(value* v) override
    {
        const auto [first, end] = span_of(v, true);
        const unsigned width = element_width();
        const std::span<const byte> source = value_contents(vector_.get());
        const std::span<byte> target = value_contents_raw(v);
        for (int i = first; i < end; ++i)
            std::memcpy(target.data() + (i - first) * width, source.data() + indices_[i] * width, width);
    }

    // Assigns one component at a time through value_subscript on the parent, so the change lands
    // wherever the parent lives and unselected components keep their contents. Going through the
    // parent is also what makes nested selections work, as the parent may itself be a computed
    // value.
    void write(value* to, value* from) override
    {
        const scoped_value_mark mark;
        auto [first, end] = span_of(to, false);
        // Positions past the end of the selection are dropped, where read asserts that there are
        // none.
        end = std::min<int>(end, std::ssize(indices_));
        const unsigned width = element_width();
        type* element = element_type();
        const std::span<const byte> source = value_contents(from);
        for (int i = first; i < end; ++i) {
            value* component = allocate_value(element);
            std::memcpy(value_contents_raw(component).data(), source.data() + (i - first) * width, width);
            value_assign(value_subscript(vector_.get(), indices_[i]), component);
        }
    }

    bool check_validity(const value*, int bit_offset, int bit_length) override
    {
        return check_bits(bit_offset, bit_length, value_bits_valid);
    }

    // True as soon as one selected component of the parent is valid; components outside the
    // selection don't count.
    bool check_any_valid(const value*) override
    {
        const int bits = 8 * static_cast<int>(element_width());
        return std::ranges::any_of(indices_,
                                   [&](int index) { return value_bits_valid(vector_.get(), index * bits, bits); });
    }

    bool check_synthetic_pointer(const value*, int bit_offset, int bit_length) override
    {
        return check_bits(bit_offset, bit_length, value_bits_are_synthetic_pointer);
    }

private:
    type* element_type() const { return check_typedef(value_type(vector_.get()))->target_type(); }
    unsigned element_width() const { return check_typedef(element_type())->length; }

    // The first and past-the-last positions in the selection that V covers.
    std::pair<int, int> span_of(value* v, bool checked) const
    {
        type* t = check_typedef(value_type(v));
        // V may be the whole selection or a single component of it. For a single component the
        // bounds stay 0 to 0, so the span covers one position: with 4-byte elements and offset 4
        // it is {1, 2}.
        discrete_bounds bounds{};
        if (t->code() == TYPE_CODE_ARRAY)
            bounds = vector_bounds_or_error(t);
        const unsigned width = element_width();
        const int offset = value_offset(v);
        // V has to start on a component boundary, since the indices name whole components.
        KIV_ASSERT(offset % width == 0);
        const int first = offset / width;
        const int end = first + static_cast<int>(bounds.high - bounds.low + 1);
        if (checked)
            KIV_ASSERT(end <= std::ssize(indices_));
        return {first, end};
    }

    // Turns a bit range within the selection into the parent's components and puts the test to
    // them one after another, stopping at the first that fails.
    bool check_bits(int bit_offset, int bit_length, bool (*test)(const value*, int, int)) const
    {
        const int bits = 8 * static_cast<int>(element_width());
        const int start = bit_offset / bits;
        const int start_rest = bit_offset % bits;
        // A range that ends inside a component takes in that component. With 32-bit elements, 40
        // bits from offset 0 give 40 / 32 = 1, and the remainder of 8 raises the end to 2.
        int end = (bit_offset + bit_length) / bits;
        if ((bit_offset + bit_length) % bits != 0)
            ++end;
        // Checked before the loop, because indices_ has no entry for such positions.
        if (end > std::ssize(indices_))
            return false;
        for (int i = start; i < end; ++i)
            if (!test(vector_.get(), indices_[i] * bits + (i == start ? start_rest : 0), bits))
                return false;
        return true;
    }

    value_ref vector_;
    std::vector<int> indices_;
};

// Turns the indices picked by select_components into a value: a plain subscript for one index, a
// computed lvalue where assignment can make sense, and a copy otherwise.
value* make_component_value(kivarch* arch, value* vector, eval_mode mode, const std::vector<int>& indices)
{
    type* vector_type = check_typedef(value_type(vector));
    type* element = vector_type->target_type();
    type* resolved_element = check_typedef(element);
    const int count = static_cast<int>(indices.size());
    if (count == 1) {
        if (mode == eval_avoid_side_effects)
            return value_zero(element, not_lval);
        // A subscript already refers to the vector's own component, so a single selection stays
        // assignable without component_ops.
        return value_subscript(vector, indices[0]);
    }

    type* result_type =
        find_opencl_vector_type(arch, resolved_element->code(), resolved_element->length, resolved_element->is_unsigned(),
                                count);
    // Element types outside the OpenCL table still get a vector type, only an unnamed one built on
    // the spot.
    if (!result_type)
        result_type = init_vector_type(element, count);
    // The selection inherits the vector's const and volatile, which a type taken from the table
    // does not carry.
    result_type = make_cv_type(vector_type->is_const(), vector_type->is_volatile(), result_type);
    if (mode == eval_avoid_side_effects)
        return allocate_value(result_type);

    // Sorted on a copy to bring duplicates together; the original order is the order of the
    // result, as .yx must differ from .xy.
    std::vector<int> sorted = indices;
    std::ranges::sort(sorted);
    const bool repeated = std::ranges::adjacent_find(sorted) != sorted.end();
    // A selection with a repeated component, such as .xx, cannot be assigned to, since two new
    // values would compete for one component. It is copied below, as is a selection from a vector
    // that is no lvalue itself.
    if (value_lval_const(vector) != not_lval && !repeated)
        return allocate_computed_value(result_type, std::make_shared<component_ops>(vector, indices));

    value* copy = allocate_value(result_type);
    const unsigned width = resolved_element->length;
    const std::span<const byte> source = value_contents(vector);
    const std::span<byte> target = value_contents_raw(copy);
    for (int k = 0; k < count; ++k)
        std::memcpy(target.data() + k * width, source.data() + indices[k] * width, width);
    return copy;
}

value* select_components(expression& exp, value* vector, std::string_view accessor, eval_mode mode)
{
    const discrete_bounds bounds = vector_bounds_or_error(value_type(vector));
    const int size = static_cast<int>(bounds.high - bounds.low + 1);
    if (size != 2 && size != 3 && size != 4 && size != 8 && size != 16)
        throw_formatted_error("Invalid OpenCL vector size");
    const auto reject = [&]() -> value* {
        throw_formatted_error("Invalid OpenCL vector component accessor %s", accessor);
    };

    // For three components the halves are those of a vector of four: lo is {0, 1}, hi is {2, 3},
    // even is {0, 2} and odd is {1, 3}. Index 3 is then the padding slot of the four-element
    // storage.
    const int half = size == 3 ? 2 : size / 2;
    std::vector<int> indices;
    if (accessor == "lo" || accessor == "hi" || accessor == "even" || accessor == "odd") {
        for (int i = 0; i < half; ++i)
            indices.push_back(accessor == "lo" ? i : accessor == "hi" ? half + i : accessor == "even" ? 2 * i : 2 * i + 1);
    } else if (accessor.size() > 1 && (accessor[0] == 's' || accessor[0] == 'S')) {
        if (accessor.size() - 1 > 16)
            return reject();
        for (const char c : accessor.substr(1)) {
            const int index = value_of_hex_digit(c);
            if (index < 0 || index >= size)
                return reject();
            indices.push_back(index);
        }
    } else {
        if (accessor.size() > 16)
            return reject();
        for (const char c : accessor) {
            // z and w exist only on vectors long enough to have them; on a vector of two, .z gives
            // -1 and is rejected.
            const int index = c == 'x' ? 0 : c == 'y' ? 1 : c == 'z' && size > 2 ? 2 : c == 'w' && size > 3 ? 3 : -1;
            if (index < 0)
                return reject();
            indices.push_back(index);
        }
    }
    const std::size_t count = indices.size();
    // Catches the empty accessor, which leaves no indices, and lengths without a vector type, such
    // as the five of .xyzxy. It also keeps find_opencl_vector_type from throwing its own error.
    if (count != 1 && count != 2 && count != 3 && count != 4 && count != 8 && count != 16)
        return reject();
    return make_component_value(exp.arch, vector, mode, indices);
}

// Evaluates the operands of ?: with position just past the operator. A scalar condition picks one
// arm and skips the other, as in C; a vector condition picks by component.
value* conditional(expression& exp, int& position, eval_mode mode)
{
    value* condition = evaluate_subexp(nullptr, exp, position, mode);
    if (!is_vector(value_type(condition))) {
        if (mode != eval_skip && !value_logical_not(condition)) {
            value* chosen = evaluate_subexp(nullptr, exp, position, mode);
            // The arm not taken still has to be stepped over, or the caller would go on reading in
            // the middle of this expression.
            evaluate_subexp(nullptr, exp, position, eval_skip);
            return chosen;
        }
        evaluate_subexp(nullptr, exp, position, eval_skip);
        return evaluate_subexp(nullptr, exp, position, mode);
    }

    // Different components may choose different arms, so both are evaluated, side effects
    // included.
    value* second = evaluate_subexp(nullptr, exp, position, mode);
    value* third = evaluate_subexp(nullptr, exp, position, mode);
    if (mode == eval_skip)
        return skip_result(exp);
    const bool second_vector = is_vector(value_type(second));
    const bool third_vector = is_vector(value_type(third));
    if (!second_vector && !third_vector)
        throw_formatted_error("Could not determine the vector bounds");
    // A scalar arm takes on the type of the vector arm, which lets the loop below subscript both
    // alike.
    if (second_vector)
        third = value_cast(value_type(second), third);
    else
        second = value_cast(value_type(third), second);

    const discrete_bounds c = vector_bounds_or_error(value_type(condition));
    const discrete_bounds a = vector_bounds_or_error(value_type(second));
    const discrete_bounds b = vector_bounds_or_error(value_type(third));
    if (!same_element_types(value_type(second), value_type(third)) || a.low != b.low || a.high != b.high)
        throw_formatted_error("Cannot perform operation on vectors with different types");
    if (c.low != a.low || c.high != a.high)
        throw_formatted_error("Cannot perform conditional operation on vectors with different sizes");

    value* result = allocate_value(value_type(second));
    const unsigned width = check_typedef(check_typedef(value_type(second))->target_type())->length;
    const std::span<byte> bytes = value_contents_raw(result);
    for (longest i = 0; i <= c.high - c.low; ++i) {
        // A nonzero condition component takes the second operand and a zero one the third: {-1, 0}
        // ? {1, 2} : {7, 8} gives {1, 8}.
        value* from = value_logical_not(value_subscript(condition, i)) ? third : second;
        const std::span<const byte> component = value_contents_all(value_subscript(from, i));
        std::memcpy(bytes.data() + i * width, component.data(), width);
    }
    return result;
}

value* opencl_evaluate_subexp(type* expected, expression& exp, int& position, eval_mode mode)
{
    const int start = position;
    const exp_opcode op = exp.opcode_at(position);
    // The length covers what is stored inline with the operator, such as a member name, so
    // afterwards position is at the first operand.
    const auto step_over_operator = [&] { position += operator_size_at(exp, position).length; };

    switch (op) {
    case BINOP_LOGICAL_AND:
    case BINOP_LOGICAL_OR: {
        step_over_operator();
        value* left = evaluate_subexp(nullptr, exp, position, mode);
        if (mode == eval_skip) {
            evaluate_subexp(nullptr, exp, position, eval_skip);
            return skip_result(exp);
        }
        const int right_start = position;
        // Whether to short-circuit depends on the right operand's type, so it is evaluated once
        // for its type alone. Position is then wound back to let the operand be evaluated properly
        // or skipped.
        value* right_shape = evaluate_subexp(nullptr, exp, position, eval_avoid_side_effects);
        position = right_start;
        if (is_vector(value_type(left)) || is_vector(value_type(right_shape)))
            return opencl_compare(exp, left, evaluate_subexp(nullptr, exp, position, mode), op);

        const bool left_true = !value_logical_not(left);
        // True when the left operand settles the result: false for &&, true for ||. The right
        // operand is then only skipped, and the result is 0 for && and 1 for ||.
        if ((op == BINOP_LOGICAL_AND) != left_true) {
            evaluate_subexp(nullptr, exp, position, eval_skip);
            return value_from_longest(boolean_type(exp), op == BINOP_LOGICAL_OR);
        }
        value* right = evaluate_subexp(nullptr, exp, position, mode);
        return value_from_longest(boolean_type(exp), !value_logical_not(right));
    }
    case BINOP_EQUAL:
    case BINOP_NOTEQUAL:
    case BINOP_LESS:
    case BINOP_GTR:
    case BINOP_LEQ:
    case BINOP_GEQ: {
        step_over_operator();
        value* left = evaluate_subexp(nullptr, exp, position, mode);
        value* right = evaluate_subexp(value_type(left), exp, position, mode);
        if (mode == eval_skip)
            return skip_result(exp);
        return opencl_compare(exp, left, right, op);
    }
    case TERNOP_COND: step_over_operator(); return conditional(exp, position, mode);
    case UNOP_LOGICAL_NOT: {
        step_over_operator();
        value* operand = evaluate_subexp(nullptr, exp, position, mode);
        if (mode == eval_skip)
            return skip_result(exp);
        if (is_vector(value_type(operand)))
            return vector_not(exp, operand);
        return value_from_longest(boolean_type(exp), value_logical_not(operand));
    }
    case STRUCTOP_STRUCT: {
        // Read before stepping over the operator, while position still points at it; the name lies
        // in the elements that follow the opcode.
        const std::string name(exp.string_at(position + 1));
        step_over_operator();
        value* object = evaluate_subexp(nullptr, exp, position, mode);
        if (mode == eval_skip)
            return skip_result(exp);
        if (is_vector(value_type(object)))
            return select_components(exp, object, name, mode);
        // Only the member's type is wanted in this mode, so a zero of that type is returned and
        // the object is not read.
        if (mode == eval_avoid_side_effects)
            return value_zero(lookup_struct_elt_type(value_type(object), name), lval_memory);
        return value_struct_elt(object, name, "structure");
    }
    // The C evaluator reads the opcode itself, so it must be given the position of the operator
    // and not that of its operands.
    default: position = start; return c_expression_ops.evaluate(expected, exp, position, mode);
    }
}

constinit const expression_ops opencl_expression_ops{.evaluate = opencl_evaluate_subexp};

// Parsing and printing are C's; the evaluator and the primitive types are OpenCL's own. The
// operator table stays empty here because it comes from a function call at run time, made in
// _initialize_opencl_language.
constexpr language_record opencl_language_record = {
    .la_name = "opencl",
    .la_number = language_number::opencl,
    .la_range_check = check_level::off,
    .la_type_check = check_level::off,
    .la_case_sensitivity = case_sensitivity_level::on,
    .la_array_order = array_order::row_major,
    .la_macro_expansion = macro_expansion_kind::c,
    .la_expression_ops = &opencl_expression_ops,
    .la_parser = c_parse,
    .la_parse_error = c_parse_error,
    .la_post_parser = default_post_parser,
    .la_print_char = c_printchar,
    .la_print_string = c_printstr,
    .la_emit_char = c_emit_char,
    .la_print_type = c_print_type,
    .la_print_typedef = c_print_typedef,
    .la_val_print = c_val_print,
    .la_value_print = c_value_print,
    .la_read_var_value = default_read_var_value,
    .la_lookup_nonlocal = basic_lookup_symbol_nonlocal,
    .la_lookup_transparent_type = basic_lookup_transparent_type,
    .la_operator_table = {},
    .la_c_style_arrays = true,
    .la_string_lower_bound = 0,
    .la_word_break_characters = default_word_break_characters,
    .la_completion_list = default_make_symbol_completion_list,
    .la_arch_info = opencl_fill_arch_types,
    .la_print_array_index = default_print_array_index,
    .la_pass_by_reference = default_pass_by_reference,
    .la_get_string = c_fetch_string,
    .la_iterate_over_symbols = iterate_over_symbols,
    .la_magic = language_magic,
};

} // namespace

void _initialize_opencl_language()
{
    language_record record = opencl_language_record;
    record.la_operator_table = c_operator_table();
    // Static storage keeps the registered record in existence after this function returns; the
    // local copy exists only to have its operator table filled in.
    static const language_record registered = record;
    add_language(registered);
}

} // namespace kiv

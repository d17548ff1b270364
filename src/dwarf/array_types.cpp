// Arrays, subranges, sets and strings.
#include "dwarf/array_types.h"

#include "arch/kivarch.h"
#include "dwarf/diagnostics.h"
#include "dwarf/dynamic_types.h"
#include "dwarf/die.h"
#include "dwarf/names.h"
#include "dwarf/types.h"
#include "dwarf/unit.h"
#include "lang/language.h"
#include "symtab/objfile.h"
#include "value/builtin_types.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <limits>
#include <string>

namespace kiv {
namespace {

type* int_range(const die_record* die, longest low, longest high)
{
    return create_range_type(nullptr, objfile_builtin_types(die->unit->file()).objfile_int, low, high);
}

void apply_byte_size(type* made, const die_record* die)
{
    made->length = static_cast<std::uint32_t>(die_number(die, DW_AT_byte_size, made->length));
}

type* finish_named_type(type* made, const die_record* die)
{
    if (const char* name = die_name(die))
        made->main_type->name = name;
    record_die_type(die, made);
    attach_descriptive_type(made, die);
    return made;
}

bool is_column_major(const die_record* die)
{
    if (const attribute* ordering = die_find_attribute(die, DW_AT_ordering))
        return ordering->number() == DW_ORD_col_major;
    const dwarf_loaded_unit& unit = *die->unit;
    if (unit.is(language_number::fortran) && unit.producer_text().find("Zelk F77") != std::string_view::npos)
        return false; // it lists the dimensions in reverse
    return unit.language_details->la_array_order == array_order::column_major;
}

struct default_bound {
    longest value;
    bool is_standard; // so that a compiler may rely on it
};

default_bound default_lower_bound(const dwarf_loaded_unit& unit)
{
    const bool since_version_4 = unit.header.dwarf_version >= 4;
    switch (unit.language) {
    case language_number::c:
    case language_number::cplus: return {0, true};
    case language_number::fortran: return {1, true};
    case language_number::d:
    case language_number::objc:
    case language_number::java: return {0, since_version_4};
    case language_number::ada:
    case language_number::modula2:
    case language_number::pascal: return {1, since_version_4};
    default: return {0, false};
    }
}

longest read_lower_bound(const die_record* die)
{
    const default_bound usual = default_lower_bound(*die->unit);
    if (const attribute* lower = die_find_attribute(die, DW_AT_lower_bound))
        return lower->constant_or(usual.value);
    if (!usual.is_standard)
        complaint("Missing DW_AT_lower_bound - DIE at 0x%x [in module %s]", die->offset, die->unit->module());
    return usual.value;
}

// A bound that is known only when the program runs makes the range empty, and its upper end undefined.
range_bounds read_bounds(const die_record* die)
{
    const longest low = read_lower_bound(die);
    const auto last_of = [&](longest count) {
        return static_cast<longest>(static_cast<ulongest>(low) + static_cast<ulongest>(count) - 1);
    };

    const attribute* upper = die_find_attribute(die, DW_AT_upper_bound);
    const attribute* limit = upper ? upper : die_find_attribute(die, DW_AT_count);
    if (!limit)
        return {.low = low, .high = last_of(0), .high_undefined = !die->unit->is(language_number::ada)};
    if (limit->is_block() || limit->is_reference() || limit->past_64_bits)
        return {.low = low, .high = last_of(0), .high_undefined = true};
    return {.low = low, .high = upper ? upper->constant_or(1) : last_of(limit->constant_or(1))};
}

// An index type that is left out is the signed integer as wide as an address.
type* default_index_type(const die_record* die, type* fallback)
{
    objfile* file = die->unit->file();
    const objfile_type_set& types = objfile_builtin_types(file);
    const auto address_size = static_cast<std::uint32_t>(kivarch_addr_bit(objfile_arch(file)) / 8);
    for (type* candidate : {types.objfile_int, types.objfile_long, types.objfile_long_long})
        if (candidate->length >= address_size)
            return candidate;
    return fallback;
}

bool is_fixed_size_constant(const attribute* bound)
{
    switch (bound ? bound->form : 0) {
    case DW_FORM_data1:
    case DW_FORM_data2:
    case DW_FORM_data4:
    case DW_FORM_data8: return true;
    default: return false;
    }
}

// The fixed-size forms do not say whether they are signed; the index type does. A signed or unsigned number of
// variable size means what it says, whatever the index type's width.
longest extend_bound(longest bound, const attribute* given_by, const type* index)
{
    if (!is_fixed_size_constant(given_by) || index->is_unsigned() || index->length == 0 ||
        index->length >= sizeof(longest))
        return bound;
    const longest negative_bits = -(longest{1} << (index->length * 8 - 1));
    return bound & negative_bits ? bound | negative_bits : bound;
}

// A type in place of an array that is not read, so that its objects show what is missing rather than wrong values.
type* unread_array(const die_record* die, const std::string& what)
{
    type* refused = init_type(TYPE_CODE_ERROR, 0, 0, "<" + what + ", which is not read>", die->unit->file());
    record_die_type(die, refused);
    return refused;
}

bool has_run_time_bounds(const die_record* array)
{
    for (die_record* child : array->children())
        if (child->tag == DW_TAG_subrange_type)
            for (const dwarf_attribute bound : {DW_AT_lower_bound, DW_AT_upper_bound, DW_AT_count})
                if (const attribute* given = die_find_attribute(child, bound); given && !given->is_constant())
                    return true;
    return false;
}

// An Ada array whose elements take fewer bits than the bytes of their type. Each of its levels records in its index
// field how many bits one of its elements takes (a whole row's for an outer dimension), and is as long as its bits
// make whole bytes: the form in which the Ada code indexes, prints and assigns packed arrays. The answer is what
// keeps the array from being read so, or empty.
std::string pack_array_levels(const die_record* die, type* array, std::size_t dimension_count)
{
    const attribute* stride = die_find_attribute(die, DW_AT_bit_stride);
    if (!stride || !die->unit->is(language_number::ada))
        return {};
    std::vector<type*> levels; // innermost first
    for (type* level = array; levels.size() < dimension_count && level->code() == TYPE_CODE_ARRAY;
         level = level->target_type())
        levels.insert(levels.begin(), level);
    if (levels.size() != dimension_count)
        return {};
    if (!stride->is_constant() || stride->past_64_bits || stride->number() == 0)
        return "packed array whose stride is computed";
    const ulongest element_bits = ulongest{check_typedef(levels.front()->target_type())->length} * 8;
    if (stride->number() == element_bits)
        return {};
    if (stride->number() > element_bits)
        return string_printf("array of %s-bit stride", std::to_string(stride->number()));
    if (has_run_time_bounds(die))
        return "packed array with bounds set at run time";

    // The bits of an element, and of the whole, are counted in an int where packed arrays are read.
    constexpr ulongest most_bits = std::numeric_limits<int>::max();
    ulongest bits = stride->number();
    for (type* level : levels) {
        level->fields()[0].bitsize = static_cast<unsigned>(bits);
        const std::optional<discrete_bounds> bounds = get_discrete_bounds(level->index_type());
        if (!bounds)
            return "packed array of an index without bounds";
        const ulongest count = bounds->high < bounds->low
                                   ? 0
                                   : static_cast<ulongest>(bounds->high) - static_cast<ulongest>(bounds->low) + 1;
        if (count != 0 && bits > most_bits / count)
            return "packed array of more than 256 MiB";
        bits *= count;
        level->length = static_cast<std::uint32_t>((bits + 7) / 8);
        level->clear_flags(TYPE_FLAG_OVERSIZED);
    }
    return {};
}

} // namespace

type* read_array_type(const die_record* die, type* element)
{
    if (!die->child)
        return create_array_type(nullptr, element, int_range(die, 0, -1));

    std::vector<type*> dimensions;
    for (die_record* child : die->children())
        if (child->tag == DW_TAG_subrange_type)
            dimensions.push_back(type_of_die(child));
    if (dimensions.empty()) // what follows must not alter the element type
        dimensions.push_back(int_range(die, 0, -1));
    if (!is_column_major(die))
        std::ranges::reverse(dimensions);

    type* array = element;
    for (type* range : dimensions)
        array = create_array_type(nullptr, array, range);
    if (die_find_attribute(die, DW_AT_GNU_vector))
        make_vector_type(array);
    note_dynamic_data_location(die, array);
    if (const std::string refusal = pack_array_levels(die, array, dimensions.size()); !refusal.empty())
        return unread_array(die, refusal);

    // A vector may be padded. An array too long for a length stays without one, whatever the size says.
    const wide_integer size = array->has(TYPE_FLAG_OVERSIZED) ? type_size(array) : array->length;
    if (die_find_attribute(die, DW_AT_byte_size) && die_number(die, DW_AT_byte_size) < size)
        complaint("DW_AT_byte_size for array type smaller than the total size of elements");
    else if (!array->has(TYPE_FLAG_OVERSIZED))
        apply_byte_size(array, die);
    return finish_named_type(array, die);
}

type* read_subrange_type(const die_record* die, type* base)
{
    if (check_typedef(base)->code() == TYPE_CODE_VOID)
        base = default_index_type(die, base);
    const range_bounds bounds = read_bounds(die);
    const type* index = check_typedef(base);

    const attribute* upper = die_find_attribute(die, DW_AT_upper_bound);
    type* range =
        create_range_type(nullptr, base, extend_bound(bounds.low, die_find_attribute(die, DW_AT_lower_bound), index),
                          extend_bound(bounds.high, upper ? upper : die_find_attribute(die, DW_AT_count), index));
    range->bounds()->high_undefined = bounds.high_undefined;
    note_dynamic_range(die, range);
    apply_byte_size(range, die);
    return finish_named_type(range, die);
}

type* read_set_type(const die_record* die, type* element)
{
    type* set = create_set_type(nullptr, element);
    apply_byte_size(set, die);
    return set;
}

type* read_string_type(const die_record* die)
{
    const dwarf_loaded_unit& unit = *die->unit;
    const attribute* length_attribute = die_find_attribute(die, DW_AT_string_length);
    const bool is_dynamic = length_attribute && (length_attribute->is_block() || length_attribute->is_reference());
    const ulongest length = is_dynamic ? 0 : die_number(die, DW_AT_string_length, die_number(die, DW_AT_byte_size, 1));
    type* character = language_string_char_type(unit.language_details, objfile_arch(unit.file()));
    type* range = int_range(die, 1, static_cast<longest>(length));
    if (is_dynamic)
        note_dynamic_string_length(die, range);
    return create_string_type(nullptr, character, range);
}

} // namespace kiv

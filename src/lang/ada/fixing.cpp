// Giving Ada types and values their real layout.
//
// The debug information gives a template; the layout of one object follows from its own discriminants or from
// variables of the program. A fixed type is marked as such, so that the work is done once for it, and a template
// keeps its static form in its target-type slot.
#include "lang/ada/fixing.h"

#include "common/errors.h"
#include "common/stack_guard.h"
#include "dwarf/dynamic_types.h"
#include "frame/frame.h"
#include "lang/ada/ada.h"
#include "lang/ada/ada_language.h"
#include "lang/ada/descriptors.h"
#include "lang/ada/tagged.h"
#include "lang/type_print.h"
#include "symtab/lookup.h"
#include "symtab/symbol.h"
#include "value/members.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"
#include "value/value.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>

namespace kiv {
namespace {

// Works out the layout that an Ada object has in memory and finds components in it.
// ada_to_fixed_value is the way in for values: it resolves dynamic types, unwraps padding records
// and calls ada_to_fixed_type, which branches by type code to records, arrays or variants. Records
// are laid out component by component, with discriminants read from the part already laid out or
// handed down as `dval`. The lookup functions descend through wrapper components and variant
// parts. Address 0 stands for an object that is not in memory, and the static functions serve
// where there is no object at all.
constexpr int bits_per_byte = 8;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

std::string_view field_name(type* record, int index)
{
    return record->fields()[static_cast<std::size_t>(index)].name_or_empty();
}

type* field_type(type* record, int index)
{
    return record->fields()[static_cast<std::size_t>(index)].type;
}

// A component named NAME, or NAME followed by an encoding suffix other than that of a variant part.
bool field_name_matches(std::string_view field, std::string_view name)
{
    // `count` matches the components `count` and `count___XVA8`, but neither `counter` nor the
    // variant part `count___XVN`.
    if (!field.starts_with(name))
        return false;
    const std::string_view rest = field.substr(name.size());
    return rest.empty() || (rest.starts_with("___") && !field.ends_with("___XVN"));
}

// The template holds such a component as a pointer to its real type. The object itself contains no
// pointer there, so the fixing code goes straight to the target type.
bool is_dynamic_field(type* record, int index)
{
    type* member = field_type(record, index);
    return member && member->code() == TYPE_CODE_PTR &&
           field_name(record, index).find("___XVL") != std::string_view::npos;
}

// The alignment, in bits, that a component's name asks for: 1 for none.
int field_alignment(type* record, int index)
{
    const std::string_view name = field_name(record, index);
    if (name.empty() || !is_digit(name.back()))
        return 1;
    const std::size_t digits = name.size() >= 2 && is_digit(name[name.size() - 2]) ? 2 : 1;
    const std::size_t at = name.size() - digits;
    // A name such as `item1` ends in a digit without the marker and gets byte alignment. In
    // `x___XVA8` the digit is at 7, the marker is found at 1, and the result is 8 * 8 = 64 bits.
    if (at < 7 || name.substr(at - 6, 5) != "___XV")
        return bits_per_byte;
    return std::stoi(std::string(name.substr(at))) * bits_per_byte;
}

// Offset 40 with alignment 64 gives (40 + 63) / 64 * 64 = 64. An alignment of 1 or less returns
// the offset as it is, which also keeps 0 out of the division.
longest align_up(longest offset, longest alignment)
{
    return alignment <= 1 ? offset : (offset + alignment - 1) / alignment * alignment;
}

// A length may come from a discriminant that the program has not set yet, and a garbage value
// could ask for an enormous object. Call this before making a value of such a type.
void check_size(type* t)
{
    if (t->length > varsize_limit)
        throw_formatted_error("object size is larger than varsize-limit");
}

// A value of the type made from the contents at OFFSET, or read from the program when the contents stop short.
value* value_at_contents(type* t, object_contents contents, longest offset, core_addr address)
{
    const core_addr at = address ? address + static_cast<core_addr>(offset) : 0;
    type* resolved = check_typedef(t);
    // Contents that cover the whole type save a read of the program. Otherwise the value is read
    // lazily at its address, and with no address either, the part of the contents that exists has
    // to do.
    if (contents.data() && offset >= 0 && static_cast<std::size_t>(offset) + resolved->length <= contents.size())
        return value_from_contents_and_address(t, contents.subspan(static_cast<std::size_t>(offset)), at);
    if (at)
        return value_at_lazy(t, at);
    return value_from_contents_and_address(t, contents_part(contents, offset, resolved->length), 0);
}

// Keeps two cases apart: no contents at all stay a null span, while contents that end too soon
// become an empty span whose data pointer is not null. to_fixed_record_type tests data() to learn
// whether there is an object.
object_contents offset_contents(object_contents contents, longest offset)
{
    if (!contents.data())
        return {};
    if (offset < 0 || static_cast<std::size_t>(offset) > contents.size())
        return contents.subspan(contents.size());
    return contents.subspan(static_cast<std::size_t>(offset));
}

// Address 0 means none and must stay 0; adding the offset would turn it into one that looks real.
core_addr offset_address(core_addr address, longest offset)
{
    return address ? address + static_cast<core_addr>(offset) : 0;
}

// A type of the same owner whose fields are a copy of those given.
type* copy_record_shell(type* from, std::span<const field> fields, type_code code)
{
    // The field array is a new one, so callers may replace component types in the result without
    // touching the original. Setting the length is left to them.
    type* made = alloc_type_copy(from);
    made->main_type->code = code;
    const std::span<field> copied = allocate_type_fields(made, fields.size());
    std::ranges::copy(fields, copied.begin());
    const std::string_view name = ada_type_name(from);
    made->main_type->name = name.empty() ? nullptr : from->name() ? from->name() : from->tagname();
    made->main_type->tagname = nullptr;
    made->set_flags(TYPE_FIXED_INSTANCE);
    return made;
}

// A variant part from which no member was chosen vanishes from the fixed record.
bool is_no_branch(type* branch)
{
    // Tests the name given by empty_record as well as the shape, so a real variant that has no
    // components is kept.
    return !branch || (branch->nfields() == 0 && branch->length == 0 && ada_type_name(branch) == "<empty>");
}

// Later fields move down by one, so an index past this one no longer fits after the call.
void remove_field(type* record, int index)
{
    const std::span<field> fields = record->fields();
    std::shift_left(fields.begin() + index, fields.end(), 1);
    record->main_type->fields = fields.first(fields.size() - 1);
}

// Null for anything but a named record. A record that is already a template is returned itself;
// otherwise its parallel type is sought, and that may be missing too.
type* dynamic_template_type(type* t)
{
    t = ada_check_typedef(t);
    if (!t || t->code() != TYPE_CODE_STRUCT || ada_type_name(t).empty())
        return nullptr;
    if (ada_type_name(t).ends_with("___XVE"))
        return t;
    return ada_find_parallel_type(t, "___XVE");
}

} // namespace

// Strips padding records and `___XVS` wrappers without looking at an object. Each call removes one
// layer, and a type that is its own base ends the recursion.
type* static_unwrap_type(type* t)
{
    check_host_stack();
    if (ada_is_aligner_type(t)) {
        type* wrapped = ada_check_typedef(field_type(ada_check_typedef(t), 0));
        // The padding record may hold the only name. The inner type takes it over in place, since
        // parallel types are found by name.
        if (ada_type_name(wrapped).empty())
            wrapped->main_type->name = ada_check_typedef(t)->name();
        return static_unwrap_type(wrapped);
    }
    type* base = ada_get_base_type(t);
    if (base == t)
        return t;
    return to_static_fixed_type(base);
}

namespace {

// Swaps each component's type for its static form. The copy is made at the first component that
// changes; if none does, the template itself is returned.
type* template_to_static_fixed_type(type* template_type)
{
    check_host_stack();
    if (template_type->has(TYPE_FIXED_INSTANCE))
        return template_type;
    if (template_type->target_type())
        return template_type->target_type();
    type* result = template_type;
    for (int i = 0; i < template_type->nfields(); ++i) {
        type* member = field_type(template_type, i);
        if (!member)
            continue;
        // A dynamic component's target is what needs fixing, while the others only lose their
        // wrappers.
        type* fixed = is_dynamic_field(template_type, i) ? to_static_fixed_type(member->target_type())
                                                         : static_unwrap_type(ada_check_typedef(member));
        if (fixed == member)
            continue;
        if (result == template_type) {
            result = copy_record_shell(template_type, template_type->fields(), template_type->code());
            // Without an object the size is unknown, and 0 says so.
            result->length = 0;
            // Stored before the remaining components are visited, so a nested visit to the same
            // template returns this copy at the check above instead of descending again.
            template_type->main_type->target_type = result;
        }
        result->fields()[static_cast<std::size_t>(i)].type = fixed;
    }
    return result;
}

struct template_walk {
    type* template_type;
    object_contents contents;
    core_addr address;
    // Set for a part nested in another record: its discriminants are then looked up in that
    // record's value, not in its own.
    value* dval0;
};

// Without an enclosing value, discriminants are read through the type as built so far, so they
// must be laid out before the components that depend on them.
value* discriminant_source(type* so_far, const template_walk& walk)
{
    if (walk.dval0)
        return walk.dval0;
    check_size(so_far);
    return value_at_contents(so_far, walk.contents, 0, walk.address);
}

// The loop places the components in order; the variant part is settled after it, because its
// discriminant must be readable first.
type* ada_template_to_fixed_record_type_1(type* template_type, object_contents contents, core_addr address,
                                          value* dval0, bool keep_dynamic)
{
    check_host_stack();
    const template_walk walk{template_type, contents, address, dval0};
    const value_mark mark = value_chain_mark();
    int count = template_type->nfields();
    if (!keep_dynamic) {
        count = 0;
        while (count < template_type->nfields() && !ada_is_variant_part(template_type, count) &&
               !is_dynamic_field(template_type, count))
            ++count;
    }
    type* result = alloc_type_copy(template_type);
    result->main_type->code = TYPE_CODE_STRUCT;
    allocate_type_fields(result, static_cast<std::size_t>(count));
    result->main_type->name = template_type->name() ? template_type->name() : template_type->tagname();
    result->set_flags(TYPE_FIXED_INSTANCE);
    // Kept current within the loop: discriminant_source makes values of this unfinished type, and
    // the length says how many bytes they cover.
    result->length = 0;

    longest offset = 0;
    longest bit_len = 0;
    int variant_index = -1;
    for (int i = 0; i < count; ++i) {
        const field& from = template_type->fields()[static_cast<std::size_t>(i)];
        field& to = result->fields()[static_cast<std::size_t>(i)];
        // A template gives each position relative to the aligned end of the component before.
        // After a 32-bit component, `b___XVA8` with position 0 lands at align_up(32, 64) + 0 = 64.
        offset = align_up(offset, field_alignment(template_type, i)) + from.bitpos();
        // Positions are stored as int, so an excessive one is refused before the cast below.
        if (offset > std::numeric_limits<int>::max() / 2)
            throw_formatted_error("record type with dynamic size is larger than varsize-limit");
        to.set_bitpos(static_cast<int>(offset));
        to.bitsize = 0;
        to.name = from.name;
        longest field_bits = 0;
        if (ada_is_variant_part(template_type, i)) {
            // Only noted here. The variant part takes no room in the loop, and its branch is
            // chosen once the other components are placed.
            variant_index = i;
            to.type = from.type;
        } else if (is_dynamic_field(template_type, i)) {
            // Made anew for each dynamic component, because the record has grown since the last
            // one.
            value* dval = discriminant_source(result, walk);
            type* member = from.type->target_type();
            object_contents member_contents = contents;
            core_addr member_address = address;
            // The real object lies at the padding record's component, so the contents and the
            // address move along when the type is unwrapped.
            if (ada_is_aligner_type(member)) {
                const longest inner = ada_check_typedef(member)->fields()[0].bitpos() / bits_per_byte;
                member_contents = offset_contents(member_contents, inner);
                member_address = offset_address(member_address, inner);
                member = ada_aligned_type(member);
            }
            member_contents = offset_contents(member_contents, offset / bits_per_byte);
            member_address = offset_address(member_address, offset / bits_per_byte);
            member = ada_get_base_type(member);
            member = ada_to_fixed_type(member, member_contents, member_address, dval, false);
            check_size(member);
            to.type = member;
            field_bits = static_cast<longest>(member->length) * bits_per_byte;
        } else {
            type* member = from.type;
            while (member && member->code() == TYPE_CODE_TYPEDEF && member->target_type())
                member = member->target_type();
            to.type = member;
            // A bit size marks a packed component, which takes up that many bits; others take the
            // full length of their type.
            if (from.bitsize > 0) {
                to.bitsize = from.bitsize;
                field_bits = from.bitsize;
            } else if (member) {
                field_bits = static_cast<longest>(ada_check_typedef(member)->length) * bits_per_byte;
            }
        }
        bit_len = std::max(bit_len, offset + field_bits);
        offset += field_bits;
        // Rounds up to whole bytes: 33 bits give (33 + 7) / 8 = 5.
        result->length = static_cast<std::uint32_t>((bit_len + 7) / bits_per_byte);
    }

    if (variant_index >= 0) {
        const longest variant_offset = result->fields()[static_cast<std::size_t>(variant_index)].bitpos();
        value* dval = discriminant_source(result, walk);
        type* branch = to_fixed_variant_branch_type(field_type(template_type, variant_index),
                                                    offset_contents(contents, variant_offset / bits_per_byte),
                                                    offset_address(address, variant_offset / bits_per_byte), dval);
        if (is_no_branch(branch)) {
            remove_field(result, variant_index);
        } else {
            field& variant = result->fields()[static_cast<std::size_t>(variant_index)];
            variant.type = branch;
            // ada_is_wrapper_field accepts names that start with S, so with this name the lookups
            // descend into the branch for its components.
            variant.name = "S";
            bit_len = std::max(bit_len, variant_offset + static_cast<longest>(branch->length) * bits_per_byte);
            result->length = static_cast<std::uint32_t>((bit_len + 7) / bits_per_byte);
        }
    }

    // A template's length holds the record's alignment in bytes, not its size. With alignment 4, a
    // length of 13 becomes 16; with 0 there is a warning and the length stays as computed.
    const std::uint32_t alignment = template_type->length;
    if (alignment == 0) {
        const std::string_view name = ada_type_name(result);
        if (name.empty())
            report_warning("Invalid type size for <unnamed> detected: %d.", static_cast<int>(alignment));
        else
            report_warning("Invalid type size for `%s' detected: %d.", name, static_cast<int>(alignment));
    } else {
        result->length = static_cast<std::uint32_t>(align_up(result->length, alignment));
    }
    // The values served to read discriminants and are no longer needed once the type is complete.
    value_free_to_mark(mark);
    if (result->length > varsize_limit)
        throw_formatted_error("record type with dynamic size is larger than varsize-limit");
    return result;
}

// For a record without a template, whose components keep their places; just the union of the
// variant part gives way to the branch that applies, or is removed.
type* to_record_with_fixed_variant_part(type* record, object_contents contents, core_addr address, value* dval0)
{
    const int variant_index = variant_field_index(record);
    if (variant_index < 0)
        return record;
    const value_mark mark = value_chain_mark();
    value* dval = dval0 ? dval0 : value_at_contents(record, contents, 0, address);
    type* result = copy_record_shell(record, record->fields(), TYPE_CODE_STRUCT);
    longest length = record->length;
    const field& variant = record->fields()[static_cast<std::size_t>(variant_index)];
    const longest variant_offset = variant.bitpos() / bits_per_byte;
    type* branch = to_fixed_variant_branch_type(variant.type, offset_contents(contents, variant_offset),
                                                offset_address(address, variant_offset), dval);
    if (is_no_branch(branch)) {
        remove_field(result, variant_index);
    } else {
        field& fixed = result->fields()[static_cast<std::size_t>(variant_index)];
        fixed.type = branch;
        fixed.name = "S";
        fixed.bitsize = 0;
        length += branch->length;
    }
    // The record's length included the whole union. A record of 24 bytes with a union of 16 and a
    // branch of 4 comes to 24 + 4 - 16 = 12.
    length -= ada_check_typedef(variant.type)->length;
    // Standard debugging information may say how long the program makes the record, padding and all.
    if (const std::optional<ulongest> given = address ? dynamic_record_length(record, address) : std::nullopt)
        length = std::max(length, static_cast<longest>(*given));
    // The length is unsigned, so a negative result of the subtraction is raised to 0 before the
    // cast.
    result->length = static_cast<std::uint32_t>(std::max<longest>(length, 0));
    value_free_to_mark(mark);
    return result;
}

// If the enclosing record has no component with the discriminant's name, no branch can be chosen,
// and to_fixed_variant_branch_type leaves the variant part whole.
bool is_unchecked_variant(type* variant_union, type* outer)
{
    const std::string name = ada_variant_discrim_name(variant_union);
    return ada_lookup_struct_elt_type(outer, name, false, true) == nullptr;
}

// Whether the discriminant's value is among the choices that the member's name encodes.
bool in_variant(longest discriminant, std::string_view choices)
{
    // The choices follow one another: S and a number, R and two numbers joined by T, or O for all
    // others. With `S1R4T7` and discriminant 5, S1 fails and 4 <= 5 <= 7 succeeds. Text that
    // breaks this form ends the search without a match.
    std::size_t at = 0;
    while (at < choices.size()) {
        switch (choices[at]) {
        case 'S': {
            const std::optional<scanned_number> single = ada_scan_number(choices, at + 1);
            if (!single)
                return false;
            if (discriminant == single->number)
                return true;
            at = single->next;
            break;
        }
        case 'R': {
            const std::optional<scanned_number> low = ada_scan_number(choices, at + 1);
            if (!low || low->next >= choices.size() || choices[low->next] != 'T')
                return false;
            const std::optional<scanned_number> high = ada_scan_number(choices, low->next + 1);
            if (!high)
                return false;
            if (discriminant >= low->number && discriminant <= high->number)
                return true;
            at = high->next;
            break;
        }
        case 'O': return true;
        default: return false;
        }
    }
    return false;
}

// Reads a bound given as a discriminant's name, which runs to the next `__` or the end. In
// `_first__last`, position 1 yields `first` and moves to 6, at the separator. On failure the
// position stays put.
std::optional<longest> scan_discrim_bound(std::string_view bounds, std::size_t& position, value* dval)
{
    if (!dval || position > bounds.size())
        return std::nullopt;
    std::size_t end = bounds.find("__", position);
    if (end == std::string_view::npos)
        end = bounds.size();
    const std::string_view name = bounds.substr(position, end - position);
    value* bound = ada_search_struct_field(name, dval, 0, value_type(dval));
    if (!bound)
        return std::nullopt;
    position = end;
    return value_as_long(bound);
}

// A number is tried first; an identifier cannot begin with a digit, so the two forms do not clash.
std::optional<longest> read_bound(std::string_view bounds, std::size_t& position, value* dval)
{
    if (const std::optional<scanned_number> number = ada_scan_number(bounds, position)) {
        position = number->next;
        return number->number;
    }
    return scan_discrim_bound(bounds, position, dval);
}

// Chooses between a template, a lone variant part and nothing to do. In the last case the record
// itself is marked, so the next call returns at once.
type* to_fixed_record_type(type* record, object_contents contents, core_addr address, value* dval)
{
    if (record->has(TYPE_FIXED_INSTANCE))
        return record;
    if (type* template_type = dynamic_template_type(record))
        return ada_template_to_fixed_record_type_1(template_type, contents, address, dval, true);
    if (variant_field_index(record) >= 0) {
        // There is no discriminant to read from, so the record stays unmarked and a later call
        // with an object can still fix it.
        if (!dval && !contents.data() && address == 0)
            return record;
        return to_record_with_fixed_variant_part(record, contents, address, dval);
    }
    record->set_flags(TYPE_FIXED_INSTANCE);
    return record;
}

// Fixes the record as declared, then refines it: a tagged object takes the type that its tag
// names, and another record may take its size from a variable of the program.
type* fixed_record_of_object(type* record, object_contents contents, core_addr address, bool check_tag)
{
    type* static_type = to_static_fixed_type(record);
    type* fixed = to_fixed_record_type(record, contents, address, nullptr);
    if (check_tag && address != 0 && ada_is_tagged_type(static_type, false)) {
        type* actual = nullptr;
        if (const std::optional<found_field> tag = find_struct_field("_tag", fixed, 0))
            actual = type_from_tag(value_at_contents(tag->field_type, contents, tag->byte_offset, address));
        // Laid out directly from the tag's type, so the tag is not followed a second time. When no
        // type is found for it, the declared one has to serve.
        if (actual)
            return to_fixed_record_type(ada_check_typedef(actual), contents, address, nullptr);
        return fixed;
    }
    const std::string_view name = ada_type_name(fixed);
    if (name.empty())
        return fixed;
    // The program may keep the size in bytes in a variable named after the type; it overrides the
    // computed length.
    const std::optional<longest> size = get_int_var_value(std::string(name) + "___XVZ");
    if (size && *size >= 0 && *size != fixed->length) {
        // Copied first, because other objects may share the type and must keep their length.
        fixed = copy_type(fixed);
        fixed->length = static_cast<std::uint32_t>(std::min<longest>(*size, std::numeric_limits<std::uint32_t>::max()));
        fixed->clear_flags(TYPE_FLAG_STUB);
    }
    return fixed;
}

// Fixes one level by type code. Other kinds of type come back as they are, and so does a union
// without dval, as there is no discriminant to choose by.
type* ada_to_fixed_type_1(type* t, object_contents contents, core_addr address, value* dval, bool check_tag)
{
    t = ada_check_typedef(t);
    // An object of a thin descriptor's type lies at its data, with the bounds before it, while the descriptor's
    // template lays the bounds out first: fixed by the template it would read its bounds from its data. It stays
    // a descriptor, which the array operations read through.
    if (t->code() == TYPE_CODE_STRUCT && ada_type_name(t).ends_with("___XUT"))
        return t;
    switch (t->code()) {
    case TYPE_CODE_STRUCT: return fixed_record_of_object(t, contents, address, check_tag);
    case TYPE_CODE_ARRAY: return to_fixed_array_type(t, dval);
    case TYPE_CODE_UNION: return dval ? to_fixed_variant_branch_type(t, contents, address, dval) : t;
    default: return t;
    }
}

} // namespace

// Names.

std::string_view ada_type_name(type* t)
{
    if (!t)
        return {};
    // The tag name is the second choice and empty text the last, so callers can test prefixes and
    // endings without a null check.
    if (t->name())
        return t->name();
    if (t->tagname())
        return t->tagname();
    return {};
}

// Reads digits and an optional `m` for minus: `12m` gives -12 and the next position 3. Nothing is
// returned if no digit stands at the position or the number does not fit.
std::optional<scanned_number> ada_scan_number(std::string_view text, std::size_t position)
{
    if (position >= text.size() || !is_digit(text[position]))
        return std::nullopt;
    ulongest magnitude = 0;
    while (position < text.size() && is_digit(text[position])) {
        const unsigned digit = static_cast<unsigned>(text[position] - '0');
        // Tested before the multiplication, so the magnitude stays within longest and neither the
        // cast nor the negation below can overflow.
        if (magnitude > (static_cast<ulongest>(std::numeric_limits<longest>::max()) - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
        ++position;
    }
    longest number = static_cast<longest>(magnitude);
    if (position < text.size() && text[position] == 'm') {
        number = -number;
        ++position;
    }
    return scanned_number{number, position};
}

bool ada_is_range_type_name(std::string_view name)
{
    return name.find("___XD") != std::string_view::npos;
}

// Types.

type* ada_check_typedef(type* t)
{
    if (!t)
        return nullptr;
    check_host_stack();
    // This typedef layer is significant and is not stripped, so callers must be ready to get a
    // typedef back.
    if (t->code() == TYPE_CODE_TYPEDEF && t->target_type() && is_fat_pointer_type(t->target_type()))
        return t;
    type* resolved = check_typedef(t);
    // An incomplete enumeration is completed through its tag name. If the search fails, the
    // incomplete type comes back, not null.
    if (!resolved || resolved->code() != TYPE_CODE_ENUM || !resolved->is_stub() || !resolved->tagname())
        return resolved;
    type* complete = ada_find_any_type(resolved->tagname());
    if (!complete || complete == resolved)
        return resolved;
    if (complete->code() == TYPE_CODE_TYPEDEF)
        return ada_check_typedef(complete);
    return complete;
}

// Searches from the selected block, so the answer can depend on the selected frame. A symbol that
// is not a type is passed over and the next domain tried.
type* ada_find_any_type(std::string_view name)
{
    if (name.empty())
        return nullptr;
    const block* scope = get_selected_block();
    for (symbol_domain domain : {VAR_DOMAIN, STRUCT_DOMAIN}) {
        const block_symbol found = lookup_symbol_in_language(name, scope, domain, language_number::c);
        if (found.sym && found.sym->aclass == LOC_TYPEDEF && found.sym->type)
            return found.sym->type;
    }
    return nullptr;
}

// A padding record is one with the single component `F`. Unless trust_pad_over_xvs is set, a
// parallel `___XVS` type rules that out and leaves the type to ada_get_base_type.
bool ada_is_aligner_type(type* t)
{
    t = ada_check_typedef(t);
    if (!t)
        return false;
    if (!trust_pad_over_xvs && ada_find_parallel_type(t, "___XVS"))
        return false;
    return t->code() == TYPE_CODE_STRUCT && t->nfields() == 1 && field_name(t, 0) == "F" && field_type(t, 0);
}

// Follows a parallel `___XVS` record to the type that describes the object: its one component
// either refers to that type or bears its name. Where the trail breaks off, raw itself is
// returned.
type* ada_get_base_type(type* raw)
{
    if (!raw || ada_check_typedef(raw)->code() != TYPE_CODE_STRUCT || ada_is_aligner_type(raw))
        return raw;
    type* namer = ada_find_parallel_type(raw, "___XVS");
    if (!namer)
        return raw;
    namer = ada_check_typedef(namer);
    if (namer->code() != TYPE_CODE_STRUCT || namer->nfields() != 1 || !field_type(namer, 0))
        return raw;
    type* component = field_type(namer, 0);
    if (component->code() == TYPE_CODE_REF)
        return component->target_type() ? component->target_type() : raw;
    type* named = ada_find_any_type(field_name(namer, 0));
    return named ? named : raw;
}

// Padding can be nested, so layers are removed until none is left; the base type is taken last.
type* ada_aligned_type(type* t)
{
    for (int layers = 0; ada_is_aligner_type(t); ++layers) {
        check_host_stack();
        t = field_type(ada_check_typedef(t), 0);
    }
    return ada_get_base_type(t);
}

// Returns an offset in bytes, not an address: the sum of the places of `F` in the nested padding
// records. One layer with `F` at bit 64 gives 8.
int ada_aligned_value_addr(type* t)
{
    int offset = 0;
    while (ada_is_aligner_type(t)) {
        check_host_stack();
        type* aligner = ada_check_typedef(t);
        offset += aligner->fields()[0].bitpos() / bits_per_byte;
        t = field_type(aligner, 0);
    }
    return offset;
}

// Record components.

bool ada_is_variant_part(type* record, int index)
{
    type* member = field_type(record, index);
    if (!member)
        return false;
    type* resolved = ada_check_typedef(member);
    if (resolved->code() == TYPE_CODE_UNION)
        return true;
    // A variant part of varying size is a dynamic component, so its union lies behind the pointer.
    return is_dynamic_field(record, index) && member->target_type() &&
           ada_check_typedef(member->target_type())->code() == TYPE_CODE_UNION;
}

bool ada_is_wrapper_field(type* record, int index)
{
    const std::string_view name = field_name(record, index);
    if (name.empty())
        return false;
    // Ada names are encoded in lower case, so a leading capital marks a component made by the
    // compiler. Lookups search inside it as though its components belonged to the record directly.
    return name.starts_with("PARENT") || name == "REP" || name.starts_with("_parent") || name[0] == 'R' ||
           name[0] == 'S' || name[0] == 'O';
}

// Gives the first variant part, or -1 when there is none or the type is null or not a record.
int variant_field_index(type* record)
{
    if (!record || record->code() != TYPE_CODE_STRUCT)
        return -1;
    for (int i = 0; i < record->nfields(); ++i)
        if (ada_is_variant_part(record, i))
            return i;
    return -1;
}

// In `pkg__rec___kind___XVN` the suffix starts at 15 and the separator before it at 8, which
// leaves `kind`. The result is empty when the name lacks this encoding.
std::string ada_variant_discrim_name(type* variant_union)
{
    if (variant_union && variant_union->code() == TYPE_CODE_PTR)
        variant_union = variant_union->target_type();
    const std::string_view name = ada_type_name(variant_union);
    const std::size_t end = name.rfind("___XVN");
    if (end == std::string_view::npos || end == 0)
        return {};
    std::size_t start = std::string_view::npos;
    // Starting three characters before the suffix keeps its own underscores from being taken for
    // the separator.
    if (end >= 3)
        if (const std::size_t separator = name.rfind("___", end - 3); separator != std::string_view::npos)
            start = separator + 3;
    // A dot separates as well; the later of the two separators wins.
    if (const std::size_t dot = name.rfind('.', end - 1); dot != std::string_view::npos)
        start = start == std::string_view::npos ? dot + 1 : std::max(start, dot + 1);
    if (start == std::string_view::npos || start > end)
        return {};
    return std::string(name.substr(start, end - start));
}

type* ada_variant_discrim_type(type* variant_union, type* outer)
{
    return ada_lookup_struct_elt_type(outer, ada_variant_discrim_name(variant_union), true, true);
}

// Returns the index of the member whose choices include the discriminant, else that of the O
// member, else -1. O is remembered and not returned at once, so its place among the members does
// not matter.
int ada_which_variant_applies(type* variant_union, type* outer, object_contents outer_contents)
{
    const std::string name = ada_variant_discrim_name(variant_union);
    value* record = value_at_contents(outer, outer_contents, 0, 0);
    value* discriminant = ada_value_struct_elt(record, name, true);
    if (!discriminant)
        return -1;
    const longest number = value_as_long(discriminant);
    variant_union = ada_check_typedef(variant_union);
    int others = -1;
    for (int i = 0; i < variant_union->nfields(); ++i) {
        const std::string_view choices = field_name(variant_union, i);
        if (choices.starts_with('O'))
            others = i;
        else if (in_variant(number, choices))
            return i;
    }
    return others;
}

// Searches without an object, so each branch of a variant part is looked into. The offset is added
// to *byte_offset, not stored, so the caller must initialize it; a miss leaves it alone.
type* ada_lookup_struct_elt_type(type* t, std::string_view name, bool ref_ok, bool no_error, int* byte_offset)
{
    check_host_stack();
    if (ref_ok && t) {
        for (int steps = 0;; ++steps) {
            t = ada_check_typedef(t);
            // The limit on steps ends the walk over a pointer type that leads back to itself.
            if ((t->code() != TYPE_CODE_PTR && t->code() != TYPE_CODE_REF) || !t->target_type() || steps > 64)
                break;
            t = t->target_type();
        }
    }
    t = ada_check_typedef(t);
    if (!t || !t->is_struct_or_union()) {
        if (no_error)
            return nullptr;
        if (!t)
            throw_formatted_error("Type (null) is not a structure or union type");
        throw_formatted_error("Type %s is not a structure or union type", type_to_string(t).value_or(""));
    }
    // The static form has real types where the template has pointers.
    t = to_static_fixed_type(t);
    for (int i = 0; i < t->nfields(); ++i) {
        const std::string_view member = field_name(t, i);
        type* member_type = field_type(t, i);
        if (member.empty() || !member_type)
            continue;
        const int position = t->fields()[static_cast<std::size_t>(i)].bitpos() / bits_per_byte;
        if (field_name_matches(member, name)) {
            if (byte_offset)
                *byte_offset += position;
            return ada_check_typedef(member_type);
        }
        if (ada_is_wrapper_field(t, i)) {
            // Begins at 0 because the nested call adds to it; the sum reaches the caller only when
            // the component is found.
            int inner = 0;
            if (type* found = ada_lookup_struct_elt_type(member_type, name, false, true, &inner)) {
                if (byte_offset)
                    *byte_offset += inner + position;
                return found;
            }
        } else if (ada_is_variant_part(t, i)) {
            type* variants = ada_check_typedef(member_type);
            // Goes from last to first, so if several variants have a component of this name, the
            // last one's is returned.
            for (int j = variants->nfields() - 1; j >= 0; --j) {
                int inner = 0;
                type* found = nullptr;
                if (!field_type(variants, j))
                    continue;
                if (field_name_matches(field_name(variants, j), name))
                    found = ada_check_typedef(field_type(variants, j));
                else
                    found = ada_lookup_struct_elt_type(field_type(variants, j), name, false, true, &inner);
                if (found) {
                    if (byte_offset)
                        *byte_offset += inner + position;
                    return found;
                }
            }
        }
    }
    if (no_error)
        return nullptr;
    const std::string shown = type_to_string(t).value_or("");
    if (name.empty())
        throw_formatted_error("Type %s has no component named <null>", shown);
    throw_formatted_error("Type %s has no component named %s", shown, name);
}

// Gives a component's place and type without reading the object. byte_offset is where the record
// starts in the whole object, so nested results count from the object's start. index, if given,
// counts the plain components passed on the way.
std::optional<found_field> find_struct_field(std::string_view name, type* record, int byte_offset, int* index)
{
    check_host_stack();
    record = ada_check_typedef(record);
    if (!record)
        return std::nullopt;
    for (int i = 0; i < record->nfields(); ++i) {
        const field& member = record->fields()[static_cast<std::size_t>(i)];
        const int bit_position = member.bitpos();
        const int offset = byte_offset + bit_position / bits_per_byte;
        if (member.name_or_empty().empty() || !member.type)
            continue;
        // An empty name matches nothing; such a call walks the whole record and leaves its
        // component count in index.
        if (!name.empty() && field_name_matches(member.name_or_empty(), name))
            return found_field{member.type, offset, bit_position % bits_per_byte, static_cast<int>(member.bitsize)};
        if (ada_is_wrapper_field(record, i)) {
            if (std::optional<found_field> found = find_struct_field(name, member.type, offset, index))
                return found;
        } else if (ada_is_variant_part(record, i)) {
            type* variants = ada_check_typedef(member.type);
            for (const field& variant : variants->fields())
                if (std::optional<found_field> found =
                        find_struct_field(name, variant.type, offset + variant.bitpos() / bits_per_byte, index))
                    return found;
        } else if (index) {
            ++*index;
        }
    }
    return std::nullopt;
}

// The record describes the part of the object at byte_offset, which lets the nested calls search
// inside wrappers without a value for each level. Null means not found.
value* ada_search_struct_field(std::string_view name, value* object, int byte_offset, type* record)
{
    check_host_stack();
    record = ada_check_typedef(record);
    if (!record)
        return nullptr;
    for (int i = 0; i < record->nfields(); ++i) {
        const field& member = record->fields()[static_cast<std::size_t>(i)];
        if (member.name_or_empty().empty() || !member.type)
            continue;
        // The callee gets the component's index along with the start of its record, so the
        // component's own position is not added here, unlike in the nested searches below.
        if (field_name_matches(member.name_or_empty(), name))
            return ada_value_primitive_field(object, byte_offset, i, record);
        if (ada_is_wrapper_field(record, i)) {
            if (value* found =
                    ada_search_struct_field(name, object, byte_offset + member.bitpos() / bits_per_byte, member.type))
                return found;
        } else if (ada_is_variant_part(record, i)) {
            type* variants = ada_check_typedef(member.type);
            const int variant_offset = byte_offset + member.bitpos() / bits_per_byte;
            for (const field& variant : variants->fields())
                if (value* found = ada_search_struct_field(
                        name, object, variant_offset + variant.bitpos() / bits_per_byte, variant.type))
                    return found;
        }
    }
    return nullptr;
}

// Accepts a record, or a reference or chain of pointers to one. `t` is the type of the object in
// hand and `target` what it leads to; they are equal when the object is the record itself.
// no_error turns a missing component into null, but errors in reading the program still pass.
value* ada_value_struct_elt(value* object, std::string_view name, bool no_error)
{
    type* t = ada_check_typedef(value_type(object));
    type* target = t;
    auto bad_value = [&]() -> value* {
        if (no_error)
            return nullptr;
        throw_formatted_error("Attempt to extract a component of a value that is not a record.");
    };
    if (t->code() == TYPE_CODE_REF) {
        if (!t->target_type())
            return bad_value();
        target = ada_check_typedef(t->target_type());
        if (target->code() == TYPE_CODE_PTR) {
            object = coerce_ref(object);
            t = target;
        }
    }
    // Ends with `t` as the last pointer and `target` as what it points to, so the record itself
    // has not been read.
    for (int steps = 0; t->code() == TYPE_CODE_PTR; ++steps) {
        if (!t->target_type() || steps > 64)
            return bad_value();
        target = ada_check_typedef(t->target_type());
        if (target->code() != TYPE_CODE_PTR)
            break;
        object = value_ind(object);
        t = target;
    }
    if (!target->is_struct_or_union())
        return bad_value();
    // A record whose layout the program decides is laid out from the object itself.
    if (target != t && is_dynamic_type(target)) {
        object = t->code() == TYPE_CODE_REF ? ada_coerce_ref(object) : ada_value_ind(object);
        t = target = ada_check_typedef(value_type(object));
    }

    value* found = nullptr;
    if (target == t) {
        found = ada_search_struct_field(name, object, 0, t);
    } else {
        const core_addr address =
            t->code() == TYPE_CODE_PTR ? value_as_address(object) : value_address(coerce_ref(object));
        // Needs the address alone, and checks the tag, so components that a derived type adds are
        // found too.
        type* fixed = ada_to_fixed_type(ada_get_base_type(target), {}, address, nullptr, true);
        if (const std::optional<found_field> member = find_struct_field(name, fixed, 0)) {
            // A packed component may not start at a byte, so it is extracted from the whole
            // object.
            if (member->bit_size != 0) {
                value* whole = t->code() == TYPE_CODE_REF ? ada_coerce_ref(object) : ada_value_ind(object);
                found = ada_value_primitive_packed_val(whole, {}, member->byte_offset, member->bit_offset,
                                                       member->bit_size, member->field_type);
            } else {
                // Lazy, so just this component is read, and not before its contents are needed.
                found = value_at_lazy(member->field_type, checked_object_address(address, member->byte_offset));
            }
        }
    }
    if (found || no_error)
        return found;
    throw_formatted_error("There is no member named %s.", name);
}

// Fixing.

type* to_static_fixed_type(type* t)
{
    if (!t)
        return nullptr;
    if (t->has(TYPE_FIXED_INSTANCE))
        return t;
    t = ada_check_typedef(t);
    switch (t->code()) {
    case TYPE_CODE_STRUCT:
        // A parallel template comes before the record's own fields; without one, the record serves
        // as its own template.
        if (type* template_type = dynamic_template_type(t))
            return template_to_static_fixed_type(template_type);
        return template_to_static_fixed_type(t);
    case TYPE_CODE_UNION:
        if (type* parallel = ada_find_parallel_type(t, "___XVU"))
            return template_to_static_fixed_type(parallel);
        return template_to_static_fixed_type(t);
    default: return t;
    }
}

type* ada_to_fixed_type(type* t, object_contents contents, core_addr address, value* dval, bool check_tag)
{
    if (!t)
        return nullptr;
    check_host_stack();
    type* fixed = ada_to_fixed_type_1(t, contents, address, dval, check_tag);
    // Fixing looks through typedefs. If nothing changed beneath, the typedef is returned, which
    // keeps the name under which the object was declared.
    if (t->code() == TYPE_CODE_TYPEDEF && fixed && check_typedef(t)->main_type == fixed->main_type)
        return t;
    return fixed;
}

// A variant whose components take their bounds from the discriminants, as standard debugging information gives
// it, is laid out from the record in the program's memory. Without one, it is refused rather than shown with empty
// components.
type* shaped_variant(type* variant, core_addr address)
{
    type* record = ada_check_typedef(variant);
    if (record->code() != TYPE_CODE_STRUCT || !is_dynamic_type(record))
        return variant;
    if (address != 0)
        return resolve_dynamic_record(record, address);
    for (const field& member : record->fields())
        if (!field_is_static(member) && member.type && is_dynamic_type(member.type))
            throw_formatted_error("The bounds of %s, a component of a variant, come from the discriminants of a "
                                  "record that is not in memory",
                                  member.name_or_empty().empty() ? "a component" : member.name);
    return variant;
}

// Picks the branch that the discriminants in dval select. Without dval, or with a discriminant
// that its record lacks, the variant comes back whole; if no choice matches, an empty record tells
// the caller to drop the part.
type* to_fixed_variant_branch_type(type* variant, object_contents contents, core_addr address, value* dval)
{
    if (!dval || !variant)
        return variant;
    type* variant_union = variant->code() == TYPE_CODE_PTR ? variant->target_type() : variant;
    if (!variant_union)
        return variant;
    if (type* parallel = ada_find_parallel_type(variant_union, "___XVU"))
        variant_union = parallel;
    variant_union = ada_check_typedef(variant_union);
    if (is_unchecked_variant(variant_union, value_type(dval)))
        return variant;
    const int which = ada_which_variant_applies(variant_union, value_type(dval), value_contents(dval));
    if (which < 0)
        return empty_record(variant_union);
    type* member = field_type(variant_union, which);
    if (!member)
        return empty_record(variant_union);
    // The branch gets the same dval, because its components may depend on discriminants of the
    // enclosing record.
    if (is_dynamic_field(variant_union, which) && member->target_type())
        return to_fixed_record_type(ada_check_typedef(member->target_type()), contents, address, dval);
    if (variant_field_index(ada_check_typedef(member)) >= 0)
        return to_fixed_record_type(ada_check_typedef(member), contents, address, dval);
    return shaped_variant(member, address);
}

// Fixes the element type and the bounds of each dimension. Elements are fixed without contents or
// address, since one type must serve for all of them; of the object, only dval has a say.
type* to_fixed_array_type(type* t, value* dval)
{
    check_host_stack();
    t = ada_check_typedef(t);
    if (t->has(TYPE_FIXED_INSTANCE))
        return t;
    const bool packed = ada_is_constrained_packed_array_type(t);
    if (packed) {
        type* decoded = decode_constrained_packed_array_type(t);
        if (!decoded)
            return t;
        t = decoded;
    }
    // This parallel type has one component for each dimension, and the name of that component's
    // type encodes the bounds.
    type* index_description = ada_find_parallel_type(t, "___XA");
    ada_fixup_array_indexes_type(index_description);
    type* result;
    if (!index_description) {
        type* element0 = t->target_type() ? ada_check_typedef(t->target_type()) : nullptr;
        type* element = element0 ? ada_to_fixed_type(element0, {}, 0, dval, true) : nullptr;
        if (element == element0 && !packed)
            result = t;
        else
            result = create_array_type(alloc_type_copy(t), element, t->index_type());
    } else {
        index_description = ada_check_typedef(index_description);
        const int dimensions = index_description->nfields();
        std::vector<type*> levels;
        type* level = t;
        // Takes off one array level for each dimension and remembers it. A type with fewer levels
        // than the description is returned without being fixed.
        for (int i = 0; i < dimensions; ++i) {
            if (!level || check_typedef(level)->code() != TYPE_CODE_ARRAY)
                return t;
            levels.push_back(check_typedef(level));
            level = check_typedef(level)->target_type();
        }
        if (!level)
            return t;
        result = ada_to_fixed_type(ada_check_typedef(level), {}, 0, dval, true);
        // Goes from the innermost dimension outwards, as each finished level is the element type
        // of the next.
        for (int i = dimensions - 1; i >= 0; --i) {
            type* range = to_fixed_range_type(field_type(index_description, i), dval);
            result = create_array_type(alloc_type_copy(levels[static_cast<std::size_t>(i)]), result, range);
        }
    }
    result->main_type->name = t->name();
    if (packed) {
        // The length so far counts elements of whole bytes, so the element count is recovered from
        // it first. Ten elements of one byte, packed at 3 bits, take (30 + 7) / 8 = 4 bytes.
        type* element = check_typedef(result->target_type());
        const longest count = element && element->length ? result->length / element->length : 0;
        const unsigned element_bits = t->fields()[0].bitsize;
        result->fields()[0].bitsize = element_bits;
        result->length = static_cast<std::uint32_t>((count * element_bits + 7) / bits_per_byte);
    }
    result->set_flags(TYPE_FIXED_INSTANCE);
    return result;
}

// Turns bounds encoded in a type's name into a real range. After `___XD`, L and U say that the
// lower and upper bounds stand in the name; a missing letter sends the search to a variable of the
// program. If a bound in the name cannot be read, raw comes back.
type* to_fixed_range_type(type* raw, value* dval)
{
    if (!raw || !raw->name())
        return raw; // an index description that the compiler left without a name describes nothing to fix
    type* base = raw->code() == TYPE_CODE_RANGE && raw->target_type() ? raw->target_type() : raw;
    const std::string_view name = raw->name();
    const std::size_t encoding = name.find("___XD");
    if (encoding == std::string_view::npos) {
        const longest low = ada_discrete_type_low_bound(raw);
        const longest high = ada_discrete_type_high_bound(raw);
        if (low < INT_MIN || high > INT_MAX)
            return raw;
        return create_range_type(alloc_type_copy(raw), raw, low, high);
    }
    const std::string prefix(name.substr(0, encoding));
    std::size_t letter = encoding + 5;
    const std::size_t underscore = name.find('_', letter);
    // For `index___XDLU_1__n` the letters start at 10 and the bounds are `_1__n`. The lower bound
    // reads 1 and leaves position 2, the separator moves it to 4, and the upper bound is the
    // discriminant `n`.
    const std::string_view bounds = underscore == std::string_view::npos ? std::string_view{} : name.substr(underscore);
    const bool has_low = letter < name.size() && name[letter] == 'L';
    const bool has_high_letter = [&] {
        const std::size_t at = letter + (has_low ? 1 : 0);
        return at < name.size() && name[at] == 'U';
    }();
    if ((has_low || has_high_letter) && bounds.empty())
        return raw;
    // Steps over the underscore that opens the bounds.
    std::size_t position = 1;
    longest low;
    if (has_low) {
        const std::optional<longest> read = read_bound(bounds, position, dval);
        if (!read)
            return raw;
        low = *read;
        if (position < bounds.size() && bounds[position] == '_')
            position += 2;
        else if (position < bounds.size() && bounds[position] == '.')
            position += 1;
        ++letter;
    } else if (const std::optional<longest> variable = get_int_var_value(prefix + "___L")) {
        low = *variable;
    } else {
        ada_lim_warning("Unknown lower bound, using 1.");
        low = 1;
    }
    longest high;
    if (letter < name.size() && name[letter] == 'U') {
        const std::optional<longest> read = read_bound(bounds, position, dval);
        if (!read)
            return raw;
        high = *read;
    } else if (const std::optional<longest> variable = get_int_var_value(prefix + "___U")) {
        high = *variable;
    } else {
        // With the upper bound equal to the lower, the range holds a single element.
        ada_lim_warning("Unknown upper bound, using %ld.", static_cast<long>(low));
        high = low;
    }
    type* made = create_range_type(alloc_type_copy(raw), base, low, high);
    made->main_type->name = raw->name();
    return made;
}

// is_no_branch recognizes this record by its name, its length and its lack of fields, so change
// the two together.
type* empty_record(type* template_type)
{
    type* made = alloc_type_copy(template_type);
    made->main_type->code = TYPE_CODE_STRUCT;
    made->main_type->fields = {};
    made->main_type->name = "<empty>";
    made->main_type->tagname = nullptr;
    made->main_type->target_type = nullptr;
    made->length = 0;
    return made;
}

// Values.

value* unwrap_value(value* v)
{
    check_host_stack();
    type* t = ada_check_typedef(value_type(v));
    if (ada_is_aligner_type(t)) {
        // Throws when the component is missing, so `inner` needs no null check.
        value* inner = ada_value_struct_elt(v, "F", false);
        type* inner_type = ada_check_typedef(value_type(inner));
        if (ada_type_name(inner_type).empty())
            inner_type->main_type->name = t->name() ? t->name() : t->tagname();
        return unwrap_value(inner);
    }
    type* base = ada_check_typedef(ada_get_base_type(t));
    // A type that is its own base still has to be fixed if it has a template.
    if (base == t && !ada_find_parallel_type(t, "___XVE"))
        return v;
    return coerce_unspec_val_to_type(v, ada_to_fixed_type(base, {}, value_address(v), nullptr, true));
}

// Views the same object under another type; nothing is converted. The location, bit size and bit
// position carry over, so the result still refers to the place it came from.
value* coerce_unspec_val_to_type(value* v, type* t)
{
    t = ada_check_typedef(t);
    if (value_type(v) == t)
        return v;
    check_size(t);
    value* result;
    // An unread value, or one shorter than the new type, has too few bytes to copy, so the result
    // is left to be read from its location.
    if (value_lazy(v) || t->length > check_typedef(value_type(v))->length) {
        result = allocate_value_lazy(t);
    } else {
        result = allocate_value(t);
        const std::span<const byte> contents = value_contents(v);
        std::copy_n(contents.begin(), std::min<std::size_t>(t->length, contents.size()),
                    value_contents_raw(result).begin());
    }
    set_value_component_location(result, v);
    set_value_bitsize(result, value_bitsize(v));
    set_value_bitpos(result, value_bitpos(v));
    if (value_lval_const(result) == lval_memory)
        set_value_address(result, value_address(v));
    return result;
}

// A value that is not a reference is returned unchanged. Otherwise the target is given its shape,
// read, and then fixed.
value* ada_coerce_ref(value* v)
{
    if (check_typedef(value_type(v))->code() != TYPE_CODE_REF)
        return v;
    value* target = resolve_dynamic_object(coerce_ref(v));
    if (value_lazy(target))
        value_fetch_lazy(target);
    return ada_to_fixed_value(target);
}

value* ada_value_ind(value* v)
{
    return ada_to_fixed_value(value_ind(v));
}

// Reads a variable such as one that holds a bound or a size, as seen from the selected block. No
// variable, or a type of that name, gives nothing; an error in reading passes to the caller.
std::optional<longest> get_int_var_value(std::string_view name)
{
    const block_symbol found = lookup_symbol_in_language(name, get_selected_block(), VAR_DOMAIN, language_number::c);
    if (!found.sym || found.sym->aclass == LOC_TYPEDEF)
        return std::nullopt;
    return value_as_long(value_of_variable(found.sym, found.found_in));
}

// Fixed point.

bool ada_is_fixed_point_type(type* t)
{
    return is_fixed_point_type(t);
}

// An encoding of `_1_100` gives 1 / 100 = 0.01. The result is -1 when the type has no encoding or
// a number in it cannot be read.
double ada_delta(type* t)
{
    const std::optional<std::string_view> encoding = fixed_point_encoding(t);
    if (!encoding)
        return -1;
    double numerator = 0;
    double denominator = 0;
    // The numbers are plain decimal integers; reading them needs no locale.
    std::size_t at = 0;
    // Each call takes an underscore and the number after it and moves `at` on, so the numerator
    // must be read first; the || below keeps that order.
    auto read = [&](double& number) {
        if (at >= encoding->size() || (*encoding)[at] != '_')
            return false;
        ++at;
        const std::size_t start = at;
        while (at < encoding->size() && (is_digit((*encoding)[at]) || (*encoding)[at] == '.'))
            ++at;
        if (at == start)
            return false;
        number = std::strtod(std::string(encoding->substr(start, at - start)).c_str(), nullptr);
        return true;
    };
    if (!read(numerator) || !read(denominator))
        return -1;
    return numerator / denominator;
}

// The stored integer counts steps of the scale: 250 with a scale of 0.01 stands for 2.5.
double ada_fixed_to_float(type* t, longest number)
{
    return static_cast<double>(number) * fixed_point_scale(t);
}

// With a scale of 0.25, 1.4 gives 5.6, which rounds to 6; ada_fixed_to_float turns that back into
// 1.5.
longest ada_float_to_fixed(type* t, double number)
{
    // To the nearest integer, halves away from zero.
    return truncate_to_longest(std::round(number / fixed_point_scale(t)));
}

// An object whose bounds, length or layout the compiler leaves to the program in the standard debugging information,
// rather than in the encodings of names above, takes the type that holds for it; a reference to one refers to it
// with that type.
value* with_shape_of_object(value* v)
{
    type* t = check_typedef(value_type(v));
    if (t->code() != TYPE_CODE_REF)
        return resolve_dynamic_object(v);
    // A reference to a type of static shape returns before its target is touched.
    if (!is_dynamic_type(t->target_type()))
        return v;
    value* target = resolve_dynamic_object(coerce_ref(v));
    // Built anew from the address, because the old reference still has the unresolved target type.
    return value_from_pointer(lookup_reference_type(value_type(target)), value_address(target));
}

// What other modules ask of Ada.

value* ada_to_fixed_value(value* v)
{
    // The shape comes first, so that padding is unwrapped from a type whose own layout is settled.
    v = unwrap_value(with_shape_of_object(v));
    type* t = value_type(v);
    const bool in_memory = value_lval_const(v) == lval_memory;
    const core_addr address = in_memory ? value_address(v) : 0;
    object_contents contents;
    if (!in_memory)
        contents = value_contents_for_printing(v); // a value held only by the debugger is fixed from its bytes
    type* fixed = ada_to_fixed_type(t, contents, address, nullptr, true);
    if (fixed == t)
        return v;
    // No contents are passed, so the object is taken from its address with the fixed type's
    // length.
    if (in_memory)
        return value_from_contents_and_address(fixed, {}, address);
    // With fewer bytes than the fixed type needs, the value is returned as it is instead of
    // reading past its contents.
    if (contents.data() && check_typedef(fixed)->length <= contents.size())
        return value_from_bytes(fixed, contents);
    return v;
}

} // namespace kiv

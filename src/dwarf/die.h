// A debugging information entry in memory, and the links from one to another.
#pragma once

#include "dwarf/attribute.h"
#include "dwarf/attribute_names.h"
#include "symtab/linked_range.h"

namespace kiv {

struct dwarf_loaded_unit;
struct ui_file;

// It lives in the pool of its unit.
struct die_record {
    std::uint16_t tag = 0;
    bool building_full_name = false;
    bool being_expanded = false;
    std::uint32_t abbreviation_number = 0;
    dwarf_offset offset = 0;
    attribute_name_set attribute_names; // of the attributes below, once they have been read
    dwarf_loaded_unit* unit = nullptr;
    die_record* child = nullptr;
    die_record* sibling = nullptr;
    die_record* parent = nullptr;
    std::span<attribute> attributes;

    auto children() const { return linked_range<die_record, &die_record::sibling>(child); }
};

constexpr bool is_structure_tag(std::uint32_t tag)
{
    return tag == DW_TAG_structure_type || tag == DW_TAG_class_type || tag == DW_TAG_union_type ||
           tag == DW_TAG_interface_type;
}

// A type that a C++ class may nest, and that then has a name of its own.
constexpr bool is_nested_type_tag(std::uint32_t tag)
{
    return tag == DW_TAG_typedef || tag == DW_TAG_enumeration_type || is_structure_tag(tag);
}

constexpr bool is_template_parameter_tag(std::uint32_t tag)
{
    return tag == DW_TAG_template_type_param || tag == DW_TAG_template_value_param;
}

// Attributes. A DIE has those of its specification or abstract origin too, except where its own are asked for.
// These are asked for millions of times in reading a large unit, nearly always with a constant name, which makes the
// test of the rough set of names a constant one; so the DIE's own attributes are looked at in line.

inline attribute* die_own_attribute(const die_record* die, dwarf_attribute name)
{
    if (!die->attribute_names.may_have(name))
        return nullptr;
    for (attribute& candidate : die->attributes)
        if (candidate.name == name)
            return &candidate;
    return nullptr;
}

// Those of the DIEs that the DIE's specification or abstract origin leads to, for a DIE that lacks its own.
attribute* die_inherited_attribute(const die_record* die, dwarf_attribute name);

inline attribute* die_find_attribute(const die_record* die, dwarf_attribute name)
{
    if (attribute* found = die_own_attribute(die, name))
        return found;
    return die->attribute_names.may_have_link() ? die_inherited_attribute(die, name) : nullptr;
}

// For an absent attribute these give null, the fallback and false.
inline const char* die_string(const die_record* die, dwarf_attribute name)
{
    const attribute* found = die_find_attribute(die, name);
    return found ? found->string() : nullptr;
}

inline ulongest die_number(const die_record* die, dwarf_attribute name, ulongest fallback = 0)
{
    const attribute* found = die_find_attribute(die, name);
    return found ? found->number() : fallback;
}

inline bool die_flag(const die_record* die, dwarf_attribute name)
{
    return die_number(die, name) != 0;
}

// Under its standard name or its older one.
attribute* die_linkage_name_attribute(const die_record* die);
const char* die_linkage_name(const die_record* die);

bool die_is_declaration(const die_record* die);

// References. Following one may load another unit, and have it expanded along with the present one.

// Null when no DIE starts at the offset.
die_record* follow_die_offset(dwarf_loaded_unit& from, dwarf_offset offset);
die_record* follow_die_reference(const die_record* source, const attribute& reference);

// Takes a type signature as well as a reference.
die_record* follow_die_sig(const die_record* source, const attribute& reference);

// The type unit that a signature attribute names; an error if the file has none such.
signatured_type& referenced_type_unit(const die_record* source, const attribute& signature);

// The DIE's specification, or else its abstract origin, or else null.
die_record* die_origin_of(const die_record* die);

// For debugging the reader.
void print_die_summary(ui_file& stream, int indent, const die_record* die);
void dump_die_tree(const die_record* die, int max_level);

} // namespace kiv

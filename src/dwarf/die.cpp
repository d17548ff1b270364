// Finding a DIE's attributes, and following its references within and across units.
#include "dwarf/die.h"

#include "common/errors.h"
#include "dwarf/cycle_guard.h"
#include "dwarf/per_objfile.h"
#include "dwarf/unit_cache.h"
#include "dwarf/unit_reader.h"
#include "ui/ui_file.h"

#include <algorithm>
#include <ranges>

namespace kiv {
namespace {

die_record* find_die_in_unit(dwarf2_per_cu& unit, dwarf_offset offset, language_number pretend_language)
{
    const dwarf_loaded_unit* loaded = load_cu(unit, pretend_language);
    return loaded ? loaded->find_die(offset) : nullptr;
}

} // namespace

// The first of the DIE's own attributes of the name, or else those of the DIE that the last of its specification and
// abstract origin leads to, and so on. The caller has looked at the DIE's own.
attribute* die_inherited_attribute(const die_record* die, dwarf_attribute name)
{
    cycle_guard guard;
    guard.revisits(die);
    while (true) {
        const auto link = std::ranges::find_if(die->attributes | std::views::reverse, [](const attribute& candidate) {
            return candidate.name == DW_AT_specification || candidate.name == DW_AT_abstract_origin;
        });
        if (link == std::ranges::rend(die->attributes))
            return nullptr;
        die = follow_die_reference(die, *link);
        if (guard.revisits(die))
            return nullptr;
        if (attribute* found = die_own_attribute(die, name))
            return found;
        if (!die->attribute_names.may_have_link())
            return nullptr;
    }
}

attribute* die_linkage_name_attribute(const die_record* die)
{
    attribute* found = die_find_attribute(die, DW_AT_linkage_name);
    return found ? found : die_find_attribute(die, DW_AT_MIPS_linkage_name);
}

const char* die_linkage_name(const die_record* die)
{
    const attribute* found = die_linkage_name_attribute(die);
    return found ? found->string() : nullptr;
}

// A definition inherits the flag of the declaration that it completes, hence the second test.
bool die_is_declaration(const die_record* die)
{
    return die_flag(die, DW_AT_declaration) && !die_find_attribute(die, DW_AT_specification);
}

die_record* follow_die_offset(dwarf_loaded_unit& from, dwarf_offset offset)
{
    if (from.header.contains(offset))
        return find_die_in_unit(from.per_cu, offset, language_number::minimal);

    // Nothing leads out of a type unit, nor from a split file back to the object file.
    if (from.per_cu.is_debug_types || from.split_unit)
        return nullptr;
    dwarf2_per_cu& target = dwarf2_find_containing_comp_unit(from.dwarf, offset);
    queue_unit_if_needed(from, target, from.language);
    return find_die_in_unit(target, offset, from.language);
}

die_record* follow_die_reference(const die_record* source, const attribute& reference)
{
    const dwarf_offset offset = reference.referenced_offset();
    die_record* die = follow_die_offset(*source->unit, offset);
    if (!die)
        throw_formatted_error("Dwarf Error: Cannot find DIE at 0x%x referenced from DIE at 0x%x [in module %s]", offset,
                              source->offset, source->unit->module());
    return die;
}

signatured_type& referenced_type_unit(const die_record* source, const attribute& signature)
{
    if (!signature.type_unit())
        throw_formatted_error("Dwarf Error: Cannot find signatured DIE referenced from DIE at 0x%x [in module %s]",
                              source->offset, source->unit->module());
    return *signature.type_unit();
}

die_record* follow_die_sig(const die_record* source, const attribute& reference)
{
    if (reference.is_reference())
        return follow_die_reference(source, reference);
    if (!reference.is_signature()) {
        print_die_summary(*std_err_stream, 0, source);
        throw_formatted_error("Dwarf Error: Expected reference attribute [in module %s]", source->unit->module());
    }

    signatured_type& target = referenced_type_unit(source, reference);
    queue_unit_if_needed(*source->unit, target, language_number::minimal);
    const dwarf_loaded_unit* loaded = load_cu(target);
    die_record* die = loaded ? loaded->find_die(target.type_offset_in_section) : nullptr;
    if (!die)
        throw_formatted_error(
            "Dwarf Error: Cannot find signatured DIE at 0x%x referenced from DIE at 0x%x [in module %s]",
            target.type_offset_in_section, source->offset, source->unit->module());
    return die;
}

die_record* die_origin_of(const die_record* die)
{
    const attribute* link = die_find_attribute(die, DW_AT_specification);
    if (!link)
        link = die_find_attribute(die, DW_AT_abstract_origin);
    return link ? follow_die_reference(die, *link) : nullptr;
}

} // namespace kiv

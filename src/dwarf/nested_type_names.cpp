// Telling from the names that the DIEs give the types nested in a unit's instances whether a search may want them.
#include "dwarf/nested_type_names.h"

#include "common/catchers.h"
#include "common/stack_guard.h"
#include "dwarf/canonical_names.h"
#include "dwarf/die.h"
#include "dwarf/die_reader.h"
#include "dwarf/names.h"
#include "dwarf/per_objfile.h"
#include "dwarf/unit_reader.h"
#include "lang/cxx/names.h"
#include "symtab/lazy_symbols.h"
#include "symtab/partial_symtab.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace kiv {

namespace {

// A name of a class or typedef as the full reader spells it from the DIE's, canonically. The units share most of
// these names, which are parsed once, as the full reader's are.
std::string_view canonical_spelling_of(dwarf2_per_objfile& dwarf, const char* name)
{
    const std::string_view text = name;
    if (is_plain_identifier(text))
        return text;
    const char* known = dwarf.canonical_names.find(name);
    if (!known) {
        const std::optional<std::string_view> canonical =
            cp_canonicalize_compound_in_place(text, dwarf.partial_spellings.get());
        known = canonical && *canonical != text ? dwarf.pool().copy_string(*canonical) : name;
        dwarf.canonical_names.add(name, known);
    }
    return known;
}

// What the names of a unit's nested types need of a DIE's attributes.
struct nested_type_attributes {
    const char* name = nullptr;
    bool is_declaration = false;
    bool named_elsewhere = false; // by a specification, an abstract origin, a type unit or a linkage name
};

nested_type_attributes read_nested_type_attributes(die_reader_state& reader, const abbreviation& entry)
{
    nested_type_attributes read;
    for (const attribute_spec& spec : entry.attributes)
        switch (spec.name) {
        case DW_AT_name: read.name = reader.read_unexamined_string(spec); break;
        case DW_AT_declaration: read.is_declaration = reader.read_flag(spec); break;
        case DW_AT_specification:
        case DW_AT_abstract_origin:
        case DW_AT_extension:
        case DW_AT_signature:
        case DW_AT_linkage_name:
        case DW_AT_MIPS_linkage_name:
            read.named_elsewhere = true;
            reader.skip_form(spec.form);
            break;
        default: reader.skip_form(spec.form);
        }
    return read;
}

// Reads the types nested in a scope, whose attributes the reader has passed, as the full reader names them after it,
// and reads past its children.
class nested_type_reader {
public:
    nested_type_reader(die_reader_state& reader, dwarf2_per_cu& unit) : reader_(reader), unit_(unit) {}

    struct scope {
        bool has_template_arguments = false;
        bool nests = false;
    };

    scope read_children()
    {
        check_host_stack();
        scope read;
        while (const abbreviation* entry = reader_.read_abbreviation()) {
            const std::uint32_t tag = entry->tag;
            read.has_template_arguments |= is_template_parameter_tag(tag);
            // Most members are fields, whose abbreviations hold no value: they are skipped whole.
            if (tag == DW_TAG_member && entry->has_const_value && entry->has_declaration) {
                read_member(*entry);
                continue;
            }
            if (!is_nested_type_tag(tag)) {
                reader_.skip_die(*entry);
                continue;
            }
            const nested_type_attributes type = read_nested_type_attributes(reader_, *entry);
            const bool is_class = is_structure_tag(tag);
            scope inner;
            if (is_class && entry->has_children && !type.is_declaration)
                inner = read_children();
            else if (entry->has_children)
                reader_.skip_children();
            if (type.is_declaration)
                continue;
            read.nests = true;
            note(tag, type, inner);
        }
        return read;
    }

private:
    // A static member with a value, whose name the unit spells after its class.
    void read_member(const abbreviation& entry)
    {
        const char* name = nullptr;
        bool is_declaration = false, is_external = false, has_value = false;
        for (const attribute_spec& spec : entry.attributes)
            switch (spec.name) {
            case DW_AT_name: name = reader_.read_unexamined_string(spec); break;
            case DW_AT_declaration: is_declaration = reader_.read_flag(spec); break;
            case DW_AT_external: is_external = reader_.read_flag(spec); break;
            case DW_AT_const_value:
                has_value = true;
                reader_.skip_form(spec.form);
                break;
            default: reader_.skip_form(spec.form);
            }
        if (entry.has_children)
            reader_.skip_children();
        if (name && *name && is_declaration && is_external && has_value)
            unit_.nested_constant_names.push_back(name);
    }

    // A class without a name may be named after a typedef, or name the types in it after where it lies; a typedef or
    // enumeration without one is not spelt. An enumeration's name stands as the DIE gives it.
    void note(std::uint32_t tag, const nested_type_attributes& type, scope inner)
    {
        const bool is_class = is_structure_tag(tag);
        if (!type.name || !*type.name) {
            if (is_class && (type.named_elsewhere || inner.nests))
                unit_.nested_names_untold = true;
        } else if (type.named_elsewhere ||
                   (tag == DW_TAG_enumeration_type && !is_plain_identifier(type.name))) {
            unit_.nested_names_untold = true;
        } else {
            (is_class && inner.has_template_arguments ? unit_.nested_instance_names : unit_.nested_type_names)
                .push_back(type.name);
        }
    }

    die_reader_state& reader_;
    dwarf2_per_cu& unit_;
};

// Reads the names of the types nested in the unit's instances from their DIEs alone, each name once; false where the
// unit is being read, or could not be read so.
bool read_nested_type_names(dwarf2_per_cu& unit)
{
    dwarf2_per_objfile& dwarf = *unit.owner;
    if (dwarf.expanding || currently_reading_symtab || !dwarf.expansion_queue.empty() || unit.cu)
        return false;
    bool read = false;
    capture_exception(
        [&] {
            init_cutu_and_read_dies(unit, unit_retention::discard, [&](die_reader_state& reader, die_record*, bool) {
                for (const dwarf_offset offset : unit.instances_with_nested_types) {
                    reader.seek(offset);
                    const abbreviation* entry = reader.read_abbreviation();
                    if (!entry)
                        continue;
                    // A defined instance without a name of its own has no symbol that answers for it; the skim has
                    // looked at the text of its name.
                    const nested_type_attributes instance = read_nested_type_attributes(reader, *entry);
                    if (!instance.is_declaration && (!instance.name || instance.named_elsewhere))
                        unit.nested_names_untold = true;
                    if (entry->has_children)
                        nested_type_reader(reader, unit).read_children();
                }
                read = true;
            });
        },
        catch_mask::error);
    if (!read) {
        unit.nested_type_names.clear();
        unit.nested_instance_names.clear();
        unit.nested_constant_names.clear();
        return false;
    }
    for (std::vector<const char*>* names : {&unit.nested_type_names, &unit.nested_instance_names, &unit.nested_constant_names}) {
        std::ranges::sort(*names, std::less<>());
        names->erase(std::ranges::unique(*names).begin(), names->end());
        names->shrink_to_fit();
    }
    unit.nested_names_read = true;
    return true;
}

// Whether a search may want one of the names that the unit spells for the types nested in its instances, or with
// WITH_CONSTANTS for their static members with a value, from the ends of those names. The DIEs name an instance's
// nested type after the class, and an instance without its template arguments in its name after them too, which only
// the spelling tells; a member is named after the classes around it.
bool nested_names_may_match(partial_symtab* pst, name_matcher match_name, name_end_matcher may_match,
                            bool with_constants)
{
    dwarf2_per_cu& unit = *static_cast<dwarf2_per_cu*>(pst->reader_data);
    if (unit.nested_names_untold ||
        std::ranges::any_of(unit.declared_instance_names, [&](const std::string& name) { return match_name(name.c_str()); }))
        return true;
    // Reading the names may find some that cannot be told so.
    const bool read_now = !unit.nested_names_read;
    if (read_now && (!read_nested_type_names(unit) || unit.nested_names_untold))
        return true;
    std::string end;
    auto may_match_name = [&](const char* name) {
        if (names_no_class(name))
            return true;
        end.assign("::").append(canonical_spelling_of(*unit.owner, name));
        return may_match(end);
    };
    const auto may_match_instance = [&] {
        if (unit.nested_instance_names.empty())
            return false;
        const std::vector<std::string_view> words(unit.local_type_names.begin(), unit.local_type_names.end());
        const unqualified_words local_types(words);
        return std::ranges::any_of(unit.nested_instance_names, [&](const char* name) {
            return !std::strchr(name, '<') || local_types.held_by(name) || may_match_name(name);
        });
    };
    auto may_match_constant = [&](const char* name) {
        end.assign("::").append(name);
        return may_match(end);
    };
    if ((with_constants && std::ranges::any_of(unit.nested_constant_names, may_match_constant)) ||
        std::ranges::any_of(unit.nested_type_names, may_match_name) || may_match_instance())
        return true;
    // Nothing reads the unit for this search: the pages of its DIEs go back to the host.
    if (read_now)
        release_unit_pages(unit);
    return false;
}

} // namespace

bool unit_nested_types_may_match(partial_symtab* pst, name_matcher match_name, name_end_matcher may_match)
{
    return nested_names_may_match(pst, match_name, may_match, false);
}

// A member's name holds those of the classes around it: a match that their ends hold is one of the nested types'.
bool unit_static_constants_may_match(partial_symtab* pst, name_matcher match_name, name_end_matcher may_match)
{
    return nested_names_may_match(pst, match_name, may_match, true);
}

} // namespace kiv

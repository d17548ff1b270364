// Listing the type units of a file, and gathering them into groups that share a line table.
#include "dwarf/type_units.h"

#include "common/number_format.h"
#include "dwarf/diagnostics.h"
#include "dwarf/die.h"
#include "dwarf/partial_symbols.h"
#include "dwarf/per_objfile.h"
#include "dwarf/settings.h"
#include "dwarf/unit_reader.h"
#include "ruk/file.h"
#include "symtab/partial_symtab.h"
#include "ui/output.h"

#include <algorithm>

namespace kiv {
namespace {

// Units without a line table are grouped in tens, under keys that no line table has.
constexpr int lineless_group_size = 10;
constexpr std::uint64_t lineless_key = std::uint64_t{1} << 63;

type_unit_group& make_group(dwarf2_per_objfile& dwarf, std::uint64_t line_key)
{
    type_unit_group& group = dwarf.all_type_unit_groups.emplace_back();
    group.owner = &dwarf;
    group.is_debug_types = true;
    if (!dwarf.using_index) {
        const std::string name = line_key & lineless_key ? string_printf("<type_units_%d>", line_key & ~lineless_key)
                                                         : string_printf("<type_units_at_0x%x>", line_key);
        create_unit_psymtab(group, name)->anonymous = true;
    }
    return group;
}

// In this order the units that share an abbreviation table come together, and it is read once.
std::vector<signatured_type*> units_by_abbreviation_table(dwarf2_per_objfile& dwarf)
{
    std::multimap<std::uint64_t, signatured_type*> by_offset;
    for (signatured_type& unit : dwarf.all_type_units) {
        dwarf.read(*unit.section);
        const std::uint64_t offset = read_comp_unit_head(*unit.section, unit.offset, unit_kind::type).abbrev_offset;
        dwarf.type_unit_counts.unique_abbreviation_tables += !by_offset.contains(offset);
        by_offset.emplace(offset, &unit);
    }

    std::vector<signatured_type*> units;
    for (const auto& [offset, unit] : by_offset)
        units.push_back(unit);
    return units;
}

void trace_statistics(const dwarf2_per_objfile& dwarf)
{
    log_printf("Done building type unit groups:\n");
    log_printf("  %d TUs\n", dwarf.all_type_units.size());
    log_printf("  %d uniq abbrev tables\n", dwarf.type_unit_counts.unique_abbreviation_tables);
    log_printf("  %d symtabs from stmt_list entries\n", dwarf.all_type_unit_groups.size());
    log_printf("  %d symtab sharers\n", dwarf.type_unit_counts.with_line_table);
    log_printf("  %d type units without a stmt_list\n", dwarf.type_unit_counts.without_line_table);
}

} // namespace

std::vector<type_unit_header> read_type_unit_headers(dwarf2_per_objfile& dwarf, dwo_file* split_file)
{
    auto& sections = split_file ? split_file->types : dwarf.types;
    dwarf2_section_info& abbreviations = split_file ? split_file->abbrev : dwarf.abbrev;
    if (!sections.empty() && dwarf2_read_debug)
        log_printf("Reading .debug_types%s for %s:\n", split_file ? ".dwo" : "", sections.front().file_name());

    std::vector<type_unit_header> units;
    std::unordered_map<std::uint64_t, std::size_t> index_by_signature;
    for (dwarf2_section_info& section : sections) {
        for (dwarf_offset offset = 0; offset < dwarf.read(section).size();) {
            const comp_unit_head header =
                read_checked_unit_head(dwarf, section, abbreviations, offset, unit_kind::type);
            offset = header.end();
            if (!unit_has_dies(section, header))
                continue;

            const auto [entry, is_new] = index_by_signature.try_emplace(header.signature, units.size());
            if (is_new)
                units.emplace_back();
            else
                complaint("debug type entry at offset 0x%x is duplicate to the entry at offset 0x%x, signature 0x%s",
                          header.offset, units[entry->second].header.offset, hex_fixed_width(header.signature, 8));
            units[entry->second] = {&section, header};
            if (dwarf2_read_debug)
                log_printf("  offset 0x%x, signature 0x%s\n", header.offset, hex_fixed_width(header.signature, 8));
        }
    }
    return units;
}

void add_type_unit(dwarf2_per_objfile& dwarf, dwarf2_section_info& section, dwarf_offset offset,
                   std::uint64_t signature, dwarf_offset type_offset)
{
    signatured_type& unit = dwarf.all_type_units.emplace_back();
    unit.owner = &dwarf;
    unit.section = &section;
    unit.offset = offset;
    unit.is_debug_types = true;
    unit.signature = signature;
    unit.type_offset_in_tu = type_offset;
    dwarf.signatured_types[signature] = &unit;
}

void create_all_type_units(dwarf2_per_objfile& dwarf)
{
    for (const auto& [section, header] : read_type_unit_headers(dwarf, nullptr))
        add_type_unit(dwarf, *section, header.offset, header.signature, header.type_offset);
}

type_unit_group& type_unit_group_of(const die_record* top)
{
    const dwarf_loaded_unit& unit = *top->unit;
    auto& member = static_cast<signatured_type&>(unit.per_cu);
    if (member.group)
        return *member.group;

    type_unit_statistics& counts = unit.dwarf.type_unit_counts;
    std::uint64_t line_key;
    if (const attribute* line_table = die_own_attribute(top, DW_AT_stmt_list)) {
        line_key = line_table->number();
        ++counts.with_line_table;
    } else {
        line_key = lineless_key | static_cast<std::uint64_t>(counts.without_line_table++ / lineless_group_size);
    }

    type_unit_group*& group =
        unit.dwarf.type_unit_groups[{unit.split_unit ? unit.split_unit->file : nullptr, line_key}];
    if (!group)
        group = &make_group(unit.dwarf, line_key);
    group->members.push_back(&member);
    member.group = group;
    return *group;
}

void build_type_unit_groups(dwarf2_per_objfile& dwarf, function_ref<void(die_reader_state&, die_record*)> read_member)
{
    if (dwarf.all_type_units.empty() || std::exchange(dwarf.type_unit_groups_built, true))
        return;
    if (dwarf2_read_debug)
        log_printf("Building type unit groups ...\n");

    for (signatured_type* unit : units_by_abbreviation_table(dwarf))
        init_cutu_and_read_dies(*unit, unit_retention::discard,
                                [&](die_reader_state& reader, die_record* top, bool has_children) {
                                    if (!has_children)
                                        return;
                                    type_unit_group_of(top);
                                    read_member(reader, top);
                                });
    if (dwarf2_read_debug)
        trace_statistics(dwarf);
}

} // namespace kiv

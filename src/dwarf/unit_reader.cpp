// Reading a unit's header and top DIE, from the object file or from the split file that its skeleton names.
#include "dwarf/unit_reader.h"

#include "common/errors.h"
#include "common/number_format.h"
#include "dwarf/diagnostics.h"
#include "dwarf/die.h"
#include "dwarf/per_objfile.h"
#include "dwarf/settings.h"
#include "lang/language.h"
#include "ui/output.h"

namespace kiv {
namespace {

struct opened_unit {
    die_reader_state reader;
    die_record* top;
    bool has_children;
};

void trace_reading(const dwarf2_per_cu& unit)
{
    if (dwarf2_die_debug)
        log_printf("Reading %s unit at offset 0x%x\n", unit.is_debug_types ? "type" : "comp", unit.offset);
}

// None for a unit without DIEs.
std::optional<opened_unit> open_unit(dwarf_loaded_unit& unit, dwarf2_section_info& section, dwarf_offset offset,
                                     dwo_file* split_file)
{
    dwarf2_section_info& abbreviations = split_file ? split_file->abbrev : unit.dwarf.abbrev;
    unit.header = read_checked_unit_head(unit.dwarf, section, abbreviations, offset, unit.per_cu.kind());
    unit.per_cu.header = unit.header;
    if (!unit_has_dies(section, unit.header))
        return std::nullopt;

    die_reader_state reader(unit, section, abbreviations, split_file);
    const auto [top, has_children] = reader.read_die_with_attributes();
    return top ? std::optional(opened_unit{reader, top, has_children}) : std::nullopt;
}

const dwo_unit& find_split_unit(dwarf_loaded_unit& unit, const die_record* skeleton, const char* file_name)
{
    const dwarf2_per_cu& per_cu = unit.per_cu;
    const attribute* dwo_id = die_own_attribute(skeleton, DW_AT_GNU_dwo_id);
    if (!per_cu.is_debug_types && !dwo_id)
        throw_formatted_error("Dwarf Error: missing dwo_id [in module %s]", file_name);
    const std::uint64_t id = per_cu.is_debug_types ? unit.header.signature : dwo_id->number();

    if (dwo_file* file = lookup_dwo_file(unit.dwarf, file_name, die_string(skeleton, DW_AT_comp_dir))) {
        const auto& units = per_cu.is_debug_types ? file->type_units : file->comp_units;
        if (const auto found = units.find(id); found != units.end())
            return found->second;
        const char* kind = per_cu.is_debug_types ? "TU" : "CU";
        complaint("Could not find DWO %s referenced by %s at offset 0x%x [in module %s]", kind, kind, per_cu.offset,
                  unit.module());
    }
    throw_error(error_code::not_found,
                "Dwarf Error: CU at offset 0x%x references unknown DWO with ID %s [in module %s]", per_cu.offset,
                hex_fixed_width(id, 8), unit.module());
}

// What needs relocating stays in the skeleton; the rest of the reader expects to find it in the top DIE.
void inherit_skeleton_attributes(die_record* top, const die_record* skeleton)
{
    std::vector<attribute> attributes(top->attributes.begin(), top->attributes.end());
    for (const dwarf_attribute name : {DW_AT_stmt_list, DW_AT_low_pc, DW_AT_high_pc, DW_AT_ranges, DW_AT_comp_dir}) {
        if (name == DW_AT_stmt_list && top->unit->per_cu.is_debug_types)
            continue;
        if (const attribute* inherited = die_own_attribute(skeleton, name))
            attributes.push_back(*inherited);
    }
    top->attributes = top->unit->pool.copy_array(attributes);
    top->attribute_names = attribute_name_set(top->attributes);
}

std::optional<opened_unit> open_split_unit(dwarf_loaded_unit& unit, const opened_unit& skeleton, const char* file_name)
{
    if (skeleton.has_children)
        throw_formatted_error(
            "Dwarf Error: compilation unit with DW_AT_GNU_dwo_name has children (offset 0x%x) [in module %s]",
            unit.per_cu.offset, unit.per_cu.section->file_name());

    unit.per_cu.address_base = die_number(skeleton.top, DW_AT_GNU_addr_base);
    unit.ranges_base = die_number(skeleton.top, DW_AT_GNU_ranges_base);
    const dwo_unit& split = find_split_unit(unit, skeleton.top, file_name);
    unit.split_unit = &split;

    std::optional<opened_unit> opened = open_unit(unit, *split.section, split.offset, split.file);
    if (opened)
        inherit_skeleton_attributes(opened->top, skeleton.top);
    return opened;
}

std::optional<opened_unit> open_unit_following_skeleton(dwarf_loaded_unit& unit)
{
    dwarf2_per_cu& per_cu = unit.per_cu;
    std::optional<opened_unit> opened = open_unit(unit, *per_cu.section, per_cu.offset, nullptr);
    per_cu.length = unit.header.total_length();
    const attribute* file_name = opened ? die_own_attribute(opened->top, DW_AT_GNU_dwo_name) : nullptr;
    return file_name && file_name->string() ? open_split_unit(unit, *opened, file_name->string()) : opened;
}

language_number language_of_code(ulongest code)
{
    switch (code) {
    case DW_LANG_C89:
    case DW_LANG_C:
    case DW_LANG_C99:
    case DW_LANG_C11: return language_number::c;
    case DW_LANG_C_plus_plus:
    case DW_LANG_C_plus_plus_03:
    case DW_LANG_C_plus_plus_11:
    case DW_LANG_C_plus_plus_14: return language_number::cplus;
    case DW_LANG_Ada83:
    case DW_LANG_Ada95: return language_number::ada;
    case DW_LANG_Fortran77:
    case DW_LANG_Fortran90:
    case DW_LANG_Fortran95: return language_number::fortran;
    case DW_LANG_Pascal83: return language_number::pascal;
    case DW_LANG_Modula2: return language_number::modula2;
    case DW_LANG_Java: return language_number::java;
    case DW_LANG_ObjC: return language_number::objc;
    case DW_LANG_D: return language_number::d;
    case DW_LANG_Go: return language_number::go;
    case DW_LANG_Mips_Assembler: return language_number::assembly;
    default: return language_number::minimal;
    }
}

} // namespace

void init_cutu_and_read_dies(dwarf2_per_cu& unit, unit_retention retention, unit_reader_callback read)
{
    KIV_ASSERT(!unit.is_group());
    trace_reading(unit);

    std::unique_ptr<dwarf_loaded_unit> fresh;
    if (!unit.cu) {
        fresh = std::make_unique<dwarf_loaded_unit>(unit);
        unit.cu = fresh.get();
    }

    std::optional<opened_unit> opened = open_unit_following_skeleton(*unit.cu);
    if (unit.is_debug_types)
        static_cast<signatured_type&>(unit).type_offset_in_section =
            unit.cu->header.offset + unit.cu->header.type_offset;
    if (!opened)
        return;

    read(opened->reader, opened->top, opened->has_children);
    if (fresh && retention == unit_retention::keep)
        unit.owner->cached_units.push_back(std::move(fresh));
}

void init_cutu_and_read_dies_no_follow(dwarf2_per_cu& unit, dwo_file* split_file, unit_reader_callback read)
{
    trace_reading(unit);
    dwarf2_per_cu scratch{.owner = unit.owner, .section = unit.section, .is_debug_types = unit.is_debug_types};
    dwarf_loaded_unit loaded(scratch);
    std::optional<opened_unit> opened = open_unit(loaded, *unit.section, unit.offset, split_file);
    unit.length = loaded.header.total_length();
    if (opened)
        read(opened->reader, opened->top, opened->has_children);
}

dwarf_loaded_unit* load_cu(dwarf2_per_cu& unit, language_number pretend_language)
{
    if (unit.cu && !unit.cu->dies.empty())
        return unit.cu;

    init_cutu_and_read_dies(unit, unit_retention::keep,
                            [&](die_reader_state& reader, die_record* top, bool has_children) {
                                reader.unit().set_dies(reader.read_die_tree(top, has_children));
                                set_unit_language(reader.unit(), top, pretend_language);
                                find_unit_base_address(reader.unit(), top);
                            });
    return unit.cu;
}

void set_unit_language(dwarf_loaded_unit& unit, const die_record* top, language_number pretend_language)
{
    const attribute* code = die_own_attribute(top, DW_AT_language);
    unit.language = code ? language_of_code(code->number()) : pretend_language;
    // A language that this debugger does not support is read as one of which nothing more is known.
    if (!language_record_by_number(unit.language))
        unit.language = language_number::minimal;
    unit.language_details = language_record_by_number(unit.language);
    if (const attribute* producer = die_own_attribute(top, DW_AT_producer))
        unit.producer = producer->string();
}

void find_unit_base_address(dwarf_loaded_unit& unit, const die_record* top)
{
    const attribute* base = die_own_attribute(top, DW_AT_entry_pc);
    if (!base)
        base = die_own_attribute(top, DW_AT_low_pc);
    unit.base_address = base ? std::optional(base->address()) : std::nullopt;
}

} // namespace kiv

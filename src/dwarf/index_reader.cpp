// Attaching an index to its object file, and reading from it. An index that cannot be used is no error: the file is
// then read in the ordinary way.
#include "dwarf/index_reader.h"

#include "common/errors.h"
#include "common/paths.h"
#include "dwarf/die.h"
#include "dwarf/line_header.h"
#include "dwarf/per_objfile.h"
#include "dwarf/settings.h"
#include "dwarf/type_units.h"
#include "dwarf/unit_header.h"
#include "dwarf/unit_reader.h"
#include "lang/cxx/names.h"
#include "lang/language.h"
#include "symtab/address_map.h"
#include "symtab/objfile.h"
#include "utility/text.h"

#include <algorithm>
#include <array>
#include <bit>

namespace kiv {
namespace {

// Checks an object file's index section, fills the unit lists and the address map from it, and
// later answers lookups of names, units and line table files. Attaching comes first: attach_index
// finishes its checks before it adds anything, then loads compilation units, type units and
// addresses in that order, and keeps the symbol table and constant pool as a view of the section.
// A name search probes that table, and the unit numbers in the entries it returns are meant for
// dw2_get_cu. File names come from the line table headers on first request, and are cached by unit
// and by line table.
constexpr std::size_t comp_unit_entry_size = 16, type_unit_entry_size = 24, address_entry_size = 20;

bool version_is_usable(std::uint32_t version, const std::string& file_name)
{
    // The flags are static, so each warning appears once in a session, however many files have
    // such an index.
    static bool warned_of_obsolete = false, warned_of_deprecated = false;
    if (version < 4) {
        if (!std::exchange(warned_of_obsolete, true))
            report_warning("Skipping obsolete .kiv_index section in %s.", file_name);
        return false;
    }
    if (version < 6 && !use_deprecated_index_sections) {
        if (!std::exchange(warned_of_deprecated, true))
            report_warning("Skipping deprecated .kiv_index section in %s.\n"
                           "Do \"set use-deprecated-index-sections on\" before the file is read\n"
                           "to use the section anyway.",
                           file_name);
        return false;
    }
    // A version above index_version is refused without a warning. Versions 4 and 5 get this far
    // only when the setting admits deprecated sections.
    return version <= index_version;
}

using index_areas = std::array<std::span<const byte>, index_area_count>;

// Each area reaches to the start of the next.
std::optional<index_areas> locate_areas(std::span<const byte> section)
{
    if (section.size() < index_header_size)
        return std::nullopt;
    index_areas areas;
    // Going from the last area back, section is cut to end where the area just found begins. In a
    // section of 100 bytes whose last area starts at 80, that area is bytes 80 to 99, and the one
    // before it can reach no further than byte 79.
    for (std::size_t area = areas.size(); area-- > 0;) {
        const std::uint32_t start = load_u32(&section[4 + 4 * area], index_byte_order);
        // Refusing a start inside the header also keeps the header words readable after section
        // has been cut. Starts that are out of order fail here too, while two equal starts merely
        // give an empty area.
        if (start < index_header_size || start > section.size())
            return std::nullopt;
        areas[area] = section.subspan(start);
        section = section.first(start);
    }
    return areas;
}

void read_comp_unit_list(dwarf2_per_objfile& dwarf, std::span<const byte> list)
{
    // Braced initialisers are evaluated from left to right, so the offset is read before the
    // length. A unit's position in this list is its number in the rest of the index.
    for (byte_cursor in(list, index_byte_order); in.has(comp_unit_entry_size);)
        dwarf.all_comp_units.push_back({.owner = &dwarf,
                                        .section = &dwarf.info,
                                        .offset = static_cast<dwarf_offset>(in.u64()),
                                        .length = static_cast<dwarf_offset>(in.u64())});
}

void read_type_unit_list(dwarf2_per_objfile& dwarf, std::span<const byte> list)
{
    for (byte_cursor in(list, index_byte_order); in.has(type_unit_entry_size);) {
        // Both offsets are read into variables first, because the order in which function
        // arguments are evaluated is unspecified. Only the signature, last in the entry, is read
        // within the call.
        const auto offset = static_cast<dwarf_offset>(in.u64());
        const auto type_offset = static_cast<dwarf_offset>(in.u64());
        add_type_unit(dwarf, dwarf.types.front(), offset, in.u64(), type_offset);
    }
}

// Both unit lists must be filled by now, as dw2_get_cu looks up the unit numbers in them.
void read_address_area(dwarf2_per_objfile& dwarf, std::span<const byte> area)
{
    mutable_addrmap addresses;
    for (byte_cursor in(area, index_byte_order); in.has(address_entry_size);) {
        const core_addr low = static_cast<core_addr>(in.u64()) + dwarf.text_offset();
        const core_addr high = static_cast<core_addr>(in.u64()) + dwarf.text_offset();
        // The stored end is exclusive and the map takes an inclusive one: 0x1000 to 0x1010 covers
        // 0x1000 through 0x100f. Empty ranges and unknown unit numbers are passed over.
        if (dwarf2_per_cu* unit = dw2_get_cu(dwarf, in.u32()); unit && low < high)
            addrmap_set_empty(addresses, low, high - 1, unit);
    }
    dwarf.file->psymtabs_addrmap = addrmap_create_fixed(addresses, dwarf.pool());
}

bool attach_index(dwarf2_per_objfile& dwarf)
{
    const std::span<const byte> section = dwarf.read(dwarf.index);
    const std::uint32_t version = byte_cursor(section, index_byte_order).u32();
    if (section.empty() || !version_is_usable(version, dwarf.module()))
        return false;
    const std::optional<index_areas> areas = locate_areas(section);
    if (!areas)
        return false;

    const auto& [comp_units, type_units, addresses, symbol_table, constant_pool] = *areas;
    const index_section_view view{version, symbol_table, constant_pool};
    // A table of no slots fails as well, since zero has no single bit. Type unit entries do not
    // name their section, so they can be resolved only when there is exactly one.
    if (!std::has_single_bit(view.slot_count()) || (!type_units.empty() && dwarf.types.size() != 1))
        return false;

    // From here on nothing is refused, so an index that was turned down leaves no units behind for
    // the ordinary reading to trip over.
    read_comp_unit_list(dwarf, comp_units);
    read_type_unit_list(dwarf, type_units);
    read_address_area(dwarf, addresses);
    dwarf.index_view = view;
    return true;
}

// Units that share a line table share its names.
unit_file_names* dw2_get_file_names_reader(const die_record* top)
{
    const dwarf_loaded_unit& unit = *top->unit;
    const attribute* line_table = die_own_attribute(top, DW_AT_stmt_list);
    if (top->tag == DW_TAG_partial_unit || !line_table)
        return nullptr;

    // Line table offsets from different split files may coincide, so the file is part of the key.
    const line_table_key key{unit.split_unit ? unit.split_unit->file : nullptr, line_table->number()};
    if (const auto known = unit.dwarf.file_names.find(key); known != unit.dwarf.file_names.end())
        return &known->second;
    const std::optional<line_program_header> lines = read_line_program_header(top);
    if (!lines)
        return nullptr;

    // The entry is made only once the header has been read. Its address is kept in the quick data
    // of units, so entries of file_names must not move.
    unit_file_names& files = unit.dwarf.file_names[key];
    const std::string directory = unit_file_and_directory(top).directory;
    // File numbers start at 1 here, while names is indexed from 0: file 1 becomes names[0].
    for (std::size_t number = 1; number <= lines->files.size(); ++number)
        files.names.push_back(line_file_full_name(number, *lines, directory));
    return &files;
}

} // namespace

bool dwarf2_read_index(objfile* file)
{
    dwarf2_per_objfile& dwarf = dw2_setup(file);

    // Where everything is about to be expanded, the partial symbols still decide which unit answers for a name that
    // several define, as they do once a lazy reading has read every unit.
    if (file->flags & objfile_read_now)
        return dwarf.using_index = false;
    return dwarf.using_index = attach_index(dwarf);
}

std::vector<index_entry> index_symbol::entries() const
{
    // The cursor is copied, so entries() can be called again. A count larger than the remaining
    // data yields just the entries that are there.
    byte_cursor in = unit_vector;
    std::vector<index_entry> result;
    for (std::uint32_t count = in.u32(); count > 0 && in.has(4); --count)
        result.push_back(index_entry::unpack(in.u32()));
    return result;
}

std::optional<index_symbol> index_symbol_in_slot(const index_section_view& index, std::size_t slot)
{
    byte_cursor in(index.symbol_table.subspan(slot * index_slot_size), index_byte_order);
    const std::uint32_t name_offset = in.u32(), vector_offset = in.u32();
    // Both offsets must be zero for a free slot. A vector offset of zero alone is valid, as the
    // writer puts its first vector at the very start of the pool.
    if (name_offset == 0 && vector_offset == 0)
        return std::nullopt;

    byte_cursor name(index.constant_pool, index_byte_order), unit_vector = name;
    name.seek(name_offset);
    unit_vector.seek(vector_offset);
    return index_symbol{name.string().data(), unit_vector};
}

std::vector<index_entry> index_find_symbol(const index_section_view& index, std::string_view name)
{
    // The index has no parameter lists. A parenthesis is also how an anonymous namespace is spelled.
    if (const language_number language = current_language->la_number; language == language_number::cplus ||
                                                                      language == language_number::java ||
                                                                      language == language_number::fortran) {
        // "f(int)" is cut to "f". In "(anonymous namespace)::f(int)" the parenthesis at 0 is
        // skipped and the one at 24 ends the name. With no other parenthesis, open is npos and the
        // whole name stays.
        std::size_t open = name.find('(');
        while (open != std::string_view::npos && name.substr(open).starts_with(cp_anonymous_namespace))
            open = name.find('(', open + 1);
        name = name.substr(0, open);
    }

    const bool ignore_case = case_sensitivity == case_sensitivity_level::off;
    index_probe probe(index_string_hash(name, index.version >= 5 || ignore_case), index.slot_count());
    // A free slot ends the search, because the writer would have put the name there. The limit on
    // tries ends it in a table that has no free slot.
    for (std::size_t tried = 0; tried < index.slot_count(); ++tried, probe.advance()) {
        const std::optional<index_symbol> found = index_symbol_in_slot(index, probe.slot());
        if (!found)
            break;
        if (ignore_case ? equal_ignoring_case(found->name, name) : found->name == name)
            return found->entries();
    }
    return {};
}

dwarf2_per_cu* dw2_get_cu(dwarf2_per_objfile& dwarf, std::uint32_t number)
{
    // Type units are numbered after the compilation units. With 3 compilation units and 2 type
    // units, number 4 is the second type unit and 5 gives null.
    if (number < dwarf.all_comp_units.size())
        return &dwarf.all_comp_units[number];
    const std::size_t among_types = number - dwarf.all_comp_units.size();
    return among_types < dwarf.all_type_units.size() ? &dwarf.all_type_units[among_types] : nullptr;
}

unit_file_names* dw2_get_file_names(dwarf2_per_cu& unit)
{
    index_unit_quick& quick = unit.quick;
    if (quick.file_names || quick.no_file_data)
        return quick.file_names;

    // A skeleton has the line table of its compilation unit, so no split file need be opened for that.
    const auto read = [&](die_reader_state&, die_record* top, bool) {
        quick.file_names = dw2_get_file_names_reader(top);
    };
    // A group has no DIEs of its own to read, so its first member stands for it.
    if (unit.is_group())
        init_cutu_and_read_dies(*static_cast<type_unit_group&>(unit).members.front(), unit_retention::discard, read);
    else
        init_cutu_and_read_dies_no_follow(unit, nullptr, read);
    // Remembering a failure keeps later calls from reading the unit again.
    quick.no_file_data = !quick.file_names;
    return quick.file_names;
}

const char* unit_file_real_name(unit_file_names& files, std::size_t index)
{
    // Sizes agree after the first call, so strings handed out earlier stay where they are. An
    // empty string marks a path not yet resolved; index must be below names.size().
    files.real_names.resize(files.names.size());
    if (files.real_names[index].empty())
        files.real_names[index] = real_path_copy(files.names[index]);
    return files.real_names[index].c_str();
}

} // namespace kiv

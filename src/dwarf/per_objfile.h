// All that the DWARF reader keeps for one object file.
#pragma once

#include "dwarf/abbreviations.h"
#include "dwarf/canonical_names.h"
#include "dwarf/dynamic_types.h"
#include "dwarf/frame_entries.h"
#include "dwarf/index_format.h"
#include "dwarf/split_file.h"
#include "dwarf/unit.h"
#include "lang/cxx/simple_names.h"

#include <deque>
#include <map>
#include <memory>

namespace kiv {

// A line table is known by its offset and, for one in a split file, by that file.
using line_table_key = std::pair<const dwo_file*, std::uint64_t>;

struct type_unit_statistics {
    int unique_abbreviation_tables = 0;
    int with_line_table = 0;
    int without_line_table = 0;
};

struct unit_queue_item {
    dwarf2_per_cu* unit;
    language_number pretend_language; // for a unit that names none
};

struct dwarf2_per_objfile {
    explicit dwarf2_per_objfile(objfile* owner) : file(owner) {}

    std::span<const byte> read(dwarf2_section_info& section)
    {
        return section.readin ? section.buffer : read_dwarf_section(file, section);
    }

    const std::string& module() const; // the object file's name, for messages
    core_addr text_offset() const;
    obstack& pool() const;

    // The linker leaves address zero in the description of whatever it threw away.
    bool was_discarded(core_addr address) const { return address == 0 && !has_section_at_zero; }

    objfile* const file;
    dwarf2_section_info info, abbrev, line, loc, macinfo, macro, str, ranges, addr, frame, eh_frame, index;
    std::deque<dwarf2_section_info> types;
    std::map<const ruk_section*, dwarf2_section_info> macro_pieces; // further ".debug_macro" sections of groups
    bool has_section_at_zero = false;

    std::deque<dwarf2_per_cu> all_comp_units; // in order of offset
    std::deque<signatured_type> all_type_units;
    std::unordered_map<std::uint64_t, signatured_type*> signatured_types;
    std::deque<type_unit_group> all_type_unit_groups;
    std::map<line_table_key, type_unit_group*> type_unit_groups;
    bool type_unit_groups_built = false;
    type_unit_statistics type_unit_counts;
    std::map<std::string, dwo_file, std::less<>> split_files;

    std::vector<std::unique_ptr<dwarf_loaded_unit>> cached_units;
    std::shared_ptr<const abbreviation_table> last_abbreviations; // type units tend to share one
    canonical_name_table canonical_names;
    canonical_text_table qualified_names;
    // The scopes of functions' blocks, each kept as it stands.
    canonical_text_table block_scopes;
    canonical_name_table demangled_linkage_names; // of C++ functions, by where each name lies
    // The same while the partial symbols are read, for the last few units scanned: a later unit hardly ever demangles
    // the same name again, so the names are soon forgotten rather than kept as long as the file.
    canonical_name_table scanned_linkage_names;
    obstack scanned_physnames;
    // While the partial symbols are read: the names that are spelt then lie in the sections, which outlast it.
    std::unique_ptr<spelt_lists> partial_spellings;
    // While the partial symbols are read: how the demangler spells the enumerators that the DIEs give as template
    // arguments, "(ns::Kind)2" for "ns::second", each learnt from a demangled name; empty for one spelt two ways.
    std::map<std::string, std::string, std::less<>> partial_enumerator_spellings;

    // Since the pages that were read straight from the object file were last given back to the host.
    std::uint64_t scanned_since_release = 0;  // bytes of units that the partial-symbol scan has passed
    std::uint32_t dies_since_release = 0;     // DIEs that a unit's reading whole or its expansion has taken
    std::int64_t file_bytes_at_release = 0;   // of host files, resident in the whole process just after it

    bool reading_partial_symbols = false;
    bool expanding = false;
    std::deque<unit_queue_item> expansion_queue;
    std::vector<dwarf2_per_cu*> just_read_units;

    bool using_index = false;
    std::optional<index_section_view> index_view; // none where the file has no index
    std::map<line_table_key, unit_file_names> file_names;

    std::unordered_map<const type_core*, dwarf_dynamic_shape> dynamic_shapes; // of the types that the program shapes

    std::optional<std::vector<dwarf2_fde>> fdes; // once they have been needed: in order of address, each start once
};

// Null for a file that dwarf2_has_info has not seen.
dwarf2_per_objfile* find_dwarf2_per_objfile(const objfile* file);

// For a file that is known to have been seen.
dwarf2_per_objfile& dw2_setup(const objfile* file);

// Fills all_comp_units by stepping through the info section.
void make_comp_unit_records(dwarf2_per_objfile& dwarf);

// The scan of partial symbols is past UNIT: what only the scan of the unit needed is forgotten, and the pages of the
// unit's own bytes go back to the host. Every so many units, all that has been read straight from the object file is
// given back too: the scan does not come back to it soon, and the host reads it again when it does.
void release_pages_behind(dwarf2_per_objfile& dwarf, const dwarf2_per_cu& unit);
// Gives back the pages that hold nothing but the unit's own DIEs, once nothing is to read them again soon.
void release_unit_pages(const dwarf2_per_cu& unit);
// The scan of partial symbols is done: all that was read straight from the object file goes back to the host.
void release_all_read_pages(dwarf2_per_objfile& dwarf);
// A unit is being read whole, or expanded, and is about to take a DIE. Both read names from all over the string
// section, most of them once, so every so many DIEs what was read straight from the file goes back to the host if
// much more of it is held than just after the last time. Counted here, as it comes for every DIE.
void release_pages_if_many_read(dwarf2_per_objfile& dwarf);
inline void release_pages_while_reading(dwarf2_per_objfile& dwarf)
{
    constexpr std::uint32_t look_every = 2000;
    if (++dwarf.dies_since_release >= look_every)
        release_pages_if_many_read(dwarf);
}

dwarf2_per_cu& dwarf2_find_containing_comp_unit(dwarf2_per_objfile& dwarf, dwarf_offset offset);

} // namespace kiv

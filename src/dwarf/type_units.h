// Type units: each describes one type, which other units name by a 64-bit signature.
#pragma once

#include "dwarf/unit.h"
#include "utility/function_ref.h"

namespace kiv {

class die_reader_state;

struct type_unit_header {
    dwarf2_section_info* section;
    comp_unit_head header;
};

// The type units of a split file or, given none, of the object file. Of two with one signature the later counts.
std::vector<type_unit_header> read_type_unit_headers(dwarf2_per_objfile& dwarf, dwo_file* split_file);

void add_type_unit(dwarf2_per_objfile& dwarf, dwarf2_section_info& section, dwarf_offset offset,
                   std::uint64_t signature, dwarf_offset type_offset);
void create_all_type_units(dwarf2_per_objfile& dwarf);

// The group of the type unit whose top DIE this is. It is made, and the unit joins it, if need be.
type_unit_group& type_unit_group_of(const die_record* top);

// Puts every type unit into its group, unless that has been done. `read_member` is called for each unit that has
// DIEs below its top one.
void build_type_unit_groups(dwarf2_per_objfile& dwarf, function_ref<void(die_reader_state&, die_record*)> read_member);

} // namespace kiv

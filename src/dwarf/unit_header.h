// The header that starts every compilation unit and type unit.
#pragma once

#include "common/basic_types.h"
#include "dwarf/sections.h"

namespace kiv {

struct dwarf2_per_objfile;

struct initial_length {
    std::uint64_t length = 0; // of what follows the field
    unsigned field_size = 4;  // 4 in 32-bit DWARF; 12, or 8 in an older dialect, in 64-bit DWARF

    unsigned offset_width() const { return field_size == 4 ? 4 : 8; }
};

initial_length read_initial_length(byte_cursor& in);

struct comp_unit_head {
    dwarf_offset offset = 0;
    std::uint64_t unit_length = 0;
    unsigned initial_length_size = 4;
    unsigned offset_width = 4;
    unsigned dwarf_version = 0;
    unsigned address_size = 0;
    bool addr_signed = false;
    std::uint64_t abbrev_offset = 0;
    dwarf_offset first_die_position = 0; // from the start of the header

    // Of a type unit.
    std::uint64_t signature = 0;
    dwarf_offset type_offset = 0; // from the start of the header

    // These hold for a header that has been checked.
    dwarf_offset total_length() const { return static_cast<dwarf_offset>(unit_length + initial_length_size); }
    dwarf_offset end() const { return offset + total_length(); }
    bool contains(dwarf_offset position) const { return position >= offset && position < end(); }

    unsigned ref_addr_size() const { return dwarf_version == 2 ? address_size : offset_width; }

    // In a range list or a location list, a pair that starts with all ones sets the base address.
    bool selects_base(core_addr first) const
    {
        return address_size == 2 ? (first & 0xffff) == 0xffff : first == 0xffffffff;
    }
};

enum class unit_kind { compilation, type };

// Believes whatever it finds. The section must have been read.
comp_unit_head read_comp_unit_head(const dwarf2_section_info& section, dwarf_offset offset, unit_kind kind);

// An error unless the unit is of a version that we read, and lies within its section.
comp_unit_head read_checked_unit_head(dwarf2_per_objfile& dwarf, dwarf2_section_info& section,
                                      dwarf2_section_info& abbreviations, dwarf_offset offset, unit_kind kind);

// Over the unit's DIEs; its offsets are section offsets.
byte_cursor unit_die_cursor(const dwarf2_section_info& section, const comp_unit_head& header);
bool unit_has_dies(const dwarf2_section_info& section, const comp_unit_head& header);

// An address of the unit's address size, read here or as the operand of an expression, which holds it as a plain
// number of that size. `module` names the file in the error about an address size that cannot be read.
core_addr read_address(byte_cursor& in, const comp_unit_head& header, std::string_view module);
core_addr address_from_operand(ulongest operand, const comp_unit_head& header, std::string_view module);

inline std::uint64_t read_offset_1(byte_cursor& in, unsigned offset_width)
{
    return offset_width == 4 ? in.u32() : in.u64();
}

} // namespace kiv

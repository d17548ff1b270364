// A quick and rough answer to whether a DIE has an attribute of some name.
#pragma once

#include "utility/dwarf_constants.h"

#include <array>
#include <cstdint>

namespace kiv {

namespace attribute_name_bits {

// Bit 0 tells that the set has been worked out, bits 1 to 29 stand for the common names, bit 30 for the older
// linkage name and bit 31 for all the others.
constexpr std::array<std::uint8_t, 0x80> positions = [] {
    std::array<std::uint8_t, 0x80> made{};
    made.fill(31);
    std::uint8_t next = 1;
    for (const dwarf_attribute name : {DW_AT_sibling,
                                       DW_AT_location,
                                       DW_AT_name,
                                       DW_AT_byte_size,
                                       DW_AT_low_pc,
                                       DW_AT_high_pc,
                                       DW_AT_language,
                                       DW_AT_comp_dir,
                                       DW_AT_const_value,
                                       DW_AT_containing_type,
                                       DW_AT_inline,
                                       DW_AT_upper_bound,
                                       DW_AT_abstract_origin,
                                       DW_AT_accessibility,
                                       DW_AT_artificial,
                                       DW_AT_count,
                                       DW_AT_data_member_location,
                                       DW_AT_decl_column,
                                       DW_AT_decl_file,
                                       DW_AT_decl_line,
                                       DW_AT_declaration,
                                       DW_AT_encoding,
                                       DW_AT_external,
                                       DW_AT_frame_base,
                                       DW_AT_specification,
                                       DW_AT_type,
                                       DW_AT_ranges,
                                       DW_AT_object_pointer,
                                       DW_AT_linkage_name})
        made[name] = next++;
    return made;
}();

constexpr std::uint32_t bit_of(std::uint32_t name)
{
    const unsigned position = name < positions.size() ? positions[name] : name == DW_AT_MIPS_linkage_name ? 30 : 31;
    return std::uint32_t{1} << position;
}

} // namespace attribute_name_bits

// Roughly which names a DIE's attributes have, so that asking for an absent one seldom has to look through them:
// each name that DIEs commonly have gets a bit of its own, and the rest share one. A set that was never worked out
// may have any name.
class attribute_name_set {
public:
    attribute_name_set() = default;

    // Of attributes or of the specifications of attributes.
    template <typename Named>
    explicit attribute_name_set(const Named& attributes) : bits_(worked_out)
    {
        for (const auto& present : attributes)
            bits_ |= attribute_name_bits::bit_of(present.name);
    }

    bool may_have(std::uint32_t name) const
    {
        return !(bits_ & worked_out) || (bits_ & attribute_name_bits::bit_of(name));
    }
    bool may_have_link() const { return !(bits_ & worked_out) || (bits_ & links); }

private:
    static constexpr std::uint32_t worked_out = 1;

    static constexpr std::uint32_t links =
        attribute_name_bits::bit_of(DW_AT_specification) | attribute_name_bits::bit_of(DW_AT_abstract_origin);

    std::uint32_t bits_ = 0;
};

} // namespace kiv

/*
 * Runs a table of codes through the lookup functions for DWARF names, checking both the text of
 * known codes and the null given for others.
 */
#include "utility/dwarf_constants.h"

#include <gtest/gtest.h>

namespace kiv {

TEST(dwarf_constants, names_known_codes_and_no_others)
{
    const struct {
        const char* (*name_of)(std::uint32_t);
        std::uint32_t code;
        // Null where the function must find no name: 0x40 has one in dwarf_cfa_name, but 0x41 has
        // none.
        const char* name;
    } cases[] = {
        {dwarf_tag_name, 0, "DW_TAG_padding"},
        {dwarf_tag_name, 0x44, nullptr},
        {dwarf_tag_name, DW_TAG_atomic_type, nullptr},
        {dwarf_form_name, 2, nullptr},
        {dwarf_form_name, 0x1f20, "DW_FORM_GNU_ref_alt"},
        {dwarf_attribute_name, 0x2000, "DW_AT_HP_block_index"},
        {dwarf_op_name, 0x8f, "DW_OP_breg31"},
        {dwarf_op_name, 0xe0, "DW_OP_GNU_push_tls_address"},
        {dwarf_op_name, 0x103, nullptr},
        {dwarf_type_encoding_name, 0x87, nullptr},
        {dwarf_type_encoding_name, 0x88, "DW_ATE_HP_VAX_float"},
        {dwarf_cfa_name, 0x40, "DW_CFA_advance_loc"},
        {dwarf_cfa_name, 0x41, nullptr},
    };
    // EXPECT_STREQ compares the text, not the pointers, and holds two nulls equal, so one loop
    // serves both kinds of row; a failure prints the code in decimal, 0x8f as 143.
    for (const auto& [name_of, code, name] : cases)
        EXPECT_STREQ(name, name_of(code)) << code;
}

} // namespace kiv

// The small decoder of locations that symbol reading uses, on the expressions it meets and on those it refuses.
#include "dwarf/per_objfile.h"
#include "dwarf/simple_location.h"
#include "dwarf/unit_reader.h"
#include "support/debugger.h"
#include "symtab/objfile.h"
#include "utility/dwarf_constants.h"

#include <vector>

namespace kiv {

using simple_location = debugger_test;

TEST_F(simple_location, decodes_numbers_and_complains_of_the_rest)
{
    command("file " KIV_TEST_PROGRAMS "/dwarf_locations.clang-O0");
    command("set complaints 100");
    const dwarf_loaded_unit& unit = *load_cu(dw2_setup(symfile_objfile()).all_comp_units.front());
    // The expected values rest on this size: an address operand takes four bytes, -1 comes out as
    // 0xffffffff, and an eight-byte constant keeps only its low half, 0x55667788.
    ASSERT_EQ(unit.header.address_size, 4u);
    // Drops what the commands printed, so that the first case sees only its own complaints.
    printed();

    struct case_ {
        std::vector<byte> expression;
        core_addr value;
        const char* complaint; // empty when there is none
    };
    // Operands are big-endian, and the value is the top of the stack at the end: 5 and 3 under
    // DW_OP_minus give 2. An operation that is refused ends the decoding with the value reached so
    // far, as 4 before the unknown 0x01. DW_OP_deref reads no memory and leaves its 2 in place.
    const case_ cases[] = {
        {{}, 0, ""},
        {{DW_OP_plus_uconst, 12}, 12, ""},
        {{DW_OP_addr, 0x10, 0x00, 0x20, 0x04}, 0x10002004, ""},
        {{DW_OP_const1s, 0xff}, 0xffffffff, ""},
        {{DW_OP_const2s, 0xff, 0xfe}, 0xfffffffe, ""},
        {{DW_OP_const4s, 0xff, 0xff, 0xff, 0xfd}, 0xfffffffd, ""},
        {{DW_OP_const8u, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88}, 0x55667788, ""},
        {{DW_OP_consts, 0x7f}, 0xffffffff, ""},
        {{DW_OP_lit5, DW_OP_lit3, DW_OP_minus}, 2, ""},
        {{DW_OP_lit7, DW_OP_dup, DW_OP_plus}, 14, ""},
        {{DW_OP_reg3}, 3, ""},
        {{DW_OP_regx, 0x21, DW_OP_lit1}, 1, "location expression too complex"},
        {{DW_OP_GNU_push_tls_address}, 1, ""},
        {{DW_OP_GNU_uninit, DW_OP_lit2, DW_OP_deref}, 2, ""},
        {{DW_OP_lit1, DW_OP_fbreg, 0x10}, 1, "unsupported stack op: 'DW_OP_fbreg'"},
        {{DW_OP_lit1, DW_OP_const8s, 1, 2, 3, 4, 5, 6, 7, 8}, 1, "unsupported stack op: 'DW_OP_const8s'"},
        {{DW_OP_lit4, 0x01}, 4, "unsupported stack op: '01'"},
        {{DW_OP_plus}, 0, "location description stack underflow"},
        // An operand cut short by the end reads as 0.
        {{DW_OP_lit9, DW_OP_const2u, 0x01}, 0, ""},
        {{DW_OP_addr, 0x10, 0x00}, 0, ""},
        {{DW_OP_lit6, DW_OP_plus_uconst, 0x80}, 6, ""},
    };
    for (const case_& each : cases) {
        EXPECT_EQ(decode_simple_location(each.expression, unit), each.value) << testing::PrintToString(each.expression);
        // Taken in every round, even when no complaint is expected, so that one case's text cannot
        // be counted for the next.
        const std::string said = printed();
        if (*each.complaint)
            EXPECT_NE(said.find(each.complaint), std::string::npos) << said;
        else
            EXPECT_EQ(said, "");
    }

    // Seventy pushes are more than the decoder's stack holds. The result is then 0, not the 1 that
    // was pushed last.
    std::vector<byte> deep(70, DW_OP_lit1);
    EXPECT_EQ(decode_simple_location(deep, unit), 0u);
    EXPECT_NE(printed().find("location description stack overflow"), std::string::npos);
}

} // namespace kiv

// DWARF location expressions as agent bytecode, on the PowerPC architecture of a loaded program.
#include "arch/kivarch.h"
#include "support/debugger.h"
#include "trace/agent_expr.h"
#include "trace/dwarf_translation.h"
#include "utility/dwarf_constants.h"

namespace kiv {
namespace {

// Feeds DWARF expressions to dwarf2_compile_expr_to_ax and compares the outcome with expected
// text. The fixture loads a program so that there is a current architecture. For each expression
// translate() makes a new agent_expr and hands back the printed bytecode, or the error message in
// its place, together with the agent_value. One test runs a table of expressions and looks only at
// the text; the other looks mostly at where the value is said to be.
struct translation {
    std::string code; // the listing without its heading, or the message of the error
    agent_value value;
};

class dwarf_translation : public debugger_test {
protected:
    void SetUp() override
    {
        debugger_test::SetUp();
        command(string_printf("file %s/counting.clang-O0", KIV_TEST_PROGRAMS));
    }

    translation translate(std::vector<byte> expression)
    {
        translation result;
        agent_expr x;
        x.architecture = get_current_arch();
        try {
            dwarf2_compile_expr_to_ax(x, result.value, x.architecture, 4, expression, nullptr);
        } catch (const error_exception& failure) {
            // Bytecode made before the error is not printed, so a case sees either a listing or a
            // message and no mixture of both.
            result.code = failure.message;
            return result;
        }
        mem_file listing;
        agent_expr_print(listing, x);
        const std::string& text = listing.text();
        // Keeps what follows the line with "Reg mask", which is empty when the expression needed
        // no bytecode. Without that heading npos + 1 would wrap to 0 and the whole text would be
        // returned.
        result.code = text.substr(text.find('\n', text.find("Reg mask")) + 1);
        return result;
    }
};

TEST_F(dwarf_translation, operations_become_bytecode)
{
    // The number before each instruction is its byte offset: const8 takes two bytes and reg three.
    // The operand 0x78 is the signed LEB128 form of -8, pushed as 248 and sign-extended by ext 8.
    // For 4 bits at bit offset 10, one whole byte is added to the address and 2 bits remain, so
    // the shift is 8 - 2 - 4 = 2. For 8 bits at offset 4, 12 bits must be covered, so 16 are read
    // and the shift is 16 - 4 - 8 = 4.
    const struct {
        std::vector<byte> expression;
        // Pieces are joined with the first one uppermost: with 1 in register 3 and 2 in register
        // 4, swap brings the 1 to the top, lsh makes it 0x100000000 and bit_or gives 0x100000002.
        // Jump targets count bytes of bytecode, not of DWARF: the goto at 2 is three bytes long,
        // so the end is 5.
        const char* code;
    } cases[] = {
        {{DW_OP_lit0 + 1, DW_OP_lit0 + 2, DW_OP_lt},
         "  0  const8 1\n  2  const8 2\n  4  ext 32\n  6  swap\n  7  ext 32\n  9  swap\n 10  less_signed\n"},
        {{DW_OP_breg0 + 1, 0x78}, "  0  reg 1\n  3  const8 248\n  5  ext 8\n  7  add\n"},
        {{DW_OP_lit0, DW_OP_deref}, "  0  const8 0\n  2  ref32\n"},
        {{DW_OP_lit0, DW_OP_deref_size, 3}, "Unsupported size 3 in DW_OP_deref_size"},
        {{DW_OP_piece, 4}, "Cannot translate empty pieces to agent expressions"},
        {{DW_OP_reg0 + 3, DW_OP_piece, 4, DW_OP_reg0 + 4, DW_OP_piece, 4},
         "  0  reg 3\n  3  reg 4\n  6  swap\n  7  const8 32\n  9  lsh\n 10  bit_or\n"},
        {{DW_OP_reg0 + 3, DW_OP_piece, 4, DW_OP_piece, 4}, "Cannot translate empty pieces to agent expressions"},
        // A piece in memory is read, whatever the pieces before it were.
        {{DW_OP_reg0 + 3, DW_OP_piece, 4, DW_OP_breg0 + 1, 0, DW_OP_piece, 4},
         "  0  reg 3\n  3  reg 1\n  6  ref32\n  7  swap\n  8  const8 32\n 10  lsh\n 11  bit_or\n"},
        // A piece that starts bits into the memory: whole bytes move the address, and the bits that remain, counted
        // from the top on this processor, are shifted out.
        {{DW_OP_breg0 + 1, 0, DW_OP_bit_piece, 8, 8}, "  0  reg 1\n  3  const8 1\n  5  add\n  6  ref8\n"},
        {{DW_OP_breg0 + 1, 0, DW_OP_bit_piece, 4, 10},
         "  0  reg 1\n  3  const8 1\n  5  add\n  6  ref8\n  7  const8 2\n  9  rsh_unsigned\n 10  zero_ext 4\n"},
        {{DW_OP_breg0 + 1, 0, DW_OP_bit_piece, 8, 4},
         "  0  reg 1\n  3  ref16\n  4  const8 4\n  6  rsh_unsigned\n  7  zero_ext 8\n"},
        {{DW_OP_breg0 + 1, 0, DW_OP_bit_piece, 64, 1}, "Expression pieces exceed word size"},
        // A piece of a register or of a number is its bits that the offset counts from the least significant end,
        // and no more of it.
        {{DW_OP_lit0 + 9, DW_OP_stack_value, DW_OP_piece, 2, DW_OP_lit0 + 8, DW_OP_piece, 2},
         "  0  const8 9\n  2  zero_ext 16\n  4  const8 8\n  6  ref16\n  7  swap\n  8  const8 16\n 10  lsh\n"
         " 11  bit_or\n"},
        {{DW_OP_reg0 + 4, DW_OP_piece, 2, DW_OP_lit0 + 9, DW_OP_stack_value, DW_OP_piece, 2},
         "  0  reg 4\n  3  zero_ext 16\n  5  const8 9\n  7  zero_ext 16\n  9  swap\n 10  const8 16\n 12  lsh\n"
         " 13  bit_or\n"},
        {{DW_OP_reg0 + 3, DW_OP_bit_piece, 16, 16, DW_OP_reg0 + 3, DW_OP_bit_piece, 16, 0},
         "  0  reg 3\n  3  const8 16\n  5  rsh_unsigned\n  6  reg 3\n  9  zero_ext 16\n 11  swap\n 12  const8 16\n"
         " 14  lsh\n 15  bit_or\n"},
        {{DW_OP_reg0 + 3, DW_OP_bit_piece, 8, 4},
         "  0  reg 3\n  3  const8 4\n  5  rsh_unsigned\n  6  zero_ext 8\n"},
        {{DW_OP_lit0 + 31, DW_OP_stack_value, DW_OP_bit_piece, 4, 1},
         "  0  const8 31\n  2  const8 1\n  4  rsh_unsigned\n  5  zero_ext 4\n"},
        {{DW_OP_reg0 + 3, DW_OP_bit_piece, 8, 60}, "Expression pieces exceed word size"},
        {{DW_OP_reg0 + 3, DW_OP_bit_piece, 8, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0x01},
         "Expression pieces exceed word size"},
        {{DW_OP_reg0 + 3, DW_OP_bit_piece, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x01, 0},
         "Expression pieces exceed word size"},
        {{DW_OP_lit0 + 1, DW_OP_bra, 0, 0, DW_OP_lit0 + 2},
         "  0  const8 1\n  2  zero_ext 32\n  4  if_goto 7\n  7  const8 2\n"},
        // A jump to the end of the expression goes to the end of the bytecode.
        {{DW_OP_lit0 + 1, DW_OP_skip, 0, 0}, "  0  const8 1\n  2  goto 5\n"},
        {{DW_OP_lit0 + 1, DW_OP_skip, 0, 9}, "invalid label"},
        {{DW_OP_lit0 + 1, DW_OP_skip, 0xff, 0xfe}, "invalid label"}, // into its own operand
        {{0xf3, 1, DW_OP_reg0 + 3}, "DWARF operator DW_OP_GNU_entry_value cannot be translated to an agent expression"},
        {{0x01}, "Unknown DWARF operator 0x01 cannot be translated to an agent expression"},
        {{DW_OP_implicit_value, 9, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "Cannot translate DW_OP_implicit_value of 9 bytes"},
        {{DW_OP_implicit_value, 4, 1}, "DW_OP_implicit_value: too few bytes available."},
        {{DW_OP_reg0 + 3, DW_OP_lit0},
         "DWARF-2 expression error: `DW_OP_regx' operations must be used either alone or in conjunction with "
         "DW_OP_piece or DW_OP_bit_piece."},
    };
    for (const auto& c : cases)
        EXPECT_EQ(translate(c.expression).code, c.code) << dwarf_op_name(c.expression.front());
}

TEST_F(dwarf_translation, the_result_says_where_the_value_is)
{
    // A register on its own needs no bytecode, since kind and reg alone tell the place.
    const translation in_register = translate({DW_OP_reg0 + 3});
    EXPECT_EQ(in_register.code, "");
    EXPECT_EQ(in_register.value.kind, agent_value_kind::lvalue_register);
    EXPECT_EQ(in_register.value.reg, 3);
    EXPECT_EQ(translate({DW_OP_breg0 + 1, 0}).value.kind, agent_value_kind::lvalue_memory);
    EXPECT_EQ(translate({DW_OP_lit0, DW_OP_stack_value}).value.kind, agent_value_kind::rvalue);
    // The bytes 1, 2 are read in the big-endian order of this architecture: 0x0102 is 258.
    EXPECT_EQ(translate({DW_OP_implicit_value, 2, 1, 2}).code, "  0  const16 258\n");
    // The second piece lies in memory, but the joined value exists only on the bytecode stack, so
    // it has no place of its own.
    EXPECT_EQ(translate({DW_OP_reg0 + 3, DW_OP_piece, 4, DW_OP_breg0 + 1, 0, DW_OP_piece, 4}).value.kind,
              agent_value_kind::rvalue);
}

} // namespace
} // namespace kiv

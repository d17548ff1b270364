// Whether a line-number program may define files of its own, which the load decides without running the program:
// against a plain decoder of the same opcodes, on programs written out and on random ones.
#include "dwarf/line_program.h"
#include "utility/dwarf_constants.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace kiv {

namespace {

// Checks the yes-or-no answer of may_define_line_files against a slow, plain decoder. A
// test_program owns the opcode lengths and the bytes and builds a header over them; decode then
// walks the same header and reports whether a definition was met and whether anything stopped it.
// One test uses programs written by hand with known answers, which both sides must give. The other
// draws programs from random_program and holds the answer to what decode found. The table here
// gives the operand count of opcode n at index n - 1.
constexpr std::uint8_t standard_lengths[] = {0, 1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 1};

struct test_program {
    std::vector<std::uint8_t> lengths; // of the standard opcodes 1, 2, ...
    std::vector<byte> bytes;
    line_program_header header;

    test_program(unsigned opcode_base, std::vector<std::uint8_t> opcode_lengths, std::vector<byte> program)
        : lengths(std::move(opcode_lengths)), bytes(std::move(program))
    {
        // The header is filled from the members, since the parameters have been moved from by now.
        header.opcode_base = opcode_base;
        header.line_range = 14;
        header.standard_opcode_lengths = lengths;
        header.program = byte_cursor(bytes, byte_order::big);
    }
};

// What running the program meets: a definition, and whether it ran to its end without a fault that stops it.
struct decoded {
    bool defines = false;
    // Only an extended opcode clears this. A standard opcode whose operand is cut short by the end
    // leaves it set, so such a program must still be answered exactly.
    bool whole = true;
};

// The opcodes one at a time, as the format has them, with addresses of four bytes.
decoded decode(const line_program_header& header, std::span<const byte> program)
{
    decoded result;
    std::size_t at = 0;
    bool ran_off = false;
    // Past the end this yields 0 and leaves the position alone, so a number or a name being read
    // there ends at once; ran_off then stays set for the rest of the run.
    const auto next_byte = [&]() -> unsigned {
        if (at < program.size())
            return program[at++];
        ran_off = true;
        return 0;
    };
    const auto leb128 = [&] {
        std::uint64_t number = 0;
        unsigned shift = 0;
        // The piece starts as 0x80 so that the first byte is read. Bits from the 64th on are
        // dropped, but their bytes are still consumed, which keeps the position right after an
        // overlong number.
        for (unsigned piece = 0x80; piece & 0x80 && !ran_off; shift += 7) {
            piece = next_byte();
            if (shift < 64)
                number |= std::uint64_t{piece & 0x7fu} << shift;
        }
        return number;
    };
    // Stopping at the end also bounds a count that wrapped: a discriminator of length 0 asks for
    // length - 1, the largest 64-bit number, and merely runs off.
    const auto skip = [&](std::uint64_t count) {
        for (; count > 0 && !ran_off; --count)
            next_byte();
    };
    while (at < program.size()) {
        const unsigned opcode = next_byte();
        if (opcode >= header.opcode_base)
            continue;
        if (opcode == 0) {
            const std::uint64_t length = leb128();
            // The length counts the extended opcode's own byte, so the start is taken before that
            // byte is read: an address of four bytes has length 5.
            const std::size_t start = at;
            switch (next_byte()) {
            case DW_LNE_end_sequence: break;
            case DW_LNE_set_address: skip(4); break;
            case DW_LNE_define_file:
                // Noted before the name or the length is checked, so a definition counts even if
                // it is malformed. With the bytes 0, 0, DW_LNE_define_file the length is 0 and the
                // name runs off the end, yet the answer is yes.
                result.defines = true;
                while (!ran_off && next_byte() != 0) {
                }
                leb128(), leb128(), leb128();
                break;
            case DW_LNE_set_discriminator: skip(length - 1); break;
            default: result.whole = false; return result;
            }
            // The machine stops at a length that runs past the end, or that its opcode does not fill.
            if (ran_off || at - start != length) {
                result.whole = false;
                return result;
            }
            continue;
        }
        switch (opcode) {
        case DW_LNS_copy:
        case DW_LNS_negate_stmt:
        case DW_LNS_set_basic_block:
        case DW_LNS_const_add_pc: break;
        case DW_LNS_advance_pc:
        case DW_LNS_advance_line:
        case DW_LNS_set_file:
        case DW_LNS_set_column: leb128(); break;
        case DW_LNS_fixed_advance_pc: skip(2); break;
        // Only opcodes above DW_LNS_fixed_advance_pc go by the lengths in the header; those up to
        // it have their operands built in above. That one must stay apart, because its operand is
        // two plain bytes and not a LEB128 number.
        default:
            for (unsigned left = header.standard_opcode_operands(opcode); left > 0; --left)
                leb128();
        }
    }
    return result;
}

// Padding lengthens the encoding without changing the value: 5 with a padding of 1 becomes 0x85,
// 0x00. It lets the tests cover numbers that take more bytes than they need.
void add_leb128(std::vector<byte>& out, std::uint64_t number, unsigned padding = 0)
{
    for (;;) {
        const byte low = number & 0x7f;
        number >>= 7;
        if (number == 0 && padding == 0) {
            out.push_back(low);
            return;
        }
        if (number == 0)
            --padding;
        out.push_back(low | 0x80);
    }
}

// Opcodes of every kind, most of them well formed, now and then a stray byte.
std::vector<byte> random_program(std::mt19937& random, unsigned opcode_base, std::span<const std::uint8_t> lengths)
{
    // The bound must be at least 1, as bound - 1 would wrap at 0; the conditions on opcode_base
    // below see to that. With an opcode_base of 1 there are no standard opcodes, and their share
    // falls through to the extended ones.
    const auto below = [&](unsigned bound) { return std::uniform_int_distribution<unsigned>(0, bound - 1)(random); };
    std::vector<byte> out;
    for (unsigned count = below(80); count > 0; --count) {
        const unsigned kind = below(100);
        if (kind < 40 && opcode_base < 256) {
            out.push_back(static_cast<byte>(opcode_base + below(256 - opcode_base)));
        } else if (kind < 75 && opcode_base > 1) {
            const unsigned opcode = 1 + below(opcode_base - 1);
            out.push_back(static_cast<byte>(opcode));
            if (opcode == DW_LNS_fixed_advance_pc) {
                out.push_back(static_cast<byte>(below(256)));
                out.push_back(static_cast<byte>(below(256)));
                continue;
            }
            const bool fixed = opcode <= DW_LNS_fixed_advance_pc;
            // Must agree with the switch in decode, or operands would be taken for opcodes: 2 to 5
            // take one number, the others up to 9 none here, and later ones what the lengths say.
            const unsigned operands = fixed ? (opcode >= 2 && opcode <= 5 ? 1 : 0) : lengths[opcode - 1];
            for (unsigned left = operands; left > 0; --left)
                add_leb128(out, below(3) == 0 ? below(1u << 20) : below(0x80), below(8) == 0 ? 1 : 0);
        } else if (kind < 90) {
            out.push_back(0);
            switch (below(4)) {
            case 0: // an address whose bytes look like a definition
                out.insert(out.end(), {5, DW_LNE_set_address, 0x00, 0x00, 0x03, static_cast<byte>(below(256))});
                break;
            case 1: out.insert(out.end(), {1, DW_LNE_end_sequence}); break;
            case 2: out.insert(out.end(), {2, DW_LNE_set_discriminator, static_cast<byte>(below(0x80))}); break;
            default: // any opcode, of any length
                add_leb128(out, below(7), below(4) == 0 ? 1 : 0);
                out.push_back(static_cast<byte>(below(8)));
            }
        } else if (kind < 92) {
            out.insert(out.end(), {0, 7, DW_LNE_define_file, 'x', '.', 'h', 0, 1, 0, 0});
        } else {
            out.push_back(static_cast<byte>(below(256)));
        }
    }
    return out;
}

} // namespace

TEST(line_files, programs_written_out)
{
    const std::vector<std::uint8_t> lengths(std::begin(standard_lengths), std::end(standard_lengths));
    struct case_ {
        const char* what;
        std::vector<byte> program;
        bool defines;
    };
    // In "after a column", the 0 is the column, 7 is an opcode without operands, and the byte
    // equal to DW_LNE_define_file is DW_LNS_advance_line with the next byte as its operand. A
    // search for the bytes 0, length, 3 would wrongly say yes.
    const case_ cases[] = {
        {"empty", {}, false},
        {"a sequence",
         {0, 5, DW_LNE_set_address, 0x10, 0, 0, 0, DW_LNS_set_column, 0, 10, DW_LNS_advance_line,
          0x8c, 0x01, DW_LNS_copy, 0x4b, DW_LNS_advance_pc, 4, 0, 1, DW_LNE_end_sequence},
         false},
        // Bytes that look like a definition where they are operands.
        {"in an address",
         {0, 5, DW_LNE_set_address, 0, 0, DW_LNE_define_file, 0, DW_LNS_copy, 0, 1, DW_LNE_end_sequence}, false},
        {"after a column", {DW_LNS_set_column, 0, 7, DW_LNE_define_file, DW_LNS_copy}, false},
        {"in a long operand", {DW_LNS_advance_pc, 0x80, 0x80, 0, DW_LNS_copy, 0, 1, DW_LNE_end_sequence}, false},
        {"after a sequence",
         {0, 5, DW_LNE_set_address, 0x10, 0, 0, 0, DW_LNS_copy, 0, 1, DW_LNE_end_sequence, 0, 6, DW_LNE_define_file,
          'a', 0, 0, 0, 0},
         true},
        {"of a length too short", {DW_LNS_copy, 0, 0, DW_LNE_define_file}, true},
        {"of a length in two bytes", {0, 0x86, 0x00, DW_LNE_define_file, 'a', 0, 0, 0, 0}, true},
    };
    for (const case_& each : cases) {
        const test_program program(13, lengths, each.program);
        EXPECT_EQ(may_define_line_files(program.header), each.defines) << each.what;
        EXPECT_EQ(decode(program.header, program.bytes).defines, each.defines) << each.what;
    }
}

// A program that runs whole is answered exactly; one that the machine stops in is answered yes wherever the machine
// would have met a definition.
TEST(line_files, random_programs_against_a_plain_decoder)
{
    // A fixed seed repeats the same programs from run to run, so the round in a failure message is
    // enough to find the program again.
    std::mt19937 random(20261231);
    int defining = 0, exact = 0;
    for (int round = 0; round < 20000; ++round) {
        // The usual 13 comes three times in eight. A base of 4 turns the opcodes from 4 on into
        // special ones, 255 leaves a single special opcode, and 20 and 255 add opcodes whose
        // lengths are drawn from 0 to 2.
        const unsigned bases[] = {1, 4, 10, 13, 13, 13, 20, 255};
        const unsigned opcode_base = bases[round % std::size(bases)];
        std::vector<std::uint8_t> lengths;
        for (unsigned opcode = 1; opcode < opcode_base; ++opcode)
            lengths.push_back(opcode <= std::size(standard_lengths) ? standard_lengths[opcode - 1]
                                                                    : static_cast<std::uint8_t>(random() % 3));
        const test_program program(opcode_base, lengths, random_program(random, opcode_base, lengths));
        const decoded truth = decode(program.header, program.bytes);
        const bool answer = may_define_line_files(program.header);
        if (truth.defines) {
            ASSERT_TRUE(answer) << "round " << round;
        }
        // When decode stopped without meeting a definition, neither check applies and both answers
        // pass.
        if (truth.whole) {
            ASSERT_EQ(answer, truth.defines) << "round " << round;
        }
        defining += truth.defines;
        exact += truth.whole && !truth.defines;
    }
    // Without these floors, a change to random_program could leave one of the two checks with
    // hardly any programs and the test would still pass.
    EXPECT_GT(defining, 1000);
    EXPECT_GT(exact, 1000);
}

} // namespace kiv

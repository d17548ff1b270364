// The registers and calling conventions of the variants that no test program runs on.

#include "arch/selection.h"
#include "arch/user_registers.h"
#include "expr/evaluate.h"
#include "ppc/layouts.h"
#include "ppc/registers.h"
#include "ruk/architecture.h"
#include "support/bare_machine.h"
#include "value/builtin_types.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/value.h"

#include <algorithm>

namespace kiv {
namespace {

// Runs the calling conventions and register numbering of several variants on a machine without a
// program. Tests pick an architecture, start the machine, set up a call or a return value, and
// then look at the registers and the stack. No called code is executed: what counts is the state
// that the debugger prepared.
class variants : public bare_machine_test {
protected:
    static core_addr call_with(std::vector<value*> args)
    {
        // Each call starts from the same stack pointer, so one test can make several calls whose
        // results do not depend on each other. The function is at 0x3000, the return address is
        // 0x4000, and no address for a returned structure is given. The result is the new stack
        // pointer.
        regcache_cooked_write_unsigned(get_current_regcache(), PPC_SP_REGNUM, stack_top);
        return kivarch_push_dummy_call(target_kivarch, parse_and_eval("(void (*)()) 0x3000"), get_current_regcache(),
                                       0x4000, args, stack_top, std::nullopt);
    }

    // A structure whose bytes count up from 1.
    static value* counting_struct(int length)
    {
        type* t = arch_composite_type(target_kivarch, "s", TYPE_CODE_STRUCT);
        for (int i = 0; i < length; i++)
            append_composite_type_field(t, "c", arch_builtin_types(target_kivarch).builtin_char);
        value* result = allocate_value(t);
        // The value of a byte is its position plus 1, so any word read back shows which part of
        // the structure it holds: 0x090a0b0c is bytes 9 to 12.
        std::ranges::generate(value_contents_raw(result), [n = 0]() mutable { return ++n; });
        return result;
    }

    static ulongest stack(core_addr address, int length)
    {
        return read_memory_unsigned_integer(address, length, byte_order::big);
    }
};

TEST_F(variants, number_their_registers)
{
    struct {
        const char* machine;
        const char* name;
        int regnum, remote_number, sim_number;
    } cases[] = {
        {"powerpc:7400", "vr0", 106, 119, 64}, {"powerpc:common", "vscr", 138, 103, 181},
        {"powerpc:601", "mq", 71, 124, -2},    {"powerpc:601", "sr1", 173, 72, 161},
        {"powerpc:e500", "acc", 104, 73, 180}, {"rs6000:rs2", "cnt", 68, 68, -2},
        {"rs6000:6000", "fpscr", 70, 71, 179}, {"powerpc:750", "thrm3", 242, 142, -2},
        {"powerpc:403", "pbu2", 243, 142, -2}, {"powerpc:MPC8XX", "md_dbram1", 266, 165, -2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kivarch* arch = kivarch_find_by_info({.ruk_arch_info = ruk_scan_arch(c.machine)});
        // An assertion, because the two checks below use this number and would only repeat the
        // failure.
        ASSERT_EQ(user_reg_map_name_to_regnum(arch, c.name), c.regnum);
        // The remote number depends on the variant as well as on the register: thrm3 of the 750
        // and pbu2 of the 403 both have 142.
        EXPECT_EQ(kivarch_remote_register_number(arch, c.regnum), c.remote_number);
        EXPECT_EQ(kivarch_register_sim_regno(arch, c.regnum), c.sim_number);
    }
}

// A bank that the variant lacks gives its DWARF numbers no register, rather than ones counted on from nothing.
TEST_F(variants, map_the_dwarf_numbers_of_their_banks)
{
    struct {
        const char* machine;
        int dwarf_number;
        const char* name; // none: no register
    } cases[] = {
        {"powerpc:e500", 1203, "ev3"}, {"powerpc:common", 1203, nullptr}, {"powerpc:e500", 35, nullptr},
        {"powerpc:common", 35, "f3"},  {"powerpc:7400", 1126, "vr2"},     {"powerpc:601", 1126, nullptr},
        {"powerpc:601", 67, nullptr},  {"powerpc:common", 3, "r3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.machine) + " " + std::to_string(c.dwarf_number));
        kivarch* arch = kivarch_find_by_info({.ruk_arch_info = ruk_scan_arch(c.machine)});
        const int regnum = rs6000_dwarf2_reg_to_regnum(arch, c.dwarf_number);
        if (c.name)
            EXPECT_EQ(regnum, user_reg_map_name_to_regnum(arch, c.name));
        else
            EXPECT_LT(regnum, 0);
    }
}

TEST_F(variants, assemble_vsx_registers)
{
    ASSERT_TRUE(kivarch_update_p({.target_desc = ppc_layout_description(tdesc_powerpc_vsx32)}));
    start_machine();
    command("set $vs8.v2_double = {1.5, 2.0}");
    command("set $f40 = 4.5");
    // The first doubleword of vs8 is f8, and the second is a raw register of its own, holding 2.0
    // as 0x4000000000000000.
    EXPECT_EQ(command("output $f8"), "1.5");
    EXPECT_EQ(live(PPC_VSR0_UPPER_REGNUM + 8), 0x4000000000000000u);
    EXPECT_EQ(command("output $vs40.v2_double"), "{4.5, 0}");
    // vs32 to vs63 share their storage with the vector registers, so f40 is the first half of vr8.
    // The first word of 4.5 as a double is 0x40120000.
    EXPECT_EQ(command("output/x $vr8.v4_int32[0]"), "0x40120000");
}

TEST_F(variants, assemble_spe_registers_and_pass_doubles_without_an_fpu)
{
    command("set architecture powerpc:e500");
    start_machine();
    command("set $ev3.uint64 = 0x1122334455667788");
    // The upper half of ev3 is a raw register of its own; the lower half is r3.
    EXPECT_EQ(live(PPC_EV0_UPPER_REGNUM + 3), 0x11223344u);
    EXPECT_EQ(live(3), 0x55667788u);

    call_with({parse_and_eval("(float) 1"), parse_and_eval("2.0")});
    EXPECT_EQ(live(3), 0x3f800000u);
    // A double in general registers takes a pair that starts at an odd number. With the float in
    // r3, r4 is skipped and 2.0 goes to r5 and r6, its high word first.
    EXPECT_EQ(live(5), 0x40000000u);
}

TEST_F(variants, keep_argument_copies_below_the_callers_frame)
{
    start_machine();
    // Eight words fill r3 to r10, so these counts leave 1 to 5 words on the stack, the last being
    // the address of the structure. After the 8-byte header the arguments end at offsets 12 to 28,
    // on either side of the 16-byte boundary.
    for (int words = 8; words <= 12; words++) {
        std::vector<value*> args(words, parse_and_eval("7"));
        args.push_back(counting_struct(12));
        core_addr sp = call_with(args);
        // The structure goes by address. With 10 words before it, two of them are on the stack and
        // its pointer is at sp + 16.
        core_addr copy = stack(sp + 8 + 4 * (words - 8), 4);
        EXPECT_EQ(sp % 16, 0u);
        // The word at the new stack pointer is the back chain to the caller's frame.
        EXPECT_EQ(stack(sp, 4), stack_top);
        EXPECT_EQ(stack(copy + 8, 4), 0x090a0b0cu);
        // The whole copy, all 12 bytes, must end at or below the caller's stack pointer.
        EXPECT_LE(copy + 12, stack_top);
    }
}

TEST_F(variants, place_argument_copies_after_the_arguments)
{
    start_machine();
    core_addr sp = call_with({counting_struct(12)});
    // The header takes 8 bytes and there are no stack arguments; the copy starts at the next
    // multiple of 16.
    EXPECT_EQ(live(3), sp + 16);

    // Laid out where they really go, after one word on the stack, these copies need more room than they were first
    // measured in: the word at the caller's stack pointer must stay as it was.
    store_words(stack_top, {0x5a5a5a5a});
    // Six words take r3 to r8. The addresses of the first two structures then go in r9 and r10,
    // and that of the third goes on the stack at sp + 8.
    std::vector<value*> args(6, parse_and_eval("7"));
    for (int length : {1, 1, 9})
        args.push_back(counting_struct(length));
    sp = call_with(args);
    EXPECT_EQ(live(9), sp + 24);
    // A one-byte copy still moves the next one on by 8 bytes.
    EXPECT_EQ(live(10), sp + 32);
    EXPECT_EQ(stack(sp + 8, 4), sp + 40);
    // The third copy starts at sp + 40, so its ninth and last byte is at sp + 48.
    EXPECT_EQ(stack(sp + 48, 1), 9u);
    EXPECT_LE(sp + 49, stack_top);
    EXPECT_EQ(stack(stack_top, 4), 0x5a5a5a5au);
}

// A vector keeps to the parameter doubleword that it is aligned to, and so do the general registers that shadow it.
TEST_F(variants, follow_the_64_bit_convention_past_a_vector)
{
    command("set architecture powerpc:common64");
    command("set powerpc vector-abi altivec");
    start_machine();
    command("set $vr9.v4_int32 = {1, 2, 3, 4}");
    // The 5 takes doubleword 0. The vector needs 16-byte alignment, so doubleword 1 and r4 stay
    // unused, and it covers doublewords 2 and 3. That leaves doubleword 4 and r7 for the 6. The
    // parameter area starts 48 bytes above the stack pointer.
    core_addr sp = call_with({parse_and_eval("5"), parse_and_eval("$vr9.v4_int32"), parse_and_eval("6")});
    EXPECT_EQ(live(3), 5u);
    EXPECT_EQ(command("output $vr2.v4_int32"), "{1, 2, 3, 4}");
    EXPECT_EQ(stack(sp + 48 + 16, 4), 1u);
    EXPECT_EQ(live(7), 6u);
    EXPECT_EQ(stack(sp + 48 + 32, 8), 6u);
}

TEST_F(variants, pass_vectors_and_decimal_floats)
{
    command("set architecture powerpc:common");
    start_machine();
    command("set $vr9.v4_int32 = {1, 2, 3, 4}");
    call_with({parse_and_eval("$vr9.v4_int32"), parse_and_eval("1.5df"), parse_and_eval("2.5dl"), parse_and_eval("8")});
    EXPECT_EQ(command("output $vr2.v4_int32"), "{1, 2, 3, 4}");
    // The 32-bit decimal value sits in the low half of f1, with zeros above it.
    EXPECT_EQ(live(PPC_F0_REGNUM + 1), load_u32(value_contents(parse_and_eval("1.5df")).data(), byte_order::big));
    // A 128-bit decimal needs an even and odd pair, so after f1 it goes to f2 and f3, which are
    // read together as dl1.
    EXPECT_EQ(command("output $dl1"), "2.5");
    // None of the three arguments before it used up a general register.
    EXPECT_EQ(live(3), 8u);

    // By the generic convention a vector goes by address, and comes back in four general registers.
    command("set powerpc vector-abi generic");
    value* vector = parse_and_eval("$vr9.v4_int32");
    call_with({vector});
    EXPECT_EQ(stack(live(3) + 12, 4), 4u);
    // An empty buffer to read into and contents to write make this store the value in the return
    // registers: four words from r3 on, the last in r6.
    kivarch_return_value(target_kivarch, nullptr, value_type(vector), get_current_regcache(), {},
                         value_contents(vector));
    EXPECT_EQ(live(6), 4u);
}

TEST_F(variants, return_small_structures_left_aligned_for_an_unknown_compiler)
{
    start_machine();
    value* result = counting_struct(6);
    kivarch_return_value(target_kivarch, nullptr, value_type(result), get_current_regcache(), {},
                         value_contents(result));
    EXPECT_EQ(live(3), 0x01020304u);
    // The padding follows the last byte. Right-aligned, the same structure would be 0x0102 in r3
    // and 0x03040506 in r4.
    EXPECT_EQ(live(4), 0x05060000u);
}

TEST_F(variants, follow_the_64_bit_convention)
{
    command("set architecture powerpc:common64");
    start_machine();
    store_words(0x3008, {0, 0x7777}); // the TOC in the function's descriptor
    core_addr sp =
        call_with({counting_struct(3), parse_and_eval("(float) 1"), parse_and_eval("-2"), counting_struct(9)});
    // The frame has a 48-byte header and room for eight parameter doublewords, 64 bytes, although
    // these arguments fill only five.
    EXPECT_EQ(sp, stack_top - 64 - 48);
    EXPECT_EQ(live(2), 0x7777u);
    // A structure shorter than a doubleword is right-aligned, both in its register and in its
    // stack slot.
    EXPECT_EQ(live(3), 0x010203u);
    EXPECT_EQ(stack(sp + 48, 8), 0x010203u);
    // The register gets the float widened to a double, while the stack slot holds the
    // single-precision pattern in both halves.
    EXPECT_EQ(live(PPC_F0_REGNUM + 1), 0x3ff0000000000000u);
    EXPECT_EQ(stack(sp + 56, 8), 0x3f8000003f800000u);
    // The float has used up doubleword 1, and r4 with it, so -2 goes to r5, sign-extended to 64
    // bits.
    EXPECT_EQ(live(5), ~ulongest{1});
    // A structure longer than a doubleword is left-aligned: bytes 1 to 8 are in r6, and the ninth
    // is at the top of r7.
    EXPECT_EQ(live(7), 0x0900000000000000u);

    auto give_back = [](value* result) {
        return kivarch_return_value(target_kivarch, nullptr, value_type(result), get_current_regcache(), {},
                                    value_contents(result));
    };
    EXPECT_EQ(give_back(parse_and_eval("\"abcd\"")), RETURN_VALUE_REGISTER_CONVENTION);
    // The string is an array of five characters with its terminating zero, small enough for r3,
    // where it is right-aligned. A structure of only 2 bytes goes through memory all the same.
    EXPECT_EQ(live(3), 0x6162636400u);
    EXPECT_EQ(give_back(counting_struct(2)), RETURN_VALUE_STRUCT_CONVENTION);
}

} // namespace
} // namespace kiv

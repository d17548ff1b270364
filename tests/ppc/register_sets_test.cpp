// Register blocks: one implementation steered by offsets serves every layout.

#include "arch/register_cache.h"
#include "arch/selection.h"
#include "ppc/layouts.h"
#include "ppc/register_sets.h"
#include "ppc/registers.h"
#include "ruk/architecture.h"
#include "support/debugger.h"

#include <algorithm>
#include <numeric>

namespace kiv {
namespace {

// Feeds hand-made register blocks through the supply and collect functions and checks single
// registers and single slots. A regset ties a table of offsets to a supply and a collect function;
// supply moves bytes from a block into a register cache, collect moves them back out. Passing -1
// as the register number handles the whole block, any other number just that register. Most blocks
// hold bytes that count up, so that a value read from the wrong slot shows which slot it came
// from.
class register_sets : public debugger_test {
protected:
    static kivarch* arch_of(const char* machine)
    {
        // Selects by machine name alone, without a target description, so the registers are those
        // the variant has by default.
        return kivarch_find_by_info({.ruk_arch_info = ruk_scan_arch(machine)});
    }

    // Reads four raw bytes as a big-endian number, so it suits 32-bit registers only; the buffer
    // has no room for a wider one.
    static uint32_t word(regcache* cache, int regnum)
    {
        byte bytes[4];
        regcache_raw_collect(cache, regnum, bytes);
        return load_u32(bytes, byte_order::big);
    }

    static void set_word(regcache* cache, int regnum, uint32_t value)
    {
        byte bytes[4];
        store_u32(bytes, byte_order::big, value);
        regcache_raw_supply(cache, regnum, bytes);
    }
};

TEST_F(register_sets, wide_slots_hold_a_narrow_register_at_their_end)
{
    // A 64-bit layout of the general block, read by a 32-bit big-endian architecture.
    const ppc_reg_offsets wide = {.r0_offset = 0, .gpr_size = 8, .xr_size = 4, .pc_offset = 256, .cr_offset = 264};
    // The functions reach the offsets through the regset's first member, so the table must outlive
    // every use of the set.
    const regset set = {&wide, ppc_supply_gregset, ppc_collect_gregset, nullptr};
    regcache_ptr cache = regcache_xmalloc_1(arch_of("powerpc:common"), nullptr, false);

    // The last slot, cr at 264, ends within these 272 bytes. The count wraps at 256, so the byte
    // at offset 256 is 0 again and pc, in the second half of its 8-byte slot, reads 04 to 07.
    std::vector<byte> block(272);
    std::iota(block.begin(), block.end(), byte{0});
    ppc_supply_gregset(&set, cache.get(), 3, block);
    EXPECT_EQ(word(cache.get(), 3), 0x1c1d1e1fu); // bytes 4-7 of the slot at 24
    // Supplying one register must not mark its neighbour as known.
    EXPECT_EQ(regcache_register_status(cache.get(), 4), REG_UNKNOWN);

    ppc_supply_gregset(&set, cache.get(), -1, block);
    EXPECT_EQ(word(cache.get(), PPC_PC_REGNUM), 0x04050607u);
    EXPECT_EQ(word(cache.get(), PPC_CR_REGNUM), 0x08090a0bu); // a 4-byte slot is copied as it is

    // The filler 0xee tells bytes that were written from bytes that were left alone. The upper
    // half of the 8-byte slot must come out as zeros, not as filler, while the next slot, at 32,
    // keeps its filler.
    std::vector<byte> out(272, 0xee);
    set_word(cache.get(), 3, 0x11223344);
    ppc_collect_gregset(&set, cache.get(), 3, out);
    EXPECT_EQ(std::vector<byte>(out.begin() + 24, out.begin() + 32),
              (std::vector<byte>{0, 0, 0, 0, 0x11, 0x22, 0x33, 0x44}));
    EXPECT_EQ(out[32], 0xee);
}

TEST_F(register_sets, absent_slots_and_units_are_left_alone)
{
    // An offset of -1 marks a slot that the block does not have; 0 is an ordinary offset, used
    // here by r0 and f0.
    const ppc_reg_offsets no_mq = {.r0_offset = 0, .pc_offset = 128, .mq_offset = -1, .f0_offset = 0,
                                   .fpscr_offset = 256, .fpscr_size = 8};
    const regset general = {&no_mq, ppc_supply_gregset, ppc_collect_gregset, nullptr};
    const regset floating = {&no_mq, ppc_supply_fpregset, ppc_collect_fpregset, nullptr};
    // A single repeated byte is enough, because this test asks whether a register was set, not
    // from where. The size covers the last slot, fpscr at 256 with 8 bytes.
    const std::vector<byte> block(264, 0x5a);

    kivarch* with_mq = arch_of("powerpc:601");
    // Without an mq register in the architecture the check below would prove nothing about the
    // missing slot.
    ASSERT_GE(get_ppc_tdep(with_mq).ppc_mq_regnum, 0);
    regcache_ptr cache = regcache_xmalloc_1(with_mq, nullptr, false);
    ppc_supply_gregset(&general, cache.get(), -1, block);
    EXPECT_EQ(regcache_register_status(cache.get(), get_ppc_tdep(with_mq).ppc_mq_regnum), REG_UNKNOWN);
    // Shows that the absent mq did not stop the rest of the block from being supplied.
    EXPECT_EQ(word(cache.get(), 31), 0x5a5a5a5au);

    kivarch* without_fpu = arch_of("powerpc:e500");
    ASSERT_FALSE(ppc_floating_point_unit_p(without_fpu));
    regcache_ptr plain = regcache_xmalloc_1(without_fpu, nullptr, false);
    ppc_supply_fpregset(&floating, plain.get(), -1, block);
    // Goes over every register, not just the floating ones, since numbers counted from a missing
    // bank could land on unrelated registers.
    for (int regnum = 0; regnum < kivarch_num_regs(without_fpu); regnum++)
        EXPECT_EQ(regcache_register_status(plain.get(), regnum), REG_UNKNOWN) << regnum;
}

// The vector block: vr0-vr31 every 16 bytes, then vscr and vrsave at offsets of their own; and the VSX block of the
// upper halves, 8 bytes each. An architecture without the unit changes nothing.
TEST_F(register_sets, vector_and_vsx_blocks)
{
    // The 32 vector registers fill 16 + 32 * 16 = 528 bytes, right up to vscr. The VSX block takes
    // nothing from these offsets: its slots start at 0, so register 3 is at 24.
    const ppc_reg_offsets layout = {.vr0_offset = 16, .vscr_offset = 528, .vrsave_offset = 532};
    const regset vector = {&layout, ppc_supply_vrregset, ppc_collect_vrregset, nullptr};
    const regset vsx = {&layout, ppc_supply_vsxregset, ppc_collect_vsxregset, nullptr};
    std::vector<byte> block(536);
    std::iota(block.begin(), block.end(), byte{0});

    kivarch* arch = kivarch_find_by_info({.target_desc = ppc_layout_description(tdesc_powerpc_vsx32)});
    const ppc_tdep& tdep = get_ppc_tdep(arch);
    ASSERT_GE(tdep.ppc_vr0_regnum, 0);
    ASSERT_GE(tdep.ppc_vsr0_upper_regnum, 0);
    regcache_ptr cache = regcache_xmalloc_1(arch, nullptr, false);
    ppc_supply_vrregset(&vector, cache.get(), -1, block);
    std::vector<byte> vr2(16);
    regcache_raw_collect(cache.get(), tdep.ppc_vr0_regnum + 2, vr2);
    EXPECT_EQ(vr2, std::vector<byte>(block.begin() + 48, block.begin() + 64));
    // vscr is numbered directly below vrsave.
    EXPECT_EQ(word(cache.get(), tdep.ppc_vrsave_regnum - 1), 0x10111213u); // vscr, at 528 = 0x210
    EXPECT_EQ(word(cache.get(), tdep.ppc_vrsave_regnum), 0x14151617u);
    // The vector block must leave the VSX halves unknown, though both units exist here.
    EXPECT_EQ(regcache_register_status(cache.get(), tdep.ppc_vsr0_upper_regnum), REG_UNKNOWN);

    ppc_supply_vsxregset(&vsx, cache.get(), tdep.ppc_vsr0_upper_regnum + 3, block);
    std::vector<byte> vs3h(8);
    regcache_raw_collect(cache.get(), tdep.ppc_vsr0_upper_regnum + 3, vs3h);
    EXPECT_EQ(vs3h, std::vector<byte>(block.begin() + 24, block.begin() + 32));
    EXPECT_EQ(regcache_register_status(cache.get(), tdep.ppc_vsr0_upper_regnum + 4), REG_UNKNOWN);

    // Collecting one register writes its slot alone.
    std::vector<byte> out(536, 0xee);
    ppc_collect_vrregset(&vector, cache.get(), tdep.ppc_vrsave_regnum, out);
    EXPECT_EQ(std::vector<byte>(out.begin() + 528, out.end()),
              (std::vector<byte>{0xee, 0xee, 0xee, 0xee, 0x14, 0x15, 0x16, 0x17}));
    // Only the 4 bytes of vrsave differ from the filler: 536 - 4 = 532.
    EXPECT_EQ(std::ranges::count(out, byte{0xee}), 532);
    ppc_collect_vsxregset(&vsx, cache.get(), -1, out);
    // Of the upper halves only number 3 was ever supplied, so it is the only one whose slot has a
    // known value to compare.
    EXPECT_EQ(std::vector<byte>(out.begin() + 24, out.begin() + 32), vs3h);

    kivarch* plain = arch_of("powerpc:603");
    ASSERT_LT(get_ppc_tdep(plain).ppc_vr0_regnum, 0);
    regcache_ptr other = regcache_xmalloc_1(plain, nullptr, false);
    ppc_supply_vrregset(&vector, other.get(), -1, block);
    ppc_supply_vsxregset(&vsx, other.get(), -1, block);
    for (int regnum = 0; regnum < kivarch_num_regs(plain); regnum++)
        EXPECT_EQ(regcache_register_status(other.get(), regnum), REG_UNKNOWN) << regnum;
}

TEST_F(register_sets, core_blocks_round_trip)
{
    kivarch* arch = arch_of("powerpc:common");
    // The section's name and size together select the regset. A .reg of 100 bytes ends before the
    // slot of lr at 144, and gets a null pointer.
    const regset* general = ppc_regset_from_core_section(arch, ".reg", ppc32_core_gregset_size);
    const regset* floating = ppc_regset_from_core_section(arch, ".reg2", ppc32_core_fpregset_size);
    ASSERT_TRUE(general && floating);
    EXPECT_FALSE(ppc_regset_from_core_section(arch, ".reg", 100));
    EXPECT_FALSE(ppc_regset_from_core_section(arch, ".reg-ppc-vmx", 1000));

    std::vector<byte> block(ppc32_core_gregset_size), fp_block(ppc32_core_fpregset_size);
    std::iota(block.begin(), block.end(), byte{1});
    // Starts from another value than the general block, so that the two cannot be mistaken for
    // each other.
    std::iota(fp_block.begin(), fp_block.end(), byte{3});
    regcache_ptr cache = regcache_xmalloc_1(arch, nullptr, false);
    general->supply(general, cache.get(), -1, block);
    floating->supply(floating, cache.get(), -1, fp_block);
    EXPECT_EQ(word(cache.get(), PPC_LR_REGNUM), load_u32(&block[144], byte_order::big));
    // fpscr occupies the last 4 bytes of an 8-byte slot at 256: the bytes from 260 on are 07 08 09
    // 0a, since 3 + 260 wraps to 7.
    EXPECT_EQ(word(cache.get(), PPC_FPSCR_REGNUM), load_u32(&fp_block[260], byte_order::big));

    // Both buffers start as zeros, so a slot that no register fills reads back as zero. The
    // expected blocks are cleared in the same places before the comparison.
    std::vector<byte> again(block.size()), fp_again(fp_block.size());
    general->collect(general, cache.get(), -1, again);
    floating->collect(floating, cache.get(), -1, fp_again);
    // No register has the slot at 136, this variant has no mq, and nothing follows it.
    std::fill(block.begin() + 136, block.begin() + 140, byte{0});
    std::fill(block.begin() + 156, block.end(), byte{0});
    // The first half of the fpscr slot carries no register bits and comes back as zero.
    std::fill(fp_block.begin() + 256, fp_block.begin() + 260, byte{0});
    EXPECT_EQ(again, block);
    EXPECT_EQ(fp_again, fp_block);
}

} // namespace
} // namespace kiv

// Prologues and branches that the compilers at hand do not produce.

#include "ppc/prologue.h"
#include "ppc/registers.h"
#include "ppc/stepping.h"
#include "support/bare_machine.h"

namespace kiv {
namespace {

using code_analysis = bare_machine_test;

// The prologue tests write raw instruction words here and pass the address just past the last one
// as the limit of the analysis.
constexpr core_addr start = 0x2000;
// The store of r0 belongs with the stwu: once the stack pointer is 32 lower, 36(r1) is 4 bytes
// above its old value, hence the lr_offset of 4 in the cases.
constexpr uint32_t stwu_32 = 0x9421ffe0, mflr_r0 = 0x7c0802a6, stw_r0_36 = 0x90010024, nop = 0x60000000,
                   add = 0x7c632214, blr = 0x4e800020;

TEST_F(code_analysis, finds_the_body_and_the_saved_registers)
{
    struct {
        const char* what;
        std::vector<uint32_t> code;
        int body; // in instructions
        // Offsets count from the stack pointer at entry, not from the lowered one: stmw r28,16(r1)
        // after a 32-byte stwu gives 16 - 32 = -16. A lowest register of -1 means that none was
        // saved.
        int size, lr_offset, lowest_gpr = -1, gpr_offset = 0, lowest_fpr = -1;
    } cases[] = {
        {"plain", {stwu_32, mflr_r0, stw_r0_36, add}, 3, 32, 4},
        {"link register through r12", {0x7d8802a6, 0x91810008, blr}, 2, 0, 8},
        {"nops", {stwu_32, nop, mflr_r0, stw_r0_36, nop, add}, 4, 32, 4},
        {"branch to the next word", {0x48000004, stwu_32}, 0, 0, 0},
        {"store multiple", {stwu_32, 0xbf810010, blr}, 2, 32, 0, 28, -16},
        {"an argument is no saved register", {stwu_32, 0xd8210008, 0xdbe10018, blr}, 3, 32, 0, -1, 0, 31},
        {"the epilogue of a leaf", {stwu_32, 0x93e1001c, add, 0x83e1001c, 0x38210020, blr}, 2, 32, 0, 31, -4},
        {"a conditional return", {0x4d820020, stwu_32}, 0, 0, 0},
        {"stack probes", {0x9001f000, 0x9001e000, stwu_32, blr}, 3, 32, 0},
        {"probing loop",
         {0x3981f000, 0x3c00ffff, 0x7c0c0214, 0x7c0c0000, 0x41820010, 0x398cf000, 0x900c0000, 0x4bfffff0, stwu_32, blr},
         9,
         32,
         0},
        {"too much of the body", {add, add, add, add, add, add, add, add, add, add, add, add, stwu_32}, 0, 0, 0},
    };
    start_machine();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        store_words(start, c.code);
        ppc_prologue_data data = rs6000_analyze_prologue(target_kivarch, start, start + 4 * c.code.size());
        // The body begins after the last instruction taken as prologue, so of the two nops the
        // first is passed over and the second, at index 4, is already body. In the probing loop
        // the beq at index 4 leaves for the stwu at index 8, which puts the body at 9.
        EXPECT_EQ(data.body_start, start + 4 * c.body);
        EXPECT_EQ(data.offset, c.size);
        EXPECT_EQ(data.lr_offset, c.lr_offset);
        EXPECT_EQ(data.gprs.lowest, c.lowest_gpr);
        EXPECT_EQ(data.gprs.offset, c.gpr_offset);
        EXPECT_EQ(data.fprs.lowest, c.lowest_fpr);
    }
}

TEST_F(code_analysis, sees_spe_saves_only_on_the_e500)
{
    start_machine();
    store_words(start, {stwu_32, 0x13e11321, blr}); // evstdd r31, 16(r1)
    EXPECT_EQ(rs6000_analyze_prologue(target_kivarch, start, start + 12).evs.lowest, -1);
    command("set architecture powerpc:e500");
    // The words in memory are the same as before; only the architecture differs. The offset is
    // again relative to entry: 16 - 32 = -16.
    EXPECT_EQ(rs6000_analyze_prologue(target_kivarch, start, start + 12).evs.offset, -16);
}

TEST_F(code_analysis, repairs_the_registers_after_a_displaced_step)
{
    constexpr core_addr from = 0x5000, to = 0x2008;
    struct {
        const char* what;
        uint32_t word;
        core_addr pc_after_copy, pc, lr = 0;
    } cases[] = {
        {"add", add, to + 4, from + 4},     {"bl", 0x48000101, to + 0x100, from + 0x100, from + 4},
        {"ba", 0x48007002, 0x7000, 0x7000}, {"beqa, not taken", 0x41827002, to + 4, from + 4},
        {"blr", blr, 0x9000, 0x9000},       {"beqlr, not taken", 0x4d820020, to + 4, from + 4},
        {"trap", 0x7fe00008, to, from},     {"tweq, not taken", 0x7c832008, to + 4, from + 4},
    };
    start_machine();
    regcache* cache = get_current_regcache();
    for (const auto& c : cases) {
        displaced_step_closure closure{std::vector<byte>(4)};
        store_u32(closure.instruction.data(), byte_order::big, c.word);
        regcache_write_pc(cache, c.pc_after_copy);
        // LR is cleared instead of being set as the copied bl would leave it, so the 0x5004
        // expected for bl must come from the fixup, and the 0 expected elsewhere shows that LR was
        // not touched.
        regcache_cooked_write_unsigned(cache, PPC_LR_REGNUM, 0);
        rs6000_displaced_step_fixup(target_kivarch, &closure, from, to, cache);
        // Relative results move by from - to = 0x2ff8, so bl goes from 0x2108 to 0x5100. Targets
        // of absolute branches and of blr stay as they are, and a trap that fired, with pc still
        // on the copy, goes back to the original instruction.
        EXPECT_EQ(live(PPC_PC_REGNUM), c.pc) << c.what;
        EXPECT_EQ(live(PPC_LR_REGNUM), c.lr) << c.what;
    }
}

} // namespace
} // namespace kiv

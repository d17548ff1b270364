// What is offered to the authors of unwinders, and the checks that protect a backtrace from them.

#include "frame/prologue_values.h"
#include "frame/trampoline_frames.h"
#include "frame/unwinder.h"
#include "ppc/registers.h"
#include "support/bare_machine.h"

namespace kiv {
namespace {

using frames = bare_machine_test;

TEST(frame_ids, compare_by_what_both_have)
{
    frame_id real = frame_id_build(0x100, 0x200);
    frame_id inlined = real;
    inlined.inline_depth = 1;
    // The null id equals nothing, not even itself, while the outer id equals itself.
    EXPECT_FALSE(frame_id_eq(null_frame_id, null_frame_id));
    EXPECT_TRUE(frame_id_eq(outer_frame_id, outer_frame_id));
    EXPECT_FALSE(frame_id_eq(outer_frame_id, null_frame_id));
    // An id without a code address matches on the stack address alone, but the inline depth still
    // has to agree.
    EXPECT_TRUE(frame_id_eq(frame_id_build_stack_only(0x100), real));
    EXPECT_FALSE(frame_id_eq(frame_id_build_stack_only(0x100), inlined));
    EXPECT_FALSE(frame_id_eq(frame_id_build(0x100, 0x204), real));
    // A special address without a stack address does not make a valid id.
    EXPECT_FALSE(frame_id_p({.special_addr = 4, .special_addr_p = true}));
}

TEST(prologue_values, know_only_what_can_be_represented)
{
    // This stands for whatever register 1 held at the start, plus 0. Sums and differences stay
    // known while they come to a constant or to one register plus a constant.
    prologue_value sp = pv_register(1, 0);
    EXPECT_TRUE(pv_is_register_k(pv_add(pv_constant(8), sp), 1, 8));
    // The register cancels out and leaves 8. In the next two lines a negated or doubled register
    // cannot be represented, so the result is unknown.
    EXPECT_TRUE(pv_is_identical(pv_subtract(pv_add_constant(sp, 8), sp), pv_constant(8)));
    EXPECT_TRUE(pv_is_identical(pv_subtract(pv_constant(8), sp), pv_unknown()));
    EXPECT_TRUE(pv_is_identical(pv_add(sp, sp), pv_unknown()));
    // Zero masks out every bit, so the result is known although one operand is not.
    EXPECT_TRUE(pv_is_identical(pv_logical_and(pv_constant(0), pv_unknown()), pv_constant(0)));

    // Three elements of 4 bytes at sp cover offsets 0 to 11, and the access is 4 bytes wide.
    // Offset 8 is element 2, 12 begins just past the end and -4 ends just before the start. Offset
    // -2 overlaps element 0 without lining up with it, so the answer is only "maybe".
    auto element_at = [&](core_addr offset) { return pv_is_array_ref(pv_add_constant(sp, offset), 4, sp, 3, 4); };
    EXPECT_EQ(element_at(8).index, 2);
    EXPECT_EQ(element_at(12).answer, pv_array_ref::outside);
    EXPECT_EQ(element_at(-4).answer, pv_array_ref::outside);
    EXPECT_EQ(element_at(-2).answer, pv_array_ref::maybe);
}

TEST_F(frames, an_area_tracks_saved_registers)
{
    pv_area area = make_pv_area(1, 32);
    pv_area_store(area, pv_register(1, -4), 4, pv_register(31, 0));
    // The result is an offset from register 1 in an unsigned type, so 4 below the base is
    // core_addr(-4).
    EXPECT_EQ(pv_area_find_reg(area, target_kivarch, 31), core_addr(-4));
    // Two bytes of a four-byte entry are not a known value.
    EXPECT_TRUE(pv_is_identical(pv_area_fetch(area, pv_register(1, -4), 2), pv_unknown()));

    // Bytes -8 to -1 cover the entry at -4, so the save of register 31 is forgotten and one entry
    // is left.
    pv_area_store(area, pv_register(1, -8), 8, pv_constant(1));
    EXPECT_FALSE(pv_area_find_reg(area, target_kivarch, 31));
    EXPECT_EQ(area.entries.size(), 1u);
    // An address that is not relative to register 1 could be anywhere in the area, so nothing
    // recorded there can be relied on.
    pv_area_store(area, pv_constant(0x1000), 4, pv_constant(1));
    EXPECT_TRUE(area.entries.empty());
}

TEST_F(frames, a_walk_over_an_area_starts_where_the_last_search_ended)
{
    pv_area area = make_pv_area(1, 32);
    std::vector<std::pair<core_addr, core_addr>> visited; // offset and size
    // Records one pass in the order of the visits, because the tests below check where the pass
    // starts as well as what it meets.
    auto walk = [&] {
        visited.clear();
        pv_area_scan(area, [&](prologue_value address, core_addr size, prologue_value value) {
            EXPECT_TRUE(pv_is_register(address, 1));
            EXPECT_FALSE(pv_is_identical(value, pv_unknown()));
            visited.emplace_back(address.k, size);
        });
        return visited;
    };
    using stores = std::vector<std::pair<core_addr, core_addr>>;
    EXPECT_EQ(walk(), stores{});

    pv_area_store(area, pv_register(1, -8), 4, pv_register(30, 0));
    EXPECT_EQ(walk(), (stores{{-8, 4}}));
    pv_area_store(area, pv_register(1, -4), 4, pv_register(31, 0));
    pv_area_store(area, pv_register(1, 8), 4, pv_register(0, 0));
    // A new store is put before the entry that follows it, which becomes the current one: here, in circular order,
    // the entry at -8.
    EXPECT_EQ(walk(), (stores{{-8, 4}, {-4, 4}, {8, 4}}));

    // A search moves the start to the entry found, or to the nearest above the offset.
    EXPECT_TRUE(pv_is_register_k(pv_area_fetch(area, pv_register(1, -4), 4), 31, 0));
    EXPECT_EQ(walk(), (stores{{-4, 4}, {8, 4}, {-8, 4}}));
    // Nothing is stored at 0, so the next pass starts at 8, the nearest entry above.
    EXPECT_TRUE(pv_is_identical(pv_area_fetch(area, pv_register(1, 0), 4), pv_unknown()));
    EXPECT_EQ(walk(), (stores{{8, 4}, {-8, 4}, {-4, 4}}));

    // A store that covers a lower entry's end removes it, and an unknown value leaves nothing behind.
    pv_area_store(area, pv_register(1, -6), 4, pv_unknown());
    // Bytes -6 to -3 overlap both the entry at -8, which ends at -5, and the one at -4, so both
    // are gone.
    EXPECT_EQ(walk(), (stores{{8, 4}}));
}

TEST_F(frames, a_trampoline_is_recognised_from_its_last_instruction)
{
    // Each pair is an instruction and the mask of the bits that must agree. The first mask ignores
    // the low half, so 0x38000077 in memory matches 0x38000000; the other two must match exactly.
    static constexpr tramp_frame::instruction code[] = {{0x38000000, 0xffff0000}, {0x60000000, ~0u}, {0x44000002, ~0u}};
    static constexpr tramp_frame pattern{
        SIGTRAMP_FRAME, 4, code, [](const tramp_frame&, frame_record*, trad_frame_cache& cache, core_addr start) {
            // The start is that of the whole sequence, 0x2000, even though the pc stands on its
            // last instruction at 0x2008.
            cache.id = frame_id_build(0x7000, start);
            // The caller's pc is read from memory at 0x7010, where the test stores 0x3000.
            cache.saved_regs.set_address(PPC_PC_REGNUM, 0x7010);
            cache.saved_regs.set_unknown(5);
        }};
    tramp_frame_prepend_unwinder(target_kivarch, pattern);
    start_machine();
    store_words(0x2000, {0x38000077, 0x60000000, 0x44000002});
    store_words(0x7010, {0x3000});
    command("set $pc = 0x2008");

    EXPECT_EQ(command("backtrace 2"), "#0  <signal handler called>\n#1  0x00003000 in ?? ()\n");
    EXPECT_EQ(get_frame_id(get_current_frame()).code_addr, 0x2000u);
    // The caller was interrupted, not making a call, so its pc is no return address and is used
    // without being moved back.
    EXPECT_EQ(get_frame_address_in_block(get_prev_frame(get_current_frame())), 0x3000u);
    // From the caller's frame, register 5 is looked up through the trampoline's cache, which
    // marked it unknown.
    command("up");
    EXPECT_EQ(command("output $r5"), "<optimized out>");
}

// Two functions at one stack address, each of which returns to the other.
struct circular_unwinder : frame_unwinder {
    constexpr circular_unwinder() : frame_unwinder(NORMAL_FRAME) {}

    frame_id this_id(frame_record* frame, frame_cache_slot&) const override
    {
        // The stack address is the same for every frame, so only the pc tells the ids apart, and
        // an id comes back as soon as a pc does.
        return frame_id_build(0x7000, get_frame_pc(frame));
    }

    value* prev_register(frame_record* frame, frame_cache_slot&, int regnum) const override
    {
        // Flipping one bit alternates the pc between 0x2000 and 0x2100.
        return frame_unwind_got_constant(frame, regnum, get_frame_pc(frame) ^ 0x100);
    }
};

TEST_F(frames, a_cycle_ends_the_backtrace)
{
    static constexpr circular_unwinder unwinder;
    frame_unwind_prepend_unwinder(target_kivarch, &unwinder);
    start_machine();
    command("set $pc = 0x2000");
    // Frame 2 has the id of frame 0, so the backtrace stops there and not at the 10 frames asked
    // for.
    EXPECT_EQ(command("backtrace 10"), "#0  0x00002000 in ?? ()\n#1  0x00002100 in ?? ()\n#2  0x00002000 in ?? ()\n"
                                       "Backtrace stopped: previous frame identical to this frame (corrupt stack?)\n");
}

TEST_F(frames, byte_ranges_run_across_registers)
{
    start_machine();
    command("set $r3 = 0x01020304, $r4 = 0x05060708");
    std::vector<byte> bytes(6);
    // Offset 6 from register 2 passes its 4 bytes and lands on byte 2 of register 3: two bytes
    // come from there and four from register 4.
    EXPECT_EQ(get_frame_register_bytes(get_current_frame(), 2, 6, bytes), register_availability::available);
    EXPECT_EQ(bytes, (std::vector<byte>{3, 4, 5, 6, 7, 8}));
    // The bytes 3 and 4 go to the last byte of register 3 and the first of register 4; the bytes
    // around them must stay as they were.
    put_frame_register_bytes(get_current_frame(), 3, 3, std::span(bytes).first(2));
    EXPECT_EQ(live(3), 0x01020303u);
    EXPECT_EQ(live(4), 0x04060708u);

    // A run that cannot be supplied from this register on and a number that no register has are
    // both reported by throwing.
    EXPECT_THROW(get_frame_register_bytes(get_current_frame(), PPC_MQ_REGNUM, 0, bytes), error_exception);
    EXPECT_THROW(get_frame_register_value(get_current_frame(), 5000), error_exception);
}

} // namespace
} // namespace kiv

// What a live cache does when the target refuses or cannot answer, and the integer and partial views of a register.

#include "arch/target_integers.h"
#include "common/observers.h"
#include "frame/frame.h"
#include "frame/frame_values.h"
#include "support/bare_machine.h"
#include "value/assign.h"
#include "value/builtin_types.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/type_builders.h"

namespace kiv {
namespace {

using register_caches = bare_machine_test;

// A refused write must leave the cache as it was before. The failure would otherwise be hidden,
// because later reads would give a value that the target never took.
TEST_F(register_caches, forget_a_value_that_the_target_refused)
{
    start_machine();
    refuses_stores = true;
    // Both attempts write the same 6. Had the cache kept 6 after the first refusal, the second
    // write would match what it holds, skip the target and not throw.
    for (int attempt = 0; attempt < 2; attempt++)
        EXPECT_THROW(regcache_raw_write_unsigned(get_current_regcache(), 3, 6), error_exception);
    EXPECT_EQ(live(3), 0u);

    // Writing what a register already holds does not reach the target.
    EXPECT_NO_THROW(regcache_raw_write_unsigned(get_current_regcache(), 3, 0));
}

TEST_F(register_caches, restore_only_what_a_snapshot_knows)
{
    start_machine();
    regcache* cache = get_current_regcache();
    regcache_raw_write_signed(cache, 3, -3);
    // Supplying an empty span marks register 4 as unavailable, so the snapshot taken next holds a
    // value for register 3 but only a status for register 4.
    regcache_raw_supply(cache, 4, {});
    regcache_ptr snapshot = regcache_dup(cache);
    EXPECT_EQ(regcache_cooked_read_unsigned(snapshot.get(), 4).status, REG_UNAVAILABLE);

    regcache_raw_write_unsigned(cache, 3, 30);
    regcache_raw_write_unsigned(cache, 4, 40);
    // Copying back overwrites 30 with the saved -3. Register 4 has no value in the snapshot, so
    // the 40 written since then stays in the target.
    regcache_cpy(cache, snapshot.get());
    registers_changed();
    // The cache is fetched again after registers_changed, instead of going on with the earlier
    // pointer.
    EXPECT_EQ(regcache_raw_read_signed(get_current_regcache(), 3).value, -3);
    EXPECT_EQ(live(4), 40u);
}

TEST_F(register_caches, cooked_reads_and_writes_of_a_whole_register_or_a_part)
{
    start_machine();
    regcache* cache = get_current_regcache();
    regcache_cooked_write_unsigned(cache, 3, 0xfffffffd);
    EXPECT_EQ(regcache_cooked_read_signed(cache, 3).value, -3);
    EXPECT_EQ(regcache_cooked_read_unsigned(cache, 3).value, 0xfffffffdu);

    // Big-endian: the second half of the word is its low half.
    const byte low_half[] = {0x12, 0x34};
    // Offset 2 replaces the last two bytes, so ff ff ff fd becomes ff ff 12 34. Reading two bytes
    // from offset 1 then straddles the old half and the new one, and gives ff 12.
    regcache_cooked_write_part(cache, 3, 2, low_half);
    EXPECT_EQ(live(3), 0xffff1234u);
    std::array<byte, 2> middle{};
    EXPECT_EQ(regcache_cooked_read_part(cache, 3, 1, middle), REG_VALID);
    EXPECT_EQ(middle, (std::array<byte, 2>{0xff, 0x12}));

    // An unavailable register reads as zero with its status, and a part of it cannot be written.
    regcache_raw_supply(cache, 4, {});
    EXPECT_EQ(regcache_cooked_read_signed(cache, 4).status, REG_UNAVAILABLE);
    EXPECT_EQ(regcache_cooked_read_signed(cache, 4).value, 0);
    EXPECT_EQ(regcache_cooked_read_part(cache, 4, 0, middle), REG_UNAVAILABLE);
    // This write neither throws nor turns the register valid: the two bytes given can't vouch for
    // the other two.
    regcache_cooked_write_part(cache, 4, 0, low_half);
    EXPECT_EQ(regcache_register_status(cache, 4), REG_UNAVAILABLE);
}

TEST_F(register_caches, pointers_shorter_than_an_address_are_extended_by_sign_or_zero)
{
    start_machine();
    type* short_pointer = arch_type(target_kivarch, TYPE_CODE_PTR, 2, "short pointer");
    const byte high_bit[] = {0x80, 0x10};
    // 0x8010 has its top bit set, so the signed reading fills the upper half of a 32-bit address
    // with ones and the unsigned reading fills it with zeros.
    EXPECT_EQ(signed_pointer_to_address(target_kivarch, short_pointer, high_bit), 0xffff8010u);
    EXPECT_EQ(unsigned_pointer_to_address(target_kivarch, short_pointer, high_bit), 0x8010u);

    type* long_pointer = arch_type(target_kivarch, TYPE_CODE_PTR, 8, "long pointer");
    std::array<byte, 8> stored{};
    address_to_signed_pointer(target_kivarch, long_pointer, stored, 0x80000004);
    EXPECT_EQ(stored, (std::array<byte, 8>{0xff, 0xff, 0xff, 0xff, 0x80, 0x00, 0x00, 0x04}));
    // The type's length decides how much is written, not the buffer's. The two bytes land at the
    // front of the eight-byte array; a write of the whole array would put 0x12 and 0x34 at its
    // end.
    address_to_signed_pointer(target_kivarch, short_pointer, stored, 0x1234);
    EXPECT_EQ(stored[0], 0x12);
    EXPECT_EQ(stored[1], 0x34);
}

TEST_F(register_caches, an_assignment_to_memory_or_a_register_tells_that_the_target_changed)
{
    start_machine();
    // The observer captures nothing, so its counter has to be static, and it is set to zero here
    // because a static outlives one run of the test.
    static int changes;
    changes = 0;
    auto count = [](target_vector*) { changes++; };
    observer_attach_target_changed(count);
    type* int_type = arch_builtin_types(target_kivarch).builtin_int;
    value_assign(value_at(int_type, 0x2000), value_from_longest(int_type, 7));
    // The int is stored big-endian in four bytes from 0x2000, which puts its lowest byte at
    // 0x2003.
    EXPECT_EQ(memory[0x2003], 7);
    EXPECT_EQ(changes, 1);
    value_assign(value_of_register(3, get_current_frame()), value_from_longest(int_type, 8));
    EXPECT_EQ(live(3), 8u);
    EXPECT_EQ(changes, 2);
    // Without this the observer would stay attached after the test and go on counting changes made
    // by others.
    observer_detach_target_changed(count);
}

} // namespace
} // namespace kiv

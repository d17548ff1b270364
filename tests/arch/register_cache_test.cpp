// What a live cache does when the target refuses or cannot answer.

#include "support/bare_machine.h"

namespace kiv {
namespace {

using register_caches = bare_machine_test;

TEST_F(register_caches, forget_a_value_that_the_target_refused)
{
    start_machine();
    refuses_stores = true;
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
    regcache_raw_supply(cache, 4, {});
    regcache_ptr snapshot = regcache_dup(cache);
    EXPECT_EQ(regcache_cooked_read_unsigned(snapshot.get(), 4).status, REG_UNAVAILABLE);

    regcache_raw_write_unsigned(cache, 3, 30);
    regcache_raw_write_unsigned(cache, 4, 40);
    regcache_cpy(cache, snapshot.get());
    registers_changed();
    EXPECT_EQ(regcache_raw_read_signed(get_current_regcache(), 3).value, -3);
    EXPECT_EQ(live(4), 40u);
}

} // namespace
} // namespace kiv

// Register names beyond the architecture's own: the built-in ones that every architecture has, and those added to one.
#include "arch/user_registers.h"

#include "arch/selection.h"
#include "frame/frame.h"
#include "ruk/architecture.h"
#include "support/bare_machine.h"
#include "value/builtin_types.h"
#include "value/scalars.h"

namespace kiv {
namespace {

using user_registers = bare_machine_test;

// The stack pointer times the number that the register was added with.
value* scaled_sp(frame_record* frame, const void* data)
{
    const auto factor = *static_cast<const int*>(data);
    kivarch* arch = get_frame_arch(frame);
    const ulongest sp = regcache_cooked_read_unsigned(get_current_regcache(), kivarch_sp_regnum(arch)).value;
    return value_from_longest(arch_builtin_types(arch).builtin_int, static_cast<longest>(sp) * factor);
}

TEST_F(user_registers, one_architecture_has_its_own_after_the_built_in_ones)
{
    start_machine();
    kivarch* arch = target_kivarch;
    const int first_user = kivarch_num_regs(arch) + kivarch_num_pseudo_regs(arch);
    static const int three = 3, five = 5;
    user_reg_add(arch, "sp3", scaled_sp, &three);
    user_reg_add(arch, "sp5", scaled_sp, &five);

    // The architecture's "pc" hides the built-in one; "fp" is the built-in one, first of them.
    const struct {
        std::string_view name;
        int regnum;
    } names[] = {{"pc", kivarch_pc_regnum(arch)}, {"fp", first_user}, {"ps", first_user + 3},
                 {"sp3", first_user + 4}, {"sp5", first_user + 5}, {"sp", first_user + 2},
                 {"sp4", -1}, {"", -1}};
    for (const auto& [name, regnum] : names) {
        EXPECT_EQ(user_reg_map_name_to_regnum(arch, name), regnum) << name;
        if (regnum >= 0) {
            EXPECT_EQ(user_reg_map_regnum_to_name(arch, regnum), name);
        }
    }
    EXPECT_EQ(user_reg_map_regnum_to_name(arch, first_user + 6), "");
    EXPECT_EQ(user_reg_map_regnum_to_name(arch, -1), "");
    EXPECT_EQ(user_reg_count_all(arch), first_user + 6);

    EXPECT_EQ(command("output $sp3"), std::to_string(3 * stack_top));
    EXPECT_EQ(command("output $sp5 - $sp"), std::to_string(4 * stack_top));

    // Another architecture has only the built-in ones.
    kivarch* other = kivarch_find_by_info({.ruk_arch_info = ruk_scan_arch("powerpc:601")});
    ASSERT_NE(other, arch);
    const int other_first_user = kivarch_num_regs(other) + kivarch_num_pseudo_regs(other);
    EXPECT_EQ(user_reg_map_name_to_regnum(other, "sp3"), -1);
    EXPECT_EQ(user_reg_map_name_to_regnum(other, "fp"), other_first_user);
    EXPECT_EQ(user_reg_count_all(other), other_first_user + 4);
}

} // namespace
} // namespace kiv

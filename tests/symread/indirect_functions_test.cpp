// What is remembered of the functions that indirect functions stand for.

#include "support/debugger.h"
#include "symread/elf_ifunc.h"

namespace kiv {
namespace {

using indirect_functions = debugger_test;

// A missing name fails the test but does not stop it. The caller goes on with address 0, since a
// function that returns a value cannot use ASSERT_NE.
core_addr address_of(std::string_view name)
{
    const minimal_symbol* sym = lookup_minimal_symbol(name);
    EXPECT_NE(sym, nullptr) << name;
    return sym ? sym->address : 0;
}

TEST_F(indirect_functions, the_last_answer_is_remembered_and_a_change_is_told)
{
    command("file " KIV_TEST_PROGRAMS "/indirect.clang-O0");
    const core_addr thrice = address_of("thrice"), twice = address_of("twice");
    EXPECT_EQ(elf_zelk_ifunc_resolve_by_cache("scale"), std::nullopt);
    EXPECT_EQ(elf_ifunc_resolve_by_got_slot("scale"), std::nullopt);

    // Only the start of a function is an answer.
    EXPECT_FALSE(elf_ifunc_record_cache("scale", thrice + 4));
    // Neither thrice + 4, which lies inside a function, nor 0x10 is where a function begins, so
    // both are refused and nothing is stored.
    EXPECT_FALSE(elf_ifunc_record_cache("scale", 0x10));
    EXPECT_TRUE(elf_ifunc_record_cache("scale", thrice));
    EXPECT_TRUE(elf_ifunc_record_cache("scale", thrice));
    // This discards the output so far, so that the warning looked for below must come from the
    // change to twice.
    printed();
    EXPECT_EQ(elf_zelk_ifunc_resolve_by_cache("scale"), thrice);

    EXPECT_TRUE(elf_ifunc_record_cache("scale", twice));
    EXPECT_NE(printed().find(string_printf("warning: zelk-indirect-function \"scale\" has changed its resolved "
                                           "function_address from 0x%x to 0x%x\n",
                                           thrice, twice)),
              std::string::npos);
    EXPECT_EQ(elf_zelk_ifunc_resolve_by_cache("scale"), twice);
    // The whole name has to match: "scales" merely begins with the name that was recorded.
    EXPECT_EQ(elf_zelk_ifunc_resolve_by_cache("scales"), std::nullopt);

    // The answers go with the object file.
    command("file");
    EXPECT_EQ(elf_zelk_ifunc_resolve_by_cache("scale"), std::nullopt);
}

} // namespace
} // namespace kiv

// A process just made leaves alone the breakpoints whose places its symbols alone decide, as long as those symbols
// are the ones they were decoded in; whatever could have moved them is decoded again.
#include "breakpoint/code_breakpoint.h"
#include "breakpoint/locations.h"
#include "support/debugger.h"

#include <map>

namespace kiv {
namespace {

// Each user breakpoint's locations, as the objects that hold them.
std::map<int, std::vector<const bp_location*>> held_locations()
{
    std::map<int, std::vector<const bp_location*>> found;
    for (const breakpoint* b : breakpoint_chain())
        if (b->number > 0)
            for (const bp_location_ref& location : b->locations)
                found[b->number].push_back(location.get());
    return found;
}

std::vector<core_addr> addresses_of(int number)
{
    std::vector<core_addr> found;
    for (const breakpoint* b : breakpoint_chain())
        if (b->number == number)
            for (const bp_location_ref& location : b->locations)
                found.push_back(location->address);
    return found;
}

class decoded_at_start : public debugger_test {
protected:
    void load(std::string_view build)
    {
        command(string_printf("file %s/counting.%s", KIV_TEST_PROGRAMS, std::string(build).c_str()));
        command("set confirm off");
        command("set print inferior-events off");
    }
};

TEST_F(decoded_at_start, keeps_what_the_same_symbols_decided)
{
    load("clang-O0");
    command("break f");
    command("break counting.c:24");
    command("break *main");
    command("dprintf g,\"g\\n\"");
    const auto before = held_locations();
    ASSERT_EQ(before.size(), 4u);
    command("run");
    const auto after = held_locations();
    EXPECT_EQ(after.at(1), before.at(1));
    EXPECT_EQ(after.at(2), before.at(2));
    EXPECT_EQ(after.at(4), before.at(4));
    EXPECT_EQ(after.at(3).size(), 1u);
    command("kill");
}

TEST_F(decoded_at_start, a_function_whose_name_holds_a_dollar_is_no_variable)
{
    command(string_printf("file %s/closure_copies.clang-O0", KIV_TEST_PROGRAMS));
    command("set confirm off");
    command("set print inferior-events off");
    command("break closure_copies.cpp:local[abi:cxx11](int)::$_0::operator()(int) const");
    const auto before = held_locations();
    ASSERT_EQ(before.size(), 1u);
    ASSERT_EQ(before.at(1).size(), 1u);
    command("run");
    EXPECT_EQ(held_locations().at(1), before.at(1));
    command("kill");
}

TEST_F(decoded_at_start, a_program_that_the_loader_moves_is_decoded_again)
{
    load("clang-O0-moved");
    command("break f");
    const std::vector<core_addr> linked = addresses_of(1);
    command("run");
    ASSERT_EQ(addresses_of(1).size(), 1u);
    EXPECT_NE(addresses_of(1), linked);
    command("kill");
}

TEST_F(decoded_at_start, added_symbols_between_creation_and_run_change_the_answer)
{
    load("clang-O0");
    command("break main");
    command(string_printf("add-symbol-file %s/workout.clang-O0 0x20000000", KIV_TEST_PROGRAMS));
    // The re-set that the new symbols made has found the second main; the process keeps both.
    ASSERT_EQ(addresses_of(1).size(), 2u);
    const std::vector<core_addr> with_both = addresses_of(1);
    command("disable 1.2"); // nothing of the added file is in the process
    command("run");
    EXPECT_EQ(addresses_of(1), with_both);
    command("kill");
}

} // namespace
} // namespace kiv

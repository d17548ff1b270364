// A list of many commands: the cost of adding each, and what lookups find among names that begin alike.
#include "cli/command.h"
#include "cli/lookup.h"

#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <vector>

namespace kiv {
namespace {

void do_nothing(std::string_view, bool) {}

// Each name sorts before all those added until then, the dearest order for a list that moves its tail to make room.
TEST(command_list, many_commands_added_in_falling_order_cost_each_the_same_and_stay_in_order)
{
    command_list list;
    constexpr int count = 250000;
    const std::clock_t start = std::clock();
    for (int i = count - 1; i >= 0; --i)
        add_cmd("c" + std::to_string(1000000 + i), command_class::user_defined, do_nothing, "", list);
    const double seconds = double(std::clock() - start) / CLOCKS_PER_SEC;
    // Moving the list for each would take tens of seconds; a tree takes a small part of one.
    EXPECT_LT(seconds, 3.0);

    ASSERT_EQ(list.size(), std::size_t(count));
    std::string previous;
    for (const auto& command : list) {
        EXPECT_LT(previous, command->name);
        previous = command->name;
    }
    EXPECT_EQ(list.find("c1000123")->name, "c1000123");
    EXPECT_EQ(list.find("c100012"), nullptr);

    // A name given again replaces the command and keeps its place.
    cmd_list_element* again = add_cmd("c1000123", command_class::user_defined, do_nothing, "again", list);
    EXPECT_EQ(list.size(), std::size_t(count));
    EXPECT_EQ(list.find("c1000123"), again);

    std::vector<std::string> names;
    for (const auto& command : list.beginning_with("c100012"))
        names.push_back(command->name);
    EXPECT_EQ(names, (std::vector<std::string>{"c1000120", "c1000121", "c1000122", "c1000123", "c1000124", "c1000125",
                                               "c1000126", "c1000127", "c1000128", "c1000129"}));
    EXPECT_TRUE(list.beginning_with("d").empty());
    EXPECT_EQ(std::ranges::distance(list.beginning_with("")), count);

    std::string_view word = "c1000999";
    EXPECT_EQ(lookup_cmd(word, list, "", tolerate::nothing, true)->name, "c1000999");
    word = "c10009";
    EXPECT_ANY_THROW(lookup_cmd(word, list, "", tolerate::nothing, true));
}

TEST(command_list, an_empty_list_finds_nothing)
{
    const command_list list;
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(list.begin(), list.end());
    EXPECT_EQ(list.find(""), nullptr);
    EXPECT_TRUE(list.beginning_with("").empty());
}

} // namespace
} // namespace kiv

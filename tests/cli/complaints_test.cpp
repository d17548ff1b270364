/*
 * Checks that the limit on complaints is kept for each call site, and how those of one load are
 * joined on a line.
 */
#include "cli/complaints.h"
#include "support/debugger.h"

namespace kiv {
namespace {

using complaints = debugger_test;

void complain_twice_from_two_places()
{
    for (int i = 1; i <= 2; ++i) {
        // Both calls share one format text, so only the place of the call can tell them apart.
        complaint("oddity %d", i);
        complaint("oddity %d", 10 * i);
    }
}

TEST_F(complaints, each_call_site_has_its_own_allowance)
{
    complain_twice_from_two_places();
    EXPECT_EQ(command("show complaints"), "Max number of complaints about incorrect symbols is 0.\n");

    command("set complaints 1");
    reset_complaints(false, false);
    complain_twice_from_two_places();
    EXPECT_EQ(printed(), "During symbol reading, oddity 1.\nDuring symbol reading, oddity 10.\n");
}

TEST_F(complaints, those_of_one_load_share_a_line)
{
    // Both rounds stay within a limit of 2, so the four texts come in the order of the calls: 1,
    // 10, 2, 20.
    command("set complaints 2");
    reset_complaints(true, false);
    complain_twice_from_two_places();
    reset_complaints(false, false);
    EXPECT_EQ(printed(), "During symbol reading...oddity 1...oddity 10...oddity 2...oddity 20...\n");
}

} // namespace
} // namespace kiv

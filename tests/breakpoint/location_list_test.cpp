// The list of all locations is kept up to date one breakpoint at a time. After each of many random changes it must
// stand as a plain sort of every breakpoint's locations would put it, with the duplicates that a plain walk over each
// address finds, and a rebuild of the whole list from scratch must find nothing to change.
#include "breakpoint/location_list.h"
#include "breakpoint/locations.h"
#include "run/program_space.h"
#include "support/debugger.h"

#include <algorithm>
#include <random>
#include <tuple>

namespace kiv {
namespace {

// What the list says of one location.
struct listed_location {
    const bp_location* location;
    core_addr address;
    int pspace;
    int number;
    bool duplicate;
    bool inserted;
    bool operator==(const listed_location&) const = default;
};

std::vector<listed_location> listed()
{
    std::vector<listed_location> found;
    for (const bp_location_ref& location : bp_locations())
        found.push_back({location.get(), location->address, location->pspace->number, location->owner->number,
                         location->duplicate, location->inserted});
    return found;
}

// A location that wants the target, were no other at its address to stand in for it.
bool wants_target(const bp_location& location)
{
    const breakpoint* b = location.owner;
    return b->is_enabled() && b->disposition != bp_disposition::delete_at_next_stop && location.enabled &&
           !location.shlib_disabled && is_code_location(location);
}

class location_list : public debugger_test {
protected:
    void start(bool live)
    {
        command(string_printf("file %s/counting.clang-O0", KIV_TEST_PROGRAMS));
        command("set breakpoint pending on");
        if (live) {
            command("tbreak main");
            command("run");
            command("set breakpoint always-inserted on");
            always_inserted = true;
        }
        // Some name the same address in different ways.
        places = {"f", "g", "*f", "*main", "*(char *) f + 8", "*(char *) g + 12", "counting.c:15", "counting.c:24"};
        command("delete");
        printed();
    }

    // Every breakpoint's locations, ordered as the list orders them, by a sort of its own.
    void expect_sorted_as_chain() const
    {
        std::vector<std::tuple<core_addr, int, bool, int>> expected, found;
        for (const breakpoint* b : breakpoint_chain())
            for (const bp_location_ref& location : b->locations)
                expected.emplace_back(location->address, location->pspace->number, !b->is_permanent(), b->number);
        std::ranges::sort(expected);
        for (const bp_location_ref& location : bp_locations())
            found.emplace_back(location->address, location->pspace->number, !location->owner->is_permanent(),
                               location->owner->number);
        EXPECT_EQ(found, expected) << history;
    }

    // At each address, the first location that wants the target is the one that holds it.
    void expect_one_placement_for_each_address() const
    {
        const bp_location* leader = nullptr;
        for (const bp_location_ref& location : bp_locations()) {
            if (leader && leader->address != location->address)
                leader = nullptr;
            if (!wants_target(*location))
                continue;
            EXPECT_EQ(location->duplicate, leader != nullptr) << history;
            if (always_inserted) {
                EXPECT_EQ(location->inserted, leader == nullptr) << history;
            }
            if (!leader)
                leader = location.get();
        }
        for (const bp_location_ref& location : bp_locations()) {
            if (always_inserted && !wants_target(*location)) {
                EXPECT_FALSE(location->inserted) << history;
            }
        }
    }

    void expect_nothing_for_a_full_rebuild() const
    {
        const std::vector<listed_location> before = listed();
        update_global_location_list(false);
        EXPECT_EQ(listed(), before) << history;
    }

    std::string random_change(std::mt19937& random)
    {
        const auto pick = [&](std::size_t count) { return std::uniform_int_distribution<std::size_t>(0, count - 1)(random); };
        const int number = 1 + static_cast<int>(pick(std::max(breakpoint_count, 1)));
        switch (pick(10)) {
        case 0:
        case 1:
        case 2: return "break " + places[pick(places.size())];
        case 3: return "tbreak " + places[pick(places.size())];
        case 4: return string_printf("delete %d", number);
        case 5: return string_printf("disable %d", number);
        case 6: return string_printf("enable %d", number);
        case 7: return pick(2) ? string_printf("enable once %d", number) : string_printf("condition %d i > 2", number);
        case 8: return pick(4) ? string_printf("disable %d.1", number) : string_printf("enable %d.1", number);
        default: return pick(8) ? string_printf("delete %d-%d", number, number + 2) : "break nowhere_yet";
        }
    }

    void run_random_changes(unsigned seed, int count)
    {
        std::mt19937 random(seed);
        for (int step = 0; step < count && !testing::Test::HasFailure(); ++step) {
            const std::string change = random_change(random);
            history += change + "\n";
            command(change);
            expect_sorted_as_chain();
            expect_one_placement_for_each_address();
            expect_nothing_for_a_full_rebuild();
        }
    }

    std::vector<std::string> places;
    bool always_inserted = false;
    std::string history;
};

TEST_F(location_list, random_changes_without_a_process)
{
    start(false);
    run_random_changes(1, 3000);
}

TEST_F(location_list, random_changes_with_breakpoints_always_inserted)
{
    start(true);
    run_random_changes(2, 3000);
}

// A number finds its breakpoint however many others have been deleted before and after it, and a deleted one none.
TEST_F(location_list, breakpoints_are_found_by_number_among_deleted_ones)
{
    start(false);
    constexpr int count = 90;
    for (int i = 0; i < count; ++i)
        command(i % 2 ? "break g" : "tbreak f");
    std::vector<bool> deleted(count + 2);
    deleted[count + 1] = true;
    std::mt19937 random(3);
    for (int round = 0; round < count - 10; ++round) {
        const int number = std::uniform_int_distribution<int>(1, count)(random);
        command(string_printf("delete %d", number));
        deleted[number] = true;
        for (int each = 1; each <= count + 1; ++each) {
            const breakpoint* b = get_breakpoint(each);
            EXPECT_EQ(b == nullptr, deleted[each]) << each << " after deleting " << number;
            if (b) {
                EXPECT_EQ(b->number, each);
            }
        }
    }
    EXPECT_EQ(get_breakpoint(0), nullptr);
}

} // namespace
} // namespace kiv

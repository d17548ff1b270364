// The breakpoints of software single-stepping: one at the next instruction, and one more at a branch's target.
// They exist only between a resumption and the next stop, so they are bare placements without records. A word is
// planted once: where a breakpoint of the list is inserted already, its trap serves the step, and only that
// breakpoint's shadow holds what the program has there.
#include "breakpoint/internal.h"
#include "breakpoint/location_list.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "run/program_space.h"
#include "target/target.h"

#include <algorithm>
#include <ranges>
#include <utility>
#include <vector>

namespace kiv {

namespace {

struct raw_breakpoint {
    kivarch* arch;
    bp_target_info placement;
    bool planted; // else it shares the trap of an inserted breakpoint
};

constexpr std::size_t most_single_step_breakpoints = 2;
std::vector<raw_breakpoint> single_step_breakpoints;

// Last in, first out.
void lift_raw_breakpoints(std::vector<raw_breakpoint>& planted)
{
    for (raw_breakpoint& each : std::views::reverse(planted))
        if (each.planted)
            target_remove_breakpoint(each.arch, &each.placement);
}

} // namespace

void insert_single_step_breakpoint(kivarch* arch, const address_space* aspace, core_addr pc)
{
    KIV_ASSERT(single_step_breakpoints.size() < most_single_step_breakpoints);
    raw_breakpoint added{arch, {.placed_address_space = aspace, .placed_address = pc}, false};
    if (!breakpoint_inserted_here_p(aspace, pc)) {
        if (target_insert_breakpoint(arch, &added.placement) != 0)
            throw_formatted_error("Could not insert single-step breakpoint at %s", format_target_address(arch, pc));
        added.planted = true;
    }
    single_step_breakpoints.push_back(std::move(added));
}

void remove_single_step_breakpoints()
{
    KIV_ASSERT(single_step_breakpoints_placed());
    std::vector<raw_breakpoint> planted = std::exchange(single_step_breakpoints, {});
    lift_raw_breakpoints(planted);
}

void detach_single_step_breakpoints()
{
    lift_raw_breakpoints(single_step_breakpoints);
}

void forget_single_step_breakpoints()
{
    single_step_breakpoints.clear();
}

bool single_step_breakpoints_placed()
{
    return !single_step_breakpoints.empty();
}

std::vector<bp_target_info*> planted_single_step_breakpoints()
{
    std::vector<bp_target_info*> planted;
    for (raw_breakpoint& each : single_step_breakpoints)
        if (each.planted)
            planted.push_back(&each.placement);
    return planted;
}

bool single_step_breakpoint_here_p(const address_space* aspace, core_addr pc)
{
    return std::ranges::any_of(single_step_breakpoints, [&](const raw_breakpoint& each) {
        return each.placement.placed_address == pc && address_spaces_match(each.placement.placed_address_space, aspace);
    });
}

} // namespace kiv

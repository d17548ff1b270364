// The list of all locations, sorted by address. Rebuilding it decides which one of the locations at a place stands
// for them all in the target; searching it answers run control's questions and hides the trap words from readers.
#include "breakpoint/location_list.h"

#include "arch/kivarch.h"
#include "breakpoint/target_evaluation.h"
#include "breakpoint/watchpoint.h"
#include "common/errors.h"
#include "common/observers.h"
#include "common/scope_guard.h"
#include "ruk/file.h"
#include "run/inferior.h"
#include "run/program_space.h"
#include "run/run_control.h"
#include "symtab/objfile.h"
#include "symtab/overlay.h"
#include "symtab/shared_library.h"
#include "target/target.h"
#include "ui/output.h"

#include <algorithm>
#include <array>
#include <limits>
#include <tuple>
#include <utility>

namespace kiv {

namespace {

location_set sorted_locations;
std::vector<bp_location_ref> moribund;
unsigned long rebuild_count = 0;
unsigned long arrival_count = 0;

// Locations that their owners have let go of since the last rebuild, which the list still holds.
std::vector<bp_location_ref> taken_locations;

// Breakpoints made since the last rebuild, whose locations may not be listed yet.
std::vector<breakpoint_handle> new_breakpoints;

// The length of the longest ranged breakpoint: how far below an address a location that covers it can lie. Only a
// full rebuild lowers it.
core_addr longest_code_range = 0;

// A shadow covers its location's address, so it cannot reach further from it than its own size.
constexpr core_addr shadow_reach = std::tuple_size_v<decltype(bp_target_info::shadow_contents)>;

bp_location::list_place current_place(const bp_location& location)
{
    return {.address = location.address,
            .pspace_number = location.pspace->number,
            .behind_permanent = !location.owner->is_permanent(),
            .owner_number = location.owner->number,
            .arrival = location.place.arrival};
}

void enter(const bp_location_ref& location)
{
    location->place = current_place(*location);
    location->place.arrival = ++arrival_count;
    location->listed = true;
    sorted_locations.insert(location);
    if (location->length > 0 && is_code_location(*location))
        longest_code_range = std::max<core_addr>(longest_code_range, location->length);
}

void leave(const bp_location_ref& location)
{
    sorted_locations.erase(location);
    location->listed = false;
}

// A location whose owner was renumbered, made permanent or moved to another program space moves in the list.
void move_if_out_of_place(const bp_location_ref& location)
{
    bp_location::list_place place = current_place(*location);
    if (place == location->place)
        return;
    auto node = sorted_locations.extract(location);
    location->place = place;
    sorted_locations.insert(std::move(node));
}

// The locations whose addresses lie from `reach` below `first` up to and including `last`.
location_range locations_between(core_addr first, core_addr reach, ulongest last)
{
    const core_addr lowest = first - std::min(first, reach);
    const auto begin = sorted_locations.lower_bound(lowest);
    const auto end = last > std::numeric_limits<core_addr>::max()
                         ? sorted_locations.end()
                         : sorted_locations.upper_bound(static_cast<core_addr>(last));
    return {begin, end};
}

bool unduplicated_should_be_inserted(const bp_location& location)
{
    const breakpoint* owner = location.owner;
    return owner && owner->is_enabled() && owner->disposition != bp_disposition::delete_at_next_stop &&
           location.enabled && !location.shlib_disabled &&
           !(owner->is_user_breakpoint() && location.pspace->executing_startup) &&
           !location.pspace->breakpoints_forbidden;
}

void swap_insertion(bp_location& left, bp_location& right)
{
    std::swap(left.inserted, right.inserted);
    std::swap(left.duplicate, right.duplicate);
    std::swap(left.needs_update, right.needs_update);
    std::swap(left.target_info, right.target_info);
    std::swap(left.overlay_target_info, right.overlay_target_info);
}

// ---- The stages of a rebuild

// Brings the whole list up to date with the breakpoints and answers the locations that have left it, in the list's
// order.
std::vector<bp_location_ref> gather_all_locations()
{
    const unsigned long generation = ++rebuild_count;
    std::vector<bp_location_ref> added, moved;
    longest_code_range = 0;
    for (const breakpoint* b : breakpoint_chain()) {
        for (const bp_location_ref& location : b->locations) {
            location->generation = generation;
            if (!location->listed)
                added.push_back(location);
            else if (current_place(*location) != location->place)
                moved.push_back(location);
            if (location->length > 0 && is_code_location(*location))
                longest_code_range = std::max<core_addr>(longest_code_range, location->length);
        }
    }

    std::vector<bp_location_ref> dropped;
    for (auto each = sorted_locations.begin(); each != sorted_locations.end();) {
        if ((*each)->generation == generation) {
            ++each;
            continue;
        }
        dropped.push_back(*each);
        (*each)->listed = false;
        each = sorted_locations.erase(each);
    }
    for (const bp_location_ref& location : moved)
        move_if_out_of_place(location);
    for (const bp_location_ref& location : added)
        enter(location);
    taken_locations.clear();
    new_breakpoints.clear();
    return dropped;
}

// The same for a few breakpoints, each alive or leaving: answers the locations that have left the list, in its order,
// and the addresses at which anything may have changed, in ascending order.
std::pair<std::vector<bp_location_ref>, std::vector<core_addr>>
gather_locations_of(std::span<breakpoint* const> changed, bool leaving)
{
    std::vector<bp_location_ref> dropped = std::exchange(taken_locations, {});
    std::vector<core_addr> addresses;
    const auto gather = [&](const breakpoint* b, bool alive) {
        for (const bp_location_ref& location : b->locations) {
            addresses.push_back(location->place.address);
            if (!alive) {
                if (location->listed)
                    dropped.push_back(location);
            } else if (!location->listed) {
                enter(location);
            } else {
                move_if_out_of_place(location);
            }
            addresses.push_back(location->place.address);
        }
    };
    for (const breakpoint* b : changed)
        gather(b, !leaving);
    for (const breakpoint_handle& b : std::exchange(new_breakpoints, {}))
        if (b && (!leaving || std::ranges::find(changed, b.get()) == changed.end()))
            gather(b, true);

    std::ranges::sort(dropped, location_order());
    const auto [first, last] = std::ranges::unique(dropped);
    dropped.erase(first, last);
    for (const bp_location_ref& location : dropped) {
        addresses.push_back(location->place.address);
        leave(location);
    }
    std::ranges::sort(addresses);
    addresses.erase(std::ranges::unique(addresses).begin(), addresses.end());
    return {std::move(dropped), std::move(addresses)};
}

// The target gets the conditions of one address as a whole, so a change to one makes them all go again.
void mark_changed_conditions(std::span<const bp_location_ref> dropped)
{
    if (!conditions_go_to_target())
        return;
    for (const bp_location_ref& location : sorted_locations)
        if (location->condition_changed == condition_status::modified)
            force_breakpoint_reinsertion(*location);
    for (const bp_location_ref& location : dropped)
        force_breakpoint_reinsertion(*location);
}

bool hand_placement_over(bp_location& leaving)
{
    if (!breakpoint_address_is_meaningful(leaving.owner))
        return false;
    for (const bp_location_ref& heir : bp_locations_at(leaving.address)) {
        if (heir.get() == &leaving || !breakpoint_locations_match(*heir, leaving))
            continue;
        // A read watchpoint may have been placed as an access watchpoint.
        if (is_hardware_watchpoint(leaving.owner))
            heir->watchpoint_type = leaving.watchpoint_type;
        if (!occupies_target(*heir) && unduplicated_should_be_inserted(*heir)) {
            swap_insertion(leaving, *heir);
            return true;
        }
    }
    return false;
}

// Answers whether the target had to be touched.
bool give_up_placement(bp_location& location)
{
    if (!occupies_target(location) || location.owner->is_permanent() || hand_placement_over(location))
        return false;
    if (remove_breakpoint(location, removal_mode::mark_uninserted) != 0)
        filtered_printf("warning: Error removing breakpoint %d\n", location.owner->number);
    return true;
}

void remove_unwanted_locations(location_range remaining)
{
    for (const bp_location_ref& location : remaining)
        if (occupies_target(*location) && !should_be_inserted(*location))
            give_up_placement(*location);
}

void remove_dropped_locations(std::span<const bp_location_ref> dropped)
{
    for (const bp_location_ref& location : dropped) {
        const breakpoint* owner = location->owner;
        if (give_up_placement(*location) && non_stop && !is_watchpoint(owner) && !is_catchpoint(owner)) {
            location->retire_countdown = 3 * (thread_count() + 1);
            moribund.push_back(location);
        }
    }
}

bool can_share_placement(const bp_location& leader, const bp_location& location)
{
    return leader.address == location.address &&
           (overlay_debugging == overlay_off || leader.section == location.section) &&
           breakpoint_locations_match(leader, location);
}

// Of the locations that could share a placement, the first in the list gets it.
void mark_duplicates(location_range locations)
{
    std::vector<bp_location*> leaders; // at the present address
    for (const bp_location_ref& location : locations) {
        const breakpoint* owner = location->owner;
        const bool condition_changed =
            std::exchange(location->condition_changed, condition_status::unchanged) != condition_status::unchanged;
        if (!unduplicated_should_be_inserted(*location) || !breakpoint_address_is_meaningful(owner) ||
            is_tracepoint(owner))
            continue;

        if (!leaders.empty() && leaders.front()->address != location->address)
            leaders.clear();
        const auto leader =
            std::ranges::find_if(leaders, [&](auto* each) { return can_share_placement(*each, *location); });
        if (leader == leaders.end()) {
            leaders.push_back(location.get());
            location->duplicate = false;
            location->needs_update |= condition_changed && is_breakpoint(owner);
        } else {
            if (location->inserted && !(*leader)->inserted) {
                swap_insertion(**leader, *location);
                (*leader)->duplicate = false;
                (*leader)->needs_update |= location->needs_update;
            }
            location->duplicate = true;
        }
    }
}

// ---- Searching

template <typename Test>
bool any_code_location_at(const address_space* aspace, core_addr pc, Test test)
{
    return std::ranges::any_of(locations_between(pc, longest_code_range, pc), [&](const bp_location_ref& location) {
        return is_code_location(*location) && breakpoint_location_address_match(*location, aspace, pc) &&
               test(*location) && location_is_mapped(*location);
    });
}

bool is_active(const bp_location& location)
{
    return location.enabled && (location.owner->is_enabled() || location.owner->is_permanent());
}

// Whether the location is one of those that fall asleep with their shared library.
bool follows_its_library(const bp_location& location)
{
    const bptype type = location.owner->type;
    return !location.shlib_disabled && (type == bp_breakpoint || type == bp_hardware_breakpoint || type == bp_dprintf ||
                                        type == bp_jit_event || is_tracepoint_type(type));
}

} // namespace

bool has_shadow(const bp_location& location)
{
    return location.loc_type == bp_loc_type::software_breakpoint && location.inserted &&
           location.target_info.shadow_len != 0;
}

location_range bp_locations()
{
    return {sorted_locations.begin(), sorted_locations.end()};
}

location_range bp_locations_at(core_addr address)
{
    return locations_between(address, 0, address);
}

std::vector<bp_location_ref> take_locations(breakpoint* b)
{
    for (const bp_location_ref& location : b->locations) {
        if (location->listed)
            taken_locations.push_back(location);
        else
            location->owner = nullptr;
    }
    return std::exchange(b->locations, {});
}

void note_new_breakpoint(breakpoint* b)
{
    new_breakpoints.emplace_back(b);
}

std::vector<bp_location_ref> locations_of_breakpoints_at(core_addr address)
{
    std::vector<bp_location_ref> found;
    for (const bp_location_ref& location : bp_locations_at(address))
        if (std::ranges::find(location->owner->locations, location) != location->owner->locations.end())
            found.push_back(location);
    for (const breakpoint_handle& b : new_breakpoints)
        if (b)
            for (const bp_location_ref& location : b->locations)
                if (!location->listed && location->address == address)
                    found.push_back(location);
    return found;
}

bool is_code_location(const bp_location& location)
{
    return location.loc_type == bp_loc_type::software_breakpoint ||
           location.loc_type == bp_loc_type::hardware_breakpoint;
}

bool should_be_inserted(const bp_location& location)
{
    return !location.duplicate && unduplicated_should_be_inserted(location);
}

bool location_is_mapped(const bp_location& location)
{
    return overlay_debugging == overlay_off || !section_is_overlay(location.section) ||
           section_is_mapped(location.section);
}

bool address_spaces_match(const address_space* first, const address_space* second)
{
    return first == second || kivarch_has_global_breakpoints(target_kivarch);
}

bool breakpoint_location_address_match(const bp_location& location, const address_space* aspace, core_addr address)
{
    return (address == location.address || (location.length > 0 && address > location.address &&
                                            address - location.address < static_cast<core_addr>(location.length))) &&
           address_spaces_match(location.pspace->aspace.get(), aspace);
}

// A watchpoint whose condition the target tests by itself cannot stand in for another.
bool watchpoint_locations_match(const bp_location& first, const bp_location& second)
{
    const auto condition_is_accelerated = [](const bp_location& location) {
        expression* condition = static_cast<const watchpoint*>(location.owner)->cond_exp.get();
        return condition && current_target.to_can_accel_watchpoint_condition(location.address, location.length,
                                                                             location.watchpoint_type, condition);
    };
    return first.owner->type == second.owner->type && first.pspace->aspace == second.pspace->aspace &&
           first.address == second.address && first.length == second.length && !condition_is_accelerated(first) &&
           !condition_is_accelerated(second);
}

bool breakpoint_locations_match(const bp_location& first, const bp_location& second)
{
    KIV_ASSERT(first.owner && second.owner);
    if (is_watchpoint(first.owner) || is_watchpoint(second.owner))
        return is_hardware_watchpoint(first.owner) && watchpoint_locations_match(first, second);
    if (is_tracepoint(first.owner) || is_tracepoint(second.owner))
        return first.owner == second.owner && first.address == second.address;
    return first.address == second.address && first.length == second.length && is_code_location(first) &&
           is_code_location(second) && address_spaces_match(first.pspace->aspace.get(), second.pspace->aspace.get());
}

// Switching threads throws the frames away, so it is avoided in the usual case of one program space.
void program_space_visitor::enter(program_space* pspace)
{
    if (pspace == current_program_space && (inferior_ptid != null_ptid || thread_list.empty()))
        return;
    if (!restore_)
        restore_.emplace();
    switch_to_program_space_and_thread(pspace);
}

namespace {

// What is left of a rebuild once the list stands: bringing the target up to date when breakpoints stay inserted.
insertion_report finish_rebuild(bool should_insert)
{
    insertion_report report;
    if (breakpoints_always_inserted() && (have_live_inferiors() || kivarch_has_global_breakpoints(target_kivarch))) {
        report = should_insert ? insert_breakpoint_locations() : update_inserted_breakpoint_locations();
        if (report.failed())
            return report;
    }
    if (should_insert)
        download_tracepoint_locations();
    return report;
}

// Whether a change to these breakpoints alone explains every location that has been let go of since the last rebuild.
bool explains_taken_locations(std::span<breakpoint* const> changed)
{
    return std::ranges::all_of(taken_locations, [&](const bp_location_ref& location) {
        return std::ranges::find(changed, location->owner) != changed.end() ||
               std::ranges::find(new_breakpoints, location->owner, &breakpoint_handle::get) != new_breakpoints.end();
    });
}

// Only the addresses of the changed breakpoints' locations, old and new, can see a location come, go, or change its
// mind about being inserted, and only there can the duplicates change.
insertion_report rebuild_locations_of(std::span<breakpoint* const> changed, bool leaving, bool should_insert)
{
    // The conditions that the target evaluates go to it by address, for every address that saw any change.
    if (conditions_go_to_target() || !explains_taken_locations(changed))
        return rebuild_location_list(should_insert);

    std::vector<core_addr> addresses;
    {
        std::vector<bp_location_ref> dropped;
        std::tie(dropped, addresses) = gather_locations_of(changed, leaving);
        const scope_exit disown([&] {
            for (const bp_location_ref& location : dropped)
                location->owner = nullptr;
        });
        for (const core_addr address : addresses)
            remove_unwanted_locations(bp_locations_at(address));
        remove_dropped_locations(dropped);
    }
    for (const core_addr address : addresses)
        mark_duplicates(bp_locations_at(address));
    return finish_rebuild(should_insert);
}

} // namespace

insertion_report rebuild_location_list(bool should_insert)
{
    {
        const std::vector<bp_location_ref> dropped = gather_all_locations();
        const scope_exit disown([&] {
            for (const bp_location_ref& location : dropped)
                location->owner = nullptr;
        });
        mark_changed_conditions(dropped);
        remove_unwanted_locations(bp_locations());
        remove_dropped_locations(dropped);
    }
    mark_duplicates(bp_locations());
    return finish_rebuild(should_insert);
}

void update_global_location_list(bool should_insert)
{
    rebuild_location_list(should_insert).raise_if_failed();
}

void update_locations_of(std::span<breakpoint* const> changed, bool should_insert)
{
    rebuild_locations_of(changed, false, should_insert).raise_if_failed();
}

void update_locations_of(breakpoint* changed, bool should_insert)
{
    update_locations_of(std::span(&changed, 1), should_insert);
}

void forget_locations_of(breakpoint* leaving)
{
    rebuild_locations_of(std::span(&leaving, 1), true, false).raise_if_failed();
}

void update_global_location_list_nothrow(bool should_insert)
{
    try {
        update_global_location_list(should_insert);
    } catch (const error_exception&) {
        // Whatever could not be inserted is tried again, and reported, before the program next runs.
    }
}

void mark_breakpoints_out()
{
    for (const bp_location_ref& location : sorted_locations) {
        if (location->pspace == current_program_space && !location->owner->is_permanent()) {
            location->inserted = false;
            location->overlay_target_info.reset();
        }
    }
}

std::span<const bp_location_ref> moribund_locations()
{
    return moribund;
}

void breakpoint_retire_moribund()
{
    std::erase_if(moribund, [](const bp_location_ref& location) { return --location->retire_countdown == 0; });
}

void release_moribund_locations()
{
    moribund.clear();
}

breakpoint_here breakpoint_here_p(const address_space* aspace, core_addr pc)
{
    if (!any_code_location_at(aspace, pc, is_active))
        return breakpoint_here::none;
    const auto is_permanent = [](const bp_location& location) { return location.owner->is_permanent(); };
    return any_code_location_at(aspace, pc, is_permanent) ? breakpoint_here::permanent : breakpoint_here::ordinary;
}

bool moribund_breakpoint_here_p(const address_space* aspace, core_addr pc)
{
    return std::ranges::any_of(moribund, [&](const bp_location_ref& location) {
        return breakpoint_location_address_match(*location, aspace, pc);
    });
}

bool regular_breakpoint_inserted_here_p(const address_space* aspace, core_addr pc)
{
    return any_code_location_at(aspace, pc, [](const bp_location& location) { return location.inserted; });
}

bool breakpoint_inserted_here_p(const address_space* aspace, core_addr pc)
{
    return regular_breakpoint_inserted_here_p(aspace, pc) || single_step_breakpoint_here_p(aspace, pc);
}

bool software_breakpoint_inserted_here_p(const address_space* aspace, core_addr pc)
{
    const auto is_planted = [&](const bp_location& location) {
        return location.inserted && location.loc_type == bp_loc_type::software_breakpoint && location.address == pc;
    };
    return any_code_location_at(aspace, pc, is_planted) || single_step_breakpoint_here_p(aspace, pc);
}

bool breakpoint_thread_match(const address_space* aspace, core_addr pc, ptid thread)
{
    return any_code_location_at(aspace, pc, [&](const bp_location& location) {
        return is_active(location) && location.owner->stops_in(thread);
    });
}

namespace {

// Where a transfer of `length` bytes at `address` meets the shadow of a breakpoint that is planted in the current
// program space, whoever planted it, calls `visit` with the placement, the overlap's offsets in the transfer and in
// the shadow, and its length. No two of them hide the same word.
template <typename Visit>
void for_each_shadow_overlap(core_addr address, std::size_t length, Visit visit)
{
    const ulongest end = ulongest{address} + length;
    const auto visit_overlap = [&](bp_target_info& placement) {
        if (placement.shadow_len == 0 ||
            !address_spaces_match(placement.placed_address_space, current_program_space->aspace.get()))
            return;
        const ulongest from = std::max(address, placement.placed_address);
        const ulongest to = std::min(end, ulongest{placement.placed_address} + placement.shadow_len);
        if (from >= to)
            return;
        const std::size_t count = to - from, in_transfer = from - address, in_shadow = from - placement.placed_address;
        KIV_ASSERT(in_shadow + count <= placement.placed_contents.size());
        visit(placement, in_transfer, in_shadow, count);
    };
    for (const bp_location_ref& location : locations_between(address, shadow_reach, end + shadow_reach))
        if (has_shadow(*location))
            visit_overlap(location->target_info);
    for (bp_target_info* placement : planted_single_step_breakpoints())
        visit_overlap(*placement);
}

} // namespace

void breakpoint_xfer_memory(std::span<byte> read_buffer, std::span<byte> write_buffer, std::span<const byte> written,
                            core_addr address)
{
    const std::size_t length = std::max(read_buffer.size(), write_buffer.size());
    for_each_shadow_overlap(address, length, [&](bp_target_info& placement, std::size_t in_transfer,
                                                 std::size_t in_shadow, std::size_t count) {
        const std::span<byte> shadow = std::span(placement.shadow_contents).subspan(in_shadow, count);
        if (!read_buffer.empty()) {
            std::ranges::copy(shadow, read_buffer.begin() + in_transfer);
            return;
        }
        if (!written.empty())
            std::ranges::copy(written.subspan(in_transfer, count), shadow.begin());
        std::ranges::copy(std::span(placement.placed_contents).subspan(in_shadow, count),
                          write_buffer.begin() + in_transfer);
    });
}

void breakpoint_take_program_store(core_addr address, std::span<const byte> stored)
{
    for_each_shadow_overlap(address, stored.size(), [&](bp_target_info& placement, std::size_t in_transfer,
                                                        std::size_t in_shadow, std::size_t count) {
        std::ranges::copy(stored.subspan(in_transfer, count), placement.shadow_contents.begin() + in_shadow);
    });
}

void disable_locations_in_unloaded_libraries()
{
    for (const bp_location_ref& location : sorted_locations)
        if (follows_its_library(*location) && location->pspace == current_program_space &&
            solib_name_from_address(location->pspace, location->address))
            location->shlib_disabled = true;
}

// The library's code is gone, so there is nothing to remove.
void disable_breakpoints_in_unloaded_library(so_list* library)
{
    const ruk_file* executable = current_program_space->exec_file;
    if (executable && executable->flavour() == ruk_flavour::aout)
        return;

    bool warned = false;
    for (const bp_location_ref& location : sorted_locations) {
        if (!follows_its_library(*location) || location->pspace != library->pspace ||
            !library_contains_address(*library, location->address))
            continue;
        location->shlib_disabled = true;
        location->inserted = false;
        observer_notify_breakpoint_modified(location->owner);
        if (!std::exchange(warned, true)) {
            target_terminal_ours_for_output();
            report_warning("Temporarily disabling breakpoints for unloaded shared library \"%s\"",
                           library->resolved_name);
        }
    }
}

void disable_breakpoints_in_released_code(const objfile* file)
{
    for (const bp_location_ref& location : sorted_locations) {
        if (!follows_its_library(*location) || location->pspace != file->pspace ||
            std::ranges::none_of(file->sections,
                                 [&](const objfile_section& section) { return section.contains(location->address); }))
            continue;
        if (location->inserted)
            remove_breakpoint(*location, removal_mode::mark_uninserted);
        location->shlib_disabled = true;
        location->inserted = false;
        observer_notify_breakpoint_modified(location->owner);
    }
}

} // namespace kiv

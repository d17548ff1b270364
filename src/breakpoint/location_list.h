// What the files of this folder share about the list of all locations and their insertion.
#pragma once

#include "breakpoint/breakpoint.h"
#include "breakpoint/locations.h"
#include "run/thread.h"

#include <optional>
#include <ranges>
#include <set>
#include <span>
#include <vector>

namespace kiv {

struct so_list;

// The order of the list of all locations: by address, then program space, a permanent breakpoint's first, then by
// the owner's number, and between equals in the order in which they entered. An address alone finds where it starts.
struct location_order {
    using is_transparent = void;
    bool operator()(const bp_location_ref& first, const bp_location_ref& second) const
    {
        return first->place < second->place;
    }
    bool operator()(const bp_location_ref& location, core_addr address) const
    {
        return location->place.address < address;
    }
    bool operator()(core_addr address, const bp_location_ref& location) const
    {
        return address < location->place.address;
    }
};

using location_set = std::set<bp_location_ref, location_order>;
using location_range = std::ranges::subrange<location_set::const_iterator>;

// By address. A rebuild invalidates these ranges.
location_range bp_locations();
location_range bp_locations_at(core_addr address);

// Empties a breakpoint's own list. The locations that the target may hold stay its own until the next rebuild.
std::vector<bp_location_ref> take_locations(breakpoint* b);

// The rebuild after a change to these breakpoints alone, which costs what their locations and those that share
// their addresses cost. Breakpoints made since the last rebuild are brought in too. The second is for a breakpoint
// that has left the chain, whose locations leave the list and the target.
void update_locations_of(std::span<breakpoint* const> changed, bool should_insert);
void update_locations_of(breakpoint* changed, bool should_insert);
void forget_locations_of(breakpoint* leaving);

// The locations at the address that breakpoints hold now, listed or about to be.
std::vector<bp_location_ref> locations_of_breakpoints_at(core_addr address);

// For the chain, which tells the list of each breakpoint that joins it.
void note_new_breakpoint(breakpoint* b);

bool should_be_inserted(const bp_location& location);

// A breakpoint in an overlay that is not mapped is not inserted, but may have a copy in the overlay's load area.
inline bool has_overlay_copy(const bp_location& location)
{
    return location.overlay_target_info && location.overlay_target_info->placed_size != 0;
}

inline bool occupies_target(const bp_location& location)
{
    return location.inserted || has_overlay_copy(location);
}

bool is_code_location(const bp_location& location);

// A software breakpoint that was planted by writing its instruction into memory, which a shadow hides from reads.
bool has_shadow(const bp_location& location);

// Whether one placement in the target can serve both.
bool breakpoint_locations_match(const bp_location& first, const bp_location& second);
bool watchpoint_locations_match(const bp_location& first, const bp_location& second);

bool address_spaces_match(const address_space* first, const address_space* second);

// Whether a stop at the address is at the location, or within its range.
bool breakpoint_location_address_match(const bp_location& location, const address_space* aspace, core_addr address);

// False for a location in an overlay that is not mapped.
bool location_is_mapped(const bp_location& location);

// The rebuild of `update_global_location_list`, which leaves what its insertion came to for the caller to say.
insertion_report rebuild_location_list(bool should_insert);

// Locations that have left the target, but at which a running thread may still turn out to have stopped.
std::span<const bp_location_ref> moribund_locations();
void release_moribund_locations();

void disable_breakpoints_in_unloaded_library(so_list* library);

// Makes the program space of one location after another current, and puts the user's selection back at the end.
class program_space_visitor {
public:
    void enter(program_space* pspace);

private:
    std::optional<scoped_restore_current_space_and_thread> restore_;
};

// ---- The target's side, in insertion.cpp

enum class removal_mode {
    mark_uninserted,
    mark_inserted, // only a copy of the program is being cleaned
};

int remove_breakpoint(bp_location& location, removal_mode mode);

// The first inserts what is missing; the second only sends new conditions for what is there already.
insertion_report insert_breakpoint_locations();
insertion_report update_inserted_breakpoint_locations();

void download_tracepoint_locations();

// Whether the program tells the debugger when it maps an overlay.
extern bool overlay_events_enabled;

// ---- Bare single-step breakpoints, in single_step.cpp

bool single_step_breakpoint_here_p(const address_space* aspace, core_addr pc);
void detach_single_step_breakpoints();

// Those that have a trap of their own in the target: one where another breakpoint is inserted already shares its trap.
std::vector<bp_target_info*> planted_single_step_breakpoints();

} // namespace kiv

// Making breakpoints: from the text of a location to numbered records.
#pragma once

#include "breakpoint/breakpoint.h"

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct linespec_result;
struct sal_record;

// How the breakpoints of one family read their location text, and which record they get.
class breakpoint_kind_ops;

extern const breakpoint_kind_ops& bkpt_breakpoint_ops;
extern const breakpoint_kind_ops& bkpt_probe_breakpoint_ops;
extern const breakpoint_kind_ops& dprintf_breakpoint_ops;
extern const breakpoint_kind_ops& exception_catchpoint_ops;
extern const breakpoint_kind_ops& tracepoint_breakpoint_ops;
extern const breakpoint_kind_ops& tracepoint_probe_breakpoint_ops;
extern const breakpoint_kind_ops& strace_marker_breakpoint_ops;

// What to do about a location that names nothing yet.
enum class pending_mode { make_pending, refuse, ask };

// The "breakpoint pending" setting.
pending_mode pending_break_mode();

struct breakpoint_request {
    kivarch* arch = nullptr;
    std::string_view location; // empty for the last displayed position
    std::string_view condition;
    int thread = -1;
    std::string_view extra;      // the format and arguments of a dynamic printf
    bool parse_keywords = false; // the three fields above are to be read from what follows the location
    bool temporary = false;
    bptype type = bp_breakpoint;
    int ignore_count = 0;
    pending_mode pending = pending_mode::refuse;
    const breakpoint_kind_ops* ops = &bkpt_breakpoint_ops;
    bool from_tty = false;
    bool enabled = true;
    bool internal = false; // gets a negative number and no announcement
    bool inserted = false; // the target holds the locations already
    // What `location` decodes to, when that is known already: it is not decoded again.
    const linespec_result* decoded = nullptr;
};

// Gives what was created, in the order of their numbers, a pending breakpoint too; nothing when the location named
// nothing and no pending breakpoint was wanted.
std::vector<breakpoint*> create_breakpoint(const breakpoint_request& request);

// Gives a position that names only a line its address and section.
void resolve_sal_address(sal_record& position);

// The architecture of the object file that holds the position, or null.
kivarch* location_arch_of_sal(const sal_record& position);

// Gives a new record its first location.
void init_raw_breakpoint(breakpoint* b, const sal_record& position);
bp_location* add_location_to_breakpoint(breakpoint* b, const sal_record& position);

// Numbers a finished record, announces it unless it is internal, and notifies the observers.
breakpoint* add_new_breakpoint(bool internal, std::unique_ptr<breakpoint> b, bool update_locations);
void announce_breakpoint(const breakpoint* b);

void note_other_breakpoints_at(kivarch* arch, const program_space* pspace, core_addr pc, const objfile_section* section,
                               int thread);

// Moves a breakpoint to new positions. `ends` is empty but for a ranged breakpoint.
void replace_breakpoint_locations(breakpoint* b, std::span<const sal_record> positions,
                                  std::span<const sal_record> ends);

} // namespace kiv

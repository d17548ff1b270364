// Putting locations into the target and taking them out again.
#include "arch/kivarch.h"
#include "breakpoint/location_list.h"
#include "breakpoint/settings.h"
#include "breakpoint/target_evaluation.h"
#include "breakpoint/tracepoints.h"
#include "breakpoint/watchpoint.h"
#include "common/catchers.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/observers.h"
#include "common/scope_guard.h"
#include "run/inferior.h"
#include "run/program_space.h"
#include "symtab/overlay.h"
#include "symtab/shared_library.h"
#include "target/memory_breakpoints.h"
#include "target/memory_regions.h"
#include "target/target.h"
#include "ui/output.h"

#include <algorithm>
#include <string>
#include <utility>

namespace kiv {

// While this is false, nothing announces that an overlay has been mapped, so its breakpoints are
// also written to the place the overlay is loaded from.
bool overlay_events_enabled = false;

namespace {

// What the passes tell the user once in a run of the debugger.
struct notes_given_once {
    bool hardware_for_read_only = false;
};

// It outlives the single passes, each of which gets a reference to it. Were it a member of the
// pass, the note would come back with every insertion.
notes_given_once run_notes;

// A section counts as an overlay only while overlay debugging is on.
bool is_in_overlay(const bp_location& location)
{
    return overlay_debugging != overlay_off && section_is_overlay(location.section);
}

// A target without read watchpoints may still watch for any access.
insert_status insert_as_access_watchpoint(bp_location& location)
{
    for (const bp_location_ref& other : bp_locations_at(location.address)) {
        if (other.get() != &location && other->watchpoint_type == watch_access::access &&
            watchpoint_locations_match(location, *other)) {
            // The location is marked as a duplicate and takes over the other's target data, so no
            // second watchpoint is requested from the target.
            location.duplicate = true;
            location.target_info = other->target_info;
            location.watchpoint_type = watch_access::access;
            return insert_status::inserted;
        }
    }
    // The type has to be changed before the call, because the insertion works from the location.
    // If the target refuses this too, the type goes back to read, so that the location again says
    // what the user asked for.
    location.watchpoint_type = watch_access::access;
    const insert_status status = location.owner->insert_location(location).status;
    if (status != insert_status::inserted)
        location.watchpoint_type = watch_access::read;
    return status;
}

// A failure is reported for the watchpoint as a whole, at the end of the pass.
void insert_watchpoint_location(bp_location& location)
{
    insert_status status = location.owner->insert_location(location).status;
    // Only "unsupported" leads to the second attempt. Other failures would not be cured by another
    // type of access.
    if (status == insert_status::unsupported && location.watchpoint_type == watch_access::read)
        status = insert_as_access_watchpoint(location);
    location.inserted = status == insert_status::inserted;
}

void insert_catchpoint_location(bp_location& location)
{
    breakpoint* owner = location.owner;
    const insert_status status = owner->insert_location(location).status;
    location.inserted = status == insert_status::inserted;
    if (location.inserted)
        return;
    // The catchpoint is disabled and the user is warned here. The pass itself does not fail, as
    // insert_bp_location answers 0 for catchpoints.
    owner->enable_state = bp_enable_state::disabled;
    if (status == insert_status::unsupported)
        report_warning("Error inserting catchpoint %d: Your system does not support this type\nof catchpoint.",
                       owner->number);
    else
        report_warning("Error inserting catchpoint %d.", owner->number);
}

// Inserts any number of locations, and collects the failures into one report.
class insertion_pass {
public:
    explicit insertion_pass(notes_given_once& notes) : notes_(notes) {}

    // Answers 0, or the target's error value.
    int insert_bp_location(bp_location& location)
    {
        // A location that is already in the target goes through again if it needs an update, for
        // instance to bring new conditions to the target.
        if (!should_be_inserted(location) || (location.inserted && !location.needs_update))
            return 0;

        // The target data is filled in anew from the location on each attempt, before anything is
        // sent.
        location.target_info.placed_address_space = location.pspace->aspace.get();
        location.target_info.placed_address = location.address;
        location.target_info.length = location.length;
        // The target can check conditions and run commands itself, so both lists must be complete
        // before the location is handed over.
        if (is_breakpoint(location.owner)) {
            build_target_condition_list(location);
            build_target_command_list(location);
        }
        location.needs_update = false;

        // Only code locations can answer with an error. Watchpoints and catchpoints deal with
        // their failures in their own functions.
        if (is_code_location(location))
            return insert_code_location(location);
        if (location.loc_type == bp_loc_type::hardware_watchpoint)
            insert_watchpoint_location(location);
        else if (is_catchpoint(location.owner))
            insert_catchpoint_location(location);
        return 0;
    }

    // The same, for a location of any program space that has a process.
    void insert_in_its_program_space(bp_location& location)
    {
        // The program space is entered first, since the test for a process below is about the one
        // that belongs to it. Without a process nothing is inserted, unless the architecture has
        // breakpoints that hold for all processes.
        spaces_.enter(location.pspace);
        if ((inferior_ptid != null_ptid || kivarch_has_global_breakpoints(target_kivarch)) &&
            insert_bp_location(location) != 0)
            report_.fail();
    }

    // A watchpoint is watched whole or not at all.
    void withdraw_if_incomplete(const breakpoint* watch)
    {
        // A location that should not be in the target at all does not make the watchpoint
        // incomplete.
        const auto is_missing = [](const bp_location_ref& each) {
            return !each->inserted && should_be_inserted(*each);
        };
        if (std::ranges::none_of(watch->locations, is_missing))
            return;
        for (const bp_location_ref& location : watch->locations)
            if (location->inserted)
                remove_breakpoint(*location, removal_mode::mark_uninserted);
        report_.add(string_printf("Could not insert hardware watchpoint %d.\n", watch->number));
        report_.fail_in_hardware();
    }

    // Call this once, at the end: it adds the general advice after the single failures and moves
    // the report out of the pass.
    insertion_report finish()
    {
        if (report_.outcome() == insertion_report::result::hardware_failed)
            report_.add("Could not insert hardware breakpoints:\n"
                        "You may have requested too many hardware breakpoints/watchpoints.\n");
        return std::move(report_);
    }

private:
    // Memory that cannot be written takes no breakpoint instruction.
    void choose_hardware_or_software(bp_location& location)
    {
        // Any mode other than MEM_RW counts as not writable.
        const bool writable = lookup_mem_region(location.address).attrib.mode == MEM_RW;
        if (automatic_hardware_breakpoints) {
            // The choice works in both directions, so a location goes back to software when its
            // memory is found to be writable.
            const auto wanted = writable ? bp_loc_type::software_breakpoint : bp_loc_type::hardware_breakpoint;
            // The second exchange runs only if the form has changed, so a location that keeps its
            // form does not use up the one note.
            if (std::exchange(location.loc_type, wanted) != wanted &&
                !std::exchange(notes_.hardware_for_read_only, true))
                filtered_printf("Note: automatically using hardware breakpoints for read-only addresses.\n");
        } else if (!writable && location.loc_type == bp_loc_type::software_breakpoint) {
            // This is only a warning. The insertion is still tried, and the target has the last
            // word.
            report_warning("cannot set software breakpoint at readonly address %s",
                           format_target_address(location.arch, location.address));
        }
    }

    int insert_code_location(bp_location& location)
    {
        // A location keeps its form while it is in the target, since that decides how it is taken out.
        if (location.owner->type != bp_hardware_breakpoint && !location.inserted)
            choose_hardware_or_software(location);
        // An overlay has two addresses, the one it is loaded from and the one it runs at. The copy
        // for the first is handled here, and the code below writes to the second only while the
        // section is mapped. An unmapped overlay is no failure: the location simply stays
        // uninserted.
        if (is_in_overlay(location)) {
            if (!overlay_events_enabled)
                insert_in_load_area(location);
            if (!section_is_mapped(location.section))
                return 0;
        }

        const insert_result result = location.owner->insert_location(location);
        // The answer can still be 0 here, when the address belongs to a shared library.
        if (result.status != insert_status::inserted)
            return report_failure(location, result.target_error);
        location.inserted = true;
        return 0;
    }

    // Nobody will say when the overlay is mapped, so the breakpoint must travel with its code.
    void insert_in_load_area(bp_location& location)
    {
        // A hardware breakpoint is not written into memory, so it cannot be carried along when the
        // overlay's code is copied.
        if (location.loc_type == bp_loc_type::hardware_breakpoint) {
            report_warning("hardware breakpoint %d not supported in overlay!", location.owner->number);
        } else if (!has_overlay_copy(location)) {
            // The copy has its own target data, because what is saved from the load address must
            // be kept apart from what is saved at the running address.
            auto copy = std::make_unique<bp_target_info>(location.target_info);
            copy->placed_address = overlay_unmapped_address(location.address, location.section);
            if (target_insert_breakpoint(location.arch, copy.get()) != 0) {
                location.overlay_target_info.reset();
                report_.add(string_printf("Overlay breakpoint %d failed: in ROM?\n", location.owner->number));
            } else {
                // Stored only after success, so that has_overlay_copy tells whether there is
                // something to remove.
                location.overlay_target_info = std::move(copy);
            }
        }
    }

    // A shared library may just not be there yet, which is no failure.
    int report_failure(bp_location& location, int status)
    {
        const int number = location.owner->number;
        if (solib_name_from_address(location.pspace, location.address)) {
            // The location is set aside rather than counted as a failure, and 0 is returned.
            location.shlib_disabled = true;
            observer_notify_breakpoint_modified(location.owner);
            // The heading is written for the first such breakpoint only. If 2 and 5 are affected,
            // it names 2, and the lines "breakpoint #2" and "breakpoint #5" follow.
            if (!std::exchange(disabled_some_, true))
                report_.add(string_printf(
                    "Cannot insert breakpoint %d.\nTemporarily disabling shared library breakpoints:\n", number));
            report_.add(string_printf("breakpoint #%d\n", number));
            return 0;
        }

        if (location.loc_type == bp_loc_type::hardware_breakpoint) {
            // This makes finish() add the advice about too many hardware breakpoints.
            report_.fail_in_hardware();
            report_.add(string_printf("Cannot insert hardware breakpoint %d.\n", number));
        } else {
            report_.add(string_printf("Cannot insert breakpoint %d.\nError accessing memory address %s: %s.\n", number,
                                      format_target_address(location.arch, location.address),
                                      system_error_text(status)));
        }
        return status;
    }

    notes_given_once& notes_;
    program_space_visitor spaces_;
    insertion_report report_;
    // Whether the heading about shared library breakpoints is already in the report.
    bool disabled_some_ = false;
};

void remove_from_load_area(bp_location& location, removal_mode mode)
{
    if (!has_overlay_copy(location))
        return;
    target_remove_breakpoint(location.arch, location.overlay_target_info.get());
    // With the other mode the record stays, since the copy was removed from another process and
    // the current one still has it.
    if (mode == removal_mode::mark_uninserted)
        location.overlay_target_info.reset();
}

int remove_code_location(bp_location& location, removal_mode mode)
{
    // This must come before the test of inserted: an overlay that is not mapped may have a copy in
    // its load area while the location itself is not inserted.
    remove_from_load_area(location, mode);

    // The shadow of an overlay that has been replaced must not be written over its successor.
    if (!location.inserted || (location.loc_type == bp_loc_type::software_breakpoint && !location_is_mapped(location)))
        return 0;
    const int status = location.owner->remove_location(location);

    // The library may be gone already.
    return status != 0 && solib_name_from_address(location.pspace, location.address) ? 0 : status;
}

// Works on the current process.
int remove_location_here(bp_location& location, removal_mode mode)
{
    breakpoint* owner = location.owner;
    int status = 0;
    // A permanent breakpoint is part of the program, so there is nothing to take out and its flag
    // is left alone.
    if (owner->is_permanent())
        return 0;
    if (is_code_location(location)) {
        status = remove_code_location(location, mode);
    } else if (location.loc_type == bp_loc_type::hardware_watchpoint) {
        // A failure here gives at most a warning. The status stays 0, so the location is still
        // recorded as the mode demands.
        if (owner->remove_location(location) != 0 && mode == removal_mode::mark_uninserted)
            report_warning("Could not remove hardware watchpoint %d.", owner->number);
    } else if (is_catchpoint(owner)) {
        status = owner->remove_location(location);
    } else {
        return 0;
    }

    // After a failure the flag keeps its value, so the location still counts as inserted and can
    // be tried again. After success the mode decides what is recorded.
    if (status == 0)
        location.inserted = mode == removal_mode::mark_inserted;
    return status;
}

} // namespace

// Must not replace a hardware failure, which finish() still has to recognise. insert_code_location
// may have recorded one just before its caller gets here.
void insertion_report::fail()
{
    if (outcome_ == result::complete)
        outcome_ = result::failed;
}

void insertion_report::raise_if_failed() const
{
    if (!failed())
        return;
    // The terminal may still belong to the program, so it is taken back before anything is shown.
    target_terminal_ours_for_output();
    throw_formatted_error("Warning:\n%s", text_);
}

// For callers that have to carry on: it shows the same text as raise_if_failed, but does not
// throw.
void insertion_report::print_failure() const
{
    if (!failed())
        return;
    target_terminal_ours_for_output();
    exception_print(*std_err_stream, {.message = "Warning:\n" + text_});
}

// Brings in what is not yet inserted or has changed. A breakpoint bound to a thread is passed over
// once that thread is gone; -1 means that it is bound to none.
insertion_report insert_breakpoint_locations()
{
    insertion_pass pass(run_notes);
    for (const bp_location_ref& location : bp_locations())
        if ((!location->inserted || location->needs_update) && should_be_inserted(*location) &&
            (location->owner->thread == -1 || valid_thread_id(location->owner->thread)))
            pass.insert_in_its_program_space(*location);

    // This needs a second loop, because a watchpoint can be judged only after all its locations
    // have been tried.
    for (const breakpoint* b : breakpoint_chain())
        if (is_hardware_watchpoint(b))
            pass.withdraw_if_incomplete(b);
    return pass.finish();
}

// Refreshes locations that are already in the target, and never adds one that is not.
insertion_report update_inserted_breakpoint_locations()
{
    insertion_pass pass(run_notes);
    for (const bp_location_ref& location : bp_locations())
        if (location->inserted && location->needs_update && is_breakpoint(location->owner))
            pass.insert_in_its_program_space(*location);
    return pass.finish();
}

// Watchpoints are updated before the rebuild, since the update can give them new locations that
// the list has to take in.
insertion_report insert_breakpoints()
{
    // The memory that an expression depends on may have moved.
    for (breakpoint* b : breakpoint_chain())
        if (is_hardware_watchpoint(b))
            update_watchpoint(static_cast<watchpoint*>(b), false);

    // While breakpoints stay inserted the rebuild inserts them itself.
    insertion_report report = rebuild_location_list(true);
    return breakpoints_always_inserted() ? report : insert_breakpoint_locations();
}

// Sends each tracepoint location once: after that it counts as inserted and is passed over.
void download_tracepoint_locations()
{
    if (!current_target.to_tracepoint_download_allowed())
        return;

    program_space_visitor spaces;
    for (const bp_location_ref& location : bp_locations()) {
        breakpoint* owner = location->owner;
        // Fast tracepoints have a permission of their own. The value means nothing for other
        // breakpoints, which the next test sorts out.
        const bool permitted = owner->type == bp_fast_tracepoint ? may_insert_fast_tracepoints : may_insert_tracepoints;
        if (!is_tracepoint(owner) || !permitted || location->inserted || !should_be_inserted(*location))
            continue;
        spaces.enter(location->pspace);
        current_target.to_send_tracepoint(location.get());
        location->inserted = true;
        // Remembers the number under which the target knows this tracepoint.
        static_cast<tracepoint*>(owner)->number_on_target = owner->number;
    }
}

// Enters the location's program space first, so it can be called whatever process is current.
int remove_breakpoint(bp_location& location, removal_mode mode)
{
    program_space_visitor spaces;
    spaces.enter(location.pspace);
    return remove_location_here(location, mode);
}

// Tries every location even after a failure and answers the first error. If the removals give 0, 5
// and 7, the answer is 5. Tracepoints stay in the target.
int remove_breakpoints()
{
    int first_failure = 0;
    for (const bp_location_ref& location : bp_locations())
        if (occupies_target(*location) && !is_tracepoint(location->owner))
            if (const int status = remove_breakpoint(*location, removal_mode::mark_uninserted); first_failure == 0)
                first_failure = status;
    return first_failure;
}

// A dynamic printf that the target runs by itself is meant to outlast the debugger's visit.
int remove_breakpoints_pid(int pid)
{
    const inferior* process = find_inferior_pid(pid);
    for (const bp_location_ref& location : bp_locations())
        if (location->pspace == process->pspace && occupies_target(*location) && !location->target_info.persist)
            if (const int status = remove_breakpoint(*location, removal_mode::mark_uninserted))
                return status;
    return 0;
}

// Takes the breakpoints out of a forked child while the records go on describing the parent, which
// keeps its own.
int detach_breakpoints(int pid)
{
    // For the current process the records would become false, as they would go on saying inserted
    // after the removal.
    if (pid == inferior_ptid.pid)
        throw_formatted_error("Cannot detach breakpoints of inferior_ptid");

    // The child is no inferior of ours; its memory is a copy of the current one's.
    const scoped_restore keep_thread(inferior_ptid, ptid_from_pid(pid));
    // remove_location_here is called directly, because entering the program space could switch
    // away from the child that has just been made current.
    int first_failure = 0;
    for (const bp_location_ref& location : bp_locations())
        if (location->pspace == current_inferior()->pspace && occupies_target(*location))
            if (const int status = remove_location_here(*location, removal_mode::mark_inserted); first_failure == 0)
                first_failure = status;
    // Single-step breakpoints are not in the location list, so they need a call of their own while
    // the child is still current.
    detach_single_step_breakpoints();
    return first_failure;
}

} // namespace kiv

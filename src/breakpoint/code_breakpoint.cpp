// Breakpoints in the program's code: how they are planted and hit, and what the user is told of them.
#include "breakpoint/code_breakpoint.h"

#include "ui/escapes.h"
#include "breakpoint/location_list.h"
#include "breakpoint/locations.h"
#include "breakpoint/mention.h"
#include "breakpoint/stop_chain.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "symread/probe.h"
#include "target/target.h"
#include "target/wait_status.h"
#include "ui/annotate.h"
#include "ui/output.h"
#include "ui/ui_out.h"
#include "value/print_settings.h"

namespace kiv {

namespace {

// Each part starts with its own space and no newline follows, so the text can go straight after a
// location or a format. A thread of -1 and a task of 0 mean no restriction and print nothing;
// thread 2 alone gives " thread 2".
void print_thread_task(const breakpoint* b, ui_file& stream)
{
    if (b->thread != -1)
        unfiltered_fprintf(stream, " thread %d", b->thread);
    if (b->task != 0)
        unfiltered_fprintf(stream, " task %d", b->task);
}

// Keywords cannot follow the format. The text of one that was made pending holds keywords and format already.
void print_recreate_dprintf(const breakpoint* b, ui_file& stream)
{
    unfiltered_fprintf(stream, "dprintf %s", b->addr_string);
    // Where the location text already ends with the format, both the keywords and the format were
    // written with it above, and repeating them would give a line that reads differently.
    if (!b->addr_string.ends_with(b->extra_string)) {
        print_thread_task(b, stream);
        // The format may have been kept with its leading comma or without; one is added only in
        // the second case, so exactly one separates it from what precedes.
        unfiltered_fprintf(stream, "%s%s", b->extra_string.starts_with(',') ? "" : ",", b->extra_string);
    }
    unfiltered_fputs("\n", stream);
}

// A trap instruction where none of ours is in memory is the program's own, as when a thread that steps over its
// breakpoint executes the instruction that lay under it: no breakpoint explains that stop. Where the location itself
// is inserted, the instruction is ours without a search of the others at that address.
bool trap_is_ours(const bp_location& location, const address_space* aspace, core_addr stop_address,
                  const wait_status_record& status)
{
    // A stop that was not made by a trap instruction passes at once. Only a trap at a location
    // that is not itself inserted costs the search by address.
    return !status.by_trap_instruction || location.inserted ||
           software_breakpoint_inserted_here_p(aspace, stop_address);
}

} // namespace

// Picks the hardware or the software way by the type of the location, not of the breakpoint. Zero
// from the target means success; any other status is handed back with the failure.
insert_result code_breakpoint::insert_location(bp_location& location)
{
    const int status = location.loc_type == bp_loc_type::hardware_breakpoint
                           ? current_target.to_insert_hw_breakpoint(location.arch, &location.target_info)
                           : target_insert_breakpoint(location.arch, &location.target_info);
    if (status != 0)
        return {insert_status::failed, status};
    // Reached only once the insertion has succeeded, so a failed one leaves the probe's semaphore
    // alone. remove_location clears what is set here, and the two must stay paired.
    if (location.probe)
        location.probe->set_semaphore(location.arch);
    return {};
}

int code_breakpoint::remove_location(bp_location& location)
{
    // Cleared before the target is asked, and so whether or not the removal then succeeds.
    if (location.probe)
        location.probe->clear_semaphore(location.arch);
    return location.loc_type == bp_loc_type::hardware_breakpoint
               ? current_target.to_remove_hw_breakpoint(location.arch, &location.target_info)
               : target_remove_breakpoint(location.arch, &location.target_info);
}

// A hit needs the address to match, a stop by the trap signal, and the location to be mapped. The
// question of whose trap it was comes last, as it may have to search the other breakpoints.
bool code_breakpoint::breakpoint_hit(const bp_location& location, const address_space* aspace, core_addr stop_address,
                                     const wait_status_record& status)
{
    return breakpoint_location_address_match(location, aspace, stop_address) &&
           status.kind == TARGET_WAITKIND_STOPPED && status.signal == KIV_SIGNAL_TRAP && location_is_mapped(location) &&
           trap_is_ours(location, aspace, stop_address, status);
}

// Each location of a hardware breakpoint takes one resource, whatever its address. Asking this for
// another type trips the assertion.
int user_breakpoint::resources_needed(const bp_location&) const
{
    KIV_ASSERT(type == bp_hardware_breakpoint);
    return 1;
}

print_stop_action user_breakpoint::print_it(const bpstat& stop) const
{
    ui_out& out = *current_uiout;
    // Comes ahead of the annotation and the heading, so that the warning does not land in the
    // middle of the announcement.
    repeat_adjustment_warning(this, *stop.bp_location_at);
    annotate_breakpoint(number);
    out.text(is_temporary() ? "\nTemporary breakpoint " : "\nBreakpoint ");
    print_stop_reason_fields(this, "breakpoint-hit");
    out.field_int("bkptno", number);
    out.text(", ");
    // Only the heading has been printed here; the result asks the caller to go on with the source
    // line and location.
    return print_src_and_loc;
}

void user_breakpoint::print_mention() const
{
    if (current_uiout->is_mi_like_p())
        return;
    // Hardware breakpoints and dprintfs are named without regard to being temporary; only the last
    // branch tells the two dispositions apart.
    if (type == bp_hardware_breakpoint)
        filtered_printf("Hardware assisted breakpoint %d", number);
    else if (type == bp_dprintf)
        filtered_printf("Dprintf %d", number);
    else
        filtered_printf("%s %d", is_temporary() ? "Temporary breakpoint" : "Breakpoint", number);
    if (type == bp_zelk_ifunc_resolver)
        filtered_puts(" at zelk-indirect-function resolver");
    mention_position(this);
}

void user_breakpoint::print_recreate(ui_file& stream) const
{
    // Handled apart because its thread and task must stand before the format, while the other
    // types put them at the end of the line.
    if (type == bp_dprintf) {
        print_recreate_dprintf(this, stream);
        return;
    }
    if (type == bp_hardware_breakpoint)
        unfiltered_fputs(is_temporary() ? "thbreak" : "hbreak", stream);
    else
        unfiltered_fputs(is_temporary() ? "tbreak" : "break", stream);
    unfiltered_fprintf(stream, " %s", addr_string);
    print_recreate_thread_task(this, stream);
}

void print_recreate_thread_task(const breakpoint* b, ui_file& stream)
{
    print_thread_task(b, stream);
    unfiltered_fputs("\n", stream);
}

void mention_position(const breakpoint* b)
{
    const bp_location* first = b->first_location();
    // A pending breakpoint has no location to describe, and the code below dereferences the first
    // one freely.
    if (!first) {
        filtered_printf(" (%s) pending.", with_visible_controls(b->addr_string));
        return;
    }

    const bool several = b->locations.size() > 1;
    const bool has_source = !first->source_file.empty();
    // Without a source file the address is all there is to show, so it is printed even when the
    // user has turned addresses off.
    if (user_print_settings.addresses || !has_source)
        filtered_printf(" at %s", format_target_address(first->arch, first->address));
    if (has_source && several)
        filtered_printf(": %s.", with_visible_controls(b->addr_string));
    else if (has_source)
        filtered_printf(": file %s, line %d.", with_visible_controls(first->source_file), first->line_number);
    if (several)
        filtered_printf(" (%d locations)", b->locations.size());
}

void print_stop_reason_fields(const breakpoint* b, std::string_view reason)
{
    ui_out& out = *current_uiout;
    if (out.is_mi_like_p()) {
        out.field_string("reason", reason);
        out.field_string("disp", disposition_word(b->disposition));
    }
}

void repeat_adjustment_warning(const breakpoint* b, const bp_location& location)
{
    // The two differ when the breakpoint was placed elsewhere than asked, for instance at 0x1000
    // for a requested 0x1001. Otherwise nothing is printed.
    if (location.address != location.requested_address)
        report_warning("Breakpoint %d address previously adjusted from %s to %s.", b->number,
                       hex_string_fixed_32(location.requested_address), hex_string_fixed_32(location.address));
}

} // namespace kiv

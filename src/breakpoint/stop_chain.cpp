// Building the stop chain, deciding what it asks of run control, and printing it.
#include "breakpoint/stop_chain.h"

#include "breakpoint/chain.h"
#include "breakpoint/command_lists.h"
#include "breakpoint/location_list.h"
#include "breakpoint/target_evaluation.h"
#include "breakpoint/watchpoint.h"
#include "common/catchers.h"
#include "common/errors.h"
#include "common/observers.h"
#include "expr/evaluate.h"
#include "expr/parse.h"
#include "frame/frame.h"
#include "run/program_space.h"
#include "run/run_control.h"
#include "symread/jit.h"
#include "symtab/minimal_symbol.h"
#include "symtab/shared_library.h"
#include "target/target.h"
#include "target/wait_status.h"
#include "ui/annotate.h"
#include "ui/output.h"
#include "ui/ui_out.h"
#include "value/arithmetic.h"

#include <algorithm>

namespace kiv {

namespace {

// The null test matters: the handle goes null when its breakpoint is deleted, and an element can
// outlive its breakpoint.
bool has_kind(const bpstat& element, bptype type)
{
    return element.breakpoint_at && element.breakpoint_at->type == type;
}

// ---- Building

void add_hits_of(breakpoint* b, bpstat_chain& chain, const address_space* aspace, core_addr stop_address,
                 const wait_status_record& status)
{
    // Each location that was hit adds its own element, so one breakpoint may stand in the chain
    // several times. Locations that are disabled, or whose shared library is, are passed over
    // without asking the breakpoint.
    for (const bp_location_ref& location : b->locations) {
        if (location->shlib_disabled || !location->enabled ||
            !b->breakpoint_hit(*location, aspace, stop_address, status))
            continue;
        chain.push_back({.bp_location_at = location, .breakpoint_at = b});

        // Its watchpoint must be checked, to find that it has gone out of scope.
        if (b->type == bp_watchpoint_scope && b->related_breakpoint != b)
            static_cast<watchpoint*>(b->related_breakpoint)->triggered = watchpoint_trigger::yes;

        // A watchpoint is checked as a whole, however many pieces of memory it has.
        if (is_watchpoint(b))
            return;
    }
}

// A condition that cannot be tested counts as true, so that the user gets to see why. A catchpoint keeps its
// condition as text, which is read where the event stopped the program.
bool condition_holds(const bpstat& element)
{
    // A watchpoint has one condition for the whole of it, while other breakpoints have one parsed
    // for each location. With no condition at all, or with a breakpoint that only waits to be
    // deleted, the answer is true and no frame is selected.
    const breakpoint* b = element.breakpoint_at;
    const auto* watch = is_watchpoint(b) ? static_cast<const watchpoint*>(b) : nullptr;
    expression* condition = watch ? watch->cond_exp.get() : element.bp_location_at->cond.get();
    const bool read_at_stop = !condition && b->type == bp_catchpoint && !b->cond_string.empty();
    if ((!condition && !read_at_stop) || b->disposition == bp_disposition::delete_at_next_stop)
        return true;

    // Names in the condition are looked up in the selected frame, which the user may have moved,
    // so selection starts from the innermost frame again.
    select_frame(get_current_frame());
    // A watchpoint condition that uses locals belongs to a block, which may not be the one where
    // the program stopped. It is tested in the innermost frame of that block, and if there is none
    // the hit counts as true, after a warning.
    if (watch && watch->cond_exp_valid_block) {
        frame_record* frame = block_innermost_frame(watch->cond_exp_valid_block);
        if (!frame) {
            report_warning("Watchpoint condition cannot be tested in the current scope");
            return true;
        }
        select_frame(frame);
    }

    // Releases the values that the evaluation makes, which would otherwise pile up with every hit.
    const scoped_value_mark free_values;
    // Stays true if the evaluation throws, since the assignment below is then never reached.
    bool holds = true;
    catch_errors(
        [&] {
            // Parsing happens inside the guarded call too, so a syntax error in the text is
            // reported like a failed evaluation and leads to a stop.
            expression_ptr parsed = read_at_stop ? parse_expression(b->cond_string) : nullptr;
            holds = !value_logical_not(evaluate_expression(parsed ? *parsed : *condition));
        },
        "Error in testing breakpoint condition:\n", catch_mask::all);
    return holds;
}

// Used for hits that stop and for hits that the ignore count swallows, so the count shown to the
// user includes both.
void count_hit(breakpoint* b)
{
    ++b->hit_count;
    observer_notify_breakpoint_modified(b);
}

// The frame, the condition, the thread and task, and the ignore count, in that order.
bool bpstat_check_breakpoint_conditions(const bpstat& element, ptid thread)
{
    // A reference to the handle, not a plain pointer: after the condition has run it reads as null
    // if the breakpoint was deleted meanwhile. A breakpoint tied to a frame fails first, before
    // its condition is evaluated, when another frame reaches the same address, as in a recursive
    // call.
    const breakpoint_handle& b = element.breakpoint_at;
    if (frame_id_p(b->frame_id) && !frame_id_eq(b->frame_id, get_stack_frame_id(get_current_frame())))
        return false;

    // A condition may call into the program, and the breakpoint may not survive that.
    if (!condition_holds(element) || !b || !b->stops_in(thread))
        return false;

    // Only hits that passed all the tests above use up the ignore count. With a count of 2, the
    // first two such hits lower it to 1 and 0 and let the program go on; the third stops, and the
    // hit count is then 3.
    if (b->ignore_count > 0 && b->disposition != bp_disposition::delete_at_next_stop) {
        --b->ignore_count;
        annotate_ignore_count_change();
        count_hit(b);
        return false;
    }
    return true;
}

// Must be called with a live breakpoint, once the hit is known to stop. The command list is shared
// with the element, so it stays alive for the stop even if the breakpoint is deleted before the
// commands run.
void accept_stop(bpstat& element)
{
    breakpoint* b = element.breakpoint_at;
    if (b->disposition == bp_disposition::disable && --b->enable_count <= 0 && !b->is_permanent())
        b->enable_state = bp_enable_state::disabled;
    count_hit(b);
    element.commands = b->commands;
    if (b->silent || (b->commands && b->commands->is_silent()))
        element.print = false;
}

// A dynamic printf that has printed is done with: the program goes on unless something else stops it here. One
// that could not print stops, so that the user sees where.
void settle_dprintf(bpstat& element)
{
    // The hit was already counted by accept_stop, which also handed over the commands; most
    // outcomes here take those commands away again. With other_commands they are kept, and
    // action_for then asks for a silent stop so that they can run.
    switch (dprintf_print_at_hit(element.breakpoint_at)) {
    case dprintf_hit::printed:
        element.stop = false;
        element.print = false;
        break;
    case dprintf_hit::failed: break;
    case dprintf_hit::other_commands: return;
    case dprintf_hit::within_own_printing:
        // The hit that made the call disposes of the breakpoint once its printing is done.
        element.stop = false;
        element.print = false;
        element.commands = nullptr;
        return;
    }
    element.commands = nullptr;

    // Its hit is over before the program goes on, so a disposition cannot wait for the stop.
    breakpoint* b = element.breakpoint_at;
    // The handle is read afresh, since the printing may have called into the program and the
    // breakpoint may be gone. One that accept_stop has just disabled needs the location list
    // updated here, because bpstat_for_stop looks for disabled breakpoints only among elements
    // that still stop.
    if (!element.stop && b && b->is_temporary())
        delete_breakpoint(b);
    else if (b && !b->is_enabled())
        update_global_location_list(false);
}

// Runs the checks in stages, each of which may clear the stop flag or lose the breakpoint, so both
// are looked at again before the next stage. An element that does not stop, or is not to be
// printed, ends as noop, which keeps bpstat_print from asking its breakpoint.
void check_element(bpstat& element, ptid thread)
{
    if (element.stop && element.breakpoint_at)
        element.breakpoint_at->check_status(element);
    element.stop = element.stop && element.breakpoint_at && bpstat_check_breakpoint_conditions(element, thread);
    if (element.stop)
        accept_stop(element);
    if (element.stop && has_kind(element, bp_dprintf))
        settle_dprintf(element);
    if (!element.stop || !element.print)
        element.print_it = bpstat_printing::noop;
}

// The program goes on, and the memory through which a watched value is reached may have changed.
void refresh_hardware_watchpoints(const bpstat_chain& chain)
{
    // The location list is rebuilt once after the loop, not for each watchpoint, and not at all if
    // no hardware watchpoint was hit.
    bool refreshed = false;
    for (const bpstat& element : chain) {
        if (element.breakpoint_at && is_hardware_watchpoint(element.breakpoint_at)) {
            update_watchpoint(static_cast<watchpoint*>(element.breakpoint_at.get()), false);
            refreshed = true;
        }
    }
    if (refreshed)
        update_global_location_list(true);
}

// ---- Deciding

bpstat_what_main_action action_for(const bpstat& element, bpstat_decision& decision)
{
    // Returns the action for one element and may also fill in the decision's other fields. The
    // element must still have its breakpoint.
    const bptype type = element.breakpoint_at->type;
    const auto stop_action = element.print ? BPSTAT_WHAT_STOP_NOISY : BPSTAT_WHAT_STOP_SILENT;
    // A breakpoint that does not stop must still be stepped over, or the program would run into
    // the same trap again. Watchpoints and catchpoints have no such trap, so they ask for nothing
    // when they do not stop.
    const auto if_stopping = [&](bpstat_what_main_action action) { return element.stop ? action : BPSTAT_WHAT_SINGLE; };

    switch (type) {
    case bp_none:
    case bp_zelk_ifunc_resolver_return: return BPSTAT_WHAT_NONE;
    case bp_breakpoint:
    case bp_hardware_breakpoint:
    case bp_until:
    case bp_finish:
    case bp_shlib_event: return if_stopping(stop_action);
    // Its commands run at the stop, and say what they will. One that failed to print stops as a breakpoint does.
    case bp_dprintf: return if_stopping(element.commands ? BPSTAT_WHAT_STOP_SILENT : stop_action);
    case bp_step_resume: return if_stopping(BPSTAT_WHAT_STEP_RESUME);
    case bp_hp_step_resume: return if_stopping(BPSTAT_WHAT_HP_STEP_RESUME);
    case bp_watchpoint:
    case bp_hardware_watchpoint:
    case bp_read_watchpoint:
    case bp_access_watchpoint:
    case bp_catchpoint: return element.stop ? stop_action : BPSTAT_WHAT_NONE;
    // The stop flag plays no part in the longjmp and exception cases. The flag set here tells run
    // control which of the two it was, as both share one action.
    case bp_longjmp:
    case bp_longjmp_call_dummy:
    case bp_exception: decision.is_longjmp = type != bp_exception; return BPSTAT_WHAT_SET_LONGJMP_RESUME;
    case bp_longjmp_resume:
    case bp_exception_resume: decision.is_longjmp = type == bp_longjmp_resume; return BPSTAT_WHAT_CLEAR_LONGJMP_RESUME;
    // Code that reaches the return address of a call on another stack has not returned from it.
    case bp_call_dummy:
    case bp_std_terminate:
        if (!element.stop)
            return BPSTAT_WHAT_SINGLE;
        decision.call_dummy = type == bp_call_dummy ? call_dummy_stop::stack_dummy : call_dummy_stop::std_terminate;
        return BPSTAT_WHAT_STOP_SILENT;
    case bp_watchpoint_scope:
    case bp_thread_event:
    case bp_overlay_event:
    case bp_longjmp_master:
    case bp_std_terminate_master:
    case bp_exception_master:
    case bp_jit_event:
    case bp_zelk_ifunc_resolver: return BPSTAT_WHAT_SINGLE;
    case bp_tracepoint:
    case bp_fast_tracepoint:
    case bp_static_tracepoint: KIV_INTERNAL_ERROR("bpstat_what: tracepoint encountered");
    }
    KIV_INTERNAL_ERROR("bpstat_what: unhandled bptype %d", type);
}

// The terminal is taken for output while the handler runs and given back to the program
// afterwards; the two calls must stay paired.
void handle_jit_event()
{
    if (debug_run_control)
        log_printf("bpstat_what: bp_jit_event\n");
    target_terminal_ours_for_output();
    jit_event_handler(get_frame_arch(get_current_frame()));
    target_terminal_inferior();
}

// ---- Printing

void print_library_list(std::string_view heading, std::string_view list_name, std::span<const std::string> names)
{
    // With no names, the heading is left out as well.
    if (names.empty())
        return;
    ui_out& out = *current_uiout;
    out.text(heading);
    const ui_out_list list(out, list_name);
    for (const std::string& name : names) {
        // Compares addresses, not texts, to find the first name, which follows the heading on its
        // line. The later ones start lines of their own and are indented instead.
        if (&name != &names.front())
            out.text("    ");
        out.field_string("library", name);
        out.text("\n");
    }
}

} // namespace

// The whole chain is built before any element is checked, so a watchpoint marked by its scope
// breakpoint has its mark before check_status runs, wherever the two stand in the chain.
bpstat_chain bpstat_for_stop(const address_space* aspace, core_addr stop_address, ptid thread,
                             const wait_status_record& status)
{
    bpstat_chain chain;
    for (breakpoint* b : breakpoint_chain())
        if (b->is_enabled() || b->is_permanent())
            add_hits_of(b, chain, aspace, stop_address, status);
    // These elements have no breakpoint and never stop. They only keep the chain from being empty,
    // so that a trap from a location already removed still has an explanation.
    for (const bp_location_ref& location : moribund_locations())
        if (breakpoint_location_address_match(*location, aspace, stop_address))
            chain.push_back({.bp_location_at = location, .print = false, .stop = false});

    // The library catchpoints must see the new list.
    if (std::ranges::any_of(chain, [](const bpstat& element) { return has_kind(element, bp_shlib_event); }))
        handle_solib_event();

    for (bpstat& element : chain)
        check_element(element, thread);

    const auto may_be_disabled = [](const bpstat& element) {
        return element.stop && element.breakpoint_at && element.breakpoint_at->disposition == bp_disposition::disable;
    };
    // If the program goes on, watched memory is worked out again. If it stops, the locations need
    // an update only where a stopping breakpoint may have used up its enable count.
    if (!bpstat_causes_stop(chain))
        refresh_hardware_watchpoints(chain);
    else if (std::ranges::any_of(chain, may_be_disabled))
        update_global_location_list(false);
    return chain;
}

// The highest priority wins: a step-resume breakpoint and a noisy user breakpoint at one address
// give BPSTAT_WHAT_STOP_NOISY. An empty chain gives BPSTAT_WHAT_NONE. Calling this has effects
// beyond the answer, since the handlers at the end run each time.
bpstat_decision bpstat_what(const bpstat_chain& chain)
{
    bpstat_decision decision;
    for (const bpstat& element : chain)
        if (element.breakpoint_at)
            decision.main_action = std::max(decision.main_action, action_for(element, decision));

    // These handlers change the breakpoints, so they wait until the action is settled.
    if (std::ranges::any_of(chain, [](const bpstat& element) { return has_kind(element, bp_jit_event); }))
        handle_jit_event();
    // has_kind tests the handle anew for each element, so one whose breakpoint an earlier handler
    // deleted is passed over.
    for (const bpstat& element : chain) {
        if (has_kind(element, bp_zelk_ifunc_resolver))
            current_ifunc_ops->resolver_stop(element.breakpoint_at);
        else if (has_kind(element, bp_zelk_ifunc_resolver_return))
            current_ifunc_ops->resolver_return_stop(element.breakpoint_at);
    }
    return decision;
}

// The first element with an answer speaks for the whole stop; print_unknown passes the question to
// the next. Only when none answers is a library event reported, and then only if the target itself
// announced it.
print_stop_action bpstat_print(const bpstat_chain& chain, target_waitkind kind)
{
    for (const bpstat& element : chain) {
        if (element.print_it == bpstat_printing::done)
            return print_src_and_loc;
        if (element.print_it == bpstat_printing::normal && element.breakpoint_at)
            if (const print_stop_action action = element.breakpoint_at->print_it(element); action != print_unknown)
                return action;
    }
    if (kind != TARGET_WAITKIND_LOADED)
        return print_unknown;
    print_solib_event(false);
    return print_nothing;
}

// False for an empty chain, and for one whose elements merely explain the trap.
bool bpstat_causes_stop(const bpstat_chain& chain)
{
    return std::ranges::any_of(chain, &bpstat::stop);
}

const bpstat* bpstat_find_breakpoint(const bpstat_chain& chain, const breakpoint* b)
{
    // Without the test of b, a null argument would match any element whose breakpoint has been
    // deleted. The pointer returned leads into the chain and is good only while the chain is
    // unchanged.
    for (const bpstat& element : chain)
        if (b && element.breakpoint_at == b)
            return &element;
    return nullptr;
}

// Hardware watchpoints have other types and do not count here.
bool bpstat_should_step()
{
    for (const breakpoint* b : breakpoint_chain())
        if (b->type == bp_watchpoint && b->is_enabled() && !b->locations.empty())
            return true;
    return false;
}

void auto_delete_breakpoints(const bpstat_chain& chain)
{
    // A breakpoint hit at two locations has two elements; deleting it for the first makes the
    // second handle null, so it is not deleted twice.
    for (const bpstat& element : chain)
        if (element.stop && element.breakpoint_at && element.breakpoint_at->is_temporary())
            delete_breakpoint(element.breakpoint_at);
    delete_breakpoints_if([](const breakpoint* b) { return b->disposition == bp_disposition::delete_at_next_stop; });
}

void handle_solib_event()
{
    // Emptied first, so that the lists tell of this reading alone; print_solib_event reports from
    // them later.
    program_libraries& libraries = program_space_libraries(current_program_space);
    libraries.added.clear();
    libraries.removed.clear();

    target_terminal_ours_for_output();
    solib_add({}, false, auto_solib_add);
    target_terminal_inferior();
}

void print_solib_event(bool is_catchpoint)
{
    ui_out& out = *current_uiout;
    const program_libraries& libraries = program_space_libraries(current_program_space);
    std::vector<std::string> added;
    for (const so_list* library : libraries.added)
        added.push_back(library->resolved_name);

    // A catchpoint's report goes without this line, and only the lists follow.
    if (!is_catchpoint)
        out.text(added.empty() && libraries.removed.empty()
                     ? "Stopped due to shared library event (no libraries added or removed)\n"
                     : "Stopped due to shared library event:\n");
    if (out.is_mi_like_p())
        out.field_string("reason", "solib-event");
    print_library_list("  Inferior unloaded ", "removed", libraries.removed);
    print_library_list("  Inferior loaded ", "added", added);
}

} // namespace kiv

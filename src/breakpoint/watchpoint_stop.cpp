// Watchpoints at a stop: whether the value has changed, and what the user is told.
#include "arch/kivarch.h"
#include "breakpoint/code_breakpoint.h"
#include "breakpoint/creation.h"
#include "breakpoint/stop_chain.h"
#include "breakpoint/watchpoint.h"
#include "common/catchers.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "expr/evaluate.h"
#include "frame/frame.h"
#include "frame/function_lookup.h"
#include "symtab/block.h"
#include "symtab/symbol.h"
#include "target/target.h"
#include "ui/annotate.h"
#include "ui/output.h"
#include "ui/ui_out.h"
#include "value/print.h"
#include "value/print_settings.h"

#include <algorithm>
#include <utility>

namespace kiv {

namespace {

struct watchpoint_texts {
    std::string_view command, name, masked_name, tuple, reason;
};

const watchpoint_texts& texts_of(const breakpoint* w)
{
    static constexpr watchpoint_texts rows[] = {
        {"watch", "Watchpoint ", "", "wpt", "watchpoint-trigger"},
        {"watch", "Hardware watchpoint ", "Masked hardware watchpoint ", "wpt", "watchpoint-trigger"},
        {"rwatch", "Hardware read watchpoint ", "Masked hardware read watchpoint ", "hw-rwpt",
         "read-watchpoint-trigger"},
        {"awatch", "Hardware access (read/write) watchpoint ", "Masked hardware access (read/write) watchpoint ",
         "hw-awpt", "access-watchpoint-trigger"},
    };
    if (!is_watchpoint(w))
        KIV_INTERNAL_ERROR("Invalid hardware watchpoint type.");
    return rows[w->type - bp_watchpoint];
}

// ---- Checking

enum class check_result { deleted, changed, unchanged, ignore };
enum class scope_state { inside, left, unknown };

// For a few instructions of a prologue or an epilogue, a compiler's unwinding information may be wrong. A frame that
// cannot be found is still there as long as its stack space is; but an inlined one only borrowed that space.
bool is_only_hidden(const watchpoint* w, frame_record* innermost)
{
    const frame_id& lost = w->watchpoint_frame;
    if (frame_id_inlined_p(lost) && get_stack_frame_id(innermost).stack_addr == lost.stack_addr &&
        find_pc_function(get_frame_pc(innermost)) == block_containing_noninlined_function(w->exp_valid_block))
        return false;
    return kivarch_inner_than(get_frame_arch(innermost), get_frame_sp(innermost), lost.stack_addr);
}

// Selects the watchpoint's frame if it is still there.
scope_state enter_scope(const watchpoint* w)
{
    // While a frame is being taken down, nothing can be said about its callers.
    frame_record* innermost = get_current_frame();
    if (kivarch_in_function_epilogue_p(get_frame_arch(innermost), get_frame_pc(innermost)))
        return scope_state::unknown;

    frame_record* frame = frame_find_by_id(w->watchpoint_frame);
    if (!frame)
        return is_only_hidden(w, innermost) ? scope_state::unknown : scope_state::left;

    // Another function may have come to have the same identity.
    const symbol* function = get_frame_function(frame);
    if (!function || !block_contained_in(w->exp_valid_block, function->function_block))
        return scope_state::left;
    select_frame(frame);
    return scope_state::inside;
}

void announce_end_of_scope(watchpoint* w)
{
    ui_out& out = *current_uiout;
    if (out.is_mi_like_p())
        out.field_string("reason", "watchpoint-scope");
    out.text("\nWatchpoint ");
    out.field_int("wpnum", w->number);
    out.text(" deleted because the program has left the block in\nwhich its expression is valid.\n");
    w->commands.reset();
    watchpoint_del_at_next_stop(w);
}

check_result compare_value(watchpoint* w, bpstat& stop)
{
    const scoped_value_mark free_values;
    int position = 0;
    value* now = fetch_subexp_value(*w->exp, position, false).fetched;
    value* before = w->val.get();
    if (now && before ? value_contents_identical(before, now) : now == before)
        return check_result::unchanged;

    stop.old_val = std::exchange(w->val, value_ref(now));
    w->val_valid = true;
    return check_result::changed;
}

check_result watchpoint_check(watchpoint* w, bpstat& stop)
{
    if (!watchpoint_in_thread_scope(w) || !w->exp)
        return check_result::ignore;
    const scope_state scope = w->exp_valid_block ? enter_scope(w) : scope_state::inside;
    if (scope == scope_state::unknown)
        return check_result::ignore;
    if (scope == scope_state::left) {
        announce_end_of_scope(w);
        return check_result::deleted;
    }
    return w->mask ? check_result::changed : compare_value(w, stop);
}

// A read watchpoint also fires for a write if it had to be placed as an access watchpoint, or shares its memory with
// a watchpoint for writes. Otherwise a new value is just news to the debugger.
bool change_came_from_write(const bpstat& stop)
{
    const auto saw_write = [](const breakpoint* b) {
        return (b->type == bp_hardware_watchpoint || b->type == bp_access_watchpoint) &&
               static_cast<const watchpoint*>(b)->triggered == watchpoint_trigger::yes;
    };
    return stop.bp_location_at->watchpoint_type == watch_access::access ||
           std::ranges::any_of(breakpoint_chain(), saw_write);
}

bool covers(const watchpoint* w, const bp_location& location, core_addr address)
{
    if (w->mask)
        return ((address ^ location.address) & *w->mask) == 0;
    return current_target.to_watchpoint_addr_within_range(&current_target, address, location.address, location.length);
}

// ---- Printing

void print_value_field(std::string_view label, std::string_view field, value* v)
{
    mem_file text;
    if (v)
        value_print(v, text, get_user_print_options());
    else
        text.write("<unreadable>");
    current_uiout->text(label);
    current_uiout->field_stream(field, text);
}

void print_reason(const watchpoint* w)
{
    if (current_uiout->is_mi_like_p())
        current_uiout->field_string("reason", texts_of(w).reason);
}

void mention_as(const watchpoint* w, std::string_view name)
{
    ui_out& out = *current_uiout;
    out.text(name);
    const ui_out_tuple tuple(out, texts_of(w).tuple);
    out.field_int("number", w->number);
    out.text(": ");
    out.field_string("exp", w->exp_string);
}

// A watchpoint on the memory that an expression named is made again on that memory: the expression may name other
// memory by then, or nothing at all while no process runs.
std::string recreated_expression(const watchpoint* w)
{
    return w->reparse_string.empty() ? w->exp_string : "-location " + w->reparse_string;
}

} // namespace

bool watchpoints_triggered(const wait_status_record&)
{
    const bool by_watchpoint = current_target.to_stopped_by_watchpoint();
    const std::optional<core_addr> address =
        by_watchpoint ? current_target.to_stopped_data_address(&current_target) : std::nullopt;

    for (breakpoint* b : breakpoint_chain()) {
        if (!is_hardware_watchpoint(b))
            continue;
        auto* w = static_cast<watchpoint*>(b);
        const auto is_hit = [&](const bp_location_ref& location) { return covers(w, *location, *address); };
        if (by_watchpoint && !address)
            w->triggered = watchpoint_trigger::unknown;
        else if (address && std::ranges::any_of(w->locations, is_hit))
            w->triggered = watchpoint_trigger::yes;
        else
            w->triggered = watchpoint_trigger::no;
    }
    return by_watchpoint;
}

bool watchpoint::breakpoint_hit(const bp_location&, const address_space*, core_addr, const wait_status_record&)
{
    return type == bp_watchpoint || triggered != watchpoint_trigger::no;
}

void watchpoint::check_status(bpstat& stop)
{
    // When the target cannot say which one it was, only a changed value can tell.
    const bool watches_writes = type == bp_watchpoint || type == bp_hardware_watchpoint;
    if (!watches_writes && triggered != watchpoint_trigger::yes) {
        stop.stop = false;
        return;
    }

    check_result result = check_result::deleted;
    try {
        result = watchpoint_check(this, stop);
    } catch (const exception& failure) {
        exception_fprintf(*std_err_stream, failure, "Error evaluating expression for watchpoint %d\n", number);
        filtered_printf("Watchpoint %d deleted.\n", number);
        watchpoint_del_at_next_stop(this);
    }

    switch (result) {
    case check_result::deleted: stop.print_it = bpstat_printing::done; break;
    case check_result::changed: stop.stop = type != bp_read_watchpoint || !change_came_from_write(stop); break;
    case check_result::unchanged: stop.stop = !watches_writes; break;
    case check_result::ignore: stop.stop = false; break;
    }
}

// Several watchpoints may have something to say about one stop, so none of them has the last word.
print_stop_action watchpoint::print_it(const bpstat& stop) const
{
    const bool shows_change =
        type == bp_access_watchpoint ? static_cast<bool>(stop.old_val) : type != bp_read_watchpoint;
    const bool reason_comes_last = type == bp_access_watchpoint && !shows_change;
    if (shows_change)
        annotate_watchpoint(number);
    if (!reason_comes_last)
        print_reason(this);
    announce_breakpoint(this);
    if (reason_comes_last)
        print_reason(this);

    const ui_out_tuple tuple(*current_uiout, "value");
    if (shows_change) {
        print_value_field("\nOld value = ", "old", stop.old_val.get());
        print_value_field("\nNew value = ", "new", val.get());
    } else {
        print_value_field("\nValue = ", type == bp_read_watchpoint ? "value" : "new", val.get());
    }
    current_uiout->text("\n");
    return print_unknown;
}

void watchpoint::print_mention() const
{
    mention_as(this, texts_of(this).name);
}

void watchpoint::print_recreate(ui_file& stream) const
{
    unfiltered_fprintf(stream, "%s %s", texts_of(this).command, recreated_expression(this));
    print_recreate_thread_task(this, stream);
}

print_stop_action masked_watchpoint::print_it(const bpstat&) const
{
    if (type == bp_hardware_watchpoint)
        annotate_watchpoint(number);
    print_reason(this);
    announce_breakpoint(this);
    current_uiout->text("\nCheck the underlying instruction at PC for the memory\n"
                        "address and value which triggered this watchpoint.\n\n");
    return print_unknown;
}

void masked_watchpoint::print_one_detail(ui_out& out) const
{
    out.text("\tmask ");
    out.field_address(arch, "mask", *mask);
    out.text("\n");
}

void masked_watchpoint::print_mention() const
{
    mention_as(this, texts_of(this).masked_name);
}

void masked_watchpoint::print_recreate(ui_file& stream) const
{
    unfiltered_fprintf(stream, "%s %s mask 0x%08x", texts_of(this).command, recreated_expression(this), *mask);
    print_recreate_thread_task(this, stream);
}

} // namespace kiv

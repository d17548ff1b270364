// What becomes of the breakpoints when the symbols change, and when a process starts, execs or ends.
#include "arch/kivarch.h"
#include "breakpoint/chain.h"
#include "breakpoint/creation.h"
#include "breakpoint/internal.h"
#include "breakpoint/kind_ops.h"
#include "breakpoint/location_list.h"
#include "breakpoint/momentary.h"
#include "breakpoint/tracepoints.h"
#include "breakpoint/watchpoint.h"
#include "common/catchers.h"
#include "common/errors.h"
#include "common/observers.h"
#include "common/scope_guard.h"
#include "expr/parse.h"
#include "lang/language.h"
#include "run/program_space.h"
#include "run/skip_list.h"
#include "symread/jit.h"
#include "symtab/block.h"
#include "symtab/found_functions.h"
#include "symtab/objfile.h"
#include "symtab/overlay.h"
#include "ui/output.h"
#include "utility/function_ref.h"
#include "utility/text.h"
#include "value/print_settings.h"

#include <algorithm>
#include <functional>
#include <unordered_set>

namespace kiv {

namespace {

// While every breakpoint is being re-set, the list of all locations is rebuilt once, at the end.
bool re_setting_all = false;

// And the functions that locations of the form that rbreak writes name are indexed once, for the symbols as they
// stand then: each such location costs what its own functions cost, not a lookup over the whole program.
struct indexed_re_set {
    found_function_index* functions = nullptr;
    std::uint64_t symbol_state = 0;
};
indexed_re_set re_set_index;

bool is_pending(const bp_location_ref& location)
{
    return location->shlib_disabled || location->pspace->executing_startup;
}

// ---- Decoding again

// Only a breakpoint that was in working order has any business to complain that its place is gone.
bool may_be_missing(const breakpoint* b)
{
    return b->condition_unparsed || b->locations.empty() || is_pending(b->locations.front()) ||
           b->enable_state == bp_enable_state::disabled;
}

// A pending breakpoint learns only now where its location ends and its keywords begin.
void read_postponed_keywords(user_breakpoint* b, std::string_view text, core_addr pc)
{
    if (!skip_spaces(text).empty()) {
        const breakpoint_keywords keywords = scan_condition_thread_task(text, pc);
        if (b->cond_string.empty())
            b->cond_string = keywords.condition;
        if (keywords.thread != -1)
            b->thread = keywords.thread;
        b->task = keywords.task;
        if (!keywords.rest.empty())
            b->extra_string = keywords.rest;
        b->condition_unparsed = false;
    }
    if (b->type == bp_dprintf && !b->commands)
        accept_extra_text(b);
}

// Decoding whose every outcome depends on the location text alone, which the index answers as the decoder would.
bool may_use_index(const user_breakpoint* b)
{
    return re_set_index.functions && re_set_index.symbol_state == symbol_state_stamp() &&
           &b->ops == &bkpt_breakpoint_ops && b->filter.empty() && !b->condition_unparsed &&
           !(b->type == bp_dprintf && !b->commands);
}

std::optional<std::vector<sal_record>> decode_by_index(user_breakpoint* b, std::string_view text)
{
    if (!may_use_index(b))
        return std::nullopt;
    const std::optional<found_function_location> location = read_found_function_location(text);
    if (!location)
        return std::nullopt;
    std::optional<linespec_result> decoded =
        re_set_index.functions->decode(*location, DECODE_LINE_FIRST_LINE, multiple_symbols_all);
    if (!decoded)
        return std::nullopt;
    return own_positions(std::move(*decoded));
}

std::vector<sal_record> addr_string_to_sals(user_breakpoint* b, std::string text_copy)
{
    std::string_view text = text_copy;
    std::vector<sal_record> positions;
    try {
        if (std::optional<std::vector<sal_record>> indexed = decode_by_index(b, text))
            positions = std::move(*indexed);
        else
            positions = b->ops.decode_linespec(*b, text);
    } catch (const error_exception& failure) {
        if (failure.code == error_code::not_found && may_be_missing(b))
            return {};
        b->enable_state = bp_enable_state::disabled; // so that the error is reported only once
        throw;
    }
    if (positions.empty())
        return {};

    for (sal_record& position : positions)
        resolve_sal_address(position);
    if (b->condition_unparsed || (b->type == bp_dprintf && !b->commands))
        read_postponed_keywords(b, text, positions.front().pc);
    if (b->type == bp_static_tracepoint && &b->ops != &strace_marker_breakpoint_ops)
        follow_static_marker(static_cast<tracepoint*>(b), positions.front());
    return positions;
}

// ---- Replacing the locations

void parse_condition_again(bp_location& location, core_addr pc)
{
    const breakpoint* b = location.owner;
    std::string_view text = b->cond_string;
    try {
        if (!text.empty())
            location.cond = parse_expression_at(text, pc, block_for_pc(pc), false);
    } catch (const error_exception& failure) {
        report_warning("failed to reevaluate condition for breakpoint %d: %s", b->number, failure.message);
        location.enabled = false;
    }
}

bool has_ambiguous_names(const breakpoint* b)
{
    std::unordered_set<std::string_view> names;
    return std::ranges::any_of(b->locations, [&](const bp_location_ref& location) {
        return !location->function_name.empty() && !names.insert(location->function_name).second;
    });
}

// A location is recognised by its function, which survives a change of address, unless that does not tell them apart.
void carry_over_disabling(breakpoint* b, std::span<const bp_location_ref> old_locations)
{
    for (const bp_location_ref& old : old_locations) {
        if (old->enabled || old->function_name.empty())
            continue;
        const bool by_address = has_ambiguous_names(b);
        const auto heir = std::ranges::find_if(b->locations, [&](const bp_location_ref& each) {
            return by_address ? each->address == old->address && each->pspace->aspace == old->pspace->aspace
                              : each->function_name == old->function_name;
        });
        if (heir != b->locations.end())
            (*heir)->enabled = false;
    }
}

bool look_alike(const bp_location_ref& first, const bp_location_ref& second)
{
    return first->address == second->address && first->shlib_disabled == second->shlib_disabled &&
           first->enabled == second->enabled;
}

// ---- Re-setting all

bool section_exists(const objfile_section* section, program_space* pspace)
{
    return std::ranges::any_of(program_space_objfiles(pspace), [&](const objfile* file) {
        const objfile_section* first = file->sections.data();
        return std::less_equal()(first, section) && std::less()(section, first + file->sections.size());
    });
}

// Some locations outlive their symbols: momentary ones, and those that wait for a library or fail to be re-set.
void forget_vanished_sections()
{
    for (const breakpoint* b : breakpoint_chain()) {
        for (const bp_location_ref& location : b->locations) {
            if (location->section && !section_exists(location->section, location->pspace)) {
                location->section = nullptr;
                location->probe = nullptr;
            }
        }
    }
}

void re_set_one_breakpoint(breakpoint* b)
{
    program_space_visitor spaces;
    if (b->pspace)
        spaces.enter(b->pspace);
    input_radix = b->input_radix;
    language_select(b->language);
    b->re_set();
}

bool dies_with_process(const breakpoint* b)
{
    switch (b->type) {
    case bp_longjmp_call_dummy:
    case bp_step_resume:
    case bp_watchpoint_scope:
    case bp_call_dummy:
    case bp_shlib_event: return true;
    default: return is_watchpoint(b) && static_cast<const watchpoint*>(b)->exp_valid_block.was_given();
    }
}

// "finish" is left to its command, and the user's breakpoints to the next re-set.
bool dies_with_exec(const breakpoint* b)
{
    if (b->type == bp_finish || is_catchpoint(b))
        return false;
    return b->addr_string.empty() || b->type == bp_thread_event;
}

// Its locations come from the symbols alone, and those have not changed since they were last decoded. An address
// expression reads the process, a convenience variable may have been set since, a static marker is asked of the
// process, and overlays or postponed keywords depend on more than the symbols: all of those are decoded again. A
// function of a file is named by no variable, whatever its name holds, as a lambda's "$_0" does. So is
// a breakpoint whose condition could not be read at one of its locations, which a decoding leaves disabled there and
// warns of again, though the user may have enabled it since.
bool lacks_condition(const bp_location_ref& location)
{
    return !location->cond;
}

bool decoded_alike_now(const breakpoint* b)
{
    const auto* user = dynamic_cast<const user_breakpoint*>(b);
    if (!user || b->number <= 0 || is_watchpoint(b) || is_catchpoint(b))
        return false;
    switch (b->type) {
    case bp_breakpoint:
    case bp_hardware_breakpoint:
    case bp_dprintf:
    case bp_tracepoint:
    case bp_fast_tracepoint: break;
    default: return false;
    }
    const auto symbols_only = [](std::string_view text) {
        return !skip_spaces(text).starts_with('*') &&
               (text.find('$') == std::string_view::npos || read_found_function_location(text));
    };
    return user->decoded_symbol_state != 0 && user->decoded_symbol_state == symbol_state_stamp() &&
           overlay_debugging == overlay_off && !b->condition_unparsed && !(b->type == bp_dprintf && !b->commands) &&
           !b->locations.empty() && std::ranges::none_of(b->locations, is_pending) &&
           (b->cond_string.empty() || std::ranges::none_of(b->locations, lacks_condition)) &&
           symbols_only(b->addr_string) && symbols_only(b->range_end_string);
}

// The locations of rbreak's form among those breakpoints; none where the decoding of another location could depend on
// what the decoding of those read before it.
std::vector<found_function_location> locations_to_index(function_ref<bool(const breakpoint*)> keep)
{
    std::vector<found_function_location> locations;
    for (const breakpoint* b : breakpoint_chain()) {
        const auto* user = dynamic_cast<const user_breakpoint*>(b);
        if (!user || &user->ops != &bkpt_breakpoint_ops || keep(b))
            continue;
        for (const std::string* text : {&b->addr_string, &b->range_end_string}) {
            if (std::optional<found_function_location> location = read_found_function_location(*text))
                locations.push_back(*location);
            else if (names_untold_file(*text))
                return {};
        }
    }
    return locations;
}

void re_set_breakpoints(function_ref<bool(const breakpoint*)> keep)
{
    forget_vanished_sections();
    {
        const scoped_restore all_at_once(re_setting_all, true);
        std::optional<found_function_index> functions;
        if (const std::vector<found_function_location> locations = locations_to_index(keep); !locations.empty())
            functions.emplace(locations);
        const scoped_restore indexed(
            re_set_index, {.functions = functions ? &*functions : nullptr, .symbol_state = symbol_state_stamp()});
        const scoped_restore keep_radix(input_radix);
        const scoped_restore_current_language keep_language;
        for_each_breakpoint([&](breakpoint* b) {
            if (keep(b))
                return;
            catch_errors([&] { re_set_one_breakpoint(b); },
                         string_printf("Error in re-setting breakpoint %d: ", b->number), catch_mask::all);
        });
    }
    jit_breakpoint_re_set();
    // This is where the re-set breakpoints are inserted, when they stay inserted. A location that cannot be must not
    // stop the loading of symbols that asked for the re-set halfway: its failure is reported, the other locations stay
    // inserted, and the failed one is tried again at the next insertion.
    catch_errors(create_master_breakpoints, "", catch_mask::error);
    skip_list_resolve_pending();
}

} // namespace

void user_breakpoint::re_set()
{
    if (addr_string.empty()) {
        delete_breakpoint(this);
        return;
    }

    // Should these locations stay, their conditions must not go on pointing into symbols that are gone.
    for (const bp_location_ref& location : locations)
        location->cond.reset();

    decoded_symbol_state = 0;
    const std::vector<sal_record> positions = addr_string_to_sals(this, addr_string);
    std::vector<sal_record> ends;
    if (!range_end_string.empty())
        ends = addr_string_to_sals(this, range_end_string);
    replace_breakpoint_locations(this, positions, ends);
    decoded_symbol_state = symbol_state_stamp();
}

void replace_breakpoint_locations(breakpoint* b, std::span<const sal_record> positions,
                                  std::span<const sal_record> ends)
{
    if (!ends.empty() && (positions.size() != 1 || ends.size() != 1)) {
        b->enable_state = bp_enable_state::disabled;
        update_locations_of(b, true);
        unfiltered_printf("Could not reset ranged breakpoint %d: multiple locations found\n", b->number);
        return;
    }

    // They keep what the user did to them until their library is back.
    if (positions.empty() && std::ranges::all_of(b->locations, is_pending))
        return;

    const std::vector<bp_location_ref> old_locations = take_locations(b);
    if (b->is_permanent())
        for (const bp_location_ref& location : old_locations)
            location->inserted = false;

    program_space_visitor spaces;
    for (const sal_record& position : positions) {
        spaces.enter(position.pspace);
        bp_location& location = *add_location_to_breakpoint(b, position);
        parse_condition_again(location, position.pc);
        if (!ends.empty())
            location.length = static_cast<int>(range_end_address(ends.front()) - position.pc + 1);
    }
    if (b->is_permanent())
        update_permanence(b);
    carry_over_disabling(b, old_locations);

    if (!std::ranges::equal(old_locations, b->locations, look_alike))
        observer_notify_breakpoint_modified(b);
    if (!re_setting_all)
        update_locations_of(b, true);
}

void breakpoint_re_set()
{
    re_set_breakpoints([](const breakpoint*) { return false; });
}

void breakpoint_re_set_for_new_process()
{
    re_set_breakpoints(decoded_alike_now);
}

void reset_breakpoints_for_new_run(inferior_phase phase)
{
    // Breakpoints that every process shares stay where they are.
    if (kivarch_has_global_breakpoints(target_kivarch))
        return;
    mark_breakpoints_out();

    const auto is_here = [](const breakpoint* b) {
        return b->locations.empty() ? !b->pspace || b->pspace == current_program_space
                                    : b->first_location()->pspace == current_program_space;
    };
    delete_breakpoints_if([&](const breakpoint* b) { return is_here(b) && dies_with_process(b); });

    // The first value to compare with must be that of the new process.
    for (breakpoint* b : breakpoint_chain()) {
        if (phase == inferior_phase::starting && is_watchpoint(b) && is_here(b)) {
            static_cast<watchpoint*>(b)->val.reset();
            static_cast<watchpoint*>(b)->val_valid = false;
        }
    }
    release_moribund_locations();
}

void update_breakpoints_after_exec()
{
    // The target has dropped them with the old program.
    for (const bp_location_ref& location : bp_locations())
        if (location->pspace == current_program_space && !location->owner->is_permanent())
            KIV_ASSERT(!location->inserted);

    delete_breakpoints_if([](const breakpoint* b) { return b->pspace == current_program_space && dies_with_exec(b); });
    create_master_breakpoints();
}

void forget_program_space_breakpoints(program_space* pspace)
{
    delete_breakpoints_if([&](const breakpoint* b) { return b->pspace == pspace; });
    for (breakpoint* b : breakpoint_chain())
        std::erase_if(b->locations, [&](const bp_location_ref& location) { return location->pspace == pspace; });
    update_global_location_list(false);
    release_moribund_locations();
}

} // namespace kiv

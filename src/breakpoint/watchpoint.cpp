// Keeping a watchpoint's locations up to date: which memory its value depends on, and who is to watch that.
#include "breakpoint/watchpoint.h"

#include "arch/kivarch.h"
#include "breakpoint/internal.h"
#include "breakpoint/location_list.h"
#include "breakpoint/settings.h"
#include "common/data_key.h"
#include "common/errors.h"
#include "common/scope_guard.h"
#include "expr/evaluate.h"
#include "expr/parse.h"
#include "frame/frame.h"
#include "lang/language.h"
#include "run/program_space.h"
#include "symtab/block.h"
#include "symtab/lookup.h"
#include "symtab/objfile.h"
#include "target/target.h"
#include "ui/output.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <utility>

namespace kiv {

bool target_exact_watchpoints = false;

namespace {

// Lives exactly as long as the symbols of its object file.
const data_key<objfile, std::shared_ptr<const int>> symbols_token;

// ---- Parsing again

// The object's address, taken as an lvalue of its type.
expression_ptr expression_for(const watched_object& object, kivarch* arch)
{
    const auto opcode = [](exp_opcode code) { return exp_element{.opcode = code}; };
    const exp_element object_type{.type = object.type}, pointer_type{.type = lookup_pointer_type(object.type)};
    const exp_element address{.longcst = object.address};
    return std::make_unique<expression>(language_record_by_number(language_number::c), arch,
                                        std::vector{opcode(UNOP_MEMVAL), object_type, opcode(UNOP_MEMVAL),
                                                    opcode(OP_LONG), pointer_type, address, opcode(OP_LONG)});
}

// By its name the type follows the symbols as they change.
expression_ptr parse_object(const watchpoint* w)
{
    try {
        if (!w->reparse_string.empty())
            return parse_expression(w->reparse_string);
    } catch (const error_exception&) {
        // The name is not in scope here.
    }
    return expression_for(*w->object, w->arch);
}

expression_ptr parse_in(std::string_view text, const block* scope)
{
    return parse_expression_at(text, 0, scope, false);
}

// The old expressions go first: they may refer to symbols that no longer exist.
void parse_again(watchpoint* w)
{
    w->exp.reset();
    w->cond_exp.reset();
    w->val.reset();
    w->val_valid = false;
    w->exp = w->object ? parse_object(w) : parse_in(w->exp_string, w->exp_valid_block);
    if (!w->cond_string.empty())
        w->cond_exp = parse_in(w->cond_string, w->cond_exp_valid_block);
}

// ---- The memory behind a value

// Of the values that an evaluation made, those whose memory it really depended on. An aggregate from which only a
// member or element was taken is not among them.
std::vector<value*> memory_operands(const watched_value& evaluated)
{
    std::vector<value*> operands;
    for (const value_ref& each : evaluated.chain) {
        value* v = each.get();
        if (value_lval_const(v) != lval_memory || (value_lazy(v) && each != evaluated.chain.front()))
            continue;
        const type_code code = check_typedef(value_type(v))->code();
        if (v == evaluated.result || (code != TYPE_CODE_STRUCT && code != TYPE_CODE_ARRAY))
            operands.push_back(v);
    }
    return operands;
}

int length_of(value* v)
{
    return static_cast<int>(check_typedef(value_type(v))->length);
}

void add_watch_location(watchpoint* w, kivarch* arch, core_addr address, int length, watch_access access)
{
    bp_location& location = *w->locations.emplace_back(w->allocate_location());
    location.arch = arch;
    location.pspace = current_program_space;
    location.address = address;
    location.length = length;
    location.watchpoint_type = access;
}

watch_access access_of(bptype type)
{
    return type == bp_read_watchpoint     ? watch_access::read
           : type == bp_access_watchpoint ? watch_access::access
                                          : watch_access::write;
}

// ---- Hardware or software

// The debug registers that the value needs; 0 if they cannot do the job.
int can_use_hardware_watchpoint(const watched_value& evaluated)
{
    const auto is_beyond_hardware = [](const value_ref& each) {
        const lval_type place = value_lval_const(each.get());
        return place == lval_register || (place != lval_memory && !value_modifiable(each.get()));
    };
    if (!can_use_hw_watchpoints || std::ranges::any_of(evaluated.chain, is_beyond_hardware))
        return 0;

    int count = 0;
    for (value* v : memory_operands(evaluated)) {
        const int length = target_exact_watchpoints && is_scalar_type_recursive(value_type(v)) ? 1 : length_of(v);
        const int registers = current_target.to_region_ok_for_hw_watchpoint(value_address(v), length);
        if (registers == 0)
            return 0;
        count += registers;
    }
    return count;
}

int resources_of(const breakpoint* b)
{
    int count = 0;
    for (const bp_location_ref& location : b->locations)
        count += b->resources_needed(*location);
    return count;
}

// Positive for yes, 0 if the target has no such watchpoints, negative if it has too few.
int ask_target_for_registers(const watchpoint* w, bptype wanted)
{
    int count = w->is_enabled() ? resources_of(w) : 0;
    bool other_kind_in_use = false;
    for (const breakpoint* b : breakpoint_chain()) {
        if (b == w || !b->is_enabled())
            continue;
        if (b->type == wanted)
            count += resources_of(b);
        else if (is_hardware_watchpoint(b))
            other_kind_in_use = true;
    }
    return current_target.to_can_use_hw_breakpoint(wanted, count, other_kind_in_use);
}

bptype choose_kind(watchpoint* w, const watched_value& evaluated)
{
    const int registers = can_use_hardware_watchpoint(evaluated);
    if (registers == 0) {
        if (!w->works_in_software_mode())
            throw_formatted_error("Expression cannot be implemented with read/access watchpoint.");
        return bp_watchpoint;
    }

    w->exact = target_exact_watchpoints && registers == 1;
    const bptype wanted = w->type == bp_watchpoint ? bp_hardware_watchpoint : w->type;
    const int answer = ask_target_for_registers(w, wanted);
    if (answer > 0)
        return wanted;
    if (w->works_in_software_mode())
        return bp_watchpoint;
    if (answer == 0)
        throw_formatted_error("Target does not support this type of hardware watchpoint.");
    throw_formatted_error("There are not enough available hardware resources for this watchpoint.");
}

void find_locations(watchpoint* w, bool choose_again)
{
    const scoped_value_mark free_values;
    int position = 0;
    const watched_value evaluated = fetch_subexp_value(*w->exp, position, true);
    if (!w->val_valid && !w->mask) {
        w->val = value_ref(evaluated.fetched);
        w->val_valid = true;
    }

    for (value* v : memory_operands(evaluated))
        add_watch_location(w, get_type_arch(value_type(v)), value_address(v), length_of(v), access_of(w->type));
    if (choose_again) {
        try {
            w->type = choose_kind(w, evaluated);
        } catch (const error_exception&) {
            // A watchpoint that the target cannot have would fail at every insertion and hold the program there: it
            // sleeps instead, until it is enabled again.
            take_locations(w);
            w->enable_state = bp_enable_state::disabled;
            throw;
        }
        for (const bp_location_ref& location : w->locations)
            location->loc_type = w->type == bp_watchpoint ? bp_loc_type::other : bp_loc_type::hardware_watchpoint;
    }

    // The stop chain reaches a watchpoint through its locations, so one that watches only registers gets a dummy.
    if (w->type == bp_watchpoint && w->locations.empty())
        add_watch_location(w, w->arch, ~core_addr{0}, -1, watch_access::none);
}

// Works in the selected frame.
void update_in_scope(watchpoint* w, bool reparse)
{
    take_locations(w);
    if (reparse)
        parse_again(w);
    if (w->exp && target_has_execution_current_thread())
        find_locations(w, reparse);
}

void abandon(watchpoint* w)
{
    take_locations(w);
    if (target_has_execution_current_thread())
        filtered_printf("Watchpoint %d deleted because the program has left the block\n"
                        "in which its expression is valid.\n",
                        w->number);
    watchpoint_del_at_next_stop(w);
}

void switch_watchpoints(bp_enable_state from, bp_enable_state to)
{
    bool changed = false;
    for (breakpoint* b : breakpoint_chain()) {
        if (is_watchpoint(b) && b->enable_state == from) {
            b->enable_state = to;
            changed = true;
        }
    }
    if (changed)
        update_global_location_list(to == bp_enable_state::enabled);
}

// The called function may have changed what the watchpoint watches: that change is the user's own doing, not the
// program's, so the old value to compare with is the one that memory holds now. One that cannot be read keeps the
// value from before the call.
void take_value_after_call(watchpoint* w)
{
    if (w->mask)
        return;
    value_ref before = std::move(w->val);
    const bool was_valid = std::exchange(w->val_valid, false);
    try {
        update_watchpoint(w, false);
    } catch (const error_exception&) {
        // Nothing better is known.
    }
    if (!w->val_valid) {
        w->val = std::move(before);
        w->val_valid = was_valid;
    }
}

} // namespace

kept_block::kept_block(const block* scope) : block_(scope)
{
    if (objfile* file = scope ? lookup_objfile_from_block(scope) : nullptr)
        symbols_ = symbols_token.get_or_create(file, std::make_shared<const int>());
}

bool watchpoint_in_thread_scope(const watchpoint* w)
{
    return w->pspace == current_program_space &&
           (w->watchpoint_thread == null_ptid ||
            (w->watchpoint_thread == inferior_ptid && !is_executing(inferior_ptid)));
}

void update_watchpoint(watchpoint* w, bool reparse)
{
    if (w->disposition == bp_disposition::delete_at_next_stop)
        return;
    if (w->exp_valid_block.has_vanished())
        return abandon(w);
    if (!watchpoint_in_thread_scope(w))
        return;
    if (!w->exp_valid_block)
        return update_in_scope(w, reparse);

    // While a frame is being taken down, nothing can be said about its callers.
    frame_record* innermost = get_current_frame();
    if (kivarch_in_function_epilogue_p(get_frame_arch(innermost), get_frame_pc(innermost)))
        return;
    frame_record* frame = frame_find_by_id(w->watchpoint_frame);
    if (!frame)
        return abandon(w);

    const frame_id selected = get_frame_id(get_selected_frame());
    const scope_exit select_again([&] { select_frame(frame_find_by_id(selected)); });
    select_frame(frame);
    update_in_scope(w, reparse);
}

void watchpoint_del_at_next_stop(breakpoint* w)
{
    if (breakpoint* scope = w->related_breakpoint; scope != w) {
        KIV_ASSERT(scope->type == bp_watchpoint_scope && scope->related_breakpoint == w);
        scope->disposition = bp_disposition::delete_at_next_stop;
        scope->related_breakpoint = scope;
        w->related_breakpoint = w;
    }
    w->disposition = bp_disposition::delete_at_next_stop;
}

void forget_watched_values_in(core_addr address, std::span<const byte> written)
{
    const auto is_overwritten = [&](const bp_location_ref& location) {
        return location->address < ulongest{address} + written.size() &&
               address < ulongest{location->address} + location->length;
    };
    for (breakpoint* b : breakpoint_chain()) {
        if (b->type != bp_hardware_watchpoint || !b->is_enabled())
            continue;
        if (auto* w = static_cast<watchpoint*>(b); w->val && std::ranges::any_of(w->locations, is_overwritten)) {
            w->val.reset();
            w->val_valid = false;
        }
    }
}

void suspend_watchpoints_for_call()
{
    switch_watchpoints(bp_enable_state::enabled, bp_enable_state::call_disabled);
}

void reenable_watchpoints_after_call(bool take_new_values)
{
    if (take_new_values)
        for (breakpoint* b : breakpoint_chain())
            if (is_watchpoint(b) && b->enable_state == bp_enable_state::call_disabled)
                take_value_after_call(static_cast<watchpoint*>(b));
    switch_watchpoints(bp_enable_state::call_disabled, bp_enable_state::enabled);
}

void watchpoint::re_set()
{
    update_watchpoint(this, true);
}

bool watchpoint::works_in_software_mode() const
{
    return type == bp_watchpoint || type == bp_hardware_watchpoint;
}

insert_result watchpoint::insert_location(bp_location& location)
{
    return insert_result::of_watch_or_catch(current_target.to_insert_watchpoint(
        location.address, exact ? 1 : location.length, location.watchpoint_type, cond_exp.get()));
}

int watchpoint::remove_location(bp_location& location)
{
    return current_target.to_remove_watchpoint(location.address, exact ? 1 : location.length, location.watchpoint_type,
                                               cond_exp.get());
}

int watchpoint::resources_needed(const bp_location& location) const
{
    return current_target.to_region_ok_for_hw_watchpoint(location.address, exact ? 1 : location.length);
}

insert_result masked_watchpoint::insert_location(bp_location& location)
{
    return insert_result::of_watch_or_catch(
        target_insert_mask_watchpoint(location.address, *mask, location.watchpoint_type));
}

int masked_watchpoint::remove_location(bp_location& location)
{
    return target_remove_mask_watchpoint(location.address, *mask, location.watchpoint_type);
}

int masked_watchpoint::resources_needed(const bp_location& location) const
{
    return target_masked_watch_num_registers(location.address, *mask);
}

} // namespace kiv

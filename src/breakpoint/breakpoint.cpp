// The breakpoint and location records, the list of all breakpoints, and their numbers.
#include "breakpoint/breakpoint.h"

#include "breakpoint/chain.h"
#include "breakpoint/location_list.h"
#include "breakpoint/locations.h"
#include "breakpoint/target_evaluation.h"
#include "breakpoint/watchpoint.h"
#include "common/errors.h"
#include "common/observers.h"
#include "common/scope_guard.h"
#include "expr/expression.h"
#include "lang/ada/tasks.h"
#include "lang/language.h"
#include "run/thread.h"
#include "trace/agent_expr.h"
#include "value/convenience.h"
#include "value/print_settings.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace kiv {

int breakpoint_count = 0;
int prev_breakpoint_count = 0;

namespace {

struct kind_row {
    bptype type;
    std::string_view description;
};

constexpr kind_row bptypes[] = {
    {bp_none, "?deleted?"},
    {bp_breakpoint, "breakpoint"},
    {bp_hardware_breakpoint, "hw breakpoint"},
    {bp_until, "until"},
    {bp_finish, "finish"},
    {bp_watchpoint, "watchpoint"},
    {bp_hardware_watchpoint, "hw watchpoint"},
    {bp_read_watchpoint, "read watchpoint"},
    {bp_access_watchpoint, "acc watchpoint"},
    {bp_longjmp, "longjmp"},
    {bp_longjmp_resume, "longjmp resume"},
    {bp_longjmp_call_dummy, "longjmp for call dummy"},
    {bp_exception, "exception"},
    {bp_exception_resume, "exception resume"},
    {bp_step_resume, "step resume"},
    {bp_hp_step_resume, "high-priority step resume"},
    {bp_watchpoint_scope, "watchpoint scope"},
    {bp_call_dummy, "call dummy"},
    {bp_std_terminate, "std::terminate"},
    {bp_shlib_event, "shlib events"},
    {bp_thread_event, "thread events"},
    {bp_overlay_event, "overlay events"},
    {bp_longjmp_master, "longjmp master"},
    {bp_std_terminate_master, "std::terminate master"},
    {bp_exception_master, "exception master"},
    {bp_catchpoint, "catchpoint"},
    {bp_tracepoint, "tracepoint"},
    {bp_fast_tracepoint, "fast tracepoint"},
    {bp_static_tracepoint, "static tracepoint"},
    {bp_dprintf, "dprintf"},
    {bp_jit_event, "jit events"},
    {bp_zelk_ifunc_resolver, "STT_GNU_IFUNC resolver"},
    {bp_zelk_ifunc_resolver_return, "STT_GNU_IFUNC resolver return"},
};

// The two vectors run in parallel. Taking a breakpoint out leaves a hole, so that deleting many one after another does
// not move the rest each time; the holes are closed when the chain is next looked at.
struct breakpoint_list {
    std::vector<std::unique_ptr<breakpoint>> owners;
    std::vector<breakpoint*> chain;
    std::size_t holes = 0;

    // The user's breakpoints by number. They are numbered as they join the chain, so this only grows at its end; the
    // entries of deleted ones read as null until there are more of them than of the others.
    std::vector<std::pair<int, breakpoint_handle>> numbered;
    std::size_t numbered_gone = 0;

    bool holds(const breakpoint* b) const { return b->chain_slot < chain.size() && chain[b->chain_slot] == b; }

    void close_holes()
    {
        if (holes == 0)
            return;
        std::erase(owners, nullptr);
        std::erase(chain, nullptr);
        for (std::size_t slot = 0; slot < chain.size(); ++slot)
            chain[slot]->chain_slot = slot;
        holes = 0;
    }
};

// Never destroyed: at exit the threads and object files that breakpoints refer to may be gone already.
breakpoint_list& all_breakpoints()
{
    static auto& list = *new breakpoint_list;
    return list;
}

int internal_breakpoint_number = -1;
int count_before_rbreak = 0;

bp_loc_type location_type_for(bptype type)
{
    switch (type) {
    case bp_none: KIV_INTERNAL_ERROR("unknown breakpoint type");
    case bp_hardware_breakpoint: return bp_loc_type::hardware_breakpoint;
    case bp_hardware_watchpoint:
    case bp_read_watchpoint:
    case bp_access_watchpoint: return bp_loc_type::hardware_watchpoint;
    case bp_watchpoint:
    case bp_catchpoint: return bp_loc_type::other;
    default: return is_tracepoint_type(type) ? bp_loc_type::other : bp_loc_type::software_breakpoint;
    }
}

std::unique_ptr<breakpoint> take_from_chain(breakpoint* b)
{
    breakpoint_list& list = all_breakpoints();
    const std::size_t slot = b->chain_slot;
    KIV_ASSERT(slot < list.chain.size() && list.chain[slot] == b);
    list.chain[slot] = nullptr;
    ++list.holes;
    if (b->is_user_breakpoint() && ++list.numbered_gone > list.numbered.size() / 2) {
        std::erase_if(list.numbered, [&](const auto& entry) { return !entry.second || entry.second == b; });
        list.numbered_gone = 0;
    }
    return std::move(list.owners[slot]);
}

// A watchpoint and its scope breakpoint cannot do without each other.
void leave_related_ring(breakpoint* b)
{
    if (b->related_breakpoint == b)
        return;
    if (b->type == bp_watchpoint_scope)
        watchpoint_del_at_next_stop(b->related_breakpoint);
    else if (b->related_breakpoint->type == bp_watchpoint_scope)
        watchpoint_del_at_next_stop(b);

    breakpoint* before = b;
    while (before->related_breakpoint != b)
        before = before->related_breakpoint;
    before->related_breakpoint = b->related_breakpoint;
    b->related_breakpoint = b;
}

template <typename T>
void change_property(breakpoint* b, T breakpoint::*property, T wanted)
{
    if (std::exchange(b->*property, wanted) != wanted)
        observer_notify_breakpoint_modified(b);
}

} // namespace

std::string_view bptype_description(bptype type)
{
    if (static_cast<std::size_t>(type) >= std::size(bptypes) || bptypes[type].type != type)
        KIV_INTERNAL_ERROR("bptypes table does not describe type #%d.", type);
    return bptypes[type].description;
}

std::string_view disposition_word(bp_disposition disposition)
{
    constexpr std::string_view words[] = {"del", "dstp", "dis", "keep"};
    return words[static_cast<int>(disposition)];
}

bp_location::bp_location(breakpoint* owner) : loc_type(location_type_for(owner->type)), owner(owner)
{
    mark_breakpoint_location_modified(this);
}

bp_location::~bp_location() = default;

breakpoint_handle::breakpoint_handle(breakpoint* b) : cell_(b ? b->self_ : nullptr) {}

breakpoint::breakpoint(kivarch* arch, bptype type)
    : type(type), arch(arch), language(current_language->la_number), input_radix(kiv::input_radix),
      self_(std::make_shared<breakpoint*>(this))
{}

breakpoint::~breakpoint()
{
    *self_ = nullptr;
    for (const bp_location_ref& location : locations)
        location->owner = nullptr;
}

bp_location_ref breakpoint::allocate_location()
{
    return std::make_shared<bp_location>(this);
}

bool breakpoint::stops_in(ptid id) const
{
    return (thread == -1 || thread == thread_number_of_ptid(id)) && (task == 0 || task == ada_get_task_number(id));
}

scoped_breakpoint& scoped_breakpoint::operator=(scoped_breakpoint&& other) noexcept
{
    breakpoint* taken = other.release();
    reset();
    handle_ = taken;
    return *this;
}

breakpoint* scoped_breakpoint::release() noexcept
{
    return std::exchange(handle_, {});
}

void scoped_breakpoint::reset() noexcept
{
    try {
        if (breakpoint* b = release())
            delete_breakpoint(b);
    } catch (const exception&) {
        // The breakpoint is gone all the same; only the target failed to hear of it.
    }
}

std::span<breakpoint* const> breakpoint_chain()
{
    breakpoint_list& list = all_breakpoints();
    list.close_holes();
    return list.chain;
}

breakpoint* append_to_chain(std::unique_ptr<breakpoint> b)
{
    breakpoint_list& list = all_breakpoints();
    b->chain_slot = list.chain.size();
    breakpoint* added = list.chain.emplace_back(list.owners.emplace_back(std::move(b)).get());
    note_new_breakpoint(added);
    return added;
}

bool comes_earlier_in_chain(const breakpoint* first, const breakpoint* second)
{
    return first->chain_slot < second->chain_slot;
}

breakpoint* find_breakpoint_matching(function_ref<bool(breakpoint*)> test)
{
    const auto chain = breakpoint_chain();
    for (const breakpoint_handle& b : std::vector<breakpoint_handle>(chain.begin(), chain.end()))
        if (b && test(b))
            return b;
    return nullptr;
}

void for_each_breakpoint(function_ref<void(breakpoint*)> visit)
{
    find_breakpoint_matching([&](breakpoint* b) {
        visit(b);
        return false;
    });
}

void for_each_related(breakpoint* first, function_ref<void(breakpoint*)> visit)
{
    std::vector<breakpoint_handle> ring{first};
    for (breakpoint* b = first->related_breakpoint; b != first; b = b->related_breakpoint)
        ring.emplace_back(b);
    for (const breakpoint_handle& b : ring)
        if (b)
            visit(b);
}

void index_user_breakpoint(breakpoint* b)
{
    auto& numbered = all_breakpoints().numbered;
    const auto place = std::ranges::upper_bound(numbered, b->number, {}, &std::pair<int, breakpoint_handle>::first);
    numbered.emplace(place, b->number, b);
}

breakpoint* get_breakpoint(longest number)
{
    // The user's numbers are given only as breakpoints join the chain, and never again. The debugger's own breakpoints
    // have numbers below zero, which nobody types to reach them: a condition or an ignore count there would change how
    // the debugger itself steps and follows the program.
    if (number <= 0)
        return nullptr;
    const breakpoint_list& list = all_breakpoints();
    const auto found = std::ranges::lower_bound(list.numbered, number, {}, &std::pair<int, breakpoint_handle>::first);
    breakpoint* b = found != list.numbered.end() && found->first == number ? found->second.get() : nullptr;
    return b && list.holds(b) ? b : nullptr;
}

void delete_breakpoint(breakpoint* b)
{
    KIV_ASSERT(b != nullptr);
    leave_related_ring(b);
    if (b->number != 0)
        observer_notify_breakpoint_deleted(b);

    // It must still exist while its locations are taken out of the target.
    const std::unique_ptr<breakpoint> dying = take_from_chain(b);
    forget_locations_of(b);
}

void delete_with_related(breakpoint* b)
{
    for_each_related(b, delete_breakpoint);
}

void delete_breakpoints_if(function_ref<bool(const breakpoint*)> unwanted)
{
    std::vector<breakpoint_handle> doomed;
    for (breakpoint* b : breakpoint_chain())
        if (unwanted(b))
            doomed.emplace_back(b);
    for (const breakpoint_handle& b : doomed)
        if (b)
            delete_breakpoint(b);
}

void clear_breakpoint_hit_counts()
{
    for (breakpoint* b : breakpoint_chain())
        b->hit_count = 0;
}

void set_breakpoint_count(int number)
{
    prev_breakpoint_count = std::exchange(breakpoint_count, number);
    set_internalvar_integer(lookup_internalvar("bpnum"), number);
}

int take_internal_breakpoint_number()
{
    return internal_breakpoint_number--;
}

void start_rbreak_breakpoints()
{
    count_before_rbreak = breakpoint_count;
}

void end_rbreak_breakpoints()
{
    prev_breakpoint_count = count_before_rbreak;
}

} // namespace kiv

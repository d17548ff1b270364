// Building and searching address maps.
#include "symtab/address_map.h"

#include "common/errors.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>
#include <utility>
#include <vector>

namespace kiv {

namespace {

using transition_tree = decltype(mutable_addrmap::transitions);

void* value_before(const transition_tree& tree, transition_tree::const_iterator position)
{
    return position == tree.begin() ? nullptr : std::prev(position)->second;
}

transition_tree::iterator force_transition(transition_tree& tree, core_addr address)
{
    auto position = tree.lower_bound(address);
    return tree.try_emplace(position, address, value_before(tree, position));
}

// Most ranges come in ascending order, each above every address that is mapped yet, and need no search. False when the
// range is not one of them.
bool append_range(transition_tree& tree, core_addr start, core_addr last, void* value)
{
    if (!tree.empty() && (tree.rbegin()->second || tree.rbegin()->first > start))
        return false;
    const bool bounded = last != std::numeric_limits<core_addr>::max();
    auto position = tree.end();
    if (!tree.empty() && tree.rbegin()->first == start) {
        position = std::prev(position);
        // Where the range goes on from one of the same value, as a unit's functions do, the transition that ended
        // that one moves to the end of this one, without a new node.
        if (value_before(tree, position) == value) {
            auto moved = tree.extract(position);
            if (bounded) {
                moved.key() = last + 1;
                tree.insert(tree.end(), std::move(moved));
            }
            return true;
        }
        position->second = value;
    } else {
        position = tree.emplace_hint(position, start, value);
    }
    if (value_before(tree, position) == value)
        tree.erase(position);
    if (bounded)
        tree.emplace_hint(tree.end(), last + 1, nullptr);
    return true;
}

} // namespace

void mutable_addrmap::set_empty(core_addr start, core_addr last, void* value)
{
    KIV_ASSERT(value);
    if (last < start)
        return;

    transition_tree& tree = transitions;
    if (append_range(tree, start, last, value))
        return;
    auto first = force_transition(tree, start);
    auto after = last == std::numeric_limits<core_addr>::max() ? tree.end() : force_transition(tree, last + 1);
    for (auto position = first; position != after; ++position)
        if (!position->second)
            position->second = value;

    // Drop the transitions that change nothing, the one after the range included.
    auto stop = after == tree.end() ? after : std::next(after);
    for (auto position = first; position != stop;)
        position = position->second == value_before(tree, position) ? tree.erase(position) : std::next(position);
}

void* mutable_addrmap::find(core_addr) const
{
    KIV_INTERNAL_ERROR("addrmap_find is not implemented yet for mutable addrmaps");
}

addrmap* mutable_addrmap::create_fixed(obstack& pool) const
{
    const std::span<fixed_addrmap::transition> frozen =
        pool.make_array<fixed_addrmap::transition>(transitions.size() + 1);
    auto next = frozen.begin() + 1;
    for (const auto& [address, value] : transitions)
        *next++ = {address, value};
    return pool.make<fixed_addrmap>(pool, frozen);
}

void mutable_addrmap::relocate(core_addr)
{
    KIV_INTERNAL_ERROR("addrmap_relocate is not implemented yet for mutable addrmaps");
}

int mutable_addrmap::foreach(addrmap_foreach_fn fn) const
{
    for (const auto& [address, value] : transitions)
        if (const int answer = fn(address, value))
            return answer;
    return 0;
}

void fixed_addrmap::set_empty(core_addr, core_addr, void*)
{
    KIV_INTERNAL_ERROR("addrmap_fixed_set_empty: fixed addrmaps can't be changed");
}

void* fixed_addrmap::find(core_addr address) const
{
    // Below the first transition, which a relocation may have moved up from 0, its value holds.
    const auto above = std::ranges::upper_bound(transitions_, address, {}, &transition::address);
    return above == transitions_.begin() ? above->value : std::prev(above)->value;
}

addrmap* fixed_addrmap::create_fixed(obstack&) const
{
    KIV_INTERNAL_ERROR("addrmap_create_fixed is not implemented yet for fixed addrmaps");
}

void fixed_addrmap::relocate(core_addr offset)
{
    // The offset is a displacement, up or down. Where no transition would pass either end of the address space,
    // every one moves by it and that is all; the ranges that would pass an end are cut there instead of coming back
    // at the other, so that the transitions stay in order and an address that nothing moved to is unmapped.
    const auto displacement = static_cast<std::int64_t>(static_cast<std::int32_t>(offset));
    constexpr std::int64_t top = std::numeric_limits<core_addr>::max();
    const bool stays_inside =
        transitions_.front().address + displacement >= 0 && transitions_.back().address + displacement <= top;
    if (stays_inside) {
        for (transition& t : transitions_)
            t.address += offset;
        return;
    }

    std::vector<transition> moved;
    const auto add = [&](core_addr address, void* value) {
        if (moved.empty() || moved.back().value != value)
            moved.push_back({address, value});
    };
    if (displacement > 0 && transitions_.front().value)
        add(0, nullptr);
    void* at_bottom = transitions_.front().value;
    bool passed_below = false;
    for (const transition& t : transitions_) {
        const std::int64_t address = t.address + displacement;
        if (address < 0) {
            at_bottom = t.value;
            passed_below = true;
            continue;
        }
        if (address > top)
            break;
        if (std::exchange(passed_below, false) && address > 0)
            add(0, at_bottom);
        add(static_cast<core_addr>(address), t.value);
    }
    if (passed_below) // every transition went below the bottom
        add(0, at_bottom);
    if (moved.empty()) // every transition went above the top
        add(0, nullptr);
    if (displacement < 0 && moved.back().value)
        add(static_cast<core_addr>(top + displacement + 1), nullptr);

    if (moved.size() > transitions_.size())
        transitions_ = pool_->make_array<transition>(moved.size());
    transitions_ = transitions_.first(moved.size());
    std::ranges::copy(moved, transitions_.begin());
}

int fixed_addrmap::foreach(addrmap_foreach_fn fn) const
{
    for (const transition& t : transitions_)
        if (const int answer = fn(t.address, t.value))
            return answer;
    return 0;
}

} // namespace kiv

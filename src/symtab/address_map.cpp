// Building and searching address maps.
#include "symtab/address_map.h"

#include "common/errors.h"

#include <algorithm>
#include <iterator>
#include <limits>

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

void addrmap_set_empty(mutable_addrmap& map, core_addr start, core_addr last, void* value)
{
    KIV_ASSERT(value);
    if (last < start)
        return;

    transition_tree& tree = map.transitions;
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

addrmap* addrmap_create_fixed(const mutable_addrmap& map, obstack& pool)
{
    addrmap* fixed = pool.make<addrmap>();
    fixed->transitions = pool.make_array<addrmap::transition>(map.transitions.size() + 1);
    auto next = fixed->transitions.begin() + 1;
    for (const auto& [address, value] : map.transitions)
        *next++ = {address, value};
    return fixed;
}

void* addrmap_find(const addrmap* map, core_addr address)
{
    auto above = std::ranges::upper_bound(map->transitions, address - map->offset, {}, &addrmap::transition::address);
    return std::prev(above)->value;
}

void addrmap_relocate(addrmap* map, core_addr offset)
{
    map->offset += offset;
}

} // namespace kiv

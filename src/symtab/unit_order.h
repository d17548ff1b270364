// The order in which units, and the symtabs and symbols that they hold, are offered wherever several answer: one
// that is the same in every run and does not depend on which units were read before.
#pragma once

#include <algorithm>
#include <cstddef>
#include <span>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kiv {

struct blockvector;
struct objfile;
struct symtab;

// By program space, then as the space searches its object files.
std::pair<int, std::ptrdiff_t> objfile_order(const objfile* file);

// The places of units in their reader's order, which does not change as they are read, by the blockvector that the
// symtabs of each unit share, so that asking reads no more of a unit than its lines.
class unit_places {
public:
    std::size_t of(const symtab* table);

private:
    std::unordered_map<const blockvector*, std::size_t> places_;
    std::unordered_set<const objfile*> numbered_;
};

template <typename Item, typename Key> void stable_sort_by_key(std::vector<Item>& items, Key key)
{
    std::vector<std::pair<decltype(key(items.front())), Item>> keyed;
    for (Item& item : items)
        keyed.emplace_back(key(item), std::move(item));
    std::ranges::stable_sort(keyed, {}, [](const auto& entry) { return entry.first; });
    std::ranges::transform(keyed, items.begin(), [](auto& entry) { return std::move(entry.second); });
}

// By object file and then in the reader's order of units; within a unit, the order is kept.
void sort_symtabs_in_unit_order(std::vector<symtab*>& tables);

} // namespace kiv

// The cache of loaded units, and the queue of those that wait to be expanded.
#include "dwarf/unit_cache.h"

#include "dwarf/per_objfile.h"
#include "dwarf/settings.h"

namespace kiv {
namespace {

void mark_unit_and_dependencies(dwarf_loaded_unit* first)
{
    std::vector<dwarf_loaded_unit*> pending{first};
    while (!pending.empty()) {
        dwarf_loaded_unit* unit = pending.back();
        pending.pop_back();
        if (!unit || std::exchange(unit->mark, true))
            continue;
        for (const dwarf2_per_cu* dependency : unit->dependencies)
            pending.push_back(dependency->cu);
    }
}

} // namespace

void enqueue_unit(dwarf2_per_cu& unit, language_number pretend_language)
{
    if (!unit.expanded && !std::exchange(unit.queued, true))
        unit.owner->expansion_queue.push_back({&unit, pretend_language});
}

void queue_unit_if_needed(dwarf_loaded_unit& dependent, dwarf2_per_cu& target, language_number pretend_language)
{
    if (target.cu)
        target.cu->age = 0;
    if (dependent.dwarf.reading_partial_symbols)
        return;
    dependent.dependencies.insert(&target);
    if (dependent.dwarf.expanding)
        enqueue_unit(target, pretend_language);
}

void release_unit_queue(dwarf2_per_objfile& dwarf)
{
    for (const unit_queue_item& item : std::exchange(dwarf.expansion_queue, {})) {
        item.unit->queued = false;
        free_one_cached_unit(*item.unit);
    }
}

void age_cached_units(dwarf2_per_objfile& dwarf)
{
    if (dwarf.expanding)
        return;
    for (const auto& unit : dwarf.cached_units)
        unit->mark = false;
    for (const auto& unit : dwarf.cached_units)
        if (++unit->age <= dwarf2_max_cache_age)
            mark_unit_and_dependencies(unit.get());
    std::erase_if(dwarf.cached_units, [](const auto& unit) { return !unit->mark; });
}

void free_cached_units(dwarf2_per_objfile& dwarf)
{
    if (!dwarf.expanding)
        dwarf.cached_units.clear();
}

void free_one_cached_unit(dwarf2_per_cu& unit)
{
    if (const dwarf_loaded_unit* loaded = unit.cu)
        std::erase_if(unit.owner->cached_units, [&](const auto& cached) { return cached.get() == loaded; });
}

} // namespace kiv

// Loaded units are costly and refer to each other, so they are kept for a while after their last use.
#pragma once

#include "dwarf/unit.h"

namespace kiv {

void enqueue_unit(dwarf2_per_cu& unit, language_number pretend_language);

// Notes that `dependent` refers into `target`. During an expansion the target is then expanded in the same run, so
// that the types taken from it get completed.
void queue_unit_if_needed(dwarf_loaded_unit& dependent, dwarf2_per_cu& target, language_number pretend_language);

// Abandons what an interrupted expansion left on the queue.
void release_unit_queue(dwarf2_per_objfile& dwarf);

// These invalidate DIEs. While an expansion is walking them, the first two do nothing.
void age_cached_units(dwarf2_per_objfile& dwarf);
void free_cached_units(dwarf2_per_objfile& dwarf);
void free_one_cached_unit(dwarf2_per_cu& unit);

} // namespace kiv

// Maps from every address to a value, for units and blocks whose code is scattered. A map is built in its mutable
// form and frozen into a flat array for searching.
#pragma once

#include "common/basic_types.h"
#include "utility/obstack.h"

#include <map>
#include <span>

namespace kiv {

struct addrmap {
    // The value holds from `address` up to the next transition; null means unmapped.
    struct transition {
        core_addr address = 0;
        void* value = nullptr;
    };

    std::span<transition> transitions; // ascending, the first at address 0
    core_addr offset = 0;              // added to them all; kept apart so that they stay in order when some would wrap
};

struct mutable_addrmap {
    std::map<core_addr, void*> transitions;
};

// Gives the value to those addresses of [start, last] that have none yet.
void addrmap_set_empty(mutable_addrmap& map, core_addr start, core_addr last, void* value);
addrmap* addrmap_create_fixed(const mutable_addrmap& map, obstack& pool);
void* addrmap_find(const addrmap* map, core_addr address);
void addrmap_relocate(addrmap* map, core_addr offset);

} // namespace kiv

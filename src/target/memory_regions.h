// Memory regions and their access attributes, from the target's memory map or from the "mem" commands.
#pragma once

#include "common/basic_types.h"

#include <optional>
#include <string_view>
#include <vector>

namespace kiv {

enum mem_access_mode { MEM_NONE, MEM_RW, MEM_RO, MEM_WO, MEM_FLASH };

struct mem_attrib {
    mem_access_mode mode = MEM_RW;
    int width = 0;      // of an access, in bits; 0 when unspecified
    bool cache = false; // accesses go through the data cache
    int blocksize = -1; // of flash memory; -1 when unknown
};

struct mem_region {
    core_addr lo = 0;
    core_addr hi = 0; // exclusive; 0 is the top of memory
    int number = 0;
    bool enabled_p = true;
    mem_attrib attrib{};

    ulongest end() const { return hi == 0 ? address_space_end : hi; }
    bool contains(core_addr address) const { return lo <= address && address < end(); }
};

// The region in force at the address; between the defined regions, one that spans the gap.
mem_region lookup_mem_region(core_addr address);

void invalidate_target_mem_regions();

// The target's map, sorted and numbered; empty when it has none.
std::vector<mem_region> target_memory_map();

// The regions of a memory-map document in its own order; nothing, after a warning, when it is malformed.
std::optional<std::vector<mem_region>> parse_memory_map(std::string_view document);

} // namespace kiv

// Overlays: sections that are stored at their load address and copied to a shared run address when needed.
// While overlay debugging is off no section is an overlay. A section may be null throughout.
#pragma once

#include "common/basic_types.h"

namespace kiv {

struct objfile_section;

enum overlay_mode { overlay_off, overlay_manual, overlay_auto };

extern overlay_mode overlay_debugging;
// Set whenever the program may have changed its mappings.
extern bool overlay_cache_invalid;

bool section_is_overlay(const objfile_section* section);
bool section_is_mapped(objfile_section* section);

// The mapped range is where the section runs, the unmapped one where it is stored.
bool pc_in_mapped_range(core_addr pc, const objfile_section* section);
bool pc_in_unmapped_range(core_addr pc, const objfile_section* section);
core_addr overlay_mapped_address(core_addr pc, const objfile_section* section);
core_addr overlay_unmapped_address(core_addr pc, const objfile_section* section);
// Where the contents of a run address are to be found at present.
core_addr overlay_address_if_unmapped(core_addr address, objfile_section* section);

// The overlay that an address belongs to, a mapped one by preference; the second takes only a mapped one.
objfile_section* find_pc_overlay(core_addr pc);
objfile_section* find_pc_mapped_section(core_addr pc);

// An architecture's overlay-update method for programs that keep an "_ovly_table". Null updates every section.
void simple_overlay_update(objfile_section* section);

} // namespace kiv

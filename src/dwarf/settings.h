// The settings of the DWARF reader.
#pragma once

namespace kiv {

inline int dwarf2_max_cache_age = 5;
inline bool dwarf2_always_disassemble = false;
inline bool use_deprecated_index_sections = false;

// Under "set debug".
inline bool dwarf2_read_debug = false;
inline int dwarf2_die_debug = 0;
inline bool check_physname = false;
inline int entry_values_debug = 0;

} // namespace kiv

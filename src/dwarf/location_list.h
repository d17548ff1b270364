// Location lists: one expression for each stretch of code over which an object stays in one place.
#pragma once

#include "dwarf/location.h"

namespace kiv {

struct location_list_entry {
    enum class kind_type { end, base_address, range, corrupt };

    kind_type kind;
    core_addr low = 0;  // relocated; of a base-address entry, the new base
    core_addr high = 0; // the first address after the range
    std::span<const byte> expression;
};

class location_list_reader {
public:
    explicit location_list_reader(const loclist_baton& list);

    location_list_entry next();

private:
    location_list_entry next_ordinary();
    location_list_entry next_split();
    location_list_entry change_base(core_addr address);
    location_list_entry finish_range(core_addr low, core_addr high);
    core_addr read_indexed_address();

    dwarf2_per_cu& unit_;
    bool is_split_;
    core_addr text_offset_;
    core_addr base_;
    byte_cursor in_;
};

// Empty when no entry covers the pc.
std::span<const byte> dwarf2_find_location_expression(const loclist_baton& list, core_addr pc);

} // namespace kiv

// Looking things up in a file's index.
#pragma once

#include "dwarf/index_format.h"
#include "dwarf/unit.h"

namespace kiv {

struct index_symbol {
    const char* name;
    byte_cursor unit_vector; // at its count

    std::vector<index_entry> entries() const;
};

// None for a slot that is empty.
std::optional<index_symbol> index_symbol_in_slot(const index_section_view& index, std::size_t slot);

// No entries for a name that the index lacks. The name is taken as the current language would take it.
std::vector<index_entry> index_find_symbol(const index_section_view& index, std::string_view name);

// The unit of that number, or null.
dwarf2_per_cu* dw2_get_cu(dwarf2_per_objfile& dwarf, std::uint32_t number);

// The files of the line table of a compilation unit or of a group of type units; null if it has none.
unit_file_names* dw2_get_file_names(dwarf2_per_cu& unit);

const char* unit_file_real_name(unit_file_names& files, std::size_t index);

} // namespace kiv

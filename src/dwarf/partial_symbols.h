// Partial symtabs for DWARF units.
#pragma once

#include <string_view>

namespace kiv {

struct dwarf2_per_cu;
struct partial_symtab;

// The partial symbols that are added from now on belong to it.
partial_symtab* create_unit_psymtab(dwarf2_per_cu& unit, std::string_view file_name);

} // namespace kiv

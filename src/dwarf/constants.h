// The values of DW_AT_const_value attributes.
#pragma once

#include "dwarf/attribute.h"

namespace kiv {

struct dwarf_loaded_unit;
struct dwarf_symbol_location;
struct type;

// It is `computed` if that is set, else `bytes` if that is set, else `number`.
struct die_constant {
    longest number = 0;
    const byte* bytes = nullptr;                     // at least as many as the type is long
    const dwarf_symbol_location* computed = nullptr; // an address, which moves with the program
};

// `name` is for complaints.
die_constant dwarf2_const_value_attr(const attribute& given, type* constant_type, std::string_view name,
                                     const dwarf_loaded_unit& unit);

} // namespace kiv

// A plain number from a location expression, at a time when there is no frame, target or value to evaluate it with.
#pragma once

#include "dwarf/attribute.h"

namespace kiv {

struct dwarf_loaded_unit;

// Over an expression of the unit, in its byte order.
byte_cursor unit_expression_cursor(const dwarf_loaded_unit& unit, std::span<const byte> expression);

// A static address or a member's offset. Anything more elaborate is complained of, and still gives some number.
core_addr decode_simple_location(std::span<const byte> expression, const dwarf_loaded_unit& unit);

// For an attribute that should have been a block: a location list is too complex, and anything else is invalid.
void complain_of_location_form(const attribute& location, std::string_view owner);

} // namespace kiv

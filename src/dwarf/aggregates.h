// Structures, classes, unions and enumerations. Such a type is made in two steps, so that its members can refer back
// to it: a reference to it gives it a name and a size, and the walk over its unit fills it in.
#pragma once

#include "common/basic_types.h"

#include <optional>
#include <span>

namespace kiv {

struct delayed_method_info;
struct die_record;
struct dwarf2_per_cu;
struct type;

// The first step.
type* read_struct_type(die_record* die);
type* read_enum_type(die_record* die);

// In bytes; none without a DW_AT_data_member_location. That of a virtual base is the negative place of its offset in
// the virtual table.
std::optional<longest> member_location_offset(const die_record* die);

// Leaves the physnames of the methods to be worked out when they are first asked for.
void defer_method_physnames(std::span<const delayed_method_info> methods, dwarf2_per_cu& unit);

} // namespace kiv

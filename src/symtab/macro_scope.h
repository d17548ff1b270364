// Which macros apply to what the user types: the user's own, then the program's at the line concerned.
#pragma once

#include "symtab/macro_table.h"

#include <optional>
#include <string_view>

namespace kiv {

struct sal_record;

// Nothing when the unit has no macro information.
std::optional<macro_position> position_for_sal(const sal_record& sal);
// Where the "macro define" command puts its definitions.
macro_position user_macro_position();
// The selected frame's line, else the line being listed, else the user's position.
macro_position default_macro_position();

std::optional<macro_def> lookup_user_then_scope(std::string_view name, macro_position scope);

} // namespace kiv

// Full symbols from DIEs.
#pragma once

#include "dwarf/location.h"

namespace kiv {

class attribute;
struct die_record;
struct dwarf_loaded_unit;
struct unit_expansion;

// Makes the DIE's symbol, in `storage` if that is given, and adds it to the list where it belongs. Without
// `symbol_type` it has the type that the DIE names, and without `physname` the name that die_physname gives. Null for
// a DIE without a name.
symbol* new_symbol_full(die_record* die, type* symbol_type, unit_expansion& expansion, symbol* storage = nullptr,
                        const char* physname = nullptr);

// Gives the symbol the operations that evaluate `location`, an expression or a list. For a function that is its frame
// base.
void dwarf2_symbol_mark_computed(const attribute& location, symbol* sym, const dwarf_loaded_unit& unit);

// The list that the attribute names, empty when it points outside the section; none when it is of another form.
std::optional<loclist_baton> location_list_of(const attribute& location, const dwarf_loaded_unit& unit);

} // namespace kiv

// What a search by pattern needs to know of the types nested in a unit's instances of class templates, which have no
// partial symbols, before the unit spells their names from its DIEs.
#pragma once

#include "symtab/lazy_symbols.h"

namespace kiv {

struct partial_symtab;

// Whether one of the names that the unit of a DWARF partial symtab spells for those types may match a search: told
// from the last components of the names, which their DIEs give, where the instances' own symbols answer for their
// names; and true where only the spelt names can tell. Its reading's `nested_types_may_match`.
bool unit_nested_types_may_match(partial_symtab* pst, name_matcher match_name, name_end_matcher may_match);

// The same for the names of the static members with a value of those instances and of the classes nested in them, where
// the instances' own symbols, of types, answer for the instances' names. Its reading's `static_constants_may_match`.
bool unit_static_constants_may_match(partial_symtab* pst, name_matcher match_name, name_end_matcher may_match);

} // namespace kiv

// Units whose types have been read alone, for a lookup of a type by name or a search of type names. Such a unit keeps
// the place in its object file's lists that it would have taken had it been read whole then: a search of types sees it
// there, and when it is read whole its symtabs go there, so that the lists are as they would have been.
#pragma once

#include "symtab/symbol.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace kiv {

struct objfile;
struct partial_symtab;
struct symtab;

struct types_alone_place {
    symtab* types = nullptr;        // in no list; its global and static blocks hold the unit's types
    symtab* next_symtab = nullptr;  // what came after it in the object file's lists when it was read; null for none
    symtab* next_primary = nullptr;
    std::uint64_t sequence = 0; // of reading, so that a later one comes first
};

// The unit's types, read alone once and placed; null when its reader has to read it whole for them.
symtab* read_psymtab_types(partial_symtab* pst);

// Called once the unit has been read whole: the symtabs made since the lists had those heads go to its place. Returns
// the first of them and what follows the last, in the list of all symtabs, wherever they went.
std::pair<symtab*, symtab*> take_types_alone_place(partial_symtab* pst, symtab* old_symtabs, symtab* old_primaries);

// The object file's primary symtabs in order, with the types of the units read alone in their places.
std::vector<symtab*> primary_symtabs_with_types_alone(objfile* file);

// The same, each with the unit whose types it is; null for a symtab of a unit read whole.
struct placed_symtab {
    symtab* table;
    partial_symtab* types_of = nullptr;
};
std::vector<placed_symtab> primary_symtabs_in_place(objfile* file);
// The same without those, for a lookup in a domain that types alone cannot answer.
std::vector<symtab*> primary_symtabs_for_lookup(objfile* file, symbol_domain domain);

// Reads whole the units whose types have been read alone, for those who walk the lists.
void read_whole_units_read_for_types(objfile* file);

} // namespace kiv

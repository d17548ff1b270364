// A unit's types without the rest of it: what a lookup of a type by name, or a search of type names, needs of a unit
// that no one has read whole. Its functions, blocks, variables and lines are not read.
#pragma once

namespace kiv {

struct dwarf2_per_cu;
struct partial_symtab;
struct symtab;

// A symtab that is in no list of the object file, whose global and static blocks hold the symbols of types (with the
// enumerators and constant members that come with them) that the unit's own symtab would hold there, made as reading
// the whole unit would make them. Each symbol's symtab is one such for its file. Null when the unit has to be read
// whole for that: it imports units, its types refer into other units, or it is of a language other than C and C++.
symtab* read_unit_types(dwarf2_per_cu& unit);

// The same for the unit of a DWARF partial symtab; the `read_types` of its reading.
symtab* dwarf2_psymtab_read_types(partial_symtab* pst);

} // namespace kiv

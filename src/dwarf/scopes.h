// The walk over a unit's DIEs, which opens and closes the scopes of its symtab and has each entity's symbol made.
#pragma once

#include "common/basic_types.h"
#include "utility/function_ref.h"

#include <string_view>

namespace kiv {

class symtab_builder;
struct die_record;
struct dwarf_loaded_unit;
struct subfile;
struct symtab;
struct unit_expansion;

// The language as the producer tells it, where the unit's own code does not.
void correct_language_by_producer(dwarf_loaded_unit& unit);
// The symtab of a compilation unit, as it is begun whether all of the unit or only its lines are to be read.
void start_unit_symtab(symtab_builder& builder, const dwarf_loaded_unit& unit, std::string_view name,
                       std::string_view directory, core_addr low);

// The whole walk, from the top DIE of a compilation unit or of a type unit.
void read_unit_scope(die_record* top, unit_expansion& expansion);
void setup_type_unit_groups(die_record* top, unit_expansion& expansion);
// The walk of an expansion that wants types only. The line header gives the files their symtabs, `file_symtab`
// makes each but the unit's own; the lines themselves are not read.
void read_unit_type_scope(die_record* top, unit_expansion& expansion,
                          function_ref<symtab*(const subfile&)> file_symtab);

// One DIE and what is below it.
void expand_die(die_record* die, unit_expansion& expansion);

// The cases of expand_die that have files of their own.
void read_struct_scope(die_record* die, unit_expansion& expansion);
void process_enumeration_scope(die_record* die, unit_expansion& expansion);
void read_using_directive(die_record* die, unit_expansion& expansion);
void read_call_site_scope(die_record* die, unit_expansion& expansion);

} // namespace kiv

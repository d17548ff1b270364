// Turning units into full symtabs, which is done only when a lookup needs them.
#pragma once

#include "dwarf/line_header.h"
#include "symtab/builder.h"

#include <map>

namespace kiv {

struct call_site;
struct fn_field;

// A method's physname may need types that are still incomplete when its class is read.
struct delayed_method_info {
    fn_field* method;
    die_record* die;
};

// The state of the walk over one unit's DIEs. The walk may stray into the DIEs of other units, for the children of an
// abstract origin; what it finds there still goes into this unit's symtab.
struct unit_expansion {
    explicit unit_expansion(dwarf_loaded_unit& expanded) : unit(expanded), builder(expanded.file()) {}
    ~unit_expansion() { unit.line_header = nullptr; }

    bool at_file_scope() const { return list_in_scope == &builder.file_symbols; }

    dwarf_loaded_unit& unit;
    symtab_builder builder;
    pending_list* list_in_scope = &builder.file_symbols;
    bool directly_in_function = false; // the innermost open scope is a function's own
    bool has_location_list = false;
    // Only the unit's types are wanted: functions are walked for the types that they define, and nothing else is made.
    bool types_only = false;
    bool needs_whole_unit = false; // what the walk met can be read only with the rest of the unit
    std::optional<line_program_header> lines;
    std::vector<delayed_method_info> delayed_methods;
    std::map<core_addr, call_site*> call_sites;
};

// How every DWARF partial symtab is expanded: its reading's `expand`.
void dwarf2_psymtab_to_symtab(partial_symtab* pst);

// The same when the index is used. Null for a unit that is empty.
symtab* dw2_instantiate_symtab(dwarf2_per_cu& unit);

// Expands the unit now, whether or not other units are being expanded.
void expand_unit_now(dwarf2_per_cu& unit);

void reject_import_in_type_unit(const dwarf_loaded_unit& unit);

} // namespace kiv

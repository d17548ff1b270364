// The little that the partial-symbol pass keeps of a DIE. It reads only the DIEs that can give a file-scope name, and
// within the code that the linker kept, the inlined calls that tell which functions the unit holds copies of.
#pragma once

#include "dwarf/die_reader.h"
#include "dwarf/ranges.h"
#include "symtab/linked_range.h"

namespace kiv {

// It lives in the pool of its unit.
struct partial_die_record {
    dwarf_offset offset = 0;
    std::uint16_t tag = 0;
    bool has_children : 1 = false;
    bool is_external : 1 = false;
    bool is_declaration : 1 = false;
    bool has_type : 1 = false;
    bool has_specification : 1 = false; // or an abstract origin, or it extends a namespace
    bool has_pc_info : 1 = false;
    bool reads_code : 1 = false;       // a function, block or inlined call whose contents the full reader reads
    bool has_inlined_copy : 1 = false; // that the full reader keeps, in this unit
    bool is_enum_class : 1 = false; // a scoped enumeration, whose enumerators it qualifies
    bool has_const_value : 1 = false;
    bool has_template_arguments : 1 = false;
    bool may_be_artificial : 1 = false; // its abbreviation may have DW_AT_artificial
    bool scope_set : 1 = false;
    bool scope_spelt_otherwise : 1 = false; // if `scope_set`: see partial_die_scope_spelt_otherwise
    bool scope_unnamed : 1 = false;         // if `scope_set`: see partial_die_scope_is_unnamed
    bool is_local_type : 1 = false;         // a C++ class or enumeration in code, or in such a class
    bool completed : 1 = false;
    bool holds_unnamed_class : 1 = false; // a class whose DIE gives it no name lies within it

    // Most names are never wanted, so they are not looked at until complete_partial_die.
    const char* name = nullptr;
    const char* linkage_name = nullptr;
    const char* scope = nullptr; // the qualified name of the scope that it gives its children, if `scope_set`
    std::uint32_t name_length = 0; // once completed
    std::uint32_t scope_length = 0;
    std::span<const byte> location; // has no data when there is none
    pc_bounds code;
    dwarf_offset specification_offset = 0;
    dwarf_offset import_offset = 0;
    signatured_type* type_unit = nullptr; // where a declared class is defined
    partial_die_record* specification = nullptr; // at `specification_offset`, in this unit, once looked up

    dwarf_loaded_unit* unit = nullptr;
    partial_die_record* parent = nullptr;
    partial_die_record* child = nullptr;
    partial_die_record* sibling = nullptr;
};

inline auto partial_die_list(partial_die_record* first)
{
    return linked_range<partial_die_record, &partial_die_record::sibling>(first);
}

// Is given the simplest DIEs, top-level types and their enumerators, which are then not kept.
using simple_die_visitor = function_ref<void(partial_die_record&)>;

// The reader stands after the unit's top DIE. Returns the first DIE of the top level, or null.
partial_die_record* load_partial_dies(die_reader_state& reader, simple_die_visitor visit_simple);

// Settles the DIE's name.
void complete_partial_die(partial_die_record& die);

// Of a completed DIE; empty when it has none.
inline std::string_view partial_die_name(const partial_die_record& die)
{
    return {die.name ? die.name : "", die.name_length};
}

// The qualified name of the scope that holds the DIE; empty at the top level, and in a language whose names the
// reader does not qualify.
std::string_view partial_die_scope_prefix(partial_die_record& die);

// Its own, or that of the DIE that declared it; null when neither has one.
const char* partial_die_linkage_name(partial_die_record& die);

// The DIE that the DIE's specifications lead to, where the entity was declared; the DIE itself when it has none.
partial_die_record& partial_die_declaration(partial_die_record& die);

// Whether a scope around the DIE cannot be spelt from the DIEs: a function, or a class without a name, as a lambda's.
bool partial_die_scope_is_unnamed(partial_die_record& die);

// What the DIEs spell otherwise than a demangled name does, whatever the encoding says: a class that has no name, by
// where it lies, as "(lambda at t.cpp:3:5)" and "(unnamed struct at t.cpp:4:1)", or as "<lambda()>", which a
// demangled name numbers instead; and the instances of the standard library's stream and string classes that the
// mangling abbreviates, which a demangled name calls "std::ostream" and the like; and function types qualified const,
// volatile, &, && or noexcept, which no canonical spelling reads. Whether the name has such a text,
// and whether the scope of the DIE does.
bool spelt_otherwise_when_demangled(std::string_view name);
bool partial_die_scope_spelt_otherwise(partial_die_record& die);

} // namespace kiv

// Deciding a symbol's names, its place in the source, where its value is, and in which scope it is found.
#include "dwarf/symbols.h"

#include "dwarf/constants.h"
#include "dwarf/diagnostics.h"
#include "dwarf/die.h"
#include "dwarf/die_reader.h"
#include "dwarf/expansion.h"
#include "dwarf/names.h"
#include "dwarf/operations.h"
#include "dwarf/per_objfile.h"
#include "dwarf/simple_location.h"
#include "dwarf/types.h"
#include "lang/cxx/lookup.h"
#include "symtab/objfile.h"
#include "value/builtin_types.h"
#include "value/type.h"

namespace kiv {
namespace {

// The address, if the expression is nothing else.
std::optional<core_addr> fixed_address(std::span<const byte> expression, const dwarf_loaded_unit& unit)
{
    byte_cursor in = unit_expression_cursor(unit, expression);
    const std::optional<dwarf_operation> op = try_read_dwarf_operation(in, {.address = unit.header.address_size});
    // An empty or truncated expression yields no operation, and a longer one leaves the cursor
    // short of the end. A lone DW_OP_addr passes; DW_OP_addr followed by DW_OP_plus_uconst does
    // not, and is left to be evaluated later.
    if (!op || !in.at_end())
        return std::nullopt;
    if (op->code == DW_OP_addr)
        return address_from_operand(op->number, unit.header, unit.module());
    // The operand here is an index into the unit's table of addresses, not an address.
    if (op->code == DW_OP_GNU_addr_index)
        return unit_address_at_index(unit.per_cu, op->number);
    return std::nullopt;
}

// Fills in one symbol from one DIE during a single call of new_symbol_full. It owns nothing: the
// DIE, its unit, the symbol and the expansion must all outlive it. make() sets the names and
// defaults, and classify() then overrides the defaults according to the tag and picks the list.
class symbol_maker {
public:
    symbol_maker(die_record* die, symbol* sym, unit_expansion& expansion, const char* physname)
        : die_(die), unit_(*die->unit), file_(unit_.file()), sym_(sym), expansion_(expansion), physname_(physname)
    {}

    // The order matters. The names come first because classify_tag and set_symbol_const_value use
    // them, and the type must be in place before classify_variable looks at its code.
    void make(type* symbol_type)
    {
        set_names();
        sym_->domain = VAR_DOMAIN;
        // This class remains when nothing later finds a value, as for a parameter with neither a
        // location nor a constant.
        sym_->aclass = LOC_OPTIMIZED_OUT;
        sym_->type = symbol_type ? symbol_type : die_attribute_type(die_);
        set_source_position();

        // Template parameters go to the file's template_symbols whatever list classify() returned.
        // With a null list, any other symbol is still made and returned to the caller, but is on
        // no list.
        pending_list* list = classify();
        if (is_template_parameter_tag(die_->tag))
            file_->template_symbols.push_back(sym_);
        else if (list)
            add_symbol_to_list(sym_, *list);

        // Without DIEs for namespaces, only the names of symbols show that there are anonymous ones.
        if (!expansion_.builder.has_namespace_info && unit_.is(language_number::cplus))
            cp_scan_for_anonymous_namespaces(sym_, file_);
    }

private:
    pending_list* current() const { return expansion_.list_in_scope; }
    // When the global list is not wanted, the symbol goes on the list in scope at this point of
    // the expansion.
    pending_list* global_if(bool wanted) const { return wanted ? &expansion_.builder.global_symbols : current(); }
    bool is_external() const { return die_flag(die_, DW_AT_external); }

    // In C++ and Java a type has linkage: every unit means the same by its name.
    pending_list* list_for_types() const { return global_if(expansion_.at_file_scope() && unit_.is_cplus_or_java()); }

    // A name passed in by the caller takes precedence over the computed one. A Fortran symbol
    // still without a demangled name afterwards gets its full name as one.
    void set_names()
    {
        symbol_set_language(sym_, unit_.language);
        symbol_set_names(sym_, physname_ ? physname_ : die_physname(die_), false, file_);
        if (unit_.is(language_number::fortran) && !symbol_demangled_name(sym_))
            symbol_set_demangled_name(sym_, die_full_name(die_));
    }

    void set_source_position()
    {
        // An inlined subroutine is placed where it was called, not where it was declared. The same
        // choice picks the file attribute below.
        const bool is_inlined = die_->tag == DW_TAG_inlined_subroutine;
        sym_->line = static_cast<int>(die_number(die_, is_inlined ? DW_AT_call_line : DW_AT_decl_line));

        const attribute* file_number = die_find_attribute(die_, is_inlined ? DW_AT_call_file : DW_AT_decl_file);
        if (!file_number)
            return;
        const line_program_header* lines = unit_.line_header;
        // File numbers count from 1, and 0 means no file. With three files, 3 selects files[2], 0
        // leaves the symtab unset without a word, and 4 is complained of, as is any number when
        // the unit has no line header.
        if (!lines || file_number->number() > lines->files.size())
            complaint("file index out of range");
        else if (file_number->number() > 0)
            sym_->symtab = lines->files[file_number->number() - 1].symtab;
    }

    // Sets the class and the value. Returns the list that the symbol belongs on, or null.
    pending_list* classify()
    {
        switch (die_->tag) {
        case DW_TAG_label: return classify_label();
        case DW_TAG_subprogram:
            sym_->aclass = LOC_BLOCK;
            // In Ada every subprogram goes on the global list, external or not.
            return global_if(is_external() || unit_.is(language_number::ada));
        case DW_TAG_inlined_subroutine:
            sym_->aclass = LOC_BLOCK;
            sym_->is_inlined = true;
            return current();
        case DW_TAG_formal_parameter: return classify_parameter();
        case DW_TAG_variable:
        case DW_TAG_member:
        case DW_TAG_constant:
        case DW_TAG_template_value_param: return classify_variable();
        case DW_TAG_template_type_param:
        case DW_TAG_class_type:
        case DW_TAG_interface_type:
        case DW_TAG_structure_type:
        case DW_TAG_union_type:
        case DW_TAG_set_type:
        case DW_TAG_enumeration_type: return classify_tag();
        case DW_TAG_typedef:
        case DW_TAG_base_type:
        case DW_TAG_subrange_type:
        case DW_TAG_array_type: sym_->aclass = LOC_TYPEDEF; return current();
        // An enumerator follows the same rule as its enumeration, so that both are found in the
        // same scope.
        case DW_TAG_enumerator: set_symbol_const_value(); return list_for_types();
        // A namespace is global whatever scope is being read.
        case DW_TAG_namespace: sym_->aclass = LOC_TYPEDEF; return global_if(true);
        // The "..." of a function has no value to show, so its symbol stays off the lists.
        case DW_TAG_unspecified_parameters: return nullptr;
        default: complaint("unsupported tag: '%s'", printable_tag(die_->tag)); return nullptr;
        }
    }

    pending_list* classify_label()
    {
        sym_->domain = LABEL_DOMAIN;
        // Replaces the type that make() chose: a label's value is a code address.
        sym_->type = objfile_builtin_types(file_).objfile_core_addr;
        if (const attribute* address = die_find_attribute(die_, DW_AT_low_pc)) {
            sym_->aclass = LOC_LABEL;
            // The attribute holds the address as linked, and the offset moves it to where the text
            // is loaded. A label without the attribute keeps the class LOC_OPTIMIZED_OUT.
            sym_->address = address->address() + unit_.dwarf.text_offset();
        }
        return current();
    }

    pending_list* classify_parameter()
    {
        sym_->is_argument = expansion_.directly_in_function;
        // The result is ignored, since a parameter stays on its list even if its address looks
        // discarded. The constant is tried afterwards, so it wins when a DIE has both;
        // classify_variable reaches the same outcome by trying the constant first.
        if (const attribute* location = die_find_attribute(die_, DW_AT_location))
            decode_variable_location(*location);
        set_symbol_const_value();
        return current();
    }

    pending_list* classify_tag()
    {
        // Tags have a domain of their own, so that a structure and a variable can share a name.
        sym_->domain = STRUCT_DOMAIN;
        sym_->aclass = LOC_TYPEDEF;
        // In these languages a tag serves as a type name by itself, so a type without a name is
        // given one. A template type parameter is excluded because its type is the argument:
        // naming it would call the argument "T" everywhere.
        const bool tag_is_type_name = unit_.is_cplus_or_java() || unit_.is(language_number::ada);
        // A C++ type that a function defines shows the name of its tag, which spells the function.
        if (tag_is_type_name && die_->tag != DW_TAG_template_type_param && !sym_->type->name())
            sym_->type->main_type->name = unit_.is(language_number::cplus) && sym_->type->tagname()
                                              ? sym_->type->tagname()
                                              : symbol_search_name(sym_);
        return list_for_types();
    }

    // Looks for a constant, then a location, then signs that the definition is elsewhere. The
    // first one found settles the class and the list.
    pending_list* classify_variable()
    {
        if (sym_->type->code() == TYPE_CODE_VOID) // it was compiled with minimal debug information
            sym_->type = objfile_builtin_types(file_).nodebug_data_symbol;

        if (set_symbol_const_value())
            return global_if(is_external());

        if (const attribute* location = die_find_attribute(die_, DW_AT_location)) {
            // A discarded variable goes on no list, so that lookups do not find it at a
            // meaningless address.
            if (!decode_variable_location(*location))
                return nullptr;
            // Only an external variable can be found again by its linkage name, so only then is
            // the location given up in favour of a later lookup.
            if (is_external() && has_unreliable_location())
                sym_->aclass = LOC_UNRESOLVED;
        } else if (is_external() && die_find_attribute(die_, DW_AT_type)) {
            // External and typed but without a location: the variable is defined elsewhere, and
            // its address is looked up by name when needed.
            sym_->aclass = LOC_UNRESOLVED;
        } else {
            // A mere declaration is dropped. A definition without a location is listed as
            // optimized out, so that a user learns that it exists but has no value.
            return die_is_declaration(die_) ? nullptr : current();
        }
        // An external variable declared inside a function stays on that function's list, because
        // its name is visible only there.
        return global_if(is_external() && expansion_.at_file_scope());
    }

    // The location given for such a module variable is that of its initial copy, which the dynamic linker abandons.
    bool has_unreliable_location() const
    {
        // All the conditions must hold: a Fortran unit, a DIE directly inside a module, and a
        // producer text with exactly this beginning, the trailing space included.
        return unit_.is(language_number::fortran) && die_->parent && die_->parent->tag == DW_TAG_module &&
               unit_.producer_text().starts_with("Zelk Fortran ");
    }

    // False when the linker has discarded the variable.
    bool decode_variable_location(const attribute& location)
    {
        // An empty expression means that the variable has no location. The class stays
        // LOC_OPTIMIZED_OUT, and the result is true because this is not a discarded variable.
        if (location.is_block() && location.block().empty())
            return true;

        // A fixed address is stored in the symbol itself, so reading the variable later needs no
        // expression evaluation.
        if (const std::optional<core_addr> address = fixed_address(location.block(), unit_)) {
            sym_->aclass = LOC_STATIC;
            sym_->address = *address;
            place_symbol_in_section(sym_, file_);
            // Class and address are already set even when this is false. It is for the caller to
            // drop the symbol.
            return !unit_.dwarf.was_discarded(*address);
        }

        dwarf2_symbol_mark_computed(location, sym_, unit_);
        sym_->aclass = LOC_COMPUTED;
        // Must follow the call above, which chooses the operations. The flag accumulates: one
        // symbol with a location list sets it for the whole expansion, and later symbols cannot
        // clear it.
        expansion_.has_location_list |= sym_->ops == &loclist_symbol_ops;
        return true;
    }

    // False when the DIE has no constant value.
    bool set_symbol_const_value()
    {
        const attribute* given = die_find_attribute(die_, DW_AT_const_value);
        if (!given)
            return false;

        // The result takes one of three forms: an expression to compute, a block of bytes, or a
        // plain number when the first two are absent. How the attribute is read depends on the
        // symbol's type, which must therefore be set by now.
        const die_constant constant = dwarf2_const_value_attr(*given, sym_->type, sym_->print_name(), unit_);
        if (constant.computed) {
            sym_->aclass = LOC_COMPUTED;
            sym_->ops = &exprloc_symbol_ops;
            sym_->location_data = constant.computed;
        } else if (constant.bytes) {
            sym_->aclass = LOC_CONST_BYTES;
            sym_->constant_bytes = constant.bytes;
        } else {
            sym_->aclass = LOC_CONST;
            sym_->constant = constant.number;
        }
        return true;
    }

    die_record* die_;
    // Members are initialized in the order of declaration, so this must stay ahead of file_, which
    // is taken from it.
    const dwarf_loaded_unit& unit_;
    objfile* file_;
    symbol* sym_;
    unit_expansion& expansion_;
    // Null when the name is to be worked out from the DIE.
    const char* physname_;
};

} // namespace

symbol* new_symbol_full(die_record* die, type* symbol_type, unit_expansion& expansion, symbol* storage,
                        const char* physname)
{
    // A caller that supplies a physname gets a symbol even for a DIE without a name.
    if (!physname && !die_name(die))
        return nullptr;
    objfile* file = die->unit->file();
    // A symbol made here lives on the objfile's obstack and goes away with it, so it must not be
    // deleted on its own. Storage given by the caller must last as long as the lists that will
    // point to it.
    symbol* sym = storage ? storage : file->objfile_obstack.make<symbol>();
    ++file->stats.full_symbols;
    symbol_maker(die, sym, expansion, physname).make(symbol_type);
    return sym;
}

std::optional<loclist_baton> location_list_of(const attribute& location, const dwarf_loaded_unit& unit)
{
    if (!location.is_section_offset())
        return std::nullopt;
    // A unit from a split file has its lists in that file's own section, and the offset means
    // nothing in the main one.
    const std::span<const byte> lists = unit.dwarf.read(unit.split_unit ? unit.split_unit->file->loc : unit.dwarf.loc);
    // A list that would begin past the section's end is kept as an empty one, which its readers find damaged: taken
    // for an empty expression, it would be described as nothing at all.
    const std::span<const byte> list =
        location.number() < lists.size() ? lists.subspan(location.number()) : std::span<const byte>();
    // The data is a view into the section, not a copy, and runs to the section's end because the
    // list's length is not known here. An unknown base address becomes 0, which
    // dwarf2_symbol_mark_computed complains about.
    return loclist_baton{.data = list,
                         .per_cu = &unit.per_cu,
                         .base_address = unit.base_address.value_or(0),
                         .dwo_format = unit.split_unit != nullptr};
}

void dwarf2_symbol_mark_computed(const attribute& location, symbol* sym, const dwarf_loaded_unit& unit)
{
    obstack& pool = unit.dwarf.pool();
    if (const std::optional<loclist_baton> list = location_list_of(location, unit)) {
        if (!unit.base_address)
            complaint("Location list used without specifying the CU base address.");
        // The operations and the data must match: these expect a loclist_baton, those of the other
        // branch an exprloc_baton.
        sym->ops = &loclist_symbol_ops;
        sym->location_data = pool.make<dwarf_symbol_location>(*list);
    } else {
        // An attribute of the wrong form is complained of, but the symbol still gets operations
        // and data, so neither is left unset.
        if (!location.is_block())
            complain_of_attribute_class("location description", sym->print_name());
        sym->ops = &exprloc_symbol_ops;
        // The baton keeps a pointer to the per_cu, which must live as long as the symbol.
        sym->location_data = pool.make<dwarf_symbol_location>(exprloc_baton{location.block(), &unit.per_cu});
    }
}

} // namespace kiv

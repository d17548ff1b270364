// The pass over a whole file that notes, for each unit, its addresses, its source files and its file-scope names.
#include "dwarf/partial_symbols.h"

#include "common/catchers.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/scope_guard.h"
#include "common/stack_guard.h"
#include "dwarf/diagnostics.h"
#include "dwarf/cycle_guard.h"
#include "dwarf/die.h"
#include "dwarf/expansion.h"
#include "dwarf/line_header.h"
#include "dwarf/line_program.h"
#include "dwarf/lines_only.h"
#include "dwarf/names.h"
#include "dwarf/nested_type_names.h"
#include "dwarf/partial_die.h"
#include "dwarf/per_objfile.h"
#include "dwarf/settings.h"
#include "dwarf/simple_location.h"
#include "dwarf/type_units.h"
#include "dwarf/types_only.h"
#include "dwarf/unit_cache.h"
#include "dwarf/unit_reader.h"
#include "lang/cxx/names.h"
#include "lang/go/go.h"
#include "ruk/mapping.h"
#include "ruk/section.h"
#include "symtab/address_map.h"
#include "symtab/lazy_symbols.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "ui/output.h"
#include "utility/ascii.h"
#include "utility/text.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <unordered_map>

namespace kiv {
namespace {

void complain_of_enumerator()
{
    complaint("malformed enumerator DIE ignored");
}

// Makes the partial symbols of one unit.
class unit_scanner {
public:
    // `visit_function` is given the code of each function.
    unit_scanner(dwarf_loaded_unit& unit, function_ref<void(pc_bounds)> visit_function)
        : unit_(unit), file_(unit.file()), base_(unit.dwarf.text_offset()), visit_function_(visit_function),
          symbols_(file_, unit.per_cu.psymtab)
    {}

    void scan(die_reader_state& reader)
    {
        reader_ = &reader;
        scan_partial_die_list(load_partial_dies(reader, [&](partial_die_record& die) { add_simple(die); }));
        // The names of the instances nested in others may spell the unit's local classes bare, which a search
        // then has to tell.
        if (unit_.has_local_types && !unit_.per_cu.instances_with_nested_types.empty())
            keep_local_type_names();
        if (go_package_)
            add_symbol(*go_package_, true, STRUCT_DOMAIN, LOC_TYPEDEF, visibility::global);
        symbols_.flush();
    }

private:
    enum class visibility { file, global };

    static visibility global_if(bool condition) { return condition ? visibility::global : visibility::file; }

    void add_simple(partial_die_record& die)
    {
        complete_partial_die(die);
        if (die.tag != DW_TAG_enumerator) {
            if (die.name)
                add_symbol(partial_die_name(die), false, VAR_DOMAIN, LOC_TYPEDEF, visibility::file);
        } else if (die.name && die.parent && die.parent->is_enum_class) { // named after its enumeration
            join_scope_names_into(joined_, partial_die_scope_prefix(die), partial_die_name(die), name_kind::full, unit_);
            add_symbol(joined_, true, VAR_DOMAIN, LOC_CONST, global_if(unit_.is_cplus_or_java()));
        } else if (die.name) {
            add_symbol(partial_die_name(die), false, VAR_DOMAIN, LOC_CONST, global_if(unit_.is_cplus_or_java()));
        } else {
            complain_of_enumerator();
        }
    }

    void scan_partial_die_list(partial_die_record* first)
    {
        check_host_stack();
        for (partial_die_record* die : partial_die_list(first)) {
            check_quit(); // a unit may declare many functions, each named by demangling its linkage name
            switch (die->tag) {
            case DW_TAG_subprogram: add_partial_function(*die); break;
            case DW_TAG_enumeration_type: add_enumeration(*die); break;
            case DW_TAG_base_type:
            case DW_TAG_subrange_type: add_partial_die_symbol(*die); break;
            case DW_TAG_namespace: add_namespace(*die); [[fallthrough]];
            case DW_TAG_module: scan_partial_die_list(die->child); break;
            case DW_TAG_imported_unit: add_imported_unit(*die); break;
            case DW_TAG_enumerator: break;
            default:
                // An external variable that the unit only declares is a global of the unit once it is read, whose
                // address the minimal symbols give.
                if (!die->is_declaration || (die->tag == DW_TAG_variable && die->is_external))
                    add_partial_die_symbol(*die);
                if (is_structure_tag(die->tag))
                    scan_nested_names(*die);
            }
        }
    }

    void scan_nested_names(partial_die_record& die)
    {
        if (unit_.is(language_number::cplus))
            scan_class_names(die);
        else if (unit_.is(language_number::ada))
            scan_record_types(die);
    }

    // An Ada record holds the types that the compiler made for its components, as the records that describe an array
    // whose bounds a component gives, and the ranges of those bounds. Once read, the unit gives each a symbol of its
    // own, under its name as it stands, since Ada's names carry their scope within them.
    void scan_record_types(partial_die_record& die)
    {
        check_host_stack();
        for (partial_die_record* child : partial_die_list(die.child)) {
            switch (child->tag) {
            case DW_TAG_typedef:
                if (!child->is_declaration)
                    add_partial_die_symbol(*child);
                break;
            case DW_TAG_base_type:
            case DW_TAG_subrange_type:
            case DW_TAG_array_type: add_partial_die_symbol(*child); break;
            case DW_TAG_enumeration_type: add_enumeration(*child); break;
            default:
                if (!is_structure_tag(child->tag))
                    break;
                if (!child->is_declaration)
                    add_partial_die_symbol(*child);
                scan_record_types(*child);
            }
        }
    }

    // The types nested in an instance are spelt from its DIEs for a search that may want them. Their names as the
    // DIEs give them let the search pass over most (unit_nested_types_may_match): an instance with a symbol of its own
    // answers for its name, and one that the unit only declares leaves its name with the unit.
    void note_instance_types(partial_die_record& die)
    {
        const bool has_layout = !die.is_declaration && !die.type_unit;
        if (die.holds_unnamed_class)
            scan_unnamed_classes_in(die);
        if (std::ranges::any_of(partial_die_list(die.child), [&](const partial_die_record* child) {
                return (is_nested_type_tag(child->tag) && !child->is_declaration) ||
                       (has_layout && is_static_constant(*child));
            })) {
            dwarf2_per_cu& unit = unit_.per_cu;
            unit.instances_with_nested_types.push_back(die.offset);
            if (die.is_declaration)
                note_declared_instance(die);
            else if (!names_itself(die))
                unit.nested_names_untold = true;
        }
    }

    // The types in a class without a name are named bare, not after the instance around it, whatever the instance's
    // name: they have symbols of their own, as those at the top level have.
    void scan_unnamed_classes_in(partial_die_record& scope)
    {
        check_host_stack();
        for (partial_die_record* child : partial_die_list(scope.child)) {
            if (!is_structure_tag(child->tag) || child->is_declaration)
                continue;
            if (!child->name) {
                complete_partial_die(*child);
                if (!child->name) {
                    scan_class_names(*child);
                    continue;
                }
            }
            if (child->holds_unnamed_class)
                scan_unnamed_classes_in(*child);
        }
    }

    // Whether an instance that the unit defines has a name of its own, which its symbol answers for. The skim has
    // settled the name, whose text is at hand here, where a search would bring its page in again. Where the file has
    // type units, a class at the top level may have been named after its methods instead.
    bool names_itself(const partial_die_record& die) const
    {
        return die.completed && die.name && !names_no_class(die.name) && (die.parent || unit_.dwarf.types.empty());
    }

    // An instance that the unit only declares has no symbol to answer for its name: the unit keeps the name, where
    // the DIEs spell it as the full reader does.
    [[gnu::noinline]] void note_declared_instance(partial_die_record& die)
    {
        dwarf2_per_cu& unit = unit_.per_cu;
        complete_partial_die(die);
        const std::string_view name = partial_die_name(die);
        if (!die.name || names_no_class(die.name) || name.find('<') == std::string_view::npos ||
            (unit_.has_local_types && may_spell_local_type(name))) {
            unit.nested_names_untold = true;
            return;
        }
        join_scope_names_into(joined_, partial_die_scope_prefix(die), name, name_kind::full, unit_);
        unit.declared_instance_names.push_back(joined_);
    }

    static bool is_static_constant(const partial_die_record& die)
    {
        return die.tag == DW_TAG_member && die.is_declaration && die.is_external && die.has_const_value;
    }

    // Once read, a C++ class gives symbols of their own to the types nested in it, and to its static members that
    // have a value and perhaps no definition: the unit is found by their qualified names as by the class's. The
    // enumerators of a nested enumeration are no more than values of its type, which the class's type answers for.
    void scan_class_names(partial_die_record& die)
    {
        if (!die.child)
            return;
        // The instances of class templates are left out: the headers of a large program instantiate thousands that
        // each have a few nested names, in every unit that uses them, and entering those would make the scan of such
        // a program a tenth slower. A search by pattern has the unit spell their names instead.
        if (die.has_template_arguments && die.name) {
            note_instance_types(die);
            return;
        }
        check_host_stack();
        complete_partial_die(die);
        // What a class without a name holds is named bare, enumerators too, which no class's type answers for; so
        // is what an instance without a name holds.
        const bool is_unnamed = !die.name;
        if (!is_unnamed && (die.has_template_arguments || partial_die_name(die).find('<') != std::string_view::npos)) {
            note_instance_types(die);
            return;
        }
        const bool has_layout = !die.is_declaration && !die.type_unit;
        for (partial_die_record* child : partial_die_list(die.child)) {
            switch (child->tag) {
            case DW_TAG_typedef:
                if (!child->is_declaration)
                    add_partial_die_symbol(*child);
                break;
            case DW_TAG_enumeration_type:
                if (is_unnamed)
                    add_enumeration(*child);
                else if (!child->is_declaration)
                    add_partial_die_symbol(*child);
                break;
            case DW_TAG_member:
                if (has_layout && is_static_constant(*child))
                    add_static_constant(*child);
                break;
            default:
                if (!is_structure_tag(child->tag))
                    break;
                if (!child->is_declaration)
                    add_partial_die_symbol(*child);
                scan_class_names(*child);
            }
        }
    }

    void add_static_constant(partial_die_record& die)
    {
        complete_partial_die(die);
        if (die.name)
            add_qualified(die, VAR_DOMAIN, LOC_STATIC, visibility::global);
    }

    // A namespace without a name gets no symbol from the full reader, so it is no name to look a unit up by.
    void add_namespace(partial_die_record& die)
    {
        complete_partial_die(die);
        if (partial_die_name(die) != cp_anonymous_namespace)
            add_partial_die_symbol(die);
    }

    void add_partial_function(partial_die_record& die)
    {
        check_host_stack();
        if (die.tag == DW_TAG_subprogram) {
            if (die.has_pc_info)
                visit_function_(die.code);
            // An inlined function names the unit that holds its inlined copies, each a symbol of its own once the
            // unit is read, wherever its out-of-line copy is; copies in code that the linker dropped are not read.
            if (!die.is_declaration && (die.has_pc_info || die.has_inlined_copy))
                add_partial_die_symbol(die);
        }

        if (unit_.is(language_number::ada)) // where nested subprograms can be named from outside
            for (partial_die_record* child : partial_die_list(die.child))
                if (child->tag == DW_TAG_subprogram || child->tag == DW_TAG_lexical_block)
                    add_partial_function(*child);
    }

    void add_enumeration(partial_die_record& die)
    {
        if (die.is_declaration)
            return;
        add_partial_die_symbol(die);
        for (partial_die_record* child : partial_die_list(die.child)) {
            if (child->tag == DW_TAG_enumerator && child->name)
                add_partial_die_symbol(*child);
            else
                complain_of_enumerator();
        }
    }

    void add_imported_unit(const partial_die_record& die)
    {
        reject_import_in_type_unit(unit_);
        unit_.per_cu.imported_units.push_back(&dwarf2_find_containing_comp_unit(unit_.dwarf, die.import_offset));
    }

    void add_partial_die_symbol(partial_die_record& die)
    {
        const core_addr base = base_;
        const visibility of_types = global_if(unit_.is_cplus_or_java());
        if (die.tag == DW_TAG_member || die.tag == DW_TAG_lexical_block)
            return;
        complete_partial_die(die);
        if (!die.name)
            return add_function_of_linkage_name(die);

        switch (die.tag) {
        case DW_TAG_subprogram: {
            // Without code of its own here, a function stands for its inlined copies, which are this unit's alone.
            const visibility where =
                global_if((die.is_external && die.has_pc_info) || unit_.is(language_number::ada));
            const std::string_view name =
                add_qualified(die, VAR_DOMAIN, LOC_BLOCK, where, (die.has_pc_info ? die.code.low : 0) + base);
            if (goes_by_parameter_list(die))
                unit_.per_cu.functions_to_spell.emplace_back(die.offset, where == visibility::global);
            if (where == visibility::global && unit_.is(language_number::go) && !go_package_)
                go_package_ = go_package_of_function_name(name);
            return;
        }
        case DW_TAG_constant: add_qualified(die, VAR_DOMAIN, LOC_STATIC, global_if(die.is_external)); return;
        case DW_TAG_variable: return add_variable(die);
        case DW_TAG_typedef:
        case DW_TAG_base_type:
        case DW_TAG_subrange_type: add_qualified(die, VAR_DOMAIN, LOC_TYPEDEF, visibility::file); return;
        case DW_TAG_array_type:
            if (unit_.is(language_number::ada))
                add_qualified(die, VAR_DOMAIN, LOC_TYPEDEF, visibility::file);
            return;
        case DW_TAG_namespace: add_qualified(die, VAR_DOMAIN, LOC_TYPEDEF, visibility::global); return;
        case DW_TAG_enumerator: add_qualified(die, VAR_DOMAIN, LOC_CONST, of_types); return;
        default:
            if (is_structure_tag(die.tag) || die.tag == DW_TAG_enumeration_type)
                add_qualified(die, STRUCT_DOMAIN, LOC_TYPEDEF, of_types);
        }
    }

    // A function that the compiler made, as one that runs a unit's static constructors, may have no name but the one
    // that the linker sees; the full reader names it by that, demangled where it can be (die_physname).
    void add_function_of_linkage_name(partial_die_record& die)
    {
        if (die.tag != DW_TAG_subprogram || !die.has_pc_info || unit_.is(language_number::java))
            return;
        const partial_die_record& declared = declaration_of(die);
        const char* linkage = die.linkage_name ? die.linkage_name : declared.linkage_name;
        if (!linkage || !*linkage)
            return;
        const char* name = physname_of(linkage);
        // A nameless declaration lends the definition nothing else, but the full reader makes the function global
        // when the declaration is external.
        add_symbol(name, name != linkage, VAR_DOMAIN, LOC_BLOCK, global_if(die.is_external || declared.is_external),
                   die.code.low + unit_.dwarf.text_offset());
    }

    // A function whose name only the whole tree tells has no partial symbol: its unit spells the name for a search
    // that may want it.
    void spell_later(const partial_die_record& die, visibility where)
    {
        unit_.per_cu.functions_to_spell.emplace_back(die.offset, where == visibility::global);
        unit_.per_cu.spells_lambda_methods = true;
    }

    // What die_physname makes of a linkage name in a unit of any language but Java: the name demangled, or in Go the
    // name as it stands.
    const char* physname_of(const char* linkage) const
    {
        return unit_.is(language_number::go) ? linkage : physname_of_linkage_name(linkage, unit_.dwarf);
    }

    void add_variable(partial_die_record& die)
    {
        const core_addr base = base_;
        if (!die.location.empty()) {
            const core_addr address = decode_simple_location(die.location, unit_);
            if (!unit_.dwarf.was_discarded(address))
                add_qualified(die, VAR_DOMAIN, LOC_STATIC, global_if(die.is_external), address + base);
        } else if (die.location.data()) { // an empty location: it was optimized out
            add_qualified(die, VAR_DOMAIN, LOC_STATIC, global_if(die.is_external), base);
        } else if (die.is_external && die.has_type) { // the minimal symbols will say where it is
            add_qualified(die, VAR_DOMAIN, LOC_STATIC, visibility::global, base);
        } else { // a constant, or a variable that was optimized out: the full reader makes a symbol of its unit's
            add_qualified(die, VAR_DOMAIN, LOC_STATIC, visibility::file);
        }
    }

    // Gives the name that it added, whose text lasts until the next symbol is added.
    std::string_view add_qualified(partial_die_record& die, symbol_domain domain, address_class aclass,
                                   visibility where, core_addr address = 0)
    {
        if (spell_instance_with_local_types(die))
            return add_symbol(joined_, true, domain, aclass, where, address);
        if (const char* name = name_with_template_arguments(die))
            return add_symbol(name, false, domain, aclass, where, address);
        if (const char* name = physname_of_linked_entity(die))
            return add_symbol(name, false, domain, aclass, where, address);
        if (const function_checks checks = check_function(die); checks.goes_by_demangled_name()) {
            const char* linkage = checks.linkage;
            switch (demangled_partial_name(die, checks)) {
            case demangling::named: return add_symbol(joined_, true, domain, aclass, where, address);
            case demangling::unreadable: break;
            }
            // Where the tree cannot spell the name as the linkage name means it, the full reader names the function
            // by its linkage name (die_physname).
            if (tree_misspells(linkage, die.name) || checks.name_spelt_otherwise ||
                partial_die_scope_spelt_otherwise(die))
                return add_symbol(linkage, false, domain, aclass, where, address);
            // What is local to a function, or lies in a class without a name, has a scope that only the linkage name
            // spells.
            if (std::strncmp(linkage, "_ZZ", 3) == 0 || checks.scope_unnamed)
                return add_symbol(linkage, false, domain, aclass, where, address);
            // Whether the tree spells a class defined in a function among template arguments, which makes the full
            // reader take the linkage name, only the whole tree tells: the unit spells the name.
            if (checks.may_name_local_type) {
                spell_later(die, where);
                return {};
            }
        } else if (std::optional<std::string> name = variable_name_from_linkage_name(die)) {
            joined_ = std::move(*name);
            return add_symbol(joined_, true, domain, aclass, where, address);
        }
        if (const std::string_view scope = partial_die_scope_prefix(die); !scope.empty()) {
            join_scope_names_into(joined_, scope, partial_die_name(die), name_kind::full, unit_);
            return add_symbol(joined_, true, domain, aclass, where, address);
        }
        return add_symbol(partial_die_name(die), false, domain, aclass, where, address);
    }

    // The full reader names a function or variable that has linkage by its linkage name, demangled where it can be
    // (die_physname). In C++ the qualified name below spells the same as the demangled one, in Ada the linkage name is
    // the name already, and in Fortran the symbol answers to its qualified name; elsewhere it is the linkage name that
    // the symbol answers to, and so must the partial symbol. Null where the name comes from elsewhere.
    const char* physname_of_linked_entity(partial_die_record& die) const
    {
        const bool is_variable = die.tag == DW_TAG_variable || die.tag == DW_TAG_constant;
        const bool is_cplus = unit_.is(language_number::cplus);
        if ((die.tag != DW_TAG_subprogram && !is_variable) ||
            (!is_cplus && (unit_.is(language_number::java) || unit_.is(language_number::ada) ||
                           unit_.is(language_number::fortran))))
            return nullptr;
        const partial_die_record& declared = declaration_of(die);
        const char* linkage = die.linkage_name ? die.linkage_name : declared.linkage_name;
        if (!linkage || !*linkage || (is_variable && !variable_has_linkage(declared)))
            return nullptr;
        if (is_cplus) {
            // Only a name that no demangling spells otherwise, as one that the source chose: that stands as it is.
            if (linkage[0] == '_' && linkage[1] == 'Z')
                return nullptr;
            const char* physname = physname_of_linkage_name(linkage, unit_.dwarf);
            return physname == linkage ? linkage : nullptr;
        }
        return physname_of(linkage);
    }

    // The DIE that the DIE's specifications lead to. One that they cannot reach is damage that only the unit's full
    // reading reports: here the DIE stands for itself.
    static partial_die_record& declaration_of(partial_die_record& die)
    {
        if (!die.has_specification)
            return die;
        if (die.specification && !die.specification->has_specification) // the declaration in a class, found before
            return *die.specification;
        return declaration_followed(die);
    }

    // Seldom needed, and kept out of the way of the two cases above, which the skim asks about at every name.
    [[gnu::noinline]] static partial_die_record& declaration_followed(partial_die_record& die)
    {
        partial_die_record* declared = &die;
        capture_exception([&] { declared = &partial_die_declaration(die); }, catch_mask::error);
        return *declared;
    }

    // Whether the full reader qualifies the variable's name, and so looks at its linkage name: one that is external,
    // or that lies in a namespace or module, as the declaration that it completes says.
    static bool variable_has_linkage(const partial_die_record& declared)
    {
        const std::uint32_t holder = declared.parent ? declared.parent->tag : 0;
        if (!declared.is_external)
            return holder == DW_TAG_namespace || holder == DW_TAG_module;
        return holder != DW_TAG_lexical_block && holder != DW_TAG_try_block && holder != DW_TAG_catch_block &&
               holder != DW_TAG_subprogram;
    }

    // What tells whether the function's partial symbol takes its name from the demangled linkage name, as the full
    // reader's does (die_physname), because the DIEs spell it otherwise: a method of a class that has no name, as a
    // lambda's, lies in a scope that only its linkage name spells; a function whose template arguments, or those of its
    // class, are such a class, which the compiler has spelt in the DIE's name by where it is defined; and the spellings
    // that spelt_otherwise_when_demangled, spelt_apart and may_name_local_type tell, and an inheriting constructor's.
    // The rest are spelt alike by both, and cost no demangling.
    struct function_checks {
        const char* linkage = nullptr; // null where the function has none, or is no C++ function
        std::string_view linkage_text;
        bool scope_unnamed = false;
        bool scope_spelt_otherwise = false; // not looked for in a scope without a name
        bool name_spelt_otherwise = false;
        bool spelt_apart = false;
        bool may_name_local_type = false;
        bool inheriting_constructor = false;

        bool goes_by_demangled_name() const
        {
            return linkage && (scope_unnamed || scope_spelt_otherwise || name_spelt_otherwise || spelt_apart ||
                               may_name_local_type || inheriting_constructor);
        }
    };

    // Each check, once for the function; the scope's answers were found once for all the names in it.
    function_checks check_function(partial_die_record& die) const
    {
        function_checks checks;
        if (!unit_.is(language_number::cplus) || die.tag != DW_TAG_subprogram)
            return checks;
        checks.linkage = partial_die_linkage_name(die);
        if (!checks.linkage)
            return checks;
        checks.linkage_text = checks.linkage;
        const std::string_view name = partial_die_name(die);
        checks.scope_unnamed = partial_die_scope_is_unnamed(die);
        checks.scope_spelt_otherwise = !checks.scope_unnamed && partial_die_scope_spelt_otherwise(die);
        checks.name_spelt_otherwise = spelt_otherwise_when_demangled(name);
        checks.spelt_apart = spelt_apart(die, checks.linkage_text);
        // Not asked where the scope has no name, which settles the naming already: the scope of a function, say, is
        // none that the DIEs spell.
        checks.may_name_local_type = !checks.scope_unnamed && may_name_local_type(die, checks.linkage_text);
        checks.inheriting_constructor = is_inheriting_constructor(die);
        return checks;
    }

    enum class demangling { named, unreadable };

    // The function's demangled linkage name without its own parameter list, as the search of the partial symbols has
    // it, into `joined_`. The methods of a class that share its scope (shares_class_scope) share its demangled name,
    // which is demangled once: from one whose declaration in the class has the linkage name, where the full reader
    // finds it too. Where the demangler cannot read such a method's linkage name, the full reader names the method in
    // the scope that another method's gives (die_physname), and so does this.
    demangling demangled_partial_name(partial_die_record& die, const function_checks& checks)
    {
        const char* linkage = checks.linkage;
        partial_die_record* const holder = shares_class_scope(die) ? declaration_of(die).parent : nullptr;
        const std::string_view own = partial_die_name(die);
        if (holder)
            if (const auto known = demangled_scopes_.find(holder); known != demangled_scopes_.end()) {
                join_scope_names_into(joined_, known->second, own, name_kind::full, unit_);
                return demangling::named;
            }
        // Where enumerators among the template arguments are all that the DIEs spell otherwise, the spellings that
        // the demangler gave them elsewhere serve.
        std::optional<std::vector<std::string>> literals;
        if (differs_by_enumeration_literals_alone(die, checks))
            literals = enumeration_literals(linkage);
        if (literals && spell_with_enumeration_literals(die, *literals)) {
            if (holder && declaration_of(die).linkage_name)
                if (const std::optional<std::string_view> scope = scope_before(joined_, own))
                    demangled_scopes_.emplace(holder, *scope);
            return demangling::named;
        }
        const char* physname = physname_of_linkage_name(linkage, unit_.dwarf);
        if (literals && !physname_is_tree_name(linkage, physname, true))
            learn_enumerator_spellings(*literals, cp_text_without_own_params(physname).value_or(physname));
        if (physname_is_tree_name(linkage, physname, true)) {
            if (!holder)
                return demangling::unreadable;
            const std::optional<std::string> scope = scope_from_other_methods(*holder, declaration_of(die));
            if (!scope)
                return demangling::unreadable;
            join_scope_names_into(joined_, *scope, own, name_kind::full, unit_);
            demangled_scopes_.emplace(holder, *scope);
            return demangling::named;
        }
        joined_.assign(cp_text_without_own_params(physname).value_or(physname));
        if (holder && declaration_of(die).linkage_name)
            if (const std::optional<std::string_view> scope = scope_before(joined_, own))
                demangled_scopes_.emplace(holder, *scope);
        return demangling::named;
    }

    // Whether the DIEs spell the function's name as its demangled linkage name does but for the literals that the
    // mangling writes (encodes_otherwise): nothing else that goes_by_demangled_name looks for is there, nor a type
    // or function defined in a function.
    static bool differs_by_enumeration_literals_alone(partial_die_record& die, const function_checks& checks)
    {
        const std::string_view name = partial_die_name(die);
        const std::string_view linkage = checks.linkage_text;
        return linkage.find('Z', 2) == std::string_view::npos && !checks.scope_unnamed &&
               !checks.scope_spelt_otherwise && !checks.name_spelt_otherwise && !is_conversion_operator(name) &&
               !name.ends_with('~') && !may_be_instance_of_operator_less(name) && !checks.inheriting_constructor &&
               !tree_misspells(linkage, die.name);
    }

    // The literals of the linkage name as the demangler spells them, "(ns::Kind)2", where each is of an enumeration
    // that the mangling names in full, with no substitution: a source name or a nested name of source names. None
    // where some other literal, or anything that encodes_otherwise looks for, or an ABI tag, is there; the `L` of a
    // name of internal linkage in a namespace, or one in an identifier, as "LastMessage", begins no literal.
    static std::optional<std::vector<std::string>> enumeration_literals(std::string_view linkage)
    {
        std::vector<std::string> literals;
        if (linkage.size() <= 3 || linkage.find("Dn") != std::string_view::npos ||
            linkage.find("adL_Z") != std::string_view::npos)
            return std::nullopt;
        for (std::size_t at = linkage.find('B', 3); at != std::string_view::npos; at = linkage.find('B', at + 1))
            if (at + 1 < linkage.size() && is_digit(linkage[at + 1]))
                return std::nullopt;
        for (std::size_t at = linkage.find('L', 3); at != std::string_view::npos && at + 1 < linkage.size();
             at = linkage.find('L', at + 1)) {
            const char next = linkage[at + 1];
            if (!(is_digit(next) || next == 'N' || next == 'S' || next == 'P' || next == 'M' ||
                  is_character_type(linkage.substr(at + 1))))
                continue;
            if (is_character_type(linkage.substr(at + 1))) {
                // A literal of a character type is `<type> [n] <digits> E`; else the letters are an identifier's.
                std::size_t end = at + 2 + (next == 'D' ? 1 : 0);
                end += end < linkage.size() && linkage[end] == 'n' ? 1 : 0;
                const std::size_t digits = end;
                while (end < linkage.size() && is_digit(linkage[end]))
                    ++end;
                if (end > digits && end < linkage.size() && linkage[end] == 'E')
                    return std::nullopt;
                continue;
            }
            std::size_t end = at + 1;
            if (std::optional<std::string> literal = enumeration_literal(linkage, end)) {
                literals.push_back(std::move(*literal));
                at = end;
            } else if (!names_internal_entity(linkage, at + 1)) {
                return std::nullopt;
            }
        }
        return literals;
    }

    // Whether the `L` before `at` begins the name of an entity of internal linkage, the last of a nested name: a
    // source name that the end of the nested name, or the template arguments of a function, follow.
    static bool names_internal_entity(std::string_view linkage, std::size_t at)
    {
        std::size_t length = 0;
        for (; at < linkage.size() && is_digit(linkage[at]) && length <= linkage.size(); ++at)
            length = length * 10 + static_cast<std::size_t>(linkage[at] - '0');
        return length > 0 && length < linkage.size() - at && (linkage[at + length] == 'E' || linkage[at + length] == 'I');
    }

    // The literal `<type> [n] <digits> E` at `at`, just after its `L`; `at` is left at its `E`.
    static std::optional<std::string> enumeration_literal(std::string_view linkage, std::size_t& at)
    {
        std::string literal = "(";
        const bool nested = linkage[at] == 'N';
        at += nested ? 1 : 0;
        do {
            std::size_t length = 0;
            if (at >= linkage.size() || !is_digit(linkage[at]) || linkage[at] == '0')
                return std::nullopt;
            for (; at < linkage.size() && is_digit(linkage[at]) && length <= linkage.size(); ++at)
                length = length * 10 + static_cast<std::size_t>(linkage[at] - '0');
            const std::string_view source = linkage.substr(at, std::min(length, linkage.size() - at));
            // The demangler spells some names of the compiler's own otherwise, as "(anonymous namespace)".
            if (source.size() != length || source.starts_with("_GLOBAL_"))
                return std::nullopt;
            if (literal.size() > 1)
                literal += "::";
            literal += source;
            at += length;
        } while (nested && at < linkage.size() && linkage[at] != 'E');
        if (nested && at++ >= linkage.size())
            return std::nullopt;
        literal += ')';
        if (at < linkage.size() && linkage[at] == 'n') {
            literal += '-';
            ++at;
        }
        const std::size_t digits = at;
        while (at < linkage.size() && is_digit(linkage[at]))
            ++at;
        if (at == digits || at >= linkage.size() || linkage[at] != 'E')
            return std::nullopt;
        literal += linkage.substr(digits, at - digits);
        return literal;
    }

    // Where a template argument of the name that the DIEs give the function begins at `start`, just after "<" or
    // ", ", and is all letters, digits, '_' and ':', as an enumerator's name: where it ends, at its "," or ">".
    static std::optional<std::size_t> plain_argument_end(std::string_view name, std::size_t start)
    {
        if (start == 0 || start >= name.size() ||
            !(name[start - 1] == '<' || (start > 1 && name[start - 1] == ' ' && name[start - 2] == ',')))
            return std::nullopt;
        std::size_t end = start;
        while (end < name.size() && (is_digit(name[end]) || (name[end] >= 'a' && name[end] <= 'z') ||
                                     (name[end] >= 'A' && name[end] <= 'Z') || name[end] == '_' || name[end] == ':'))
            ++end;
        if (end == start || end == name.size() || (name[end] != ',' && name[end] != '>'))
            return std::nullopt;
        return end;
    }

    // The function's name as the DIEs spell it, into `tree_`.
    void spell_tree_name(partial_die_record& die)
    {
        const std::string_view scope = partial_die_scope_prefix(die);
        if (scope.empty())
            tree_.assign(partial_die_name(die));
        else
            join_scope_names_into(tree_, scope, partial_die_name(die), name_kind::full, unit_);
    }

    // The function's name as the DIEs spell it into `joined_`, with each enumerator among its template arguments
    // spelt as the demangler spells it. Only where those spellings are known, and are the linkage name's literals,
    // each as often as the mangling writes it; a name that has no literals stands as the DIEs spell it. That is left
    // in `tree_` either way.
    bool spell_with_enumeration_literals(partial_die_record& die, const std::vector<std::string>& literals)
    {
        spell_tree_name(die);
        const auto& known = unit_.dwarf.partial_enumerator_spellings;
        if ((known.empty() && !literals.empty()) || literals.size() > 64)
            return false;
        const std::string_view tree = tree_;
        std::uint64_t used = 0;
        std::size_t copied = 0;
        joined_.clear();
        for (std::size_t at = 0; at < tree.size(); ++at) {
            if (tree[at] != '<' && tree[at] != ',')
                continue;
            const std::size_t start = at + (tree[at] == '<' ? 1 : 2);
            const std::optional<std::size_t> end = plain_argument_end(tree, start);
            if (!end)
                continue;
            const auto found = known.find(tree.substr(start, *end - start));
            if (found == known.end())
                continue;
            std::size_t literal = 0;
            while (literal < literals.size() && ((used >> literal & 1) || literals[literal] != found->second))
                ++literal;
            if (found->second.empty() || literal == literals.size())
                return false;
            used |= std::uint64_t(1) << literal;
            joined_.append(tree.substr(copied, start - copied));
            joined_ += found->second;
            copied = *end;
            at = *end - 1;
        }
        if (used != (literals.size() == 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << literals.size()) - 1))
            return false;
        joined_.append(tree.substr(copied));
        return true;
    }

    // Notes how the demangled name `demangled` spells the enumerators that the DIEs give among the template arguments
    // of the function's name, `tree_`: where the two differ only there, and each of those is a literal of the
    // linkage name.
    void learn_enumerator_spellings(const std::vector<std::string>& literals, std::string_view demangled)
    {
        const std::string_view tree = tree_;
        std::vector<std::pair<std::string_view, std::string_view>> learnt;
        std::size_t in_tree = 0, in_demangled = 0;
        while (in_tree < tree.size() && in_demangled < demangled.size()) {
            if (tree[in_tree] == demangled[in_demangled]) {
                ++in_tree;
                ++in_demangled;
                continue;
            }
            const std::optional<std::size_t> tree_end = plain_argument_end(tree, in_tree);
            const std::size_t close = demangled.find(')', in_demangled);
            if (!tree_end || demangled[in_demangled] != '(' || close == std::string_view::npos)
                return;
            std::size_t end = close + 1;
            end += end < demangled.size() && demangled[end] == '-' ? 1 : 0;
            while (end < demangled.size() && is_digit(demangled[end]))
                ++end;
            const std::string_view literal = demangled.substr(in_demangled, end - in_demangled);
            if (std::ranges::find(literals, literal) == literals.end() || end >= demangled.size() ||
                demangled[end] != tree[*tree_end])
                return;
            learnt.emplace_back(tree.substr(in_tree, *tree_end - in_tree), literal);
            in_tree = *tree_end;
            in_demangled = end;
        }
        if (in_tree != tree.size() || in_demangled != demangled.size())
            return;
        auto& known = unit_.dwarf.partial_enumerator_spellings;
        for (const auto& [enumerator, literal] : learnt)
            if (const auto [where, added] = known.emplace(enumerator, literal); !added && where->second != literal)
                where->second.clear();
    }

    // The scope that the demangled linkage name of another method that the class declares gives, as the full reader
    // finds it for a method whose own the demangler cannot read (die_physname).
    std::optional<std::string> scope_from_other_methods(partial_die_record& holder, const partial_die_record& declared)
    {
        for (partial_die_record* child : partial_die_list(holder.child)) {
            if (child->tag != DW_TAG_subprogram || child == &declared || !child->linkage_name)
                continue;
            complete_partial_die(*child);
            const char* physname = physname_of_linkage_name(child->linkage_name, unit_.dwarf);
            if (!child->name || physname_is_tree_name(child->linkage_name, physname, true))
                continue;
            const std::string_view text = cp_text_without_own_params(physname).value_or(physname);
            if (const std::optional<std::string_view> scope = scope_before(text, partial_die_name(*child)))
                return std::string(*scope);
        }
        return std::nullopt;
    }

    // A method whose own name the demangler spells as its DIE does: a method of a named class, in no function, that
    // is no instance of a template, no conversion operator and no inheriting constructor.
    static bool shares_class_scope(partial_die_record& die)
    {
        const std::string_view own = partial_die_name(die);
        if (own.empty() || own.find('<') != std::string_view::npos || is_conversion_operator(own) ||
            die.has_template_arguments)
            return false;
        partial_die_record& declared = declaration_of(die);
        partial_die_record* holder = declared.parent;
        if (!holder || !is_structure_tag(holder->tag) || declared.has_template_arguments)
            return false;
        complete_partial_die(*holder);
        return holder->name && !is_inheriting_constructor(die) && !partial_die_scope_is_unnamed(die);
    }

    // A constructor that a class inherits from its base is declared by the compiler in the class, named after the
    // base; the DIEs of the class's own methods, as of those that it declares itself, are named as the demangler
    // names them.
    static bool is_inheriting_constructor(partial_die_record& die)
    {
        const std::string_view own = partial_die_name(die);
        if (own.empty() || own[0] == '~' || own.starts_with("operator"))
            return false;
        // The declaration that gave the definition its name is at hand.
        const partial_die_record& declared =
            die.specification && !die.specification->has_specification ? *die.specification : declaration_of(die);
        if (!declared.may_be_artificial || !declared.parent || !is_structure_tag(declared.parent->tag))
            return false;
        complete_partial_die(*declared.parent);
        const std::string_view holder = partial_die_name(*declared.parent);
        return !(holder.starts_with(own) && (holder.size() == own.size() || holder[own.size()] == '<'));
    }

    // A static member is named by its demangled linkage name too, which qualifies a local class among the arguments
    // of its scope where the DIEs do not, and spells what the DIEs spell otherwise in its scope.
    std::optional<std::string> variable_name_from_linkage_name(partial_die_record& die) const
    {
        if (!unit_.is(language_number::cplus) || (die.tag != DW_TAG_variable && die.tag != DW_TAG_constant))
            return std::nullopt;
        const partial_die_record& declared = declaration_of(die);
        const char* linkage = die.linkage_name ? die.linkage_name : declared.linkage_name;
        if (!linkage || !variable_has_linkage(declared) ||
            !(partial_die_scope_spelt_otherwise(die) || may_name_local_type(die, linkage)))
            return std::nullopt;
        const char* physname = physname_of_linkage_name(linkage, unit_.dwarf);
        if (physname_is_tree_name(linkage, physname, true))
            return std::nullopt;
        return std::string(physname);
    }

    // What else the DIEs and the demangled linkage name spell apart, in ways that mean one name but that no canonical
    // form makes alike: the full reader's name is the demangled one, and so must the partial symbol's be. Only those
    // are demangled, since demangling the names of all the template instances of a large program would make this
    // pass a third slower; the spellings that differ in blanks alone agree as they are.
    static bool spelt_apart(partial_die_record& die, std::string_view linkage)
    {
        const std::string_view name = partial_die_name(die);
        return encodes_otherwise(linkage) ||
               (is_conversion_operator(name) && !converts_to_fundamental_type(die, linkage)) || name.ends_with('~') ||
               is_instance_of_operator_less(name, linkage);
    }

    // The DIE writes an instance of a template operator whose name ends in "<" straight before its arguments,
    // "operator<<long long>" for operator< and its argument, which only the demangled name tells apart. No such
    // operator's own name is longer than "operator<=>". Of these operators, <, <<, <=, <<= and <=>, only operator<
    // has a name that its arguments' "<" prolongs; the others' instances are spelt alike by the DIEs and the
    // demangler, "operator<< <int>".
    static bool may_be_instance_of_operator_less(std::string_view name)
    {
        return name.starts_with("operator<") && name.size() > std::string_view("operator<=>").size();
    }

    // The linkage name tells: operator< is "lt", and the arguments of an instance follow it as "I", or its ABI tags
    // as "B". Those letters in an identifier, as "DefaultI", only cost a demangling.
    static bool is_instance_of_operator_less(std::string_view name, std::string_view linkage)
    {
        if (!may_be_instance_of_operator_less(name))
            return false;
        for (std::size_t at = linkage.find("lt"); at != std::string_view::npos; at = linkage.find("lt", at + 1))
            if (at + 2 < linkage.size() && (linkage[at + 2] == 'I' || linkage[at + 2] == 'B'))
                return true;
        return false;
    }

    // A conversion to a fundamental type, as "operator bool", which has no scope that the DIE could leave out; but
    // not an instance of a conversion template, which tree_misspells tells.
    static bool converts_to_fundamental_type(const partial_die_record& die, std::string_view linkage)
    {
        static constexpr std::string_view fundamental[] = {"bool",    "char",    "short",    "int",
                                                           "long",    "float",   "double",   "long long",
                                                           "wchar_t", "char8_t", "char16_t", "char32_t"};
        const std::string_view target = partial_die_name(die).substr(std::string_view("operator ").size());
        return std::ranges::find(fundamental, target) != std::end(fundamental) && !tree_misspells(linkage, die.name);
    }

    // The DIEs spell a class or enumeration defined in a function by its bare name among template arguments, where
    // the demangled name qualifies it by that function: "Holder<Obj>" against "Holder<f()::Obj>". Only a unit that
    // defines such a type can name one, and only in an instance of a template, whose linkage name then holds the
    // local name's "Z <function> E".
    [[gnu::always_inline]] bool may_name_local_type(partial_die_record& die, std::string_view linkage) const
    {
        return unit_.has_local_types &&
               (partial_die_name(die).find('<') != std::string_view::npos ||
                partial_die_scope_prefix(die).find('<') != std::string_view::npos) &&
               linkage.find('Z', 2) != std::string_view::npos;
    }

    // What the DIEs spell by its source and the demangler by its encoding: a literal argument of an enumeration or a
    // pointer (an enumerator against its value cast to the enumeration, "nullptr" against a null pointer of its
    // type) or of a character type ('\n' against (char)10), the address of an entity ("&Plain::method" against
    // "&(Plain::method(int) const)"), and the type of "nullptr". A literal is
    // `L <type> <value> E`, and the type of an enumeration a name, nested or substituted or of a length; the `L` of a
    // name of internal linkage, straight after "_Z", and that of an external name, "L_Z", begin no literal. Such
    // letters in an identifier cost no more than a demangling.
    static bool encodes_otherwise(std::string_view linkage)
    {
        if (linkage.size() <= 3)
            return false;
        const std::string_view encoding = linkage.substr(3);
        const auto is_count = [](char c) { return c >= '1' && c <= '9'; };
        // Each letter is looked for once: the `L` of a literal, or of the address's "adL_Z", and the `D` of "Dn".
        for (std::size_t at = encoding.find('L'); at != std::string_view::npos && at + 1 < encoding.size();
             at = encoding.find('L', at + 1))
            if (const char type = encoding[at + 1];
                is_count(type) || type == 'N' || type == 'S' || type == 'Z' || type == 'P' || type == 'M' ||
                is_character_type(encoding.substr(at + 1)) ||
                (type == '_' && at >= 2 && encoding.substr(at - 2, 5) == "adL_Z"))
                return true;
        for (std::size_t at = encoding.find('D'); at != std::string_view::npos && at + 1 < encoding.size();
             at = encoding.find('D', at + 1))
            if (encoding[at + 1] == 'n')
                return true;
        return false;
    }

    // char, signed char, unsigned char, wchar_t, char16_t, char32_t and char8_t.
    static bool is_character_type(std::string_view type)
    {
        return (!type.empty() && std::string_view("cahw").find(type[0]) != std::string_view::npos) ||
               type.starts_with("Ds") || type.starts_with("Di") || type.starts_with("Du");
    }

    // The DIE leaves the type of a conversion unqualified.
    static bool is_conversion_operator(std::string_view name)
    {
        constexpr std::string_view keyword = "operator ";
        // Of the operators that a word names, only "new" and "delete", and their array forms, are no conversions.
        return name.starts_with(keyword) && !name.substr(keyword.size()).starts_with("new") &&
               !name.substr(keyword.size()).starts_with("delete");
    }

    // The full reader names a function of C++ or Java that has no linkage name with its parameter list, as "main()",
    // and in Java with its return type too. Only the whole DIE spells those, and reading the DIEs of every unit that
    // has such a function would make the pass far slower: a search by pattern asks for the names when it needs them.
    bool goes_by_parameter_list(partial_die_record& die) const
    {
        return unit_.is_cplus_or_java() && !die.linkage_name && !declaration_of(die).linkage_name;
    }

    // Where the compiler has left the arguments out of a template's name, it takes the whole DIE to spell them.
    const char* name_with_template_arguments(const partial_die_record& die) const
    {
        if (!die.has_template_arguments || partial_die_name(die).find('<') != std::string_view::npos)
            return nullptr;
        return name_from_whole_die(die);
    }

    const char* name_from_whole_die(const partial_die_record& die) const
    {
        const scoped_reading_symtab no_type_lookups;
        die_record* whole = follow_die_offset(unit_, die.offset);
        return whole ? die_full_name(whole) : nullptr;
    }

    // The full reader names an instance of a class template for a type that a function defines with that type
    // qualified by the function, where the DIEs spell it bare (with_local_arguments_qualified): so is the partial
    // symbol named, into `joined_`. Its arguments are spelt from the few DIEs that their types lead to, and from the
    // whole tree only where those cannot tell. False for a name that needs no change.
    bool spell_instance_with_local_types(partial_die_record& die)
    {
        if (!is_structure_tag(die.tag) || !may_be_instance(die) || !unit_.has_local_types)
            return false;
        const std::string_view name = partial_die_name(die);
        if (!name.ends_with('>') || !may_spell_local_type(name))
            return false;
        const dwarf_offset resumed = reader_->offset();
        std::optional<spelt_type> spelt;
        capture_exception([&] { spelt = spell_instance(die, 0); }, catch_mask::error);
        reader_->seek(resumed);
        if (spelt && !spelt->local)
            return false;
        if (spelt) {
            joined_ = std::move(spelt->text);
            return true;
        }
        const char* whole = name_from_whole_die(die);
        if (!whole || whole == name)
            return false;
        joined_.assign(whole);
        return true;
    }

    // A type as the full reader spells it among template arguments, canonically ("T const*"), and whether it holds a
    // type that one of the unit's functions defines. The text of a class without a name is not known, and needs no spelling where no local
    // type is around it.
    struct spelt_type {
        std::string text;
        bool local = false;
        bool known = true;
    };

    struct template_parameter {
        std::uint32_t tag;
        std::optional<dwarf_offset> type;
    };

    // The template parameters of the DIE at the reader, in order, those of a pack among them; none where one's type
    // is no reference into the unit. The compilers put them before the members, whose DIEs are not read.
    std::optional<std::vector<template_parameter>> read_template_parameters(bool has_children)
    {
        std::vector<template_parameter> parameters;
        for (int level = has_children ? 1 : 0; level > 0;) {
            const auto [child, opens] = reader_->read_die_with_attributes();
            if (!child) {
                --level;
                continue;
            }
            if (!is_template_parameter_tag(child->tag) && child->tag != DW_TAG_GNU_template_parameter_pack)
                break;
            if (is_template_parameter_tag(child->tag)) {
                const attribute* type = die_own_attribute(child, DW_AT_type);
                if (type && !type->is_reference())
                    return std::nullopt;
                parameters.push_back({child->tag, type ? std::optional(type->referenced_offset()) : std::nullopt});
            }
            if (opens && child->tag == DW_TAG_GNU_template_parameter_pack && level == 1)
                ++level; // its parameters are the instance's
            else if (opens)
                reader_->skip_children();
        }
        return parameters;
    }

    // Whether the class may be an instance of a template that has arguments: one whose arguments are all in a pack
    // has no template parameter of its own, but an instance that the unit only declares has none at all.
    static bool may_be_instance(const partial_die_record& die)
    {
        return die.has_template_arguments || !die.is_declaration;
    }

    // The instance's qualified name, each argument that holds a local type spelt again; none where the DIEs read
    // so cannot tell it.
    std::optional<spelt_type> spell_instance(partial_die_record& die, int depth)
    {
        complete_partial_die(die);
        const std::string_view name = partial_die_name(die);
        reader_->seek(die.offset);
        const auto [top, has_children] = reader_->read_die_with_attributes();
        if (!top || top->tag != die.tag)
            return std::nullopt;
        const std::optional<std::vector<template_parameter>> parameters = read_template_parameters(has_children);
        if (parameters && parameters->empty()) { // no arguments to spell again, as in the full reader
            std::optional<spelt_type> scope = spell_scope(die, depth);
            if (scope)
                scope->text = join_scope_names(scope->text, name, name_kind::full, unit_);
            return scope;
        }
        const auto places = template_argument_places(name);
        if (!parameters || !places || places->size() != parameters->size())
            return std::nullopt;

        std::string respelt;
        std::size_t copied = 0;
        for (std::size_t i = 0; i < parameters->size(); ++i) {
            const template_parameter& parameter = (*parameters)[i];
            if (parameter.tag != DW_TAG_template_type_param || !parameter.type)
                continue;
            std::optional<spelt_type> argument = spell_argument_type(*parameter.type, depth + 1);
            if (!argument)
                return std::nullopt;
            if (!argument->local)
                continue;
            const auto [start, end] = (*places)[i];
            respelt.append(name.substr(copied, start - copied)).append(argument->text);
            copied = end;
            if (respelt.ends_with('>') && char_at(name, end) == '>')
                respelt += ' '; // what closes the argument does not run into what closes the list
        }
        std::optional<spelt_type> scope = spell_scope(die, depth);
        if (!scope)
            return std::nullopt;
        if (copied == 0 && !scope->local)
            return spelt_type{.text = join_scope_names(scope->text, name, name_kind::full, unit_)};
        respelt.append(name.substr(copied));
        // The name's own spelling is canonical, and so is that of its arguments: none needs to be parsed again.
        return spelt_type{.text = join_scope_names(scope->text, respelt, name_kind::full, unit_), .local = true};
    }

    // The scope of a class as the full reader names it: that of a class in an instance for a local type has the
    // instance's name.
    std::optional<spelt_type> spell_scope(partial_die_record& die, int depth)
    {
        const std::string_view scope = partial_die_scope_prefix(die);
        partial_die_record* outer = die.parent;
        if (scope.empty() || !outer || !is_structure_tag(outer->tag) || !may_spell_local_type(scope))
            return spelt_type{.text = std::string(scope)};
        return spell_class(*outer, depth + 1);
    }

    // A class that lies in no function, by its qualified name.
    std::optional<spelt_type> spell_class(partial_die_record& die, int depth)
    {
        constexpr int deepest = 16;
        complete_partial_die(die);
        if (!die.name || depth > deepest)
            return std::nullopt;
        const std::string_view name = partial_die_name(die);
        if (may_be_instance(die) && name.ends_with('>') && may_spell_local_type(name))
            return spell_instance(die, depth);
        std::optional<spelt_type> scope = spell_scope(die, depth);
        if (scope)
            scope->text = join_scope_names(scope->text, name, name_kind::full, unit_);
        return scope;
    }

    // The type at the offset among the template arguments of an instance, as spelt before where it can be: the
    // instances of a unit share their arguments.
    std::optional<spelt_type> spell_argument_type(dwarf_offset offset, int depth, bool modified = false)
    {
        if (const auto known = spelt_arguments_.find({offset, modified}); known != spelt_arguments_.end())
            return known->second;
        std::optional<spelt_type> spelt = spell_type_at(offset, depth, modified);
        if (spelt_arguments_.size() < 4096)
            spelt_arguments_.emplace(std::pair(offset, modified), spelt);
        return spelt;
    }

    // The same, read from the DIEs; `modified` where a pointer, reference or qualifier applies to the type, whose
    // declarator a function type would have to hold.
    std::optional<spelt_type> spell_type_at(dwarf_offset offset, int depth, bool modified)
    {
        constexpr int deepest = 16;
        if (depth > deepest || !unit_.header.contains(offset))
            return std::nullopt;
        if (partial_die_record* kept = kept_partial_die(offset);
            kept && (is_structure_tag(kept->tag) || kept->tag == DW_TAG_enumeration_type)) {
            complete_partial_die(*kept);
            if (!kept->name)
                return kept->is_local_type ? std::optional(spelt_type{.known = false}) : std::nullopt;
            return kept->is_local_type ? local_type_name(*kept) : spell_class(*kept, depth);
        }

        reader_->seek(offset);
        const auto [read, has_children] = reader_->read_die_with_attributes();
        if (!read)
            return std::nullopt;
        std::string_view suffix;
        switch (read->tag) {
        case DW_TAG_base_type:
        case DW_TAG_unspecified_type: {
            const char* name = die_string(read, DW_AT_name);
            return name ? std::optional(spelt_type{.text = name}) : std::nullopt;
        }
        case DW_TAG_pointer_type:
        case DW_TAG_reference_type:
        case DW_TAG_rvalue_reference_type: suffix = declarator_of_tag(read->tag); break;
        case DW_TAG_const_type: suffix = " const"; break;
        case DW_TAG_volatile_type: suffix = " volatile"; break;
        case DW_TAG_subroutine_type:
            return modified ? std::nullopt : spell_function_type(read, has_children, depth);
        case DW_TAG_ptr_to_member_type: return spell_member_pointer(read, depth);
        default: return std::nullopt;
        }
        const attribute* target = die_own_attribute(read, DW_AT_type);
        if (!target)
            return spelt_type{.text = std::string("void").append(suffix)};
        if (!target->is_reference())
            return std::nullopt;
        // Pointers and references to a function are its declarator: "R (*&)(P)".
        std::string declarator(suffix);
        const bool declares = !declarator_of_tag(read->tag).empty();
        for (dwarf_offset at = target->referenced_offset(); declares && !modified &&
                                                            declarator.size() < deepest && unit_.header.contains(at) &&
                                                            !kept_partial_die(at);) {
            reader_->seek(at);
            const auto [next, next_has_children] = reader_->read_die_with_attributes();
            if (next && next->tag == DW_TAG_subroutine_type)
                return spell_function_type(next, next_has_children, depth + 1, "(" + declarator + ")");
            const attribute* further = next ? die_own_attribute(next, DW_AT_type) : nullptr;
            if (!further || !further->is_reference() || declarator_of_tag(next->tag).empty())
                break;
            declarator.insert(0, declarator_of_tag(next->tag));
            at = further->referenced_offset();
        }
        std::optional<spelt_type> inner = spell_argument_type(target->referenced_offset(), depth + 1, true);
        if (inner)
            inner->text += suffix;
        return inner;
    }

    // A function type, "R (P1, P2)", or with the declarator that points to it or refers to it, "R (*)(P1, P2)". A
    // method's object is no parameter of the list but its qualifiers follow it: "R (C::*)(P1) const".
    std::optional<spelt_type> spell_function_type(const die_record* function, bool has_children, int depth,
                                                  std::string_view declarator = {}, bool method = false)
    {
        // A method that only an lvalue or an rvalue may call is left to the whole tree.
        if (method &&
            (die_own_attribute(function, DW_AT_reference) || die_own_attribute(function, DW_AT_rvalue_reference)))
            return std::nullopt;
        std::vector<dwarf_offset> parameters;
        std::optional<dwarf_offset> object;
        bool variadic = false;
        for (bool more = has_children; more;) {
            const auto [child, opens] = reader_->read_die_with_attributes();
            if (!child)
                break;
            if (opens)
                reader_->skip_children();
            if (child->tag == DW_TAG_unspecified_parameters) {
                variadic = true;
            } else if (child->tag == DW_TAG_formal_parameter) {
                const attribute* type = die_own_attribute(child, DW_AT_type);
                if (!type || !type->is_reference())
                    return std::nullopt;
                if (method && !object && parameters.empty() && die_own_attribute(child, DW_AT_artificial))
                    object = type->referenced_offset();
                else
                    parameters.push_back(type->referenced_offset());
            }
        }
        std::string_view qualifiers;
        if (method) {
            const std::optional<std::string_view> read = object ? object_qualifiers(*object) : std::nullopt;
            if (!read)
                return std::nullopt;
            qualifiers = *read;
        }
        spelt_type spelt{.text = "void"};
        if (const attribute* result = die_own_attribute(function, DW_AT_type)) {
            std::optional<spelt_type> returned =
                result->is_reference() ? spell_argument_type(result->referenced_offset(), depth + 1) : std::nullopt;
            if (!returned || !returned->known)
                return std::nullopt;
            spelt = std::move(*returned);
        }
        spelt.text.append(" ").append(declarator).append("(");
        for (std::size_t i = 0; i < parameters.size(); ++i) {
            const std::optional<spelt_type> parameter = spell_argument_type(parameters[i], depth + 1);
            if (!parameter || !parameter->known)
                return std::nullopt;
            spelt.text.append(i > 0 ? ", " : "").append(parameter->text);
            spelt.local = spelt.local || parameter->local;
        }
        spelt.text.append(variadic ? (parameters.empty() ? "..." : ", ...") : "");
        spelt.text += ')';
        spelt.text += qualifiers;
        return spelt;
    }

    // The qualifiers of a method's object, " const" and the like, from the type of the pointer that it is called
    // through; none where that is no pointer.
    std::optional<std::string_view> object_qualifiers(dwarf_offset pointer)
    {
        bool is_const = false, is_volatile = false;
        for (int step = 0; step < 3 && unit_.header.contains(pointer); ++step) {
            reader_->seek(pointer);
            const auto [read, has_children] = reader_->read_die_with_attributes();
            if (!read || (step == 0 && read->tag != DW_TAG_pointer_type))
                return std::nullopt;
            if (read->tag == DW_TAG_const_type)
                is_const = true;
            else if (read->tag == DW_TAG_volatile_type)
                is_volatile = true;
            else if (step > 0)
                break;
            const attribute* target = die_own_attribute(read, DW_AT_type);
            if (!target || !target->is_reference())
                return std::nullopt;
            pointer = target->referenced_offset();
        }
        if (is_const && is_volatile)
            return " const volatile";
        return is_const ? " const" : is_volatile ? " volatile" : "";
    }

    // A pointer to a data member, "T C::*", or to a method, "R (C::*)(P) const", as the demangler spells it.
    std::optional<spelt_type> spell_member_pointer(const die_record* pointer, int depth)
    {
        const attribute* owner = die_own_attribute(pointer, DW_AT_containing_type);
        const attribute* member = die_own_attribute(pointer, DW_AT_type);
        if (!owner || !member || !owner->is_reference() || !member->is_reference())
            return std::nullopt;
        const dwarf_offset member_offset = member->referenced_offset();
        const std::optional<spelt_type> scope = spell_argument_type(owner->referenced_offset(), depth + 1, true);
        if (!scope || !scope->known || !unit_.header.contains(member_offset))
            return std::nullopt;
        const std::string declarator = scope->text + "::*";
        reader_->seek(member_offset);
        const auto [read, has_children] = reader_->read_die_with_attributes();
        const bool is_method = read && read->tag == DW_TAG_subroutine_type;
        std::optional<spelt_type> spelt =
            is_method ? spell_function_type(read, has_children, depth + 1, "(" + declarator + ")", true)
                      : spell_argument_type(member_offset, depth + 1, true);
        if (!spelt || !spelt->known)
            return std::nullopt;
        if (!is_method)
            spelt->text.append(" ").append(declarator);
        spelt->local = spelt->local || scope->local;
        return spelt;
    }

    // A class or enumeration that a function defines, named after that function as its methods' linkage names spell
    // it, and after the classes around it within the function; none where the function has no such name.
    std::optional<spelt_type> local_type_name(partial_die_record& die)
    {
        std::string own(partial_die_name(die));
        partial_die_record* outer = die.parent;
        for (; outer && is_structure_tag(outer->tag); outer = outer->parent) {
            complete_partial_die(*outer);
            if (!outer->name)
                return std::nullopt;
            own.insert(0, std::string(partial_die_name(*outer)) + "::");
        }
        while (outer && outer->tag == DW_TAG_lexical_block)
            outer = outer->parent;
        const char* linkage = outer && outer->tag == DW_TAG_subprogram ? partial_die_linkage_name(*outer) : nullptr;
        if (!linkage)
            return std::nullopt;
        const char* function = physname_of_linkage_name(linkage, unit_.dwarf);
        if (physname_is_tree_name(linkage, function, true))
            return std::nullopt;
        return spelt_type{.text = join_scope_names(function, own, name_kind::full, unit_), .local = true};
    }

    partial_die_record* kept_partial_die(dwarf_offset offset) const
    {
        const std::vector<dwarf_offset>& offsets = unit_.partial_die_offsets;
        const auto found = std::ranges::lower_bound(offsets, offset);
        return found != offsets.end() && *found == offset ? unit_.partial_dies[found - offsets.begin()] : nullptr;
    }

    // Whether the name holds, as a whole word that no scope qualifies, the name of a class or enumeration that one of
    // the unit's functions defines.
    bool may_spell_local_type(std::string_view name)
    {
        if (!local_type_names_) {
            std::vector<std::string_view> names;
            for (partial_die_record* die : unit_.local_type_dies)
                if (die->name) {
                    complete_partial_die(*die);
                    if (die->name)
                        names.push_back(partial_die_name(*die));
                }
            std::ranges::sort(names);
            names.erase(std::ranges::unique(names).begin(), names.end());
            local_type_names_.emplace(names);
            local_type_words_ = std::move(names);
        }
        return local_type_names_->held_by(name);
    }

    [[gnu::noinline]] void keep_local_type_names()
    {
        may_spell_local_type({}); // which gathers the names
        unit_.per_cu.local_type_names.assign(local_type_words_.begin(), local_type_words_.end());
    }

    std::string_view add_symbol(std::string_view name, bool copy_name, symbol_domain domain, address_class aclass,
                                visibility where, core_addr address = 0)
    {
        partial_symbol_list& list = where == visibility::global ? file_->global_psymbols : file_->static_psymbols;
        symbols_.add(name, copy_name, domain, aclass, list, address, unit_.language);
        return name;
    }

    dwarf_loaded_unit& unit_;
    die_reader_state* reader_ = nullptr; // of the unit, once its DIEs are loaded
    objfile* file_;
    core_addr base_; // where the text section was put, which the DIEs' addresses are relative to
    function_ref<void(pc_bounds)> visit_function_;
    partial_symbol_batch symbols_;
    std::string joined_; // a qualified name, until the batch has copied it
    std::string tree_;   // a function's qualified name as the DIEs spell it (spell_tree_name)
    // The demangled names of classes, from their methods' demangled names (demangled_partial_name).
    std::unordered_map<const partial_die_record*, std::string> demangled_scopes_;
    // The types among the arguments of the unit's instances, by offset and whether a modifier applied to them.
    std::map<std::pair<dwarf_offset, bool>, std::optional<spelt_type>> spelt_arguments_;
    // The names of the classes and enumerations that the unit's functions define, once a name first asks for them.
    std::optional<unqualified_words> local_type_names_;
    std::vector<std::string_view> local_type_words_;
    // A Go unit has no DIE for its package: the full reader makes its symbol from the name of a global function.
    std::optional<std::string> go_package_;
};

void close_symbol_lists(partial_symtab* pst)
{
    pst->global_count = pst->objfile->global_psymbols.size() - pst->globals_start;
    pst->static_count = pst->objfile->static_psymbols.size() - pst->statics_start;
    sort_psymtab_global_symbols(pst);
}

template <class Units>
void depend_on(partial_symtab* pst, const Units& units)
{
    std::vector<partial_symtab*> dependencies;
    for (const dwarf2_per_cu* unit : units)
        if (unit->psymtab && unit->psymtab != pst)
            dependencies.push_back(unit->psymtab);
    pst->dependencies = pst->objfile->objfile_obstack.copy_array(dependencies);
}

void build_type_unit_psymtabs(dwarf2_per_objfile& dwarf)
{
    create_all_type_units(dwarf);
    build_type_unit_groups(dwarf, [&](die_reader_state& reader, die_record* top) {
        set_unit_language(reader.unit(), top, language_number::minimal);
        partial_symtab* pst = create_unit_psymtab(reader.unit().per_cu, "");
        pst->anonymous = true;
        unit_scanner(reader.unit(), [](pc_bounds) {}).scan(reader);
        close_symbol_lists(pst);
    });
    for (type_unit_group& group : dwarf.all_type_unit_groups)
        depend_on(group.psymtab, group.members);
}

std::span<const spelt_function> spell_unit_functions(partial_symtab* pst);
std::span<const char* const> spell_unit_nested_types(partial_symtab* pst);
std::span<const char* const> spell_unit_static_constants(partial_symtab* pst);

constexpr psymtab_reading dwarf_unit_reading{
    .expand = dwarf2_psymtab_to_symtab, .read_lines = dwarf2_psymtab_read_lines, .read_types = dwarf2_psymtab_read_types};
// Of a unit whose partial symbols leave some of its functions' names to be spelt, or the names of the types nested in
// its instances of class templates, or both.
constexpr psymtab_reading dwarf_spelling_unit_reading{.expand = dwarf2_psymtab_to_symtab,
                                                      .read_lines = dwarf2_psymtab_read_lines,
                                                      .read_types = dwarf2_psymtab_read_types,
                                                      .spell_functions = spell_unit_functions};
constexpr psymtab_reading dwarf_nesting_unit_reading{.expand = dwarf2_psymtab_to_symtab,
                                                     .read_lines = dwarf2_psymtab_read_lines,
                                                     .read_types = dwarf2_psymtab_read_types,
                                                     .spell_nested_types = spell_unit_nested_types,
                                                     .spell_static_constants = spell_unit_static_constants,
                                                     .nested_types_may_match = unit_nested_types_may_match,
                                                     .static_constants_may_match = unit_static_constants_may_match};
constexpr psymtab_reading dwarf_spelling_nesting_unit_reading{.expand = dwarf2_psymtab_to_symtab,
                                                              .read_lines = dwarf2_psymtab_read_lines,
                                                              .read_types = dwarf2_psymtab_read_types,
                                                              .spell_functions = spell_unit_functions,
                                                              .spell_nested_types = spell_unit_nested_types,
                                                              .spell_static_constants = spell_unit_static_constants,
                                                              .nested_types_may_match = unit_nested_types_may_match,
                                                              .static_constants_may_match =
                                                                  unit_static_constants_may_match};

const psymtab_reading* unit_reading(const dwarf2_per_cu& unit)
{
    const bool spells = !unit.functions_to_spell.empty();
    const bool nests = !unit.instances_with_nested_types.empty();
    if (spells && nests)
        return &dwarf_spelling_nesting_unit_reading;
    if (spells)
        return &dwarf_spelling_unit_reading;
    return nests ? &dwarf_nesting_unit_reading : &dwarf_unit_reading;
}

namespace {

// Reads the unit's DIEs for a search that wants names only they spell, and offers the loaded unit to SPELL. Damage is
// for reading the unit whole to report: here what it touches keeps its partial name. A unit being read meanwhile
// would be disturbed: false then, and the names are left for a later search.
bool spell_from_dies(dwarf2_per_cu& unit, function_ref<void(dwarf_loaded_unit&)> spell)
{
    dwarf2_per_objfile& dwarf = *unit.owner;
    if (dwarf.expanding || currently_reading_symtab || !dwarf.expansion_queue.empty())
        return false;
    const bool was_loaded = unit.cu != nullptr;
    {
        const scoped_reading_symtab no_type_lookups;
        const scoped_restore expanding(dwarf.expanding, true);
        const scope_exit forget_queue([&] { release_unit_queue(dwarf); });
        dwarf_loaded_unit* loaded = nullptr;
        capture_exception([&] { loaded = load_cu(unit, language_number::minimal); }, catch_mask::error);
        if (loaded)
            spell(*loaded);
    }
    if (!was_loaded)
        free_one_cached_unit(unit);
    age_cached_units(dwarf);
    return true;
}

// The names of the types nested in SCOPE, and of its static members with a value, as their symbols will have them.
struct spelt_instance_names {
    std::vector<const char*> types, static_constants;
};

void spell_nested_names(die_record* scope, spelt_instance_names& spelt)
{
    check_host_stack();
    const bool has_layout = !die_is_declaration(scope);
    for (die_record* child : scope->children()) {
        if (child->tag == DW_TAG_member) {
            if (has_layout && die_is_declaration(child) && die_find_attribute(child, DW_AT_external) &&
                die_find_attribute(child, DW_AT_const_value) && die_name(child))
                if (const char* name = die_full_name(child))
                    spelt.static_constants.push_back(name);
            continue;
        }
        if (!is_nested_type_tag(child->tag) || die_is_declaration(child))
            continue;
        if (die_name(child))
            if (const char* name = die_full_name(child))
                spelt.types.push_back(name);
        if (is_structure_tag(child->tag))
            spell_nested_names(child, spelt);
    }
}

} // namespace

// The names of a unit's functions that only their DIEs spell, read when a search first asks for them.
std::span<const spelt_function> spell_unit_functions(partial_symtab* pst)
{
    dwarf2_per_cu& unit = *static_cast<dwarf2_per_cu*>(pst->reader_data);
    if (unit.spelt_functions)
        return *unit.spelt_functions;
    std::vector<spelt_function> spelt;
    const bool spelt_now = spell_from_dies(unit, [&](dwarf_loaded_unit& loaded) {
        for (const auto& [offset, global] : unit.functions_to_spell)
            capture_exception(
                [&] {
                    if (die_record* die = follow_die_offset(loaded, offset))
                        if (const char* name = die_physname(die))
                            spelt.push_back({name, global});
                },
                catch_mask::error);
    });
    if (!spelt_now)
        return {};
    return *(unit.spelt_functions = std::move(spelt));
}

// The names of the types nested in the unit's instances of class templates, and of their static members with a
// value, which have no partial symbols, read together when a search first asks for either.
void spell_instance_names(dwarf2_per_cu& unit)
{
    if (unit.spelt_nested_types)
        return;
    spelt_instance_names spelt;
    const bool spelt_now = spell_from_dies(unit, [&](dwarf_loaded_unit& loaded) {
        for (const dwarf_offset offset : unit.instances_with_nested_types)
            capture_exception(
                [&] {
                    if (die_record* die = follow_die_offset(loaded, offset))
                        spell_nested_names(die, spelt);
                },
                catch_mask::error);
    });
    if (!spelt_now)
        return;
    unit.spelt_nested_types = std::move(spelt.types);
    unit.spelt_static_constants = std::move(spelt.static_constants);
}

std::span<const char* const> spell_unit_nested_types(partial_symtab* pst)
{
    dwarf2_per_cu& unit = *static_cast<dwarf2_per_cu*>(pst->reader_data);
    spell_instance_names(unit);
    return unit.spelt_nested_types ? std::span<const char* const>(*unit.spelt_nested_types)
                                   : std::span<const char* const>();
}

std::span<const char* const> spell_unit_static_constants(partial_symtab* pst)
{
    dwarf2_per_cu& unit = *static_cast<dwarf2_per_cu*>(pst->reader_data);
    spell_instance_names(unit);
    return unit.spelt_static_constants ? std::span<const char* const>(*unit.spelt_static_constants)
                                       : std::span<const char* const>();
}

// Builds the partial symtabs of the compilation units, and the map from addresses to them.
class comp_unit_pass {
public:
    explicit comp_unit_pass(dwarf2_per_objfile& dwarf) : dwarf_(dwarf) {}

    void run()
    {
        make_comp_unit_records(dwarf_);
        for (dwarf2_per_cu& unit : dwarf_.all_comp_units) {
            process_psymtab_comp_unit(unit, false);
            release_pages_behind(dwarf_, unit);
        }
        for (const dwarf2_per_cu& unit : dwarf_.all_comp_units)
            if (unit.psymtab)
                claim_dependencies(unit.psymtab);
        dwarf_.file->psymtabs_addrmap = addrmap_create_fixed(addresses_, dwarf_.pool());
        release_all_read_pages(dwarf_);
        if (has_ada_)
            claim_minimal_symbols_for_ada(dwarf_.file);
    }

private:
    // A partial unit is read only once some other unit imports it.
    void process_psymtab_comp_unit(dwarf2_per_cu& unit, bool want_partial_unit)
    {
        check_host_stack();
        check_quit();
        if (unit.psymtab)
            return;
        free_one_cached_unit(unit);
        try {
            init_cutu_and_read_dies(unit, unit_retention::discard,
                                    [&](die_reader_state& reader, die_record* top, bool has_children) {
                                        if (want_partial_unit || top->tag != DW_TAG_partial_unit)
                                            process_psymtab_comp_unit_reader(reader, top, has_children);
                                    });
        } catch (const error_exception& failure) {
            // A skeleton whose split file is gone leaves out its own unit, and nothing of the others.
            if (failure.code != error_code::not_found || unit.psymtab)
                throw;
            exception_print(*std_err_stream, failure);
            return;
        }
        age_cached_units(dwarf_);

        // Only now, so that each unit's partial symbols lie together in the lists.
        const std::vector<dwarf2_per_cu*> imports = std::exchange(unit.imported_units, {});
        for (dwarf2_per_cu* imported : imports)
            process_psymtab_comp_unit(*imported, true);
        if (!imports.empty())
            depend_on(unit.psymtab, imports);
    }

    void process_psymtab_comp_unit_reader(die_reader_state& reader, die_record* top, bool has_children)
    {
        dwarf_loaded_unit& unit = reader.unit();
        set_unit_language(unit, top, language_number::minimal);
        has_ada_ = has_ada_ || unit.is(language_number::ada);
        find_unit_base_address(unit, top);
        // A unit without a name goes by the one that its reading gives it, under which its symtab is listed.
        partial_symtab* pst = create_unit_psymtab(unit.per_cu, unit_file_and_directory(top).name);
        pst->dirname = die_string(top, DW_AT_comp_dir);

        // A unit that does not say where its code is has that of its functions.
        const core_addr base = dwarf_.text_offset();
        pc_bounds hull;
        const auto add_code = [&](pc_bounds code) {
            hull.widen(code);
            addrmap_set_empty(addresses_, code.low + base, code.high + base - 1, pst);
        };
        const bool has_own_bounds = die_pc_bounds(top, add_code).has_value();
        if (has_children)
            unit_scanner(unit, [&](pc_bounds code) {
                if (!has_own_bounds)
                    add_code(code);
            }).scan(reader);
        pst->reading = unit_reading(unit.per_cu);
        pst->spells_lambda_methods = unit.per_cu.spells_lambda_methods;
        pst->text_low = std::min(hull.low, hull.high) + base;
        pst->text_high = hull.high + base;
        close_symbol_lists(pst);

        if (std::optional<line_program_header> lines = read_line_program_header(top)) {
            const std::span<const byte> program = lines->program.rest();
            make_include_psymtabs(*lines, unit, pst);
            // Read once, as the unit's own bytes are.
            ruk_mapping::release_pages_within(program.data(), program.data() + program.size());
        }
        if (dwarf2_read_debug)
            log_printf("Psymtab for comp unit @0x%x: 0x%x - 0x%x, %d global, %d static syms\n", unit.per_cu.offset,
                       pst->text_low, pst->text_high, pst->global_count, pst->static_count);
    }

    // Units that import each other must not become each other's users: those links are followed to their end.
    static void claim_dependencies(partial_symtab* pst)
    {
        const partial_symtab* outermost = pst;
        while (outermost->user)
            outermost = outermost->user;
        for (partial_symtab* dependency : pst->dependencies)
            if (!dependency->user && dependency != outermost)
                dependency->user = pst;
    }

    dwarf2_per_objfile& dwarf_;
    mutable_addrmap addresses_;
    bool has_ada_ = false;
};

} // namespace

partial_symtab* create_unit_psymtab(dwarf2_per_cu& unit, std::string_view file_name)
{
    partial_symtab* pst = start_psymtab(unit.owner->file, file_name, 0);
    pst->reading = &dwarf_unit_reading;
    pst->psymtabs_addrmap_supported = true;
    pst->reader_data = &unit;
    return unit.psymtab = pst;
}

namespace {

void build_psymtabs(objfile* file)
{
    constexpr std::size_t expected_symbols = 1024;
    dwarf2_per_objfile& dwarf = dw2_setup(file);
    if (file->global_psymbols.capacity() == 0 && file->static_psymbols.capacity() == 0)
        init_psymbol_list(file, expected_symbols);
    if (dwarf2_read_debug)
        log_printf("Building psymtabs of objfile %s ...\n", file->name);

    const scoped_restore reading(dwarf.reading_partial_symbols, true);
    dwarf.partial_spellings = std::make_unique<spelt_lists>();
    const scope_exit unload([&] {
        free_cached_units(dwarf);
        dwarf.partial_spellings.reset();
        dwarf.partial_enumerator_spellings.clear();
    });
    build_type_unit_psymtabs(dwarf);
    comp_unit_pass(dwarf).run();

    if (dwarf2_read_debug)
        log_printf("Done building psymtabs of %s\n", file->name);
}

// What the debug information had added when it failed. The units stay, but no symtab leads to them any more.
void forget_partial_symtabs(objfile* file, partial_symtab* kept, std::size_t globals, std::size_t statics,
                            std::size_t repeats)
{
    file->psymtabs = kept;
    file->global_psymbols.resize(std::min(globals, file->global_psymbols.size()));
    file->static_psymbols.resize(std::min(statics, file->static_psymbols.size()));
    file->repeated_globals.resize(std::min(repeats, file->repeated_globals.size()));
    dwarf2_per_objfile& dwarf = dw2_setup(file);
    for (dwarf2_per_cu& unit : dwarf.all_comp_units)
        unit.psymtab = nullptr;
    for (dwarf2_per_cu& unit : dwarf.all_type_units)
        unit.psymtab = nullptr;
    for (dwarf2_per_cu& group : dwarf.all_type_unit_groups)
        group.psymtab = nullptr;
}

} // namespace

// Debug information that cannot be read costs only itself: the object file keeps its minimal symbols, so that its
// functions can still be found, broken at and shown in backtraces.
void dwarf2_build_psymtabs(objfile* file)
{
    partial_symtab* const kept = file->psymtabs;
    const std::size_t globals = file->global_psymbols.size();
    const std::size_t statics = file->static_psymbols.size();
    const std::size_t repeats = file->repeated_globals.size();
    try {
        build_psymtabs(file);
    } catch (const error_exception& failure) {
        forget_partial_symtabs(file, kept, globals, statics, repeats);
        exception_print(*std_err_stream, failure);
    } catch (const quit_exception&) {
        // An interrupt may come in the middle of a unit, whose symbols are not all there.
        forget_partial_symtabs(file, kept, globals, statics, repeats);
        throw;
    }
}

} // namespace kiv

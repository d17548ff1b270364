// The lazy-symbol operations of an object file that has partial symtabs.
#include "symtab/lazy_symbols.h"

#include "common/catchers.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "lang/cxx/names.h"
#include "lang/language.h"
#include "symtab/address_map.h"
#include "symtab/lookup.h"
#include "symtab/objfile.h"
#include "symtab/overlay.h"
#include "symtab/partial_name_index.h"
#include "symtab/types_alone.h"
#include "ui/output.h"
#include "utility/ascii.h"
#include "utility/file_name.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <iterator>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace kiv {

int currently_reading_symtab = 0;
int wanting_types_only = 0;

namespace {

using search_mark = partial_symtab::search_mark;

// Whether the name holds a class that a compiler names "$_0", as it names a lambda's in a function of internal linkage.
bool names_class_of_unit_lambda(std::string_view name)
{
    for (std::size_t at = name.find("$_"); at != std::string_view::npos; at = name.find("$_", at + 1))
        if (at + 2 < name.size() && is_digit(name[at + 2]))
            return true;
    return false;
}

// Whether a name holds the scope of a function, as that of a class defined in it: "f(int)::Local::method",
// "S::g() const::Local::method".
bool names_function_scope(std::string_view name)
{
    for (std::size_t at = name.find("::"); at != std::string_view::npos; at = name.find("::", at + 2)) {
        const std::string_view before = name.substr(0, at);
        if (before.ends_with(')') || before.ends_with('&') || before.ends_with(" const") ||
            before.ends_with(" volatile"))
            return true;
    }
    return false;
}

auto psymtabs_of(objfile* file)
{
    return require_partial_symbols(file, true)->all_psymtabs();
}

bool is_of_kind(const partial_symbol* sym, search_domain kind)
{
    switch (kind) {
    case VARIABLES_DOMAIN: return sym->aclass != LOC_TYPEDEF && sym->aclass != LOC_BLOCK;
    case FUNCTIONS_DOMAIN: return sym->aclass == LOC_BLOCK;
    case TYPES_DOMAIN: return sym->aclass == LOC_TYPEDEF;
    case ALL_DOMAIN: break;
    }
    return true;
}

// Whether the unit itself, without the units that it imports, has a symbol that a search wants. It is not asked of a
// unit that holds nothing of its own.
using own_match_test = function_ref<bool(partial_symtab*)>;

// No symbols, none that the global list holds for it, no names that it spells: a file that a unit includes, whose
// partial symtabs are most of an object file's.
bool holds_nothing_of_its_own(const partial_symtab* pst)
{
    return pst->global_count == 0 && pst->static_count == 0 && !pst->repeats_globals &&
           !pst->reading->spell_functions && !pst->reading->spell_nested_types;
}

// A file that units include, all of which have been read: its symtab is among theirs, and it is read in with them.
bool stands_for_file_of_read_units(const partial_symtab* pst)
{
    return !pst->dependencies.empty() && pst->global_count == 0 && pst->static_count == 0 &&
           std::ranges::all_of(pst->dependencies, &partial_symtab::readin);
}

bool is_imported(const partial_symtab* pst)
{
    return pst->user != nullptr;
}

// The marks let a unit that many others import be searched once.
bool psymtab_search_recursively(partial_symtab* pst, own_match_test has_own_match)
{
    if (pst->searched != search_mark::not_searched)
        return pst->searched == search_mark::found;
    pst->searched = search_mark::not_found; // also ends a cycle of imports

    auto imports_match = [&](partial_symtab* dependency) {
        return dependency->user && psymtab_search_recursively(dependency, has_own_match);
    };
    if (std::ranges::any_of(pst->dependencies, imports_match) || (!holds_nothing_of_its_own(pst) && has_own_match(pst)))
        pst->searched = search_mark::found;
    return pst->searched == search_mark::found;
}

bool match_partial_symbol(partial_symtab* pst, bool global, std::string_view name, symbol_domain domain,
                          symbol_name_compare match, symbol_name_compare ordered_compare)
{
    auto has_name = [&](const partial_symbol* sym) { return match(symbol_search_name(sym), name) == 0; };
    auto has_domain = [&](const partial_symbol* sym) {
        return symbol_matches_domain(sym->language, sym->domain, domain);
    };

    if (global && ordered_compare) {
        std::span<partial_symbol*> sorted = pst->sorted_globals();
        bool met_java = false;
        auto first = std::ranges::partition_point(sorted, [&](const partial_symbol* sym) {
            met_java |= sym->language == language_number::java;
            return ordered_compare(symbol_search_name(sym), name) < 0;
        });
        if (!met_java)
            return std::any_of(first, std::find_if_not(first, sorted.end(), has_name), has_domain);
    }
    return std::ranges::any_of(global ? pst->globals() : pst->statics(),
                               [&](const partial_symbol* sym) { return has_domain(sym) && has_name(sym); });
}

// The unit that is read when this one is asked for: the unit that imports it, or the one that imports that, and so on.
partial_symtab* outermost_user(partial_symtab* pst)
{
    while (pst->user)
        pst = pst->user;
    return pst;
}

// Places units as runs of reading place them. Asking for a unit that another imports reads the unit that imports it,
// and a unit's run reads the unit, then the units that it imports, as its walk queues them: breadth first. So an
// imported unit has its place in its importer's run, whichever of the two was asked for first.
class unit_numbering {
public:
    explicit unit_numbering(function_ref<void(const symtab*, std::size_t)> visit) : visit_(visit) {}

    // The run of `first`, which is no imported unit; nothing for the units that an earlier run placed.
    void read_run(partial_symtab* first)
    {
        run_.push_back(first);
        for (; !run_.empty(); run_.pop_front()) {
            partial_symtab* pst = run_.front();
            if (!placed_.insert(pst).second)
                continue;
            offer(pst);
            // A partial symtab without a unit of its own, as one for a file that a unit includes, has no walk; the
            // units that a unit depends on without importing them are read before it, not in its run.
            if (pst->reader_data)
                std::ranges::copy_if(pst->dependencies, std::back_inserter(run_),
                                     [&](const partial_symtab* dependency) {
                                         return dependency->user && !placed_.contains(dependency);
                                     });
        }
    }

    // A partial symtab that only its own turn places: no unit imports it, and without a walk it imports none, so it
    // is no other's user either. Most are those of files that units include, which so need not be remembered.
    static bool is_alone(const partial_symtab* pst) { return !pst->user && !pst->reader_data; }
    void place_alone(const partial_symtab* pst) { offer(pst); }

private:
    void offer(const partial_symtab* pst)
    {
        if (pst->symtab)
            visit_(pst->symtab, place_);
        if (pst->types_place)
            visit_(pst->types_place->types, place_);
        ++place_;
    }

    function_ref<void(const symtab*, std::size_t)> visit_;
    std::size_t place_ = 0;
    std::unordered_set<const partial_symtab*> placed_;
    std::deque<partial_symtab*> run_;
};

bool covers(const partial_symtab* pst, core_addr pc)
{
    return pst->text_low <= pc && pc < pst->text_high;
}

// The ranges of units may overlap; the right one has the function that the minimal symbol names, or comes nearest.
partial_symtab* closest_psymtab(partial_symtab* first, core_addr pc, objfile_section* section,
                                const minimal_symbol* msymbol)
{
    partial_symtab* best = first;
    core_addr best_address = first->text_low;
    for (partial_symtab* pst = first; pst; pst = pst->next) {
        if (!covers(pst, pc))
            continue;
        const partial_symbol* function = find_pc_sect_psymbol(pst, pc, section);
        if (function && function->address == msymbol->address)
            return pst;
        if (core_addr address = function ? function->address : pst->text_low; address > best_address) {
            best = pst;
            best_address = address;
        }
    }
    return best;
}

partial_symtab* find_pc_sect_psymtab(objfile* file, core_addr pc, objfile_section* section,
                                     const minimal_symbol* msymbol)
{
    require_partial_symbols(file, true);
    auto* mapped =
        static_cast<partial_symtab*>(file->psymtabs_addrmap ? addrmap_find(file->psymtabs_addrmap, pc) : nullptr);
    // The map has room for only one of the overlays that share an address.
    bool doubt_map = mapped && overlay_debugging != overlay_off && msymbol && section;
    if (doubt_map) {
        const partial_symbol* function = find_pc_sect_psymbol(mapped, pc, section);
        doubt_map = !function || function->address != msymbol->address;
    }
    if (mapped && !doubt_map)
        return mapped;

    for (partial_symtab* pst : file->all_psymtabs())
        if ((doubt_map || !pst->psymtabs_addrmap_supported) && covers(pst, pc))
            return msymbol && (file->flags & objfile_reordered || section) ? closest_psymtab(pst, pc, section, msymbol)
                                                                           : pst;
    return nullptr;
}

// The units that a search would expand, in the order in which it expands them; with `read_too`, those that it would
// expand had none been read. Expanding one does not change whether another matches.
std::vector<partial_symtab*> matching_psymtabs(objfile* file, const name_matcher* match_file,
                                               own_match_test has_own_match, bool read_too = false)
{
    for (partial_symtab* pst : psymtabs_of(file))
        pst->searched = search_mark::not_searched;
    std::vector<partial_symtab*> matching;
    for (partial_symtab* pst : file->all_psymtabs()) {
        if ((pst->readin && !read_too) || (pst->user && !match_file) ||
            (match_file && (pst->anonymous || !(*match_file)(pst->filename))))
            continue;
        // A unit that another imports, of a file that the search passes, has its symbols searched there, and is read
        // with the unit that imports it, as its symtab is once that unit has been read.
        if (pst->user) {
            partial_symtab* importer = outermost_user(pst);
            if (psymtab_search_recursively(pst, has_own_match) &&
                std::ranges::find(matching, importer) == matching.end())
                matching.push_back(importer);
            continue;
        }
        // Where the search is not by file, a unit with nothing of its own is found only through the units that it
        // imports.
        if (!match_file && holds_nothing_of_its_own(pst) && std::ranges::none_of(pst->dependencies, is_imported))
            continue;
        // The symbols of a file that units include are theirs: the file is searched in the units that include it,
        // whichever of them has been read before.
        auto includer_matches = [&](partial_symtab* includer) {
            return !includer->user && psymtab_search_recursively(includer, has_own_match);
        };
        if (psymtab_search_recursively(pst, has_own_match) ||
            (match_file && std::ranges::any_of(pst->dependencies, includer_matches)))
            matching.push_back(pst);
    }
    return matching;
}

// The units not yet read that have a global which the search wants, where the global list holds it for an earlier
// unit: once read, each lists its own. Sorted by address, for looking up.
std::vector<partial_symtab*> units_repeating(objfile* file, function_ref<bool(const partial_symbol*)> matches,
                                             bool read_too)
{
    std::vector<partial_symtab*> units;
    for (const repeated_global& repeat : file->repeated_globals) // a unit's repeats lie together
        if ((!repeat.pst->readin || read_too) && (units.empty() || units.back() != repeat.pst) && matches(repeat.sym))
            units.push_back(repeat.pst);
    std::ranges::sort(units, std::less<>());
    return units;
}

// The units not read, of the files that a search by file passes, that hold a function whose minimal symbol's name
// matches. A C++ function's partial symbol leaves its parameter list out, where the name that a pattern is matched
// against holds it: a search of every file finds such a function by its minimal symbol, and reads its unit to describe
// it; a search of some files must read it too, or what it finds would depend on what was read before it. Sorted.
std::vector<partial_symtab*> units_of_matching_functions(objfile* file, const name_matcher& match_file,
                                                         name_matcher match_name)
{
    std::unordered_set<const partial_symtab*> of_files;
    for (partial_symtab* pst : psymtabs_of(file)) {
        if (pst->readin || pst->anonymous || !match_file(pst->filename))
            continue;
        of_files.insert(pst);
        for (const partial_symtab* includer : pst->dependencies) // of a file that units include
            if (!includer->user)
                of_files.insert(includer);
    }
    std::vector<partial_symtab*> units;
    if (of_files.empty())
        return units;
    for (minimal_symbol& sym : file->msymbols) {
        check_quit();
        if (sym.created_by_debugger || !sym.is_function())
            continue;
        // The unit is asked for first: most names need not be demangled.
        partial_symtab* pst = find_pc_sect_psymtab(file, sym.address, nullptr, nullptr);
        if (pst && of_files.contains(pst) && match_name(symbol_display_name(&sym)))
            units.push_back(pst);
    }
    std::ranges::sort(units, std::less<>());
    units.erase(std::unique(units.begin(), units.end()), units.end());
    return units;
}

std::vector<partial_symtab*> matching_psymtabs(objfile* file, const name_matcher* match_file, name_matcher match_name,
                                               search_domain kind, const name_end_matcher* match_end,
                                               bool read_too = false)
{
    // An Ada symbol is searched for by its encoded name, but listed by its decoded one, which a search by pattern
    // matches: a unit is read when either passes.
    auto matches = [&](const partial_symbol* sym) {
        check_quit();
        if (!is_of_kind(sym, kind))
            return false;
        const char* search_name = symbol_search_name(sym);
        if (match_name(search_name))
            return true;
        const char* shown = symbol_language(sym) == language_number::ada ? symbol_display_name(sym) : search_name;
        return shown != search_name && match_name(shown);
    };
    // Where the partial symbols leave a function's parameter list out, the unit gives the name that its symbol will
    // have, so that the search finds the function whether the unit has been read or not.
    auto has_spelt_match = [&](partial_symtab* pst) {
        if (!pst->reading->spell_functions || (kind != FUNCTIONS_DOMAIN && kind != ALL_DOMAIN))
            return false;
        return std::ranges::any_of(pst->reading->spell_functions(pst),
                                   [&](const spelt_function& function) { return match_name(function.name); });
    };
    // A static member of an instance is named after the instance too, but a search of variables passes over the
    // instance's symbol, a type's: where that matches, so may the member's name.
    auto is_matching_instance = [&](const partial_symbol* sym) {
        if (sym->aclass != LOC_TYPEDEF)
            return false;
        const char* name = symbol_search_name(sym);
        return std::strchr(name, '<') && match_name(name);
    };
    std::optional<std::vector<partial_symtab*>> repeating_instances;
    auto holds_matching_instance = [&](partial_symtab* pst) {
        check_quit();
        if (std::ranges::any_of(pst->globals(), is_matching_instance) ||
            std::ranges::any_of(pst->statics(), is_matching_instance))
            return true;
        if (!repeating_instances)
            repeating_instances = units_repeating(file, is_matching_instance, read_too);
        return std::ranges::binary_search(*repeating_instances, pst, std::less<>());
    };
    // A type nested in an instance of a class template is named after the instance, whose own symbol answers for
    // every match that the instance's name holds: the ends of the nested types' names tell whether they may hold
    // one of their own before the unit spells them.
    auto has_nested_type_match = [&](partial_symtab* pst) {
        if (pst->reading->spell_nested_types && (kind == TYPES_DOMAIN || kind == ALL_DOMAIN) &&
            (!match_end || !pst->reading->nested_types_may_match ||
             pst->reading->nested_types_may_match(pst, match_name, *match_end)) &&
            std::ranges::any_of(pst->reading->spell_nested_types(pst), match_name))
            return true;
        return pst->reading->spell_static_constants && (kind == VARIABLES_DOMAIN || kind == ALL_DOMAIN) &&
               (!match_end || !pst->reading->static_constants_may_match || holds_matching_instance(pst) ||
                pst->reading->static_constants_may_match(pst, match_name, *match_end)) &&
               std::ranges::any_of(pst->reading->spell_static_constants(pst), match_name);
    };
    const std::vector<partial_symtab*> repeating = units_repeating(file, matches, read_too);
    const std::vector<partial_symtab*> holding_functions =
        match_file && (kind == FUNCTIONS_DOMAIN || kind == ALL_DOMAIN)
            ? units_of_matching_functions(file, *match_file, match_name)
            : std::vector<partial_symtab*>();
    return matching_psymtabs(
        file, match_file,
        [&](partial_symtab* pst) {
            return std::ranges::any_of(pst->globals(), matches) || std::ranges::any_of(pst->statics(), matches) ||
                   std::ranges::binary_search(repeating, pst, std::less<>()) || has_spelt_match(pst) ||
                   has_nested_type_match(pst) || std::ranges::binary_search(holding_functions, pst, std::less<>());
        },
        read_too);
}

// The units that hold a symbol of the kind whose search name answers to the name, as the index of names finds them.
std::vector<partial_symtab*> answering_psymtabs(objfile* file, std::string_view name, search_domain kind, bool read_too)
{
    std::vector<partial_symtab*> answering; // a few units, each once
    partial_name_index::of(file).for_each_candidate(name, [&](const partial_name_index::candidate& candidate) {
        if ((answering.empty() || answering.back() != candidate.pst) && is_of_kind(candidate.sym, kind) &&
            symbol_has_name(candidate.sym, name))
            answering.push_back(candidate.pst);
    });
    // A name that holds a lambda's class, or the scope of a function, may be that of a method that only its unit can
    // name, which it then spells. The class is numbered among the lambdas of its scope, "{lambda(int)#1}", or across
    // the unit, "$_0".
    std::optional<bool> may_be_spelt;
    auto has_spelt_answer = [&](partial_symtab* pst) {
        if (!pst->spells_lambda_methods)
            return false;
        if (!may_be_spelt)
            may_be_spelt = name.find("{lambda(") != std::string_view::npos || names_class_of_unit_lambda(name) ||
                           names_function_scope(name);
        return *may_be_spelt &&
               std::ranges::any_of(pst->reading->spell_functions(pst), [&](const spelt_function& function) {
                   return search_name_answers_to(function.name, name);
               });
    };
    auto has_own_match = [&](partial_symtab* pst) {
        check_quit();
        return std::ranges::find(answering, pst) != answering.end() || has_spelt_answer(pst);
    };
    return matching_psymtabs(file, nullptr, has_own_match, read_too);
}

// Whether a unit not read, or one that it imports, has a function whose name passes a test: among its own symbols,
// those that the list of an earlier unit holds for it, and the names that it spells for its functions. Each unit is
// asked once.
class unit_holding_test {
public:
    unit_holding_test(objfile* file, name_matcher may_hold) : may_hold_(may_hold)
    {
        for (const repeated_global& repeat : file->repeated_globals)
            repeats_[repeat.pst].push_back(repeat.sym);
    }

    bool operator()(partial_symtab* pst)
    {
        if (const auto known = verdicts_.find(pst); known != verdicts_.end())
            return known->second;
        verdicts_[pst] = false; // which ends a cycle of imports
        const bool holds = holds_itself(pst) || std::ranges::any_of(pst->dependencies, [&](partial_symtab* import) {
                               return import->user && (*this)(import);
                           });
        verdicts_[pst] = holds;
        return holds;
    }

private:
    bool holds_itself(partial_symtab* pst) const
    {
        check_quit();
        const auto passes = [&](const partial_symbol* sym) {
            return sym->aclass == LOC_BLOCK && may_hold_(symbol_search_name(sym));
        };
        if (std::ranges::any_of(pst->globals(), passes) || std::ranges::any_of(pst->statics(), passes))
            return true;
        if (const auto repeated = repeats_.find(pst);
            repeated != repeats_.end() && std::ranges::any_of(repeated->second, passes))
            return true;
        return pst->reading->spell_functions &&
               std::ranges::any_of(pst->reading->spell_functions(pst),
                                   [&](const spelt_function& function) { return may_hold_(function.name); });
    }

    name_matcher may_hold_;
    std::unordered_map<const partial_symtab*, std::vector<const partial_symbol*>> repeats_;
    std::unordered_map<const partial_symtab*, bool> verdicts_;
};

// Whether every file-scope symbol of the unit that has the name is a type, so that its types alone can answer.
bool only_types_have_name(partial_symtab* pst, std::string_view search_name)
{
    auto is_other = [&](const partial_symbol* sym) {
        return sym->aclass != LOC_TYPEDEF && symbol_has_name(sym, search_name);
    };
    return std::ranges::none_of(pst->globals(), is_other) && std::ranges::none_of(pst->statics(), is_other);
}

// The unit's types read alone, when they have the symbol that reading it whole would find. A tag names nothing but a
// type, and once a unit's types have been read alone they answer for it in that domain, whatever the command: so they
// do before, or what a command answers would depend on what was read before it.
symtab* types_alone_answering(partial_symtab* pst, block_index index, std::string_view name,
                              std::string_view search_name, symbol_domain domain)
{
    if (domain != STRUCT_DOMAIN && (!wanting_types_only || !only_types_have_name(pst, search_name)))
        return nullptr;
    symtab* types = read_psymtab_types(pst);
    return types && lookup_block_symbol(types->blockvector->blocks[index], name, domain) ? types : nullptr;
}

// The unit that holds PC, warning when it has been read although no symtab answered for the address.
partial_symtab* psymtab_at_pc(objfile* file, minimal_symbol* msymbol, core_addr pc, objfile_section* section,
                              bool warn_if_readin)
{
    partial_symtab* pst = find_pc_sect_psymtab(file, pc, section, msymbol);
    if (pst && warn_if_readin && pst->readin)
        report_warning("(Internal error: pc %s in read in psymtab, but not in symtab.)\n",
                       format_target_address(file->arch, pc));
    return pst;
}

struct partial_symtab_operations final : lazy_symbol_ops {
    bool has_symbols(objfile* file) const override { return file->psymtabs != nullptr; }

    symtab* last_source_symtab(objfile* file) const override
    {
        std::vector<partial_symtab*> candidates;
        for (partial_symtab* pst : psymtabs_of(file))
            if (is_default_source_candidate(pst->filename))
                candidates.push_back(pst);
        // A unit may turn out to be empty.
        for (; !candidates.empty(); candidates.pop_back())
            if (symtab* table = psymtab_expand(candidates.back()))
                return table;
        return nullptr;
    }

    void forget_cache(objfile* file) const override
    {
        for (partial_symtab* pst : file->all_psymtabs())
            pst->fullname = nullptr;
    }

    bool map_symtabs_by_file(objfile* file, const source_file_query& query, symtab_visitor visit) const override
    {
        for (partial_symtab* pst : psymtabs_of(file)) {
            // A unit that another imports is read with that one, whose reading adds the symtabs of both.
            if (pst->anonymous || pst->readin ||
                !source_file_matches(query, pst->filename, [&] { return psymtab_fullname(pst); }))
                continue;
            const added_symtabs added = psymtab_expand_adding(pst);
            if (iterate_over_some_symtabs(query, visit, added.first, added.stop))
                return true;
        }
        return false;
    }

    void expand_units_of_files(objfile* file, std::span<const source_file_query> files,
                               name_matcher may_hold) const override
    {
        unit_holding_test holds(file, may_hold);
        for (partial_symtab* pst : psymtabs_of(file)) {
            if (pst->user || pst->anonymous || pst->readin ||
                std::ranges::none_of(files, [&](const source_file_query& query) {
                    return source_file_matches(query, pst->filename, [&] { return psymtab_fullname(pst); });
                }))
                continue;
            // One that stands for a file included by a unit that has been read costs nothing to read, and is read,
            // as a search by file reads it.
            if (stands_for_file_of_read_units(pst) || holds(pst) ||
                std::ranges::any_of(pst->dependencies, std::ref(holds)))
                psymtab_expand(pst);
        }
    }

    symtab* lookup_symbol(objfile* file, block_index index, std::string_view name, symbol_domain domain) const override
    {
        return lookup_in_units(file, index, name, domain, {});
    }

    std::optional<symtab*> lookup_symbol_in_unit_order(objfile* file, block_index index, std::string_view name,
                                                       symbol_domain domain) const override
    {
        return lookup_in_units(file, index, name, domain,
                               {.read_too = true, .opaque_variable_answers = index == STATIC_BLOCK});
    }

    bool visit_units_a_lookup_reads(objfile* file, block_index index, std::string_view name, symbol_domain domain,
                                    function_ref<void(const symtab*)> visit) const override
    {
        const unit_walk walk{.read_too = true, .opaque_variable_answers = index == STATIC_BLOCK, .visit = visit};
        return lookup_in_units(file, index, name, domain, walk) != nullptr;
    }

    struct unit_walk {
        // Else the units already read are passed over: their symtabs have been searched.
        bool read_too = false;
        // A variable whose type its unit only declares answers, as well as any other.
        bool opaque_variable_answers = false;
        // Is offered each unit's symtab that is searched.
        function_ref<void(const symtab*)> visit = nullptr;
    };

    static symtab* lookup_in_units(objfile* file, block_index index, std::string_view name, symbol_domain domain,
                                   unit_walk walk)
    {
        const bool read_too = walk.read_too;
        std::string search_name = partial_search_name(name, current_language->la_number);
        symtab* with_opaque_type = nullptr;
        const partial_symbol_lists lists =
            index == GLOBAL_BLOCK ? partial_symbol_lists::globals : partial_symbol_lists::statics;
        for (const partial_symbol_match& match : find_partial_symbols(file, search_name, lists, domain)) {
            partial_symtab* pst = match.pst;
            symtab* table = nullptr;
            if (domain == STRUCT_DOMAIN && pst->types_place) {
                // The types of a unit read alone are searched with the full symtabs.
                if (!read_too)
                    continue;
                table = pst->types_place->types;
            } else if (pst->readin) {
                if (!read_too)
                    continue;
                table = psymtab_expand(pst);
                if (!table || !table->primary)
                    continue;
            } else {
                table = types_alone_answering(pst, index, name, search_name, domain);
            }
            if (!table) {
                // The unit may have only another overload of the name.
                table = psymtab_expand(pst);
                if (!table || !table->primary)
                    continue;
            }
            if (walk.visit)
                walk.visit(table);
            if (const symbol* sym = lookup_block_symbol(table->blockvector->blocks[index], name, domain)) {
                // A type that a unit only declares may be defined in a later one. A variable of such a type is as good
                // as any other of the name, and reading every unit that has one to find the type would be slow.
                if (!is_opaque_type(sym->type) || (walk.opaque_variable_answers && sym->aclass != LOC_TYPEDEF))
                    return table;
                with_opaque_type = table;
            }
        }
        return with_opaque_type;
    }

    void number_read_units(objfile* file, function_ref<void(const symtab*, std::size_t)> visit) const override
    {
        unit_numbering numbering(visit);
        for (partial_symtab* pst : file->all_psymtabs()) {
            if (unit_numbering::is_alone(pst))
                numbering.place_alone(pst);
            else
                numbering.read_run(outermost_user(pst));
        }
    }

    void number_units_as_read(objfile* file, function_ref<void(const symtab*, std::size_t)> visit) const override
    {
        unit_numbering numbering(visit);
        // Before its run, a unit has read the units it depends on that no unit imports, each with its own run: depth
        // first, without recursion, as a chain of dependencies can be long.
        std::unordered_set<const partial_symtab*> entered;
        std::vector<std::pair<partial_symtab*, std::size_t>> pending;
        auto read_unit = [&](partial_symtab* root) {
            if (!entered.insert(root).second)
                return;
            pending.emplace_back(root, 0);
            while (!pending.empty()) {
                auto& [pst, next] = pending.back();
                if (next == pst->dependencies.size()) {
                    partial_symtab* done = pst;
                    pending.pop_back();
                    numbering.read_run(done);
                } else if (partial_symtab* dependency = pst->dependencies[next++];
                           !dependency->user && entered.insert(dependency).second) {
                    pending.emplace_back(dependency, 0);
                }
            }
        };
        for (partial_symtab* pst : file->all_psymtabs())
            read_unit(outermost_user(pst));
    }

    void pre_expand(objfile*, block_index, std::string_view, symbol_domain) const override {}

    void statistics(objfile* file) const override
    {
        int unexpanded = 0;
        for (const partial_symtab* pst : psymtabs_of(file))
            unexpanded += !pst->readin;
        filtered_printf("  Number of psym tables (not yet expanded): %d\n", unexpanded);
    }

    void dump(objfile* file) const override
    {
        if (!file->psymtabs)
            return;
        filtered_printf("Psymtabs:\n");
        for (const partial_symtab* pst : file->all_psymtabs()) {
            filtered_printf("%s at %s, %s", pst->filename, host_address_string(pst),
                            pst->objfile != file ? "NOT ON CHAIN!  " : "");
            set_wrap_point("  ");
        }
        filtered_printf("\n\n");
    }

    void relocate(objfile* file, std::span<const core_addr>, std::span<const core_addr> deltas) const override
    {
        auto delta = [&](int index) { return static_cast<std::size_t>(index) < deltas.size() ? deltas[index] : 0; };
        for (partial_symtab* pst : file->all_psymtabs()) {
            pst->text_low += delta(file->sect_index_text);
            pst->text_high += delta(file->sect_index_text);
        }
        // The lists may hold one symbol several times; the cache holds each once.
        file->psymbol_cache.for_each([&](void* stored) {
            auto* sym = static_cast<partial_symbol*>(stored);
            fixup_psymbol_section(sym, file);
            if (is_addressed_class(sym->aclass))
                sym->address += delta(sym->section_index);
        });
    }

    void expand_for_function(objfile* file, std::string_view name) const override
    {
        std::string search_name = partial_search_name(name, current_language->la_number);
        for (const partial_symbol_match& match :
             find_partial_symbols(file, search_name, partial_symbol_lists::both, VAR_DOMAIN))
            if (!match.pst->readin)
                psymtab_expand(match.pst);
    }

    // A unit that cannot be read is reported, as a lookup that needs it reports it, and the others are read.
    void expand_all(objfile* file) const override
    {
        for (partial_symtab* pst : psymtabs_of(file))
            if (const std::optional<exception> failure =
                    capture_exception([&] { psymtab_expand(pst); }, catch_mask::error))
                exception_print(*std_err_stream, *failure);
    }

    void expand_by_file(objfile* file, std::string_view filename) const override
    {
        for (partial_symtab* pst : psymtabs_of(file))
            if (!pst->anonymous && file_name_equal(pst->filename, filename))
                psymtab_expand(pst);
    }

    const char* find_symbol_file(objfile* file, std::string_view name) const override
    {
        std::string search_name = partial_search_name(name, current_language->la_number);
        // Asked at load for the main function, which an early unit usually has: the index is not made for it alone.
        if (!partial_name_index::is_made(file)) {
            for (partial_symtab* pst : psymtabs_of(file))
                if (find_partial_symbol(pst, search_name, true, VAR_DOMAIN))
                    return pst->filename;
            return nullptr;
        }
        std::vector<partial_symbol_match> matches =
            find_partial_symbols(file, search_name, partial_symbol_lists::globals, VAR_DOMAIN);
        return matches.empty() ? nullptr : matches.front().pst->filename;
    }

    bool names_namespace(objfile* file, std::string_view name) const override
    {
        // The first unit that a lookup would read decides, as it would for the lookup.
        std::string search_name = partial_search_name(name, current_language->la_number);
        for (const partial_symbol_match& match :
             find_partial_symbols(file, search_name, partial_symbol_lists::globals, VAR_DOMAIN))
            if (!match.pst->readin)
                return match.sym->domain == VAR_DOMAIN && match.sym->aclass == LOC_TYPEDEF;
        return false;
    }

    void map_matching(objfile* file, std::string_view name, symbol_domain domain, bool global,
                      block_symbol_visitor visit, symbol_name_compare match,
                      symbol_name_compare ordered_compare) const override
    {
        for (partial_symtab* pst : psymtabs_of(file)) {
            check_quit();
            if (!pst->readin && !match_partial_symbol(pst, global, name, domain, match, ordered_compare))
                continue;
            symtab* table = psymtab_expand(pst);
            if (!table || !table->primary)
                continue;
            block* searched = table->blockvector->blocks[global ? GLOBAL_BLOCK : STATIC_BLOCK];
            for (symbol* sym : block_symbols_matching(searched, name, match))
                if (symbol_matches_domain(sym->language, sym->domain, domain) && visit(searched, sym))
                    return;
            if (visit(searched, nullptr))
                return;
        }
    }

    void expand_matching(objfile* file, const name_matcher* match_file, name_matcher match_name, search_domain kind,
                         const name_end_matcher* match_end) const override
    {
        for (partial_symtab* pst : matching_psymtabs(file, match_file, match_name, kind, match_end))
            psymtab_expand(pst);
    }

    void expand_answering(objfile* file, std::string_view name, search_domain kind) const override
    {
        for (partial_symtab* pst : answering_psymtabs(file, name, kind, false))
            psymtab_expand(pst);
    }

    void visit_units_a_search_reads(objfile* file, const name_matcher* match_name, std::string_view name,
                                    search_domain kind, function_ref<void(const symtab*)> visit) const override
    {
        const std::vector<partial_symtab*> units = match_name
                                                       ? matching_psymtabs(file, nullptr, *match_name, kind, nullptr, true)
                                                       : answering_psymtabs(file, name, kind, true);
        for (partial_symtab* pst : units)
            if (const symtab* table = psymtab_expand(pst))
                visit(table);
    }

    void expand_matching_types(objfile* file, const name_matcher* match_file, name_matcher match_name,
                               const name_end_matcher* match_end) const override
    {
        for (partial_symtab* pst : matching_psymtabs(file, match_file, match_name, TYPES_DOMAIN, match_end))
            if (!read_psymtab_types(pst))
                psymtab_expand(pst);
    }

    symtab* find_pc_sect_symtab(objfile* file, minimal_symbol* msymbol, core_addr pc, objfile_section* section,
                                bool warn_if_readin) const override
    {
        partial_symtab* pst = psymtab_at_pc(file, msymbol, pc, section, warn_if_readin);
        return pst ? psymtab_expand(pst) : nullptr;
    }

    // Expanding a unit that has been read, whole or for its lines, only finds its symtab.
    std::optional<symtab*> find_pc_sect_symtab_if_read(objfile* file, minimal_symbol* msymbol, core_addr pc,
                                                       objfile_section* section) const override
    {
        if (!(file->flags & objfile_psymtabs_read))
            return std::nullopt;
        partial_symtab* pst = find_pc_sect_psymtab(file, pc, section, msymbol);
        if (!pst)
            return nullptr;
        while (pst->user)
            pst = pst->user;
        if (!pst->symtab && !pst->readin)
            return std::nullopt;
        return pst->symtab;
    }

    symtab* find_pc_sect_line_symtab(objfile* file, minimal_symbol* msymbol, core_addr pc, objfile_section* section,
                                     bool warn_if_readin) const override
    {
        partial_symtab* pst = psymtab_at_pc(file, msymbol, pc, section, warn_if_readin);
        return pst ? psymtab_read_lines(pst) : nullptr;
    }

    void map_file_names(objfile* file, file_name_visitor visit, bool need_fullname) const override
    {
        for (partial_symtab* pst : psymtabs_of(file)) {
            // A unit that another imports is listed too: reading that one reads it, and lists it among those read.
            if (pst->readin || pst->anonymous || stands_for_file_of_read_units(pst))
                continue;
            check_quit();
            visit(pst->filename, need_fullname ? psymtab_fullname(pst) : nullptr);
        }
    }
};

} // namespace

const lazy_symbol_ops& partial_symtab_ops()
{
    static constexpr partial_symtab_operations operations;
    return operations;
}

void expand_partial_symbol_names(name_matcher match_name)
{
    for (objfile* file : current_objfiles())
        if (const lazy_symbol_ops* lazy = file->lazy_symbols())
            lazy->expand_matching(file, nullptr, match_name, ALL_DOMAIN);
}

void map_partial_symbol_filenames(file_name_visitor visit, bool need_fullname)
{
    for (objfile* file : current_objfiles())
        if (const lazy_symbol_ops* lazy = file->lazy_symbols())
            lazy->map_file_names(file, visit, need_fullname);
}

bool types_alone_may_answer(partial_symtab* pst, std::string_view name)
{
    return wanting_types_only && only_types_have_name(pst, partial_search_name(name, current_language->la_number));
}

std::string partial_search_name(std::string_view name, language_number language)
{
    if (language == language_number::java && name.find('(') != name.npos && !name.ends_with(')'))
        return std::string(name.substr(0, name.find('(')));
    // Whatever the language of the moment: a C++ unit's function is named with its parameters while C's is current too.
    if (name.find('(') != name.npos)
        if (std::optional<std::string> bare = cp_name_without_own_params(name))
            return *bare;
    return std::string(name);
}

} // namespace kiv

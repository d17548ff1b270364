// The search for every symbol that an Ada name can denote. Names without a package prefix stand for the last
// components of qualified ones, so one name may answer to many symbols; the search keeps the best definition of each
// entity, and lets an inner scope hide what lies further out.
#include "lang/ada/lookup.h"

#include "common/errors.h"
#include "common/scope_guard.h"
#include "expr/evaluate.h"
#include "expr/parse.h"
#include "frame/frame.h"
#include "frame/frame_values.h"
#include "lang/ada/ada.h"
#include "lang/ada/ada_language.h"
#include "lang/ada/descriptors.h"
#include "lang/ada/names.h"
#include "symtab/block.h"
#include "symtab/lazy_symbols.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "symtab/symtab.h"
#include "value/type.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <set>

namespace kiv {
namespace {

// Finds the symbols that an encoded Ada name can denote, and reads variables that stand for
// renamed objects. ada_lookup_symbol_list drives the search: it walks the blocks outwards from the
// scope, turns to the object files' global and then static blocks when the walk gave nothing, and
// thins the result. A candidate_collector drops duplicates as they come in, so the list keeps the
// order of the search, and a caller that wants one symbol takes the front. Renamings are known by
// "___XR" in a symbol's or type's name, which ada_parse_renaming takes apart and
// ada_read_var_value evaluates as an expression.
bool is_enumeration_literal(const symbol* sym)
{
    return sym->aclass == LOC_CONST && sym->type && sym->type->code() == TYPE_CODE_ENUM;
}

// Subprograms and enumeration literals can be overloaded, so finding one does not end the walk
// outwards; has_hiding_match relies on this test.
bool is_function_or_literal(const symbol* sym)
{
    return (sym->type && sym->type->code() == TYPE_CODE_FUNC) || is_enumeration_literal(sym);
}

// A type's name, else its tag's.
std::string_view type_name_or_empty(type* t)
{
    if (!t)
        return {};
    if (t->name())
        return t->name();
    return t->tagname() ? std::string_view(t->tagname()) : std::string_view();
}

// Types match by identity, or as two records or two enumerations of one name, which lets the same
// declaration read from two units count once. Two null types are equal, one null type is not.
bool ada_equivalent_types(type* first, type* second)
{
    if (first == second)
        return true;
    if (!first || !second)
        return false;
    const bool both_records = first->code() == TYPE_CODE_STRUCT && second->code() == TYPE_CODE_STRUCT;
    const bool both_enumerations = first->code() == TYPE_CODE_ENUM && second->code() == TYPE_CODE_ENUM;
    // Two unnamed records would both give an empty name here, so an empty name must never count as
    // a match.
    const std::string_view name = type_name_or_empty(first);
    return (both_records || both_enumerations) && !name.empty() && name == type_name_or_empty(second);
}

// Whether A tells nothing that B does not: the same entity, described no better.
bool symbol_defined_no_better(const symbol* a, const symbol* b)
{
    // The relation has a direction: add_symbol_candidate asks it both ways round, first whether
    // the new symbol is superfluous, then whether it should replace the old one.
    if (a == b)
        return true;
    if (a->domain != b->domain || a->aclass != b->aclass)
        return false;
    switch (a->aclass) {
    case LOC_UNDEF: return true;
    case LOC_TYPEDEF: {
        if (!a->type || !b->type || a->type->code() != b->type->code())
            return false;
        if (ada_equivalent_types(a->type, b->type))
            return true;
        // With "p__rec" as A and "p__rec___XVE" as B the answer is true, since B's name goes on
        // with "___XV" and so carries an encoding that A lacks. The other way round it is false,
        // because A is then the longer name.
        const std::string_view a_name = a->name ? a->name : "";
        const std::string_view b_name = b->name ? b->name : "";
        return b_name.size() > a_name.size() && b_name.starts_with(a_name) &&
               b_name.substr(a_name.size()).starts_with("___XV");
    }
    // Literals of one enumeration differ in their values, so both the value and the type have to
    // agree.
    case LOC_CONST: return a->constant == b->constant && ada_equivalent_types(a->type, b->type);
    // Variables, functions and the other classes are merged only when they are the very same
    // symbol, which the first test has settled.
    default: return false;
    }
}

objfile* objfile_of(const symbol* sym)
{
    return sym->symtab ? sym->symtab->objfile : nullptr;
}

// What one search collects, in the order in which it was found.
class candidate_collector {
public:
    std::vector<block_symbol> found;

    // Keeps FOUND free of entries that tell nothing new. A better description takes over the slot
    // of the poorer one instead of going to the end, so the entity keeps its rank and an inner
    // find stays ahead of an outer one.
    void add_symbol_candidate(symbol* sym, const block* scope)
    {
        fixup_symbol_section(sym, objfile_of(sym));
        for (std::size_t i = found.size(); i-- > 0;) {
            if (symbol_defined_no_better(sym, found[i].sym))
                return;
            if (symbol_defined_no_better(found[i].sym, sym)) {
                found[i] = {sym, scope};
                return;
            }
        }
        found.push_back({sym, scope});
    }

    // An argument counts only when nothing else of the name is in its block: a compiler may describe a parameter
    // both as passed and as the local it was copied to.
    class block_pass {
    public:
        block_pass(candidate_collector& into, const block* scope) : into_(into), scope_(scope) {}
        void offer(symbol* sym, symbol_domain domain)
        {
            // Symbols of another domain and unresolved ones leave before OTHER_ is set, so they
            // cannot suppress an argument of the same name.
            if (!symbol_matches_domain(sym->language, sym->domain, domain) || sym->aclass == LOC_UNRESOLVED)
                return;
            if (sym->is_argument) {
                // The argument is held back until finish(), because a local of the same name may
                // still follow in this block.
                argument_ = sym;
                return;
            }
            // Set even when the collector then rejects the symbol as a duplicate: the block did
            // have something besides the argument.
            other_ = true;
            into_.add_symbol_candidate(sym, scope_);
        }
        // Must be called at the end of each block, else a held argument is lost. It also clears
        // the state, so one pass can serve several blocks in turn.
        void finish()
        {
            if (!other_ && argument_)
                into_.add_symbol_candidate(argument_, scope_);
            other_ = false;
            argument_ = nullptr;
        }

    private:
        candidate_collector& into_;
        const block* scope_;
        symbol* argument_ = nullptr;
        bool other_ = false;
    };

    // False for an empty list and for one of functions and literals alone, so the walk goes on and
    // collects outer overloads too. One variable or type among the finds is enough to stop it.
    bool has_hiding_match() const
    {
        return std::ranges::any_of(found, [](const block_symbol& c) { return !is_function_or_literal(c.sym); });
    }
};

void add_block_matches(candidate_collector& into, const block* scope, std::string_view name, symbol_domain domain,
                       bool wild)
{
    candidate_collector::block_pass pass(into, scope);
    for (symbol* sym : block_symbols_matching(scope, name, wild ? ada_wild_name_compare : ada_full_name_compare))
        if (!wild || ada_wild_name_compare(sym->name, name) == 0)
            pass.offer(sym, domain);
    // Settles the argument found under the plain name before the names with "_ada_" are offered,
    // so the two rounds are judged apart.
    pass.finish();
    // The wild comparison steps over "_ada_" itself, so "main" has already met "_ada_main" above.
    if (wild)
        return;
    // A library-level subprogram is stored under "_ada_" and its name.
    for (symbol* sym : block_symbols(scope)) {
        const std::string_view stored = sym->name ? sym->name : "";
        // For "p__main", the stored "_ada_p__main__2" passes: five characters are skipped, the
        // name follows, and "__2" is ignorable. The prefix tests come first, so neither substr can
        // start past the end. A symbol offered in both rounds is dropped by the collector as
        // identical.
        if (stored.starts_with("_ada_") && stored.substr(5).starts_with(name) &&
            is_ignorable_name_suffix(stored.substr(5 + name.size())))
            pass.offer(sym, domain);
    }
    pass.finish();
}

// Offers every symbol of the name in the object files' global or static blocks, expanding units as needed.
void add_file_scope_matches(candidate_collector& into, std::string_view name, symbol_domain domain, block_index index,
                            bool wild)
{
    const symbol_name_compare match = wild ? ada_wild_name_compare : ada_full_name_compare;
    // Partial symbols are sorted with case folded, where the names that one full match accepts need not lie
    // together ("p___XB" and "p___XR_" on either side of "p___XVE"): they are searched whole.
    const symbol_name_compare ordered = nullptr;
    for (objfile* file : current_objfiles()) {
        // Blocks that the lazy reader has reported, so that the loop over the units below does not
        // offer their symbols a second time.
        std::set<const block*> searched;
        if (const lazy_symbol_ops* lazy = file->lazy_symbols()) {
            // Finds at file scope carry a null block, by which later steps can tell them from
            // finds in an enclosing block.
            candidate_collector::block_pass pass(into, nullptr);
            lazy->map_matching(
                file, name, domain, index == GLOBAL_BLOCK,
                [&](block* scope, symbol* sym) {
                    // Noted even when SYM is null. A null symbol closes the current block, so the
                    // argument rule is applied block by block and not over the whole file.
                    searched.insert(scope);
                    if (sym)
                        pass.offer(sym, domain);
                    else
                        pass.finish();
                    return false;
                },
                match, ordered);
            pass.finish();
        }
        // Units that were read whole, and any that the lazy reader does not offer.
        for (const symtab* table : file->all_primary_symtabs()) {
            // INDEX is GLOBAL_BLOCK or STATIC_BLOCK and picks the matching block of the unit's
            // vector.
            const block* scope = table->blockvector->blocks[index];
            if (searched.contains(scope))
                continue;
            candidate_collector::block_pass pass(into, nullptr);
            for (symbol* sym : block_symbols_matching(scope, name, match))
                pass.offer(sym, domain);
            pass.finish();
        }
    }
}

void add_global_candidates(candidate_collector& into, std::string_view name, symbol_domain domain, bool wild)
{
    add_file_scope_matches(into, name, domain, GLOBAL_BLOCK, wild);
    // The second round is for library-level subprograms, stored with "_ada_" in front. A wild
    // search has no need of it, as its comparison accepts the prefix.
    if (!into.found.empty() || wild)
        return;
    add_file_scope_matches(into, "_ada_" + std::string(name), domain, GLOBAL_BLOCK, false);
}

// A stub is no candidate beside its completion, nor a linker symbol beside its description.
void remove_extra_symbols(std::vector<block_symbol>& list)
{
    // Nameless symbols are never the same, so nothing is removed on the strength of two missing
    // names.
    auto same_name = [](const symbol* a, const symbol* b) {
        return a->name && b->name && std::string_view(a->name) == b->name;
    };
    for (std::size_t i = 0; i < list.size();) {
        const symbol* sym = list[i].sym;
        bool removed = false;
        for (std::size_t j = 0; j < list.size() && !removed; ++j) {
            if (j == i)
                continue;
            const symbol* other = list[j].sym;
            // The full type may stand before or after the stub, which is why J runs over the whole
            // list and not just over what follows I.
            if (sym->type && sym->type->is_stub() && other->type && !other->type->is_stub() && same_name(sym, other))
                removed = true;
            else if (sym->aclass == LOC_STATIC && type_name_or_empty(sym->type) == "<variable, no debug info>" &&
                     same_name(sym, other) && other->aclass == sym->aclass && other->address == sym->address)
                removed = true;
        }
        // Erasing at once matters: of two equal entries without debug information the first is
        // removed, and the second then finds no partner and stays. Marking both first would lose
        // the entity.
        if (removed)
            list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
}

// An enumeration declared twice, as units that share a specification do, gives one literal.
bool are_identical_enumeration_literals(const std::vector<block_symbol>& list)
{
    // LIST must not be empty; the caller asks only with two or more entries.
    type* first = list.front().sym->type;
    if (!first || first->code() != TYPE_CODE_ENUM)
        return false;
    // The cheap tests come first. They also establish equal field counts, on which the indexing
    // into FIRST in the next loop depends.
    for (const block_symbol& entry : list) {
        type* t = entry.sym->type;
        if (!t || t->code() != TYPE_CODE_ENUM || entry.sym->constant != list.front().sym->constant ||
            t->nfields() != first->nfields())
            return false;
    }
    for (const block_symbol& entry : list) {
        type* t = entry.sym->type;
        for (std::size_t i = 0; i < t->fields().size(); ++i) {
            const field& mine = t->fields()[i];
            const field& theirs = first->fields()[i];
            if (mine.enumval() != theirs.enumval())
                return false;
            const std::string_view a = mine.name_or_empty();
            const std::string_view b = theirs.name_or_empty();
            // Literal names are compared without a trailing number: "red__2" is cut to "red" and
            // so equals "red".
            if (a.substr(0, strip_trailing_number_suffix(a, a.size())) !=
                b.substr(0, strip_trailing_number_suffix(b, b.size())))
                return false;
        }
    }
    return true;
}

// Works by elimination: a name with no "__" for which no symbol is found, either plain or with
// "_ada_" in front, is taken for a package. "pack__sub" is refused before any lookup.
bool is_package_name(std::string_view name)
{
    if (name.find("__") != std::string_view::npos)
        return false;
    if (lookup_symbol_in_language(name, nullptr, VAR_DOMAIN, language_number::c).sym)
        return false;
    return !lookup_symbol_in_language("_ada_" + std::string(name), nullptr, VAR_DOMAIN, language_number::c).sym;
}

// An old-style object renaming declared in another subprogram is not visible from FUNCTION_NAME.
bool old_renaming_is_invisible(const symbol* sym, std::string_view function_name)
{
    if (ada_parse_renaming(sym).kind != ada_renaming_kind::object)
        return false;
    const std::string_view name = type_name_or_empty(sym->type);
    const std::size_t renaming = name.find("___XR");
    std::string_view scope = name.substr(0, renaming);
    // For "main__r___XR" the marker is at 7, the last "__" before it at 4, and the scope becomes
    // "main". Leaving out the last character from the search makes sure that at least one
    // character of the renaming's name follows the separator.
    if (renaming != std::string_view::npos && renaming >= 3) {
        const std::size_t separator = name.substr(0, renaming - 1).rfind("__");
        if (separator != std::string_view::npos && separator + 3 <= renaming)
            scope = name.substr(0, separator);
    }
    // What a package declares is not local to a subprogram, so it stays visible.
    if (is_package_name(scope))
        return false;
    if (function_name.starts_with("_ada_"))
        function_name.remove_prefix(5);
    // A prefix is enough, so a renaming in "main" is also visible from the nested "main__inner".
    // The scope is stored without "_ada_", hence the removal above.
    return !function_name.starts_with(scope);
}

// A renaming hides the entity that it renames in the scope where it is declared.
void remove_irrelevant_renamings(std::vector<block_symbol>& list, const block* scope)
{
    // Entries are marked first and removed later, so the indexes hold while every renaming is
    // compared with the whole list.
    std::vector<bool> blanked(list.size(), false);
    bool any_renaming = false;
    for (std::size_t i = 0; i < list.size(); ++i) {
        const symbol* sym = list[i].sym;
        // Types are the old style of renaming and are dealt with at the end of this function.
        if (sym->aclass == LOC_TYPEDEF || !sym->name)
            continue;
        const std::string_view name = sym->name;
        const std::size_t k = name.find("___XR");
        if (k == std::string_view::npos)
            continue;
        any_renaming = true;
        // With "r___XR_x___XE" in the list K is 1, and a plain "r" from the same block is blanked.
        // Entries found at file scope all have a null block and so count as one scope.
        for (std::size_t j = 0; j < list.size(); ++j)
            if (j != i && list[j].sym->name && list[j].found_in == list[i].found_in &&
                std::string_view(list[j].sym->name).substr(0, k) == name.substr(0, k))
                blanked[j] = true;
    }
    // When a renaming of the new style was seen, the list is final and the test of the old style
    // is skipped.
    if (any_renaming) {
        std::vector<block_symbol> kept;
        for (std::size_t i = 0; i < list.size(); ++i)
            if (!blanked[i])
                kept.push_back(list[i]);
        list = std::move(kept);
        return;
    }

    // Visibility of an old-style renaming is judged from the enclosing function; without a named
    // one the list stays as it is.
    const symbol* function = scope ? block_containing_function(scope) : nullptr;
    if (!function || !function->name)
        return;
    std::erase_if(list, [&](const block_symbol& entry) {
        return entry.sym->aclass == LOC_TYPEDEF && old_renaming_is_invisible(entry.sym, function->name);
    });
}

bool is_array_descriptor(type* t)
{
    return t && ada_is_array_descriptor_type(t);
}

bool is_constrained_packed_array(type* t)
{
    return t && ada_is_constrained_packed_array_type(t);
}

} // namespace

std::vector<block_symbol> ada_lookup_symbol_list(std::string_view name, const block* scope, symbol_domain domain,
                                                 bool full_search)
{
    // Decided before the prefix goes: "standard__integer" contains "__" and must be matched in
    // full, while the bare "integer" left after the cut would count as wild.
    const bool wild = ada_wild_lookup(name);
    if (name.starts_with("standard__")) {
        name.remove_prefix(10);
        // A null scope skips the block walk, so a local entity of the same name cannot stand in
        // for the one in Standard.
        scope = nullptr;
    }
    candidate_collector collector;
    for (const block* b = scope; b; b = b->superblock) {
        add_block_matches(collector, b, name, domain, wild);
        // The block that holds the hiding match is still collected whole; what lies further out is
        // not looked at.
        if (collector.has_hiding_match())
            break;
    }
    // Any find in an enclosing block, even a mere function, keeps the files' blocks out of it.
    // Static blocks come last, when the global ones have given nothing either.
    if (collector.found.empty() && full_search) {
        add_global_candidates(collector, name, domain, wild);
        if (collector.found.empty())
            add_file_scope_matches(collector, name, domain, STATIC_BLOCK, wild);
    }

    std::vector<block_symbol> list = std::move(collector.found);
    if (list.size() >= 2)
        remove_extra_symbols(list);
    // Runs after the removal of stubs, because a single odd entry would make the literals differ.
    // The first one is kept.
    if (list.size() >= 2 && are_identical_enumeration_literals(list))
        list.resize(1);
    remove_irrelevant_renamings(list, scope);
    return list;
}

block_symbol ada_lookup_encoded_symbol(std::string_view encoded, const block* scope, symbol_domain domain)
{
    const std::vector<block_symbol> list = ada_lookup_symbol_list(encoded, scope, domain, true);
    if (list.empty())
        return {};
    // The list begins with the innermost finds, so the front is the nearest candidate; an empty
    // list gives an empty block_symbol.
    block_symbol first = list.front();
    fixup_symbol_section(first.sym, objfile_of(first.sym));
    return first;
}

block_symbol ada_lookup_symbol(std::string_view name, const block* scope, symbol_domain domain)
{
    // Folding has to come before encoding: "Pack.\"+\"" becomes "pack__Oadd", and folding
    // afterwards would spoil the capital "O" that marks an operator.
    return ada_lookup_encoded_symbol(ada_encode(ada_case_fold_name(name)), scope, domain);
}

block_symbol ada_lookup_nonlocal(std::string_view name, const block* scope, symbol_domain domain)
{
    // Starts at the static block and so passes over the locals; with a null scope the search goes
    // straight to the files.
    return ada_lookup_symbol(name, scope ? block_static_block(scope) : nullptr, domain);
}

void ada_iterate_symbols(const block* scope, std::string_view name, symbol_domain domain,
                         function_ref<bool(symbol*)> visit)
{
    // The name is taken as already encoded, and the files' blocks are not searched. VISIT ends the
    // iteration by returning false.
    for (const block_symbol& candidate : ada_lookup_symbol_list(name, scope, domain, false))
        if (!visit(candidate.sym))
            return;
}

minimal_symbol* ada_lookup_simple_minsym(std::string_view name)
{
    const bool wild = ada_wild_lookup(name);
    if (name.starts_with("standard__"))
        name.remove_prefix(10);
    for (objfile* file : current_objfiles())
        for (minimal_symbol& sym : file->msymbols) {
            // Trampolines are passed over, so that the symbol returned is not a mere jump to the
            // function of that name.
            if (sym.kind == minsym_solib_trampoline || !sym.name)
                continue;
            if (wild ? ada_wild_name_compare(sym.name, name) == 0 : ada_full_name_matches(sym.name, name))
                return &sym;
        }
    return nullptr;
}

bool ada_is_object_class(address_class aclass)
{
    // Static variables and constants fall to the default, so they answer false.
    switch (aclass) {
    case LOC_REGISTER:
    case LOC_ARG:
    case LOC_REF_ARG:
    case LOC_REGPARM_ADDR:
    case LOC_LOCAL:
    case LOC_COMPUTED: return true;
    default: return false;
    }
}

symbol* ada_find_type_symbol(std::string_view name)
{
    // A variable or function of the name is no answer, so anything but a typedef leads on to the
    // tags in STRUCT_DOMAIN. The result may be null.
    symbol* found = lookup_symbol_in_language(name, get_selected_block(), VAR_DOMAIN, language_number::c).sym;
    if (found && found->aclass == LOC_TYPEDEF)
        return found;
    return lookup_symbol_in_language(name, nullptr, STRUCT_DOMAIN, language_number::c).sym;
}

ada_renaming ada_parse_renaming(const symbol* sym)
{
    if (!sym)
        return {};
    std::string_view entity;
    ada_renaming_kind kind = ada_renaming_kind::none;
    // The character after "___XR" gives the kind. At the end of the text a type name still means
    // an object renaming, while a variable's name means none, hence the flag.
    auto kind_of = [](char letter, bool end_is_object) {
        switch (letter) {
        case '_': return ada_renaming_kind::object;
        case 'E': return ada_renaming_kind::exception;
        case 'P': return ada_renaming_kind::package;
        case 'S': return ada_renaming_kind::subprogram;
        case '\0': return end_is_object ? ada_renaming_kind::object : ada_renaming_kind::none;
        default: return ada_renaming_kind::none;
        }
    };
    switch (sym->aclass) {
    case LOC_STATIC:
    case LOC_LOCAL:
    case LOC_COMPUTED:
    case LOC_OPTIMIZED_OUT: {
        const std::string_view name = sym->name ? sym->name : "";
        const std::size_t found = name.find("___XR");
        if (found == std::string_view::npos)
            return {};
        const char letter = found + 5 < name.size() ? name[found + 5] : '\0';
        kind = kind_of(letter, false);
        if (kind == ada_renaming_kind::none)
            return {};
        // In "r___XR_pack__x___XE" the marker is at 1 and the entity starts at 7, right after "_".
        // In "e___XRE_err___XE" the letter takes one more place, so it starts at 8.
        const std::size_t start = found + (kind == ada_renaming_kind::object ? 6 : 7);
        entity = start <= name.size() ? name.substr(start) : std::string_view();
        break;
    }
    case LOC_TYPEDEF: {
        type* t = sym->type;
        // The old style is an enumeration with a single literal: the type's name tells the kind,
        // and the literal's name holds the entity and the steps.
        if (!t || t->code() != TYPE_CODE_ENUM || t->nfields() != 1)
            return {};
        const std::string_view name = type_name_or_empty(t);
        const std::size_t found = name.find("___XR");
        if (found == std::string_view::npos)
            return {};
        kind = kind_of(found + 5 < name.size() ? name[found + 5] : '\0', true);
        if (kind == ada_renaming_kind::none)
            return {};
        entity = t->fields().front().name_or_empty();
        if (entity.empty())
            return {};
        break;
    }
    default: return {};
    }
    // Searching from 1 keeps the renamed entity from being empty. Both views in the result point
    // into the name they were cut from and live no longer than it does.
    const std::size_t marker = entity.size() > 1 ? entity.find("___XE", 1) : std::string_view::npos;
    if (marker == std::string_view::npos)
        return {};
    return {.kind = kind, .renamed = entity.substr(0, marker), .expression = entity.substr(marker + 5)};
}

namespace {

// An old-style renaming is a type named after the scope of the renaming and the renaming.
symbol* find_scoped_renaming_symbol(const symbol* sym, const block* scope)
{
    const std::string_view name = sym->name ? sym->name : "";
    const symbol* function = scope ? block_containing_function(scope) : nullptr;
    // Outside any named function the renaming's type has no scope in front: "r" is sought as
    // "r___XR".
    if (!function || !function->name)
        return ada_find_type_symbol(std::string(name) + "___XR");

    const std::string_view function_name = function->name;
    std::size_t length = ada_name_prefix_len(function_name);
    // The suffixes come off from the outside in, since a number can follow the nesting mark.
    // "pack__procXnb" has its "X" at 10 after the "n" and "b" are passed, so the prefix is
    // "pack__proc" and the type sought is "pack__proc__r___XR".
    length = strip_trailing_number_suffix(function_name, length);
    length = strip_protected_body_suffix(function_name, length);
    std::size_t x = length;
    while (x > 0 && (function_name[x - 1] == 'b' || function_name[x - 1] == 'n'))
        --x;
    if (x > 1 && function_name[x - 1] == 'X') {
        const char before = function_name[x - 2];
        if ((before >= 'a' && before <= 'z') || (before >= 'A' && before <= 'Z') || (before >= '0' && before <= '9'))
            length = x - 1;
    }
    std::string_view prefix = function_name.substr(0, length);
    if (prefix.starts_with("_ada_") && prefix.size() > 5)
        prefix.remove_prefix(5);
    return ada_find_type_symbol(std::string(prefix) + "__" + std::string(name) + "___XR");
}

} // namespace

symbol* ada_find_renaming_symbol(symbol* sym, const block* scope)
{
    const std::string_view name = sym->name ? sym->name : "";
    // A symbol of the new style describes itself. The scoped type is tried next, and a type under
    // the plain name last, which counts only if its own name has the marker.
    if (name.find("___XR") != std::string_view::npos)
        return sym;
    if (symbol* renaming = find_scoped_renaming_symbol(sym, scope))
        return renaming;
    if (symbol* named = ada_find_type_symbol(name);
        named && named->name && std::string_view(named->name).find("___XR") != std::string_view::npos)
        return named;
    return nullptr;
}

value* ada_read_var_value(symbol* variable, frame_record* frame)
{
    // Without a frame there is no block from which a renaming could be sought.
    if (!frame)
        return default_read_var_value(variable, frame);
    const block* scope = get_frame_block(frame);
    symbol* renaming = scope ? ada_find_renaming_symbol(variable, scope) : nullptr;
    if (!renaming || !renaming->name)
        return default_read_var_value(variable, frame);

    // The renaming's own name, parsed, is the renamed object. A renaming of a renaming is followed only so far.
    static int depth = 0;
    constexpr int most_nested_renamings = 10;
    // The counter is shared by nested reads: depths 0 to 9 go through, and the next one throws, so
    // renamings that lead round in a circle end in an error instead of exhausting the stack.
    if (depth >= most_nested_renamings)
        throw_formatted_error("Could not find renamed symbol");
    // Restores the depth on every way out, an exception from the parse or the evaluation included.
    const scoped_restore nesting(depth, depth + 1);
    // TEXT is a view of this copy, which therefore has to live until the parse is done.
    const std::string name = renaming->name;
    std::string_view text = name;
    expression_ptr parsed = parse_expression_at(text, 0, scope, false);
    return evaluate_expression(*parsed);
}

bool ada_prefer_type(type* first, type* second)
{
    // The tests run from strongest to weakest and the first that decides wins: a missing type
    // loses, then void, then an unnamed type against a named one. False at the end means "not
    // better", so a tie leaves the second type in place.
    if (!second)
        return true;
    if (!first)
        return false;
    if (second->code() == TYPE_CODE_VOID)
        return true;
    if (first->code() == TYPE_CODE_VOID)
        return false;
    if ((type_name_or_empty(second).empty() && !type_name_or_empty(first).empty()) ||
        is_constrained_packed_array(first))
        return true;
    if (is_array_descriptor(first) && !is_array_descriptor(second))
        return true;
    return type_name_or_empty(first).find("___XR") != std::string_view::npos &&
           type_name_or_empty(second).find("___XR") == std::string_view::npos;
}

bool ada_is_array_or_access_to_array(type* t)
{
    if (!t)
        return false;
    t = check_typedef(t);
    // Goes through any number of access layers, resolving typedefs at each, so an access to an
    // access to an array is accepted too. A missing target ends the loop and gives false.
    while (t && (t->code() == TYPE_CODE_PTR || t->code() == TYPE_CODE_REF))
        t = check_typedef(t->target_type());
    return t && (t->code() == TYPE_CODE_ARRAY || is_array_descriptor(t));
}

} // namespace kiv

// Symbol lookup. Expanded symtabs are always searched before the lazy tables are asked, so that a name that is already
// known causes no further reading.
#include "symtab/lookup.h"

#include "arch/kivarch.h"
#include "common/scope_guard.h"
#include "lang/cxx/lookup.h"
#include "lang/cxx/names.h"
#include "lang/language.h"
#include "symtab/lazy_symbols.h"
#include "symtab/name_cache.h"
#include "symtab/objfile.h"
#include "symtab/partial_symtab.h"
#include "symtab/shared_library.h"
#include "symtab/types_alone.h"
#include "value/members.h"
#include "value/type.h"
#include "value/type_lookup.h"

namespace kiv {

namespace {

block_symbol lookup_local_symbol(std::string_view name, const block* scope, symbol_domain domain,
                                 language_number language)
{
    const block* static_block = block_static_block(scope);
    if (!static_block)
        return {};

    bool has_imports = language == language_number::cplus || language == language_number::fortran;
    const char* name_space = block_scope(scope);
    for (const block* b = scope; b != static_block; b = b->superblock) {
        block_symbol found = lookup_symbol_in_block(name, b, domain);
        if (!found && has_imports)
            found = cp_lookup_symbol_imports_or_template(name_space, name, b, domain);
        // An inlined function cannot see the locals of its caller.
        if (found || block_is_inlined(b))
            return found;
    }
    return {};
}

// The block that holds "this", when the name is a member of its object; else null.
const block* block_of_this_with_member(std::string_view name, const block* scope, const language_record* language)
{
    const block_symbol this_symbol = lookup_language_this(language, scope);
    if (!this_symbol)
        return nullptr;
    type* object = check_typedef(this_symbol.sym->type);
    if (object->code() == TYPE_CODE_PTR || object->code() == TYPE_CODE_REF)
        object = check_typedef(object->target_type());
    if (!object->is_struct_or_union())
        throw_formatted_error("Internal error: `%s' is not an aggregate", language->la_this_name);
    return check_field(object, name) ? this_symbol.found_in : nullptr;
}

void pre_expand(objfile* file, block_index index, std::string_view name, symbol_domain domain)
{
    if (const lazy_symbol_ops* lazy = file->lazy_symbols())
        lazy->pre_expand(file, index, name, domain);
}

type* find_transparent_type(block_index index, std::string_view name)
{
    auto is_definition = [](const symbol* sym) { return sym && !is_opaque_type(sym->type); };

    // A class that several units define completes a declaration with the definition of the first of them in the
    // reader's order of units, read or not, as other global names answer, so that which layout is shown does not
    // depend on which units were read before.
    for (objfile* file : current_objfiles()) {
        const lazy_symbol_ops* lazy = file->lazy_symbols();
        if (std::optional<symtab*> first =
                lazy ? lazy->lookup_symbol_in_unit_order(file, index, name, STRUCT_DOMAIN) : std::nullopt;
            first && *first)
            if (symbol* sym = lookup_block_symbol((*first)->blockvector->blocks[index], name, STRUCT_DOMAIN);
                is_definition(sym))
                return sym->type;
    }
    for (objfile* file : current_objfiles()) {
        pre_expand(file, index, name, STRUCT_DOMAIN);
        for (const symtab* table : primary_symtabs_for_lookup(file, STRUCT_DOMAIN))
            if (symbol* sym = lookup_block_symbol(table->blockvector->blocks[index], name, STRUCT_DOMAIN);
                is_definition(sym))
                return sym->type;
    }
    for (objfile* file : current_objfiles())
        if (symbol* sym = lookup_symbol_via_quick_fns(file, index, name, STRUCT_DOMAIN).sym; is_definition(sym))
            return sym->type;
    return nullptr;
}

} // namespace

std::string demangle_for_lookup(std::string_view name, language_number language)
{
    std::optional<std::string> stored_form;
    if (language != language_number::objc && language != language_number::ada)
        stored_form = demangle_in_language(name, language);
    if (!stored_form && language == language_number::cplus)
        stored_form = cp_canonicalize_string(name);
    return stored_form ? std::move(*stored_form) : std::string(name);
}

block_symbol lookup_symbol(std::string_view name, const block* scope, symbol_domain domain, fields_of_this members)
{
    return lookup_symbol_in_language(name, scope, domain, current_language->la_number, members);
}

namespace {

block_symbol lookup_symbol_as_stored(const std::string& name, const block* scope, symbol_domain domain,
                                     language_number language, fields_of_this members)
{
    if (block_symbol found = lookup_local_symbol(name, scope, domain, language))
        return found;

    // A unit may be in a language that this build lacks.
    const language_record* record = language_record_by_number(language);
    if (record && members == fields_of_this::stop_at)
        if (const block* home = block_of_this_with_member(name, scope, record))
            return {.found_in = home, .is_field_of_this = true};
    if (block_symbol found = (record ? record->la_lookup_nonlocal : basic_lookup_symbol_nonlocal)(name, scope, domain))
        return found;
    // Another file's static is not in scope, but showing it is more use than an error.
    return lookup_static_symbol(name, domain);
}

} // namespace

block_symbol lookup_symbol_in_language(std::string_view typed_name, const block* scope, symbol_domain domain,
                                       language_number language, fields_of_this members)
{
    const std::string name = demangle_for_lookup(typed_name, language);
    block_symbol found = lookup_symbol_as_stored(name, scope, domain, language, members);
    // A function that is named by its demangled linkage name may spell qualifiers otherwise than the canonical name.
    if (!found && !found.is_field_of_this && language == language_number::cplus)
        for (const std::string& spelling : cp_demangled_qualifier_orders(name))
            if (block_symbol other = lookup_symbol_as_stored(spelling, scope, domain, language, members))
                return other;
    return found;
}

symbol* lookup_block_symbol(const block* b, std::string_view name, symbol_domain domain)
{
    // A compiler may describe a parameter twice: as it is passed, and as the local that it is copied to. Likewise a
    // variable: as it is declared, and as it is defined. The second of each pair says more.
    symbol* second_best = nullptr;
    for (symbol* sym : block_symbols_named(b, name)) {
        // An inlined call's symbol names a block of its caller, not the function: the caller's scope must still find
        // the function itself.
        if (sym->is_inlined || !symbol_matches_domain(sym->language, sym->domain, domain))
            continue;
        const bool is_argument = b->function && sym->is_argument;
        if (!is_argument && sym->aclass != LOC_UNRESOLVED)
            return sym;
        if (is_argument || !second_best)
            second_best = sym;
    }
    return second_best;
}

block_symbol lookup_symbol_in_block(std::string_view name, const block* b, symbol_domain domain)
{
    symbol* sym = lookup_block_symbol(b, name, domain);
    return {fixup_symbol_section(sym, nullptr), sym ? b : nullptr};
}

block_symbol lookup_language_this(const language_record* language, const block* scope)
{
    for (const block* b = scope; b && language->la_this_name; b = b->superblock)
        if (block_symbol found = lookup_symbol_in_block(language->la_this_name, b, VAR_DOMAIN); found || b->function)
            return found;
    return {};
}

block_symbol basic_lookup_symbol_nonlocal(std::string_view name, const block* scope, symbol_domain domain)
{
    block_symbol found = lookup_symbol_in_static_block(name, scope, domain);
    return found ? found : lookup_symbol_global(name, scope, domain);
}

block_symbol lookup_symbol_in_static_block(std::string_view name, const block* scope, symbol_domain domain)
{
    const block* static_block = block_static_block(scope);
    return static_block ? lookup_symbol_in_block(name, static_block, domain) : block_symbol{};
}

block_symbol lookup_symbol_global(std::string_view name, const block* scope, symbol_domain domain)
{
    objfile* home = lookup_objfile_from_block(scope);
    block_symbol found = home ? library_global_lookup(home, name, domain) : block_symbol{};
    if (found)
        return found;

    // As with statics, a name that several units define is answered by the first of them in the reader's order of
    // units, read or not, so that the answer does not depend on which were read before.
    auto search = [&](objfile* file) {
        const lazy_symbol_ops* lazy = file->lazy_symbols();
        if (std::optional<symtab*> first =
                lazy ? lazy->lookup_symbol_in_unit_order(file, GLOBAL_BLOCK, name, domain) : std::nullopt;
            first && *first)
            if ((found = lookup_symbol_in_block(name, (*first)->blockvector->blocks[GLOBAL_BLOCK], domain)))
                return true;
        found = lookup_symbol_in_objfile_symtabs(file, GLOBAL_BLOCK, name, domain);
        if (!found)
            found = lookup_symbol_via_quick_fns(file, GLOBAL_BLOCK, name, domain);
        return static_cast<bool>(found);
    };
    kivarch_iterate_over_objfiles_in_search_order(home && home->arch ? home->arch : target_kivarch, search, home);
    return found;
}

block_symbol lookup_static_symbol(std::string_view name, symbol_domain domain)
{
    // Several units may each have a static of the name. Which one answers must not depend on which of them happen to
    // have been read: within an object file the first in the reader's order of units, read or not, answers, and the
    // object files are asked in their order.
    std::vector<objfile*> unordered;
    for (objfile* file : current_objfiles()) {
        const lazy_symbol_ops* lazy = file->lazy_symbols();
        std::optional<symtab*> first =
            lazy ? lazy->lookup_symbol_in_unit_order(file, STATIC_BLOCK, name, domain) : std::nullopt;
        if (first && *first)
            return lookup_symbol_in_block(name, (*first)->blockvector->blocks[STATIC_BLOCK], domain);
        // A name that the reader's index lacks may still be in a symtab.
        if (block_symbol found = lookup_symbol_in_objfile_symtabs(file, STATIC_BLOCK, name, domain))
            return found;
        if (!first)
            unordered.push_back(file);
    }
    for (objfile* file : unordered)
        if (block_symbol found = lookup_symbol_via_quick_fns(file, STATIC_BLOCK, name, domain))
            return found;
    return {};
}

block_symbol lookup_symbol_in_objfile_symtabs(objfile* file, block_index index, std::string_view name,
                                              symbol_domain domain)
{
    pre_expand(file, index, name, domain);
    if (domain == STRUCT_DOMAIN) {
        for (const symtab* table : primary_symtabs_for_lookup(file, domain))
            if (block_symbol found = lookup_symbol_in_block(name, table->blockvector->blocks[index], domain))
                return found;
        return {};
    }
    // The types of a unit read alone hold every type that the whole unit would, with names that no partial symbol has:
    // those of classes' members. Where they have the name, the answer is the whole unit's, from them when they may
    // stand for it.
    for (const placed_symtab& placed : primary_symtabs_in_place(file)) {
        const symtab* table = placed.table;
        block_symbol found = lookup_symbol_in_block(name, table->blockvector->blocks[index], domain);
        if (!found)
            continue;
        if (!placed.types_of || types_alone_may_answer(placed.types_of, name))
            return found;
        // Read whole, the unit takes that place.
        table = psymtab_expand(placed.types_of);
        if (table && table->primary)
            if (block_symbol whole = lookup_symbol_in_block(name, table->blockvector->blocks[index], domain))
                return whole;
    }
    return {};
}

block_symbol lookup_symbol_via_quick_fns(objfile* file, block_index index, std::string_view name, symbol_domain domain)
{
    const lazy_symbol_ops* lazy = file->lazy_symbols();
    const symtab* table = lazy ? lazy->lookup_symbol(file, index, name, domain) : nullptr;
    if (!table)
        return {};
    // A reader may have filed the symbol under the other block.
    for (block_index tried : {index, index == GLOBAL_BLOCK ? STATIC_BLOCK : GLOBAL_BLOCK})
        if (block_symbol found = lookup_symbol_in_block(name, table->blockvector->blocks[tried], domain))
            return found;
    throw_formatted_error("Internal: %s symbol `%s' found in %s psymtab but not in symtab.\n"
                          "%s may be an inlined function, or may be a template function\n"
                          "(if a template, try specifying an instantiation: %s<type>).",
                          index == GLOBAL_BLOCK ? "global" : "static", name, table->filename, name, name);
}

symbol* lookup_symbol_in_objfile_from_linkage_name(objfile* file, std::string_view linkage_name)
{
    std::string name = demangle_for_lookup(linkage_name, current_language->la_number);
    objfile* parent = file->separate_debug_objfile_backlink ? file->separate_debug_objfile_backlink : file;
    for (objfile* member = parent; member; member = objfile_separate_debug_iterate(parent, member))
        for (block_index index : {GLOBAL_BLOCK, STATIC_BLOCK})
            if (symbol* sym = lookup_symbol_in_objfile_symtabs(member, index, name, VAR_DOMAIN).sym)
                return sym;
    return nullptr;
}

objfile* lookup_objfile_from_block(const block* b)
{
    if (!b)
        return nullptr;
    objfile* file = get_block_symtab(block_global_block(b))->objfile;
    return file->separate_debug_objfile_backlink ? file->separate_debug_objfile_backlink : file;
}

void iterate_over_symbols(const block* b, std::string_view name, symbol_domain domain,
                          function_ref<bool(symbol*)> visit)
{
    for (; b; b = b->superblock)
        for (symbol* sym : block_symbols_named(b, name))
            if (symbol_matches_domain(sym->language, sym->domain, domain) && !visit(sym))
                return;
}

bool is_opaque_type(const type* tested)
{
    return tested && tested->is_struct_or_union() && tested->has_no_fields() && tested->has_no_methods() &&
           (tested->is_stub() || !tested->has(TYPE_STUB_SUPPORTED));
}

type* lookup_transparent_type(std::string_view name)
{
    return current_language->la_lookup_transparent_type(name);
}

type* basic_lookup_transparent_type(std::string_view name)
{
    type* found = find_transparent_type(GLOBAL_BLOCK, name);
    return found ? found : find_transparent_type(STATIC_BLOCK, name);
}

} // namespace kiv

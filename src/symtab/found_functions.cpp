#include "symtab/found_functions.h"

#include "lang/language.h"
#include "run/program_space.h"
#include "symtab/block.h"
#include "symtab/location_search.h"
#include "symtab/objfile.h"
#include "symtab/symbol.h"
#include "symtab/symtab.h"
#include "utility/ascii.h"

#include <algorithm>

namespace kiv {

namespace {

// The beginning of a name that every name answering to it shares (search_name_answers_to): up to the first
// character that may open a parameter list, a template's arguments or a word that names may leave out, without
// white space and in lower case.
std::string answering_key(std::string_view name)
{
    std::string key;
    for (const char c : name) {
        if (is_space(c))
            continue;
        if (!is_alnum(c) && c != '_' && c != ':' && c != '~' && c != '$' && c != '.')
            break;
        key += to_lower(c);
    }
    return key;
}

} // namespace

const std::vector<symtab*>& found_function_index::tables_of_file(const char* filename)
{
    auto [known, is_new] = tables_by_file_.try_emplace(filename);
    if (is_new)
        known->second = collect_symtabs_for_file(filename);
    return known->second;
}

const found_function_index::inlined_copies& found_function_index::inlined_in(const blockvector* unit)
{
    auto [known, is_new] = inlined_by_unit_.try_emplace(unit);
    if (is_new)
        for (const block* b : unit->blocks)
            if (block_is_inlined(b))
                known->second.emplace(answering_key(symbol_search_name(b->function)), b->function);
    return known->second;
}

// As a lookup within the file's symtabs finds them: in each program space, each symtab's file scope and then the
// inlined copies in its unit.
std::vector<symbol*> found_function_index::functions_named(const std::vector<symtab*>& tables, std::string_view name)
{
    const scoped_restore_current_program_space keep_space;
    const std::string key = answering_key(name);
    std::vector<symbol*> functions;
    const auto take = [&](symbol* sym) {
        if (sym->aclass == LOC_BLOCK)
            functions.push_back(sym);
    };
    for (program_space& pspace : program_spaces) {
        if (pspace.executing_startup)
            continue;
        set_current_program_space(&pspace);
        for (const symtab* table : tables) {
            if (table->objfile->pspace != &pspace)
                continue;
            current_language->la_iterate_over_symbols(table->blockvector->static_block(), name, VAR_DOMAIN,
                                                      [&](symbol* sym) {
                                                          take(sym);
                                                          return true;
                                                      });
            auto [first, last] = inlined_in(table->blockvector).equal_range(key);
            for (; first != last; ++first)
                if (search_name_answers_to(symbol_search_name(first->second), name))
                    take(first->second);
        }
    }
    return functions;
}

std::optional<linespec_result> found_function_index::decode(const symbol* found, std::string_view location_text,
                                                            unsigned flags)
{
    const std::string_view name = found->name;
    if (!location_finds_stored_name(name, *current_language))
        return std::nullopt;
    const std::vector<symtab*>& tables = tables_of_file(found->symtab->filename);
    std::vector<symbol*> functions = functions_named(tables, name);
    // A name that does not find its own function is left to the decoder, which says what it finds instead.
    if (std::ranges::find(functions, found) == functions.end())
        return std::nullopt;
    return decode_found_functions({.file_name = found->symtab->filename,
                                   .file_tables = tables,
                                   .function_name = name,
                                   .functions = std::move(functions),
                                   .location_text = location_text},
                                  flags);
}

} // namespace kiv

#include "symtab/found_functions.h"

#include "common/names.h"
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

// A digest of the part of a name that every name answering to it shares (compare_names_ignoring_space): the name up to
// its first parenthesis, where the wanted name may end, without white space, without the words that either may leave
// out, and in lower case.
std::uint64_t answering_key(std::string_view name)
{
    std::uint64_t key = 14695981039346656037u;
    bool type_may_start = false;
    for (std::size_t at = 0; at < name.size();) {
        const char c = name[at];
        if (is_space(c)) {
            ++at;
        } else if (const std::size_t word = optional_word_length(name.substr(at), type_may_start)) {
            at += word;
            type_may_start = false;
        } else if (c == '(') {
            break;
        } else {
            key = (key ^ static_cast<unsigned char>(to_lower(c))) * 1099511628211u;
            type_may_start = c == ',' || c == '<';
            ++at;
        }
    }
    return key;
}

} // namespace

found_function_index::found_function_index(std::span<const symbol* const> found)
{
    for (const symbol* sym : found)
        wanted_.insert(answering_key(sym->name));
}

const found_function_index::file_tables& found_function_index::tables_of_file(const char* filename)
{
    auto [known, is_new] = files_.try_emplace(filename);
    file_tables& file = known->second;
    if (!is_new)
        return file;
    file.tables = collect_symtabs_for_file(filename);
    for (const symtab* table : file.tables)
        if (!table->objfile->pspace->executing_startup && file.units.insert(table->blockvector).second)
            index_unit(table->blockvector);
    return file;
}

// As a lookup in the unit finds functions: in its file scope, its own and those of the units that it includes,
// and then among the copies inlined into its functions.
void found_function_index::index_unit(const blockvector* unit)
{
    if (!indexed_units_.insert(unit).second)
        return;
    const auto add = [&](symbol* sym) {
        if (sym->aclass != LOC_BLOCK)
            return;
        if (const std::uint64_t key = answering_key(symbol_search_name(sym)); wanted_.contains(key))
            functions_.emplace(key, unit_function{sym, unit});
    };
    for (const block* scope : {unit->static_block(), unit->global_block()})
        for (symbol* sym : block_symbols(scope))
            if (symbol_matches_domain(sym->language, sym->domain, VAR_DOMAIN))
                add(sym);
    for (const block* b : unit->blocks)
        if (block_is_inlined(b))
            add(b->function);
}

std::vector<symbol*> found_function_index::functions_named(const file_tables& file, std::string_view name) const
{
    std::vector<symbol*> functions;
    auto [first, last] = functions_.equal_range(answering_key(name));
    for (; first != last; ++first)
        if (file.units.contains(first->second.unit) &&
            compare_names_ignoring_space(symbol_search_name(first->second.sym), name) == 0)
            functions.push_back(first->second.sym);
    return functions;
}

std::optional<linespec_result> found_function_index::decode(const symbol* found, std::string_view location_text,
                                                            unsigned flags)
{
    const std::string_view name = found->name;
    if (!location_finds_stored_name(name, *current_language))
        return std::nullopt;
    const file_tables& file = tables_of_file(found->symtab->filename);
    std::vector<symbol*> functions = functions_named(file, name);
    // A name that does not find its own function is left to the decoder, which says what it finds instead.
    if (std::ranges::find(functions, found) == functions.end())
        return std::nullopt;
    return decode_found_functions({.file_name = found->symtab->filename,
                                   .file_tables = file.tables,
                                   .function_name = name,
                                   .functions = std::move(functions),
                                   .location_text = location_text},
                                  flags);
}

} // namespace kiv

// The symbols of one block. A linear dictionary keeps their order, as a function's parameters need; a hashed one
// finds a name quickly.
#pragma once

#include "utility/ascii.h"
#include "utility/obstack.h"

#include <array>
#include <cstddef>
#include <span>
#include <string_view>

namespace kiv {

struct dictionary;
struct symbol;

// Compares a symbol's search name with the name that is looked for; 0 is a match.
using symbol_name_compare = int (*)(std::string_view search_name, std::string_view name);

struct dict_iterator {
    const dictionary* dict = nullptr;
    std::size_t index = 0; // of the bucket, or of the symbol
    symbol* current = nullptr;
};

// The symbols are given in the order in which they were read.
dictionary* dict_create_hashed(obstack& pool, std::span<symbol* const> symbols);
dictionary* dict_create_linear(obstack& pool, std::span<symbol* const> symbols);

// Only these two kinds can be added to. They grow in the pool.
dictionary* dict_create_hashed_expandable(obstack& pool);
dictionary* dict_create_linear_expandable(obstack& pool);
void dict_add_symbol(dictionary* dict, symbol* sym);
void dict_add_pending(dictionary* dict, std::span<symbol* const> symbols);

symbol* dict_iterator_first(const dictionary* dict, dict_iterator& iterator);
symbol* dict_iterator_next(dict_iterator& iterator);
symbol* dict_iter_match_first(const dictionary* dict, std::string_view name, symbol_name_compare compare,
                              dict_iterator& iterator);
symbol* dict_iter_match_next(std::string_view name, symbol_name_compare compare, dict_iterator& iterator);

// The number of symbols, but the number of buckets for a fixed hashed dictionary.
int dict_size(const dictionary* dict);

// Each byte in lower case, looked up rather than tested: every symbol name of a file is hashed through it.
inline constexpr auto lower_case_bytes = [] {
    std::array<unsigned char, 256> table{};
    for (std::size_t byte = 0; byte < table.size(); ++byte)
        table[byte] = static_cast<unsigned char>(to_lower(static_cast<char>(byte)));
    return table;
}();

// One step of every symbol-name hash.
constexpr unsigned name_hash_next(unsigned hash, char c)
{
    return hash * 67 + lower_case_bytes[static_cast<unsigned char>(c)] - 113;
}

// Names that differ only in case, white space, parameter list or Ada qualification hash alike.
unsigned dict_hash(std::string_view name);

// dict_hash of the symbol's search name, worked out once for each symbol.
unsigned symbol_search_hash(symbol* sym);

} // namespace kiv

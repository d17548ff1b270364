// Searching all the program's file-scope symbols with a regular expression.
#pragma once

#include "symtab/block.h"
#include "symtab/minimal_symbol.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct symbol_search_result {
    struct entry {
        symbol* sym;
        block_index block;
    };

    std::vector<entry> symbols;                 // by unit and block, and by name within each
    std::vector<minimal_symbol*> non_debugging; // those that have no full symbol, in order of address
};

// An empty expression matches everything. With `files`, only source files of those base names are searched.
symbol_search_result search_symbols(std::string_view regexp, search_domain kind,
                                    std::span<const std::string_view> files = {});

// Gives the name of a C++ operator the spacing with which it is stored; any other expression stays as it is.
std::string normalize_operator_spacing(std::string_view regexp);

} // namespace kiv

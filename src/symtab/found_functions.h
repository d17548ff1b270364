// Breakpoints on many functions that a search of the symbols found. Each is named again by a location FILE:'NAME',
// which decoding would look up afresh over the whole program: here the symtabs of each file are collected once, and
// each unit's inlined copies are indexed by name once, so that each function costs in proportion to what it names.
#pragma once

#include "symtab/location.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kiv {

struct block;
struct blockvector;
struct symbol;
struct symtab;

// Lives for one command: it knows the symtabs and blocks as they stood when it collected them.
class found_function_index {
public:
    // What the location of the found function, FILE:'NAME' with FILE its symtab's file name and NAME its stored name,
    // decodes to; nothing where only decoding that text can tell, as for a name that the lookup would spell otherwise.
    std::optional<linespec_result> decode(const symbol* found, std::string_view location_text, unsigned flags);

private:
    using inlined_copies = std::unordered_multimap<std::string, symbol*>;

    const std::vector<symtab*>& tables_of_file(const char* filename);
    const inlined_copies& inlined_in(const blockvector* unit);
    std::vector<symbol*> functions_named(const std::vector<symtab*>& tables, std::string_view name);

    std::unordered_map<std::string, std::vector<symtab*>> tables_by_file_;
    std::unordered_map<const blockvector*, inlined_copies> inlined_by_unit_;
};

} // namespace kiv

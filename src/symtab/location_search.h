// What the names in a location specification stand for. Every program space that is not still starting up is
// searched, and is made current meanwhile: the caller restores the current one.
#pragma once

#include "symtab/minimal_symbol.h"
#include "utility/function_ref.h"

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct language_record;
struct program_space;

// What holds throughout one decoding.
struct location_context {
    const language_record* language = nullptr;
    program_space* pspace = nullptr;
    symtab* default_symtab = nullptr;
    int default_line = 0;
    bool function_first_line = false;
    bool list_mode = false;
    bool out_of_line = false; // inlined copies are left out where there is an out-of-line one
};

struct function_matches {
    std::vector<symbol*> symbols;
    std::vector<minsym_and_objfile> minimal_symbols;
    std::vector<const symtab*> leading_units; // whose functions come first, in this order

    bool empty() const { return symbols.empty() && minimal_symbols.empty(); }
};

struct label_match {
    symbol* label = nullptr;
    symbol* function = nullptr;
};

std::vector<symtab*> collect_symtabs_for_file(std::string_view filename);
// Those of the units read so far.
std::vector<symtab*> collect_read_symtabs_for_file(std::string_view filename);
// Reads, in every program space, the units that include one of the files and have a function whose name, as the units
// not read know it, passes the test.
void read_units_of_files_in_every_space(std::span<const std::string_view> filenames,
                                        function_ref<bool(const char*)> may_hold);

// The functions and methods of that name in `files`, or anywhere when there are none; in list mode, any symbols.
function_matches find_location_symbols(const location_context& context, std::span<symtab* const> files,
                                       std::string_view name);
// Whether a location that names a function of a file by its name as stored finds just the functions of that name in
// the file's symtabs and their inlined copies, as an index of them would: no other spelling of the name is looked
// for, and no method gathers overloads of other names.
bool location_finds_stored_name(std::string_view name, const language_record& language);
// For names in the form in which they are stored.
function_matches find_symbols_for_names(const location_context& context, std::span<const std::string> names);

// In those functions; with none given, in the function of the selected frame.
std::vector<label_match> find_location_labels(const location_context& context, std::span<symbol* const> functions,
                                              std::string_view name);

// An order that is the same in every run and whatever was read before: by program space, by object file, the
// functions of the leading units first, and then in the reader's order of units.
void sort_matches(function_matches& matches);

program_space* program_space_of(const symbol* sym);

} // namespace kiv

// Finding what a name denotes at a place in the program, and finding symtabs by file name. Units are expanded as
// needed. A block may be null wherever it gives a scope. Nothing found is a null result.
#pragma once

#include "symtab/lazy_symbols.h"

#include <string>
#include <string_view>

namespace kiv {

struct language_record;

// What a lookup found, and the block in which it found it. A symbol that a block does not hold, such as a template
// parameter, comes with the block of the scope that was searched.
struct block_symbol {
    symbol* sym = nullptr;
    const block* found_in = nullptr;
    // The name is a member of the current method's object, and so hides whatever lies beyond the function: there is
    // no symbol, and the block is the one that holds "this". Only a lookup that stops at those members says so.
    bool is_field_of_this = false;

    explicit operator bool() const { return sym != nullptr; }
};

// Whether a lookup stops at a member of the current method's object, as an expression's name does, or passes over
// it to the names beyond the function.
enum class fields_of_this : bool { pass_over, stop_at };

// The "basenames-may-differ" setting.
extern bool basenames_may_differ;

// In the current language, or in the one given.
block_symbol lookup_symbol(std::string_view name, const block* scope, symbol_domain domain,
                           fields_of_this members = fields_of_this::pass_over);
block_symbol lookup_symbol_in_language(std::string_view name, const block* scope, symbol_domain domain,
                                       language_number language, fields_of_this members = fields_of_this::pass_over);

// The form under which a typed name is stored.
std::string demangle_for_lookup(std::string_view name, language_number language);

// In this one block. The second also finds the symbol's section.
symbol* lookup_block_symbol(const block* b, std::string_view name, symbol_domain domain);
block_symbol lookup_symbol_in_block(std::string_view name, const block* b, symbol_domain domain);

// The language's "this" in the function around the scope.
block_symbol lookup_language_this(const language_record* language, const block* scope);

// The scope's static block, then every global block.
block_symbol basic_lookup_symbol_nonlocal(std::string_view name, const block* scope, symbol_domain domain);
block_symbol lookup_symbol_in_static_block(std::string_view name, const block* scope, symbol_domain domain);
block_symbol lookup_symbol_global(std::string_view name, const block* scope, symbol_domain domain);
// In the static blocks of all files.
block_symbol lookup_static_symbol(std::string_view name, symbol_domain domain);

// In one object file: its expanded units, and its unexpanded ones.
block_symbol lookup_symbol_in_objfile_symtabs(objfile* file, block_index index, std::string_view name,
                                              symbol_domain domain);
block_symbol lookup_symbol_via_quick_fns(objfile* file, block_index index, std::string_view name, symbol_domain domain);
symbol* lookup_symbol_in_objfile_from_linkage_name(objfile* file, std::string_view linkage_name);

// For a block of a separate debug file, the program's own object file.
objfile* lookup_objfile_from_block(const block* b);

// Offers the symbols of that name in the block and those around it, until `visit` returns false.
void iterate_over_symbols(const block* b, std::string_view name, symbol_domain domain,
                          function_ref<bool(symbol*)> visit);

// A structure or union that was only declared.
bool is_opaque_type(const type* tested);
// The full definition of a structure or union tag.
type* lookup_transparent_type(std::string_view name);
type* basic_lookup_transparent_type(std::string_view name);

// The symtab of that file in the current program space; of a file that several units share, the one in the first
// of them in the reader's order of units, whatever was read before.
symtab* lookup_symtab(std::string_view filename);
// A symtab may be offered more than once.
void iterate_over_symtabs(std::string_view filename, symtab_visitor visit);
// The same among the units read so far.
void iterate_over_read_symtabs(std::string_view filename, symtab_visitor visit);
// Reads the units of the current program space that include one of the files and have a function whose name, as
// the units not read know it, passes the test.
void read_units_of_files(std::span<const std::string_view> filenames, name_matcher may_hold);
// Over the list from `first` up to `stop`; true when the visitor stopped.
bool iterate_over_some_symtabs(const source_file_query& query, symtab_visitor visit, symtab* first, symtab* stop);
// A file asked for by NAME, which the query borrows: an absolute one with its directory and its links resolved.
source_file_query query_of_file(std::string_view filename);
// Whether a recorded file is the one asked for. Its full name (null when not found) is fetched only if needed.
bool source_file_matches(const source_file_query& query, std::string_view filename,
                         function_ref<const char*()> get_fullname);
// Whether `filename` ends in `searched` at a directory boundary.
bool compare_filenames_for_search(std::string_view filename, std::string_view searched);

} // namespace kiv

// One symbol file loaded into a program space. It owns everything that was read from the file.
#pragma once

#include "common/basic_types.h"
#include "common/data_key.h"
#include "common/errors.h"
#include "symtab/byte_cache.h"
#include "symtab/linked_range.h"
#include "symtab/minimal_symbol.h"
#include "symtab/open_file.h"
#include "symtab/partial_symtab.h"
#include "symtab/symtab.h"
#include "utility/function_ref.h"
#include "utility/obstack.h"

#include <cstdint>
#include <ctime>
#include <deque>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace kiv {

// Moves on with every change that could alter what a symbol lookup finds: an object file made, freed, relocated or
// given symbols, a library's symbols added or dropped, an overlay mapped. What was decoded at one value of it would be
// decoded alike at the same value.
std::uint64_t symbol_state_stamp();
void note_symbol_state_change();

class minimal_symbol_index;
class name_cache;
class partial_name_index;
struct program_space;
struct sym_fns;

enum objfile_flag : unsigned {
    objfile_reordered = 0x01, // its functions need not be in address order
    objfile_shared = 0x02,
    objfile_read_now = 0x04, // expand every unit at once
    objfile_user_loaded = 0x08,
    objfile_psymtabs_read = 0x10,
    objfile_main = 0x20,
};

// A section that occupies memory in the program.
struct objfile_section {
    ruk_section* the_ruk_section = nullptr;
    kiv::objfile* objfile = nullptr;
    int ovly_mapped = 0; // for an overlay: -1 unknown, 0 unmapped, 1 mapped

    core_addr offset() const; // by which the section was moved
    core_addr address() const;
    core_addr end_address() const; // 0 for a section that ends with memory
    std::uint64_t wide_end_address() const; // 0x100000000 for one that ends with memory
    bool contains(core_addr pc) const;
    const char* name() const;
};

struct objfile_statistics {
    int minimal_symbols = 0, partial_symbols = 0, full_symbols = 0, stabs = 0, types = 0, string_table_bytes = 0;
};

struct objfile {
    objfile();
    ~objfile();

    std::string name;
    unsigned flags = 0; // of objfile_flag
    program_space* pspace = nullptr;
    ruk_file_ref oruk; // null for an anonymous object file
    kivarch* arch = nullptr;
    ruk_file_time mtime = 0; // of the file when it was read
    std::optional<std::uint32_t> crc32;
    std::optional<core_addr> entry_point;
    core_addr lowest_address = 0; // of a shared library
    const sym_fns* sf = nullptr;  // null when the format has no symbols

    obstack objfile_obstack{obstack::bulk_chunk_size, 0};
    bcache psymbol_cache, macro_cache, filename_cache;
    std::unique_ptr<name_cache> demangled_names;

    symtab* symtabs = nullptr;
    symtab* primary_symtabs = nullptr;
    partial_symtab* psymtabs = nullptr;
    std::uint64_t psymtab_list_changes = 0; // each unit added to the list or taken from it
    addrmap* psymtabs_addrmap = nullptr; // from address to partial_symtab
    partial_symbol_list global_psymbols, static_psymbols;
    // Where a unit has a global that the list holds for an earlier unit: a search by pattern reads such a unit too.
    std::vector<repeated_global> repeated_globals;
    std::unique_ptr<partial_name_index> partial_names; // made when first needed
    // Each unit whose types have been read alone, with the number of that reading, in the order of reading.
    std::vector<std::pair<partial_symtab*, std::uint64_t>> units_read_for_types;
    std::vector<symbol*> template_symbols; // those that are in no block, to be relocated with the rest
    std::vector<minimal_symbol> msymbols;  // in order of address
    std::unique_ptr<minimal_symbol_index> msymbol_index;

    // What the lists above point into.
    std::deque<symtab> symtab_storage;
    std::vector<std::unique_ptr<macro_set>> macro_tables;

    std::vector<objfile_section> sections;
    std::vector<core_addr> section_offsets; // by the open file's section index
    int sect_index_text = -1, sect_index_data = -1, sect_index_bss = -1, sect_index_rodata = -1;

    // The tree of separate debug files.
    objfile* separate_debug_objfile = nullptr;          // first child
    objfile* separate_debug_objfile_backlink = nullptr; // parent
    objfile* separate_debug_objfile_link = nullptr;     // next sibling

    objfile_statistics stats;
    data_registry module_data;

    // 0 for an index that names no section, as the four above may.
    core_addr section_offset(int index) const
    {
        return static_cast<std::size_t>(index) < section_offsets.size() ? section_offsets[index] : 0;
    }
    core_addr text_offset() const { return section_offset(sect_index_text); }

    // Null without a reader.
    const lazy_symbol_ops* lazy_symbols() const;

    auto all_symtabs() const { return linked_range<symtab, &symtab::next>(symtabs); }
    auto all_primary_symtabs() const { return linked_range<symtab, &symtab::next_primary>(primary_symtabs); }
    auto all_psymtabs() const { return linked_range<partial_symtab, &partial_symtab::next>(psymtabs); }
};

inline kivarch* objfile_arch(const objfile* file)
{
    return file->arch;
}

// A program space's object files in search order. The span lasts until one is made or freed.
std::span<objfile* const> program_space_objfiles(program_space* pspace);
std::span<objfile* const> current_objfiles();
// Whether answers must say which of the current object files with a file behind them they come from.
bool several_object_files_named();
// Gives the host back the pages of what the current object files have read straight from their host files; each is
// read again when it is next touched. A session so holds on to what it has made of its files, not to what it read.
void release_mapped_object_file_pages();
// The same once enough pages may have come in since then for their memory to count. Between small commands, giving
// back the few pages that each touches costs more than they hold, as the next one reads most of them again.
void release_mapped_object_file_pages_if_many();
// Whether the process holds so many more bytes of host files than `at_release`, just after pages were last given
// back, that giving them back again is worth the faults that bring most of them in again; so too where the host does
// not say.
bool many_file_bytes_since(std::int64_t at_release);
std::vector<objfile*> objfiles_of_all_spaces();

// The main symbol file, or null.
objfile* symfile_objfile();
objfile* symfile_objfile(program_space* pspace);
void set_symfile_objfile(objfile* file);

// Makes an object file at the end of the current program space's list.
objfile* allocate_objfile(ruk_file_ref file, unsigned flags);
void free_objfile(objfile* file);
void free_all_objfiles();
// Frees the object files of shared libraries, except those that the user loaded.
void objfile_purge_solibs();

// Before reading a changed file again: drops all that was read, and then takes the new file.
void release_objfile_contents(objfile* file);
void attach_objfile_file(objfile* file, ruk_file_ref open_file);

void add_separate_debug_objfile(objfile* file, objfile* parent);
// The next in a walk over `parent` and its separate debug files, which starts at `parent`; null at the end.
objfile* objfile_separate_debug_iterate(const objfile* parent, const objfile* current);

// Moves the object file and its separate debug files to new section offsets.
void objfile_relocate(objfile* file, std::span<const core_addr> new_offsets);

// Marks the map from addresses to sections as stale.
void objfiles_changed();
objfile_section* find_pc_section(core_addr pc);
bool in_plt_section(core_addr pc);

void init_entry_point_info(objfile* file);
std::optional<core_addr> entry_point_address_query();
core_addr entry_point_address();

bool objfile_has_partial_symbols(objfile* file);
bool objfile_has_full_symbols(const objfile* file);
// Either kind, in the file or its separate debug files.
bool objfile_has_symbols(objfile* file);

// Whether any object file of the current program space has them.
bool have_partial_symbols();
bool have_full_symbols();
bool have_minimal_symbols();
// Raises "No symbol table is loaded..." unless there are full or partial symbols.
void require_symbols(error_code code = error_code::generic);

} // namespace kiv

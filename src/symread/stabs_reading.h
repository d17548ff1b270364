// What the stabs readers share: the per-file record of the DBX reader, and the state of the definition and type
// parser while one table is read. Reading is single-threaded and reads one table at a time, so that state is one
// record for the whole program.
#pragma once

#include "common/basic_types.h"
#include "ruk/types.h"
#include "symread/stab_codes.h"
#include "utility/byte_order.h"
#include "utility/function_ref.h"
#include "value/type.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace kiv {

struct objfile;
struct partial_symtab;
struct ruk_section;
struct symbol;
struct symtab;
class symtab_builder;

// A header file met at an N_BINCL. Files that exclude it with N_EXCL use its types.
struct header_file_record {
    std::string name;
    std::uint32_t instance = 0;
    std::vector<type*> types;
};

// The DBX reader's record of one object file.
struct dbx_reader_info {
    core_addr text_addr = 0;
    std::uint32_t text_size = 0;
    int symbol_count = 0;
    std::span<const char> strings; // on the object file's pool, with a NUL beyond its end
    int symbol_size = 12;
    std::vector<header_file_record> header_files;
    ruk_section* text_section = nullptr;
    ruk_section* data_section = nullptr;
    ruk_section* bss_section = nullptr;
    ruk_section* stab_section = nullptr;          // one section, read whole, relocated where that is needed
    std::vector<ruk_section*> more_stab_sections; // or several, which are read one after another
    std::vector<byte> joined_sections;            // what those several hold, end to end
    byte_order order = byte_order::big;

    // They belong to the file, not to whichever file was read last.
    bool relocatable = false;
    bool function_relative_blocks = false;
    bool per_file_strings = false;
};

dbx_reader_info* dbx_reader_of(const objfile* file);
dbx_reader_info& dbx_make_reader(objfile* file);

// Where a unit's entries lie, kept with its partial symtab.
struct dbx_psymtab_location {
    std::uint32_t first_offset = 0; // in bytes
    std::uint32_t length = 0;       // in bytes
    std::uint32_t string_offset = 0;
    int symbol_size = 12;
    std::uint32_t file_string_offset = 0; // the string base in force when the file began
};

// A reference number made by a name "#N=".
struct symbol_reference {
    const char* text = nullptr;
    symbol* sym = nullptr;
    core_addr value = 0;
};

// A reference to a type number before its definition.
struct pending_type_fix {
    int file_number = 0;
    int type_number = 0;
    type* t = nullptr;
};

// The state of one reading of stabs.
struct stabs_reader_state {
    objfile* file = nullptr;
    dbx_reader_info* info = nullptr;
    int symnum = 0; // the entry being read, for complaints
    int processing_compiler = 0;
    symbol* current_symbol = nullptr;
    bool within_function = false;
    // Gives the next entry's name when a definition is continued over several entries.
    std::function<const char*()> next_string;

    std::vector<type*> file_types;     // of the current source file
    std::vector<int> header_index;     // header-file records by the file numbers of this read; entry 0 is the file
    std::vector<pending_type_fix> undefined_types;
    std::vector<type*> tag_stubs;      // structures, unions and enumerations referred to by tag alone
    std::array<std::vector<symbol*>, 127> global_chain;
    std::unordered_map<const symbol*, std::vector<symbol*>> common_members;
    const char* common_block_name = nullptr;
    std::size_t common_block_start = 0;
    std::vector<symbol_reference> references;
    int previous_stab_code = 0;

    // Of the partial-symbol pass, which closing a partial symtab consults.
    const char* last_function_name = nullptr;
    bool has_line_numbers = false;
};

extern stabs_reader_state stabs_state;

// The builder of the unit being read; an error when none is.
symtab_builder& stabs_builder();

// When the text is at a continuation mark, moves on to the next entry's name.
void stabs_continue(const char** text);

// The definition parser: the type grammar, structure bodies and symbols.

type* stabs_read_type(const char** text, objfile* file);
type** stabs_type_slot(int file_number, int type_number, objfile* file);
type* stabs_alloc_type(int file_number, int type_number, objfile* file);
longest stabs_read_number(const char** text, char end, int* bits, int twos_complement_bits);
// False on a malformed number.
bool stabs_read_type_number(const char** text, int numbers[2]);
type* stabs_error_type(const char** text, objfile* file);
void stabs_resolve_forward_types(objfile* file);
void stabs_propagate_length(type* t);
void stabs_complain_redefinition(type* t);

type* stabs_read_struct_body(const char** text, type* t, type_code code, objfile* file);
// None for a malformed list.
std::optional<std::vector<type*>> stabs_read_method_args(const char** text, objfile* file, bool* varargs);

symbol* stabs_define_symbol(core_addr value, const char* definition, int desc, int stab_type, objfile* file);
int stabs_register_number(const symbol* sym, kivarch* arch);
void stabs_begin_common_block(const char* name, objfile* file);
void stabs_end_common_block(objfile* file);
void stabs_bind_file_globals(objfile* file);
void stabs_start_file();
void stabs_end_file();
void stabs_reset_reader();
void stabs_clear_references();
void stabs_add_reference(int number, const char* text, symbol* sym, core_addr value);
symbol* stabs_find_reference(int number);
int stabs_reference_number(const char** text);

// The DBX reader's pieces that the others use.

// Null for a unit that was empty and discarded.
partial_symtab* dbx_close_partial_symtab(partial_symtab* pst, std::span<const char* const> include_names,
                                         std::int64_t capping_offset, core_addr capping_text,
                                         std::span<partial_symtab* const> dependencies, bool text_low_unset);
void dbx_expand_partial_symtab(partial_symtab* pst);
void process_one_symbol(int stab_type, int desc, core_addr value, const char* name,
                        std::span<const core_addr> section_offsets, objfile* file);
core_addr dbx_find_function_address(std::string_view name, std::string_view file_name, objfile* file);
// Names each constant of the enumeration type that a stab defines, TEXT being at the descriptor character: the
// constants are file-scope names too. NEXT_TEXT gives the text of the next entry, where the stab continues. A last
// name without a ':' ends the scan, or with NAME_MAY_END_TEXT is a constant.
void dbx_scan_enumeration_constants(const char* text, bool name_may_end_text, function_ref<const char*()> next_text,
                                    function_ref<void(std::string_view)> add_constant);
// For a reader that hands its own stretch of stabs to process_one_symbol: forgets what an earlier reading left, and
// finishes the unit that is open, if one is, at `end`.
void dbx_reset_expansion();
symtab* dbx_finish_unit(core_addr end, objfile* file);
void dbx_init_header_files();
void dbx_free_header_files();
void dbx_add_header_file_index(int index);

// The bytes of the file's stabs table; nothing when they cannot be read.
std::optional<std::span<const byte>> dbx_table_bytes(objfile* file, dbx_reader_info& info);
stab_entry decode_stab_entry(std::span<const byte> table, std::size_t offset, byte_order order);
// The partial-symbol pass over a whole table, with the minimal symbols that it finds.
void dbx_read_symbols(objfile* file, dbx_reader_info& info, std::span<const byte> table);
// Whether the format gives each function's blocks and lines relative to its start.
bool format_has_function_relative_blocks(const objfile* file);
// The entry's name, by the string base in force; "<bad string table offset>" when it lies outside the table.
const char* dbx_entry_name(const dbx_reader_info& info, std::uint32_t string_base, const stab_entry& entry, int symnum);

} // namespace kiv

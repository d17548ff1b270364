// Loading, discarding and re-reading symbol files, and the registry of the readers that understand them.
#pragma once

#include "lang/language_number.h"
#include "symtab/open_file.h"
#include "symtab/section_offsets.h"
#include "utility/byte_order.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

struct lazy_symbol_ops;
struct probe_reader_ops;

enum symfile_add_flag : unsigned {
    symfile_verbose = 0x02,        // the user asked: questions and progress messages are allowed
    symfile_main = 0x04,           // the program's main symbol file
    symfile_defer_bp_reset = 0x08, // the caller re-sets the breakpoints
    symfile_no_read = 0x10,        // read partial symbols only when they are needed
};

// The reader of one object-file flavour.
struct sym_fns {
    ruk_flavour sym_format_flavour = ruk_flavour::unknown;
    void (*sym_forget_state)(objfile* file) = nullptr; // before a main symbol file; optional
    void (*sym_begin_file)(objfile* file) = nullptr;
    void (*sym_load_symbols)(objfile* file, unsigned add_flags) = nullptr;
    void (*sym_lazy_psymbols)(objfile* file) = nullptr; // where sym_load_symbols leaves the partial symbols for later
    void (*sym_end_file)(objfile* file) = nullptr;
    void (*sym_set_offsets)(objfile* file, const section_addr_info& offsets) = nullptr;
    std::optional<file_segment_table> (*sym_segment_map)(ruk_file* file) = nullptr;
    void (*sym_load_line_tables)() = nullptr; // optional
    std::optional<std::span<const byte>> (*sym_relocate)(objfile* file, ruk_section* section) = nullptr;
    const probe_reader_ops* sym_probe_fns = nullptr;
    const lazy_symbol_ops* sym_lazy_fns = nullptr;
};

void add_symtab_fns(const sym_fns* reader);
// Null for an image format without symbols; an error for a format that no reader serves.
const sym_fns* find_sym_fns(ruk_file* file);

// Searches PATH and checks the format; failures are errors.
ruk_file_ref symfile_ruk_open(std::string_view name);
// Null on failure.
ruk_file_ref ruk_open_maybe_remote(std::string_view name);

// `addresses` says where sections are loaded; empty leaves them where the file has them.
objfile* symbol_file_add(ruk_file_ref file, unsigned add_flags, section_addr_info addresses, unsigned objfile_flags,
                         objfile* parent = nullptr);
objfile* symbol_file_add_from_name(std::string_view name, unsigned add_flags, section_addr_info addresses,
                                   unsigned objfile_flags);
void symbol_file_add_separate(ruk_file_ref file, unsigned add_flags, objfile* parent);
void symbol_file_add_main(std::string_view name, bool from_tty);
void symbol_file_add_main_with_flags(std::string_view name, bool from_tty, unsigned objfile_flags);
void symbol_file_clear(bool from_tty);
void symbol_file_command(std::string_view args, bool from_tty);

// Ends the line that "Reading symbols from ..." began.
void finish_reading_message(objfile* file);

// Reads again the object files that changed on disk.
void reread_symbols();
// Tells everything that holds symbols that they are gone.
void clear_symtab_users(unsigned add_flags);

// A debug section's contents with its relocations applied; nothing when it has none.
std::optional<std::span<const byte>> symfile_relocate_debug_section(objfile* file, ruk_section* section);
std::optional<std::span<const byte>> default_symfile_relocate(objfile* file, ruk_section* section);

// Selects the language of the program's main function.
void set_initial_language();
language_number deduce_language_from_filename(std::string_view filename);
void add_filename_language(std::string_view extension, language_number language);
void register_file_language_commands();

} // namespace kiv

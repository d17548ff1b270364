// The maintenance commands that dump and check the symbol tables.
#pragma once

#include <string_view>

namespace kiv {

struct objfile;

void maintenance_print_symbols(std::string_view args, bool from_tty);
void maintenance_print_msymbols(std::string_view args, bool from_tty);
void maintenance_print_objfiles(std::string_view args, bool from_tty);
void maintenance_info_symtabs(std::string_view args, bool from_tty);

void maint_print_psymbols(std::string_view args, bool from_tty);
void maint_info_psymtabs(std::string_view args, bool from_tty);
void maint_check_symtabs(std::string_view args, bool from_tty);

// Opens the part of a "maintenance info" listing that belongs to one object file.
void print_objfile_heading(const objfile* file);

void print_objfile_statistics();
void print_symbol_bcache_statistics();

} // namespace kiv

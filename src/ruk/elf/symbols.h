// The symbols and relocations of an ELF file, as its format vector serves them.
#pragma once

#include "ruk/elf/elf.h"
#include "ruk/line_lookup.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// How many entries the table that a section header describes holds; none when it gives no entry size.
uint32_t ruk_elf_entry_count(const ruk_elf_section_header& table);
// How many symbols the file's static table holds; none when it has no such table.
uint32_t ruk_elf_symbol_count(const ruk_file* file);
// TABLE is the index of a symbol table's section header.
std::optional<std::vector<ruk_elf_sym>> ruk_elf_get_elf_syms(ruk_file* file, uint32_t table, uint32_t first,
                                                             uint32_t count);
// A symbol without a name of its own gets that of SECTION, if one is given.
const char* ruk_elf_sym_name(ruk_file* file, uint32_t table, const ruk_elf_sym& symbol,
                             const ruk_section* section = nullptr);

std::optional<ruk_symbol_table> ruk_elf_canonicalize_symtab(ruk_file* file);
std::optional<ruk_symbol_table> ruk_elf_canonicalize_dynamic_symtab(ruk_file* file);
ruk_symbol* ruk_elf_make_empty_symbol(ruk_file* file);
bool ruk_elf_is_local_label_name(ruk_file* file, std::string_view name);
std::string ruk_elf_print_symbol(ruk_file* file, const ruk_symbol* symbol, ruk_print_style style);

// With MAKE_DEFAULT a version named after the file is added, for a link to give to unversioned symbols.
bool ruk_elf_read_version_tables(ruk_file* file, bool make_default);
const char* ruk_elf_version_name(const ruk_file* file, uint16_t index);

std::optional<ruk_symbol_table> ruk_elf_get_synthetic_symtab(ruk_file* file, ruk_symbol_span symbols,
                                                             ruk_symbol_span dynamic_symbols);
// "NAME@plt" at ADDRESS in SECTION, for the symbol of a PLT relocation. An addend is printed in at least that many
// digits.
ruk_symbol* ruk_elf_make_plt_symbol(const ruk_reloc_entry& entry, ruk_section* section, ruk_vma address,
                                    int addend_digits);

std::optional<std::span<ruk_reloc_entry>> ruk_elf_canonicalize_reloc(ruk_file* file, ruk_section* section,
                                                                     ruk_symbol_span symbols);
std::optional<std::vector<ruk_reloc_entry*>> ruk_elf_canonicalize_dynamic_reloc(ruk_file* file,
                                                                                ruk_symbol_span symbols);
bool ruk_elf_is_dynamic_reloc_section(const ruk_section* section);
// The one table that relocates an output section: the REL one when it has one, else the RELA one, or none. A
// section with both has no single table; that is reported, and the REL one is the answer.
ruk_elf_section_header* ruk_elf_single_rel_hdr(const ruk_section* section);
// The special function of the kinds that need nothing special.
ruk_reloc_status ruk_elf_generic_reloc(ruk_reloc_entry& entry, ruk_reloc_context& context);

// The size of a symbol that may be a function in SECTION, at least 1; otherwise 0.
uint32_t ruk_elf_maybe_function_sym(const ruk_symbol* symbol, const ruk_section* section);
ruk_line_result ruk_elf_find_function(ruk_file* file, const ruk_section* section, ruk_symbol_span symbols,
                                      ruk_vma offset);
ruk_line_result ruk_elf_find_nearest_line(ruk_file* file, ruk_section* section, ruk_symbol_span symbols,
                                          ruk_vma offset);
ruk_line_result ruk_elf_find_symbol_line(ruk_file* file, ruk_symbol_span symbols, const ruk_symbol* symbol);
ruk_line_result ruk_elf_find_inliner_info(ruk_file* file);

} // namespace kiv

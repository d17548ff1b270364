// What the library tells its users about an ELF file beyond what every format has. Each query may be put to a file
// of any format, and finds nothing in the others.
#pragma once

#include "ruk/elf/constants.h"
#include "ruk/reloc.h"
#include "ruk/symbol.h"
#include "utility/function_ref.h"

#include <array>
#include <optional>
#include <span>
#include <vector>

namespace kiv {

// The counts and the index are wider than in the file, and hold the real values.
struct ruk_elf_header {
    std::array<byte, EI_NIDENT> e_ident{};
    uint16_t e_type = 0;
    uint16_t e_machine = 0;
    uint32_t e_version = 0;
    ruk_vma e_entry = 0;
    uint32_t e_phoff = 0;
    uint32_t e_shoff = 0;
    uint32_t e_flags = 0;
    uint32_t e_ehsize = 0;
    uint32_t e_phentsize = 0;
    uint32_t e_phnum = 0;
    uint32_t e_shentsize = 0;
    uint32_t e_shnum = 0;
    uint32_t e_shstrndx = 0;
};

struct ruk_elf_section_header {
    uint32_t sh_name = 0;
    uint32_t sh_type = 0;
    uint32_t sh_flags = 0;
    ruk_vma sh_addr = 0;
    ruk_position sh_offset = 0;
    uint32_t sh_size = 0;
    uint32_t sh_link = 0;
    uint32_t sh_info = 0;
    uint32_t sh_addralign = 0;
    uint32_t sh_entsize = 0;
    ruk_section* library_section = nullptr;
    std::span<const byte> contents = {}; // once a string table has been read; its last string is terminated
};

struct ruk_elf_program_header {
    uint32_t p_type = 0;
    uint32_t p_offset = 0;
    ruk_vma p_vaddr = 0;
    ruk_vma p_paddr = 0;
    uint32_t p_filesz = 0;
    uint32_t p_memsz = 0;
    uint32_t p_flags = 0;
    uint32_t p_align = 0;
};

struct ruk_elf_sym {
    uint32_t st_name = 0;
    ruk_vma st_value = 0;
    uint32_t st_size = 0;
    uint8_t st_info = 0;
    uint8_t st_other = 0;
    uint8_t st_target_internal = 0;
    uint32_t st_shndx = 0;

    uint8_t binding() const { return st_info >> 4; }
    uint8_t type() const { return st_info & 0xf; }
};

struct ruk_elf_symbol : ruk_symbol {
    ruk_elf_sym internal;
    uint16_t version = 0;
};

// Lets go of the regular symbols that ruk_canonicalize_symtab handed out, for a caller that has taken all it needs of
// them and keeps no pointer to one: they are read again if they are asked for again. False, and they stay, while
// relocations, a link or a cache of lines that were read refer to them.
bool ruk_elf_forget_symbols(ruk_file* file);

// Null for a symbol that no ELF file made, and for a synthetic one.
const ruk_elf_symbol* ruk_as_elf_symbol(const ruk_symbol* symbol);

const ruk_elf_header* ruk_get_elf_header(const ruk_file* file);
std::span<const ruk_elf_program_header> ruk_get_elf_phdrs(const ruk_file* file);
ruk_vma ruk_elf_min_page_size(const ruk_file* file);

const ruk_elf_section_header* ruk_get_elf_section_header(const ruk_section* section);
uint32_t ruk_get_elf_section_index(const ruk_section* section);
ruk_section* ruk_section_from_elf_index(const ruk_file* file, uint32_t index);

std::span<const byte> elf_file_build_id(const ruk_file* file);
// The descriptors of the static probes' notes, from the last in the file to the first.
std::vector<std::span<const byte>> elf_stapsdt_notes(const ruk_file* file);

// 0 when the attribute is absent.
uint32_t ruk_elf_get_obj_attr_int(const ruk_file* file, ruk_elf_attr_vendor vendor, uint32_t tag);

// With DYNAMIC, SECTION is itself a table of relocations (".rela.plt") and SYMBOLS the dynamic symbols.
std::optional<std::span<ruk_reloc_entry>> ruk_elf32_read_reloc_table(ruk_file* file, ruk_section* section,
                                                                     ruk_symbol_span symbols, bool dynamic);

// Hands ADD, in a fixed order, the ELF header and the program headers, then each section header followed by the
// section's contents, all as they lie in the file but with every file position left at 0. Always true. An output is
// summed once its headers have been written: its after-write hook is the place.
bool ruk_elf32_checksum_contents(ruk_file* file, function_ref<void(std::span<const byte>)> add);

// One segment that the output is to have. What is not given is worked out from the sections.
struct ruk_elf_segment_map {
    uint32_t p_type = 0;
    std::optional<uint32_t> p_flags = {};
    std::optional<ruk_vma> p_paddr = {};
    bool includes_file_header = false;
    bool includes_program_headers = false;
    std::vector<ruk_section*> sections = {};
    std::optional<uint32_t> p_align = {};
    std::optional<uint32_t> segment_size = {}; // of a segment without sections
    ruk_vma vaddr_offset = 0;                  // taken off the first section's addresses
    uint32_t reserved_header_size = 0;         // room kept for the headers at the start of the file
};
void ruk_record_phdr(ruk_file* file, ruk_elf_segment_map segment);
// The segment that an output's ".dynamic" section makes for the dynamic linker.
ruk_elf_segment_map ruk_elf_make_dynamic_segment(ruk_file* file, ruk_section* dynamic);
// The program header of the first segment of the output's map that holds SECTION; null when none does, or before the
// program headers are laid out.
const ruk_elf_program_header* ruk_elf_find_segment_containing_section(const ruk_file* file, const ruk_section* section);

} // namespace kiv

// Turning the section headers and the segments of an ELF file into the library's sections.
#pragma once

#include "ruk/elf/elf.h"
#include "ruk/section.h"

#include <span>
#include <string_view>
#include <vector>

namespace kiv {

struct ruk_elf_file_data;

// Makes the sections of one file. A header may first need those of the headers that it links to.
class ruk_elf_section_builder {
public:
    explicit ruk_elf_section_builder(ruk_file* file);

    // Does whatever the header calls for, once.
    bool section_from_shdr(uint32_t index);
    // The header's one ordinary section, which is made unless it exists; null on failure.
    ruk_section* make_section(uint32_t index);
    // Resolves the links between sections, once they all exist.
    bool setup_sections();

    ruk_elf_section_header& header(uint32_t index) { return headers[index]; }

private:
    struct group {
        uint32_t index;
        uint32_t flags;
        std::vector<uint32_t> members;
    };

    const char* name_of(uint32_t index);
    bool dispatch(uint32_t index);
    bool read_dynamic(uint32_t index);
    bool read_symbol_table(uint32_t index, uint32_t& table_index);
    bool read_extended_indices_of(uint32_t symtab);
    bool read_string_table(uint32_t index);
    bool read_relocations(uint32_t index);
    bool attach_relocations(uint32_t index);
    bool read_unknown(uint32_t index);
    void claim(uint32_t& table_index, uint32_t index);

    // In groups.cpp.
    bool read_group(uint32_t index);
    bool scan_groups();
    bool join_group(uint32_t index, ruk_section* section);
    const char* group_signature(const ruk_elf_section_header& group_header);
    bool link_groups();

    ruk_file* file;
    ruk_elf_file_data& elf;
    std::vector<ruk_elf_section_header>& headers;
    std::vector<bool> visited;
    int depth = 0;

    bool groups_scanned = false;
    std::vector<group> groups;
    std::vector<const group*> group_of; // by section index: the first group that lists it
};

bool ruk_elf_make_sections(ruk_file* file);
bool ruk_elf_section_from_shdr_default(ruk_elf_section_builder& builder, uint32_t index);

// The sections of a core file's segment, and those of its notes.
bool ruk_elf_section_from_phdr(ruk_file* file, const ruk_elf_program_header& segment, uint32_t index);
bool ruk_elf_make_section_from_phdr(ruk_file* file, const ruk_elf_program_header& segment, uint32_t index,
                                    std::string_view type_name);

// The type and flags that a section of a well-known name gets in an output file.
struct ruk_elf_special_section {
    enum match {
        exact,
        dotted,     // the name, alone or before a dot
        any_suffix, // but ".rel" does not claim the other names of sections that use RELA
        ends_with_suffix,
    };

    std::string_view prefix;
    match rule;
    uint32_t type;
    uint32_t flags;
    std::string_view suffix = {};
};

const ruk_elf_special_section*
ruk_elf_get_special_section(std::string_view name, std::span<const ruk_elf_special_section> table, bool uses_rela);
const ruk_elf_special_section* ruk_elf_get_sec_type_attr(const ruk_section* section);
uint32_t ruk_elf_default_section_type(uint32_t section_flags);

bool ruk_elf_new_section_hook(ruk_file* file, ruk_section* section);
bool ruk_elf_is_group_section(const ruk_section* section);

} // namespace kiv

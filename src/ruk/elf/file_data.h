// What the library keeps about an ELF file and about each of its sections.
#pragma once

#include "ruk/elf/attributes.h"
#include "ruk/elf/records.h"
#include "ruk/elf/strtab.h"
#include "ruk/file.h"
#include "ruk/line_lookup.h"
#include "ruk/section.h"

#include <optional>
#include <string>
#include <vector>

namespace kiv {

// The answer of the last search for the function around an address.
struct ruk_elf_function_cache {
    const ruk_section* section = nullptr;
    const ruk_symbol* function = nullptr;
    uint32_t size = 0;
    const char* file_name = "";
};

// A file's symbols grouped by the section that defines them, so that the symbols of one section are found by a
// binary search. The first head is a header whose count is the number of groups; each later head names the run of
// records, from FIRST on, of one section index.
struct ruk_elf_symbuf_head {
    uint32_t first = 0; // index into symbols
    uint32_t count = 0;
    uint32_t section_index = 0;
};

struct ruk_elf_symbuf_symbol {
    uint32_t name = 0; // offset in the symbol table's string table
    uint8_t info = 0;
    uint8_t other = 0;
};

struct ruk_elf_symbuf {
    std::vector<ruk_elf_symbuf_head> heads;
    std::vector<ruk_elf_symbuf_symbol> symbols;

    std::span<const ruk_elf_symbuf_head> groups() const { return std::span(heads).subspan(1); }
    std::span<const ruk_elf_symbuf_symbol> of(const ruk_elf_symbuf_head& group) const
    {
        return std::span(symbols).subspan(group.first, group.count);
    }
};

struct ruk_elf_file_data : ruk_private_data {
    uint32_t object_id = 0; // tells which back end's record this is the base of
    bool was_read = false;  // recognised from existing contents, rather than being made

    ruk_elf_header header;
    std::vector<ruk_elf_section_header> section_headers;
    std::vector<ruk_elf_program_header> program_headers;

    // Indices into section_headers; 0 for a table that the file does not have.
    uint32_t symtab_index = 0;
    uint32_t symtab_shndx_index = 0;
    uint32_t dynsym_index = 0;
    uint32_t versym_index = 0;
    uint32_t verdef_index = 0;
    uint32_t verneed_index = 0;

    std::vector<ruk_mapping> mapped_tables; // string tables read straight from the file
    void release_mapped_pages() override
    {
        for (const ruk_mapping& table : mapped_tables)
            table.release_pages();
    }

    // Each is read when it is first asked for. The regular symbols have storage of their own, as they are many and
    // may be let go again (ruk_elf_forget_symbols).
    std::optional<std::span<ruk_elf_symbol>> symbols;
    std::vector<ruk_elf_symbol> symbol_storage;
    std::optional<std::span<ruk_elf_symbol>> dynamic_symbols;
    std::unique_ptr<ruk_elf_symbuf> symbuf; // made when link-once sections are first compared
    bool versions_read = false;
    std::vector<ruk_elf_verdef> verdefs; // by version index less one
    std::vector<ruk_elf_verneed> verneeds;

    ruk_elf_attributes attributes;
    std::vector<byte> build_id;
    std::vector<std::vector<byte>> sdt_notes; // in the order of the file

    int core_signal_number = 0;
    int core_process_id = 0;
    int core_thread_id = 0;
    int qnx_current_tid = 1; // of the last status note, to which the register notes behind it belong
    std::optional<std::string> core_program_name;
    std::size_t core_program_name_room = 0; // what the note's field holds of a longer name; 0 for any length
    std::optional<std::string> core_command_line;

    ruk_line_cache stab_line_info;
    ruk_line_cache dwarf1_line_info;
    ruk_line_cache dwarf2_line_info;
    ruk_elf_function_cache last_function;

    // For writing and linking.
    std::vector<ruk_elf_segment_map> segment_map;
    std::optional<uint32_t> program_header_size;
    ruk_position next_file_pos = 0;
    std::unique_ptr<ruk_elf_strtab> output_strtab;       // of the section names, while the file is written
    std::vector<ruk_elf_section_header*> output_headers; // by output index, once the sections are numbered
    ruk_elf_section_header null_header, symtab_header, strtab_header, shstrtab_header, symtab_shndx_header;
    uint32_t strtab_index = 0;
    uint32_t shstrtab_index = 0;
    std::unique_ptr<ruk_string_table> symbol_strtab; // until it has been written
    uint32_t local_symbol_count = 0;
    uint32_t global_symbol_count = 0;
    std::vector<ruk_symbol*> section_symbols; // by section index: each section's own symbol
    bool (*after_write_hook)(ruk_file*) = nullptr;
    ruk_section* eh_frame_hdr = nullptr; // the output section, when a link makes one
    uint32_t verdef_count = 0;
    uint32_t verneed_count = 0;
    // A link that wants a segment made read-only after relocation says where it lies.
    bool make_relro = false;
    ruk_vma relro_start = 0;
    ruk_vma relro_end = 0;
    uint32_t stack_flags = 0;
    ruk_vma gp = 0;
    uint32_t gp_size = 0;
    std::optional<std::string> dt_name;
    bool flags_init = false; // e_flags has been set
    bool made_by_linker = false;
    bool bad_symtab = false;
    bool has_ifunc_or_unique_symbols = false;
};

struct ruk_elf_section_data : ruk_private_data {
    ruk_elf_section_header this_hdr;
    uint32_t this_index = 0;
    // The indices of the tables that relocate the section, or 0.
    uint32_t rel_index = 0;
    uint32_t rela_index = 0;
    // The headers of those tables in an output, and how many entries a link keeps for them.
    ruk_elf_section_header* rel_hdr = nullptr;
    ruk_elf_section_header* rela_hdr = nullptr;
    uint32_t rel_count = 0;
    uint32_t rela_count = 0;
    ruk_section* linked_to = nullptr; // by SHF_LINK_ORDER

    const char* group = nullptr;          // the name of the group that the section is in
    ruk_section* sec_group = nullptr;     // that group's own section
    ruk_section* next_in_group = nullptr; // the members form a ring, into which the group's section points
};

// Null unless the file, or the section's owner, is ELF.
ruk_elf_file_data* find_elf_data(const ruk_file* file);
ruk_elf_section_data* elf_section_data(const ruk_section* section);

inline ruk_elf_file_data& elf_data(const ruk_file* file)
{
    return static_cast<ruk_elf_file_data&>(*file->format_data);
}

byte_cursor elf_cursor(const ruk_file* file, std::span<const byte> bytes);

// A back end with fields of its own passes in its larger record.
bool ruk_elf_allocate_object(ruk_file* file, std::unique_ptr<ruk_elf_file_data> data);
bool ruk_elf_make_object(ruk_file* file);
bool ruk_elf_make_core_file(ruk_file* file);

// The string at OFFSET in the string table of that index; null when there is none.
const char* ruk_elf_string_from_elf_section(ruk_file* file, uint32_t index, uint32_t offset);
// The whole of that string table, whose last string ends within it or at the byte beyond; empty when there is none.
std::string_view ruk_elf_string_table(ruk_file* file, uint32_t index);

} // namespace kiv

// The XCOFF linker: its hash table and entries, the records it keeps for each input and each csect, and the entry
// points through which a link driver imports, exports, sizes and links.
//
// An input of the output's format is cut into csects, one section for each csect symbol, so that a link can keep,
// drop and place them one by one. Marking starts from the entry point and the exports and follows relocations; it
// also gives undefined symbols the definitions the linker makes itself: function descriptors in ".ds", and glue
// code in ".gl" with a TOC entry in ".tc" for functions that come from a shared object.
#pragma once

#include "ruk/coff/xcoff.h"
#include "ruk/link/link_info.h"
#include "ruk/string_table.h"

#include <unordered_map>

namespace kiv {

enum : uint32_t {
    XLF_REFERENCED = 0x1,
    XLF_DEFINED = 0x2,
    XLF_DEFINED_SHARED = 0x4,
    XLF_LOADER_RELOC = 0x8,
    XLF_ENTRY = 0x10,
    XLF_CALLED = 0x20,
    XLF_OWN_TOC_ENTRY = 0x40,
    XLF_IMPORTED = 0x80,
    XLF_EXPORTED = 0x100,
    XLF_LOADER_SYMBOL_BUILT = 0x200,
    XLF_MARKED = 0x400,
    XLF_HAS_SIZE = 0x800,
    XLF_DESCRIPTOR = 0x1000,
    XLF_MULTIPLY_DEFINED = 0x2000,
    XLF_RUNTIME_INIT = 0x4000,
    XLF_SYSCALL32 = 0x8000,
    XLF_SYSCALL64 = 0x10000,
    XLF_WAS_UNDEFINED = 0x20000,
    XLF_OUTPUT_CLAIMED = 0x40000,
};

// Storage-mapping classes.
enum : uint8_t {
    XMC_PR = 0,
    XMC_RO = 1,
    XMC_TC = 3,
    XMC_UA = 4,
    XMC_RW = 5,
    XMC_GL = 6,
    XMC_XO = 7,
    XMC_SV = 8,
    XMC_DS = 10,
    XMC_TC0 = 15,
    XMC_TD = 16,
    XMC_SV64 = 17,
    XMC_SV3264 = 18,
};

// Relocation types that the linker tells apart.
enum : uint8_t {
    R_POS = 0x00,
    R_NEG = 0x01,
    R_REL = 0x02,
    R_TOC = 0x03,
    R_GL = 0x05,
    R_TCL = 0x06,
    R_BA = 0x08,
    R_BR = 0x0a,
    R_RL = 0x0c,
    R_RLA = 0x0d,
    R_REF = 0x0f,
    R_TRL = 0x12,
    R_TRLA = 0x13,
    R_CREL = 0x17,
    R_RBR = 0x1a,
};

constexpr uint32_t xcoff_glue_code_size = 36;
constexpr uint32_t xcoff_function_descriptor_size = 12;
constexpr uint32_t xcoff_toc_entry_size = 4;

struct xcoff_link_entry : ruk_link_hash_entry {
    int32_t output_index = -1; // -2: must be written, a relocation that the linker made names it
    ruk_section* toc_section = nullptr;
    int32_t toc_offset = -1; // with XLF_OWN_TOC_ENTRY; otherwise, while writing, the TOC symbol's output index
    xcoff_link_entry* descriptor = nullptr; // of function code its descriptor, and the other way round
    xcoff_loader_symbol* loader_symbol = nullptr;
    int32_t loader_index = -1; // the import file's number until the loader symbol is built, then its index
    uint32_t flags = 0;
    uint8_t mapping_class = XMC_UA;

    bool is_defined() const { return type == ruk_link_hash_type::defined || type == ruk_link_hash_type::weak_defined; }
    bool is_undefined() const
    {
        return type == ruk_link_hash_type::undefined || type == ruk_link_hash_type::weak_undefined;
    }
};

struct xcoff_import_record {
    std::string path, file, member;
};

struct xcoff_archive_record {
    std::string import_path, import_file;
    bool shared_known = false, holds_shared = false;
};

struct xcoff_size_record {
    xcoff_link_entry* entry;
    uint32_t size;
};

class xcoff_link_table final : public ruk_link_hash_table {
public:
    ruk_string_table debug_strings{ruk_string_table::layout::xcoff};
    ruk_section* debug_section = nullptr;
    ruk_section* loader_section = nullptr;
    uint32_t loader_reloc_count = 0;
    xcoff_loader_header loader_header;
    ruk_section* linkage_section = nullptr;    // ".gl"
    ruk_section* toc_section = nullptr;        // ".tc"
    ruk_section* descriptor_section = nullptr; // ".ds"
    std::vector<xcoff_import_record> imports;
    uint32_t file_alignment = 0;
    bool text_read_only = false;
    bool runtime_linking = false;
    bool garbage_collected = false;
    std::vector<xcoff_size_record> sizes; // newest first
    std::unordered_map<const ruk_file*, xcoff_archive_record> archives;
    std::array<ruk_section*, 6> special_sections{};

private:
    ruk_link_hash_entry* new_entry() override { return memory.make<xcoff_link_entry>(); }
};

// What the linker keeps with each csect it makes.
struct xcoff_csect_data : coff_section_data {
    ruk_section* enclosing = nullptr; // none for common csects
    uint32_t enclosing_line_count = 0;
    uint32_t first_symbol = 0, last_symbol = 0;
};

// What sizing gathers while it gives entries their loader symbols.
struct xcoff_loader_builder {
    bool failed = false;
    ruk_file* output = nullptr;
    ruk_link_info* link = nullptr;
    uint32_t auto_export = 0;
    uint32_t count = 0;        // loader symbols so far
    std::vector<byte> strings; // the loader's string table
};

// Keeps an input's loaded entries through one pass of the link over them, whatever the pass calls.
class xcoff_entries_kept {
public:
    explicit xcoff_entries_kept(ruk_file* input) : data(coff_data(input)), was(data && data->keep_raw_symbols)
    {
        if (data)
            data->keep_raw_symbols = true;
    }
    ~xcoff_entries_kept()
    {
        if (data)
            data->keep_raw_symbols = was;
    }
    xcoff_entries_kept(const xcoff_entries_kept&) = delete;
    xcoff_entries_kept& operator=(const xcoff_entries_kept&) = delete;

private:
    coff_private_data* data;
    bool was;
};

// Unless the link keeps its inputs' memory, it lets an input's loaded entries go after each pass over them.
void xcoff_release_entries(const ruk_link_info& link, ruk_file* input);

xcoff_csect_data* xcoff_csect_of(const ruk_section* section);
// Where SECTION's contents lie in the output; 0 for the absolute and undefined sections.
ruk_vma xcoff_output_address(const ruk_section* section);
// R_TOC and its kin address a TOC entry rather than the symbol itself.
bool xcoff_is_toc_relative(uint16_t type);
// The csect entry of the csect symbol at INDEX, or null.
const coff_internal_aux* xcoff_csect_aux(std::span<const coff_entry> entries, uint32_t index);
xcoff_link_table* xcoff_link_table_of(ruk_link_info& link);
xcoff_link_entry* xcoff_entry(ruk_link_hash_entry* entry);

// The vectors' link operations.
ruk_link_hash_table_ptr xcoff_link_table_create(ruk_file* output);
bool xcoff_link_add_symbols(ruk_file* input, ruk_link_info& link);
bool xcoff_define_common_symbol(ruk_file* output, ruk_link_info& link, ruk_link_hash_entry& entry);
bool xcoff_final_link(ruk_file* output, ruk_link_info& link);

// What a link driver calls. Each answers true at once for an output of another format.
bool xcoff_record_symbol_size(ruk_file* output, ruk_link_info& link, ruk_link_hash_entry* entry, uint32_t size);
bool xcoff_import_entry(ruk_file* output, ruk_link_info& link, ruk_link_hash_entry* entry, ruk_vma value,
                        const char* path, const char* file, const char* member, uint32_t syscall_flags);
inline constexpr ruk_vma xcoff_no_value = 0xffffffff;
bool xcoff_export_entry(ruk_file* output, ruk_link_info& link, ruk_link_hash_entry* entry);
bool xcoff_count_loader_reloc(ruk_file* output, ruk_link_info& link, std::string_view name);
bool xcoff_record_assignment(ruk_file* output, ruk_link_info& link, std::string_view name);
bool xcoff_set_archive_import_path(ruk_link_info& link, ruk_file* archive, std::string_view path);
// The record of an archive, made the first time it is asked for.
xcoff_archive_record& xcoff_archive_record_lookup(xcoff_link_table& table, const ruk_file* archive);

struct xcoff_sizing_request {
    std::string library_path;
    const char* entry = nullptr;
    uint32_t file_alignment = 0;
    uint32_t max_stack = 0, max_data = 0;
    bool garbage_collect = false;
    uint16_t module_type = 0x314C;
    bool text_read_only = false;
    uint32_t auto_export = 0; // 1 most defined symbols, 2 every one
    bool runtime_linking = false;
    const char* init = nullptr; // the initialisation and termination functions that "__rtinit" names
    const char* fini = nullptr;
};
bool xcoff_size_dynamic_sections(ruk_file* output, ruk_link_info& link, const xcoff_sizing_request& request,
                                 std::array<ruk_section*, 6>& special_sections);

// Makes FILE, from ruk_create, an object in memory that defines "__rtinit".
bool xcoff_build_rtinit_file(ruk_file* file, const char* init, const char* fini, bool runtime_linking);

// Shared by the linker's own modules.
bool xcoff_set_import_file(ruk_link_info& link, xcoff_link_entry* entry, std::string_view path, std::string_view file,
                           std::string_view member);
bool xcoff_split_import_path(std::string_view path, std::string& directory, std::string& base);
bool xcoff_final_definition_p(ruk_file* input, xcoff_link_entry* entry, ruk_section* csect);
bool xcoff_auto_export_p(ruk_link_info& link, xcoff_link_entry* entry, uint32_t flags);
bool xcoff_shared_definition_p(const xcoff_link_entry* entry, const xcoff_loader_symbol& symbol);
size_t xcoff_first_reloc_at(std::span<const coff_internal_reloc> relocs, ruk_vma address);
std::optional<std::vector<coff_internal_reloc>> xcoff_read_csect_relocs(ruk_file* file, ruk_section* section,
                                                                        bool cache);
bool xcoff_keep_section(ruk_link_info& link, ruk_section* section);
bool xcoff_keep_symbol(ruk_link_info& link, xcoff_link_entry* entry);
bool xcoff_reloc_needs_loader_entry(const xcoff_link_table& table, const coff_internal_reloc& reloc,
                                    const xcoff_link_entry* entry);
bool xcoff_get_section_contents(ruk_file* file, ruk_section* section);
ruk_section* xcoff_csect_section(ruk_file* file, const coff_internal_aux& csect, const char* symbol_name);
bool xcoff_post_gc_symbol(xcoff_link_entry* entry, xcoff_loader_builder& builder);
void xcoff_put_loader_symbol_name(xcoff_loader_builder& builder, xcoff_loader_symbol& symbol, std::string_view name);
bool xcoff_keep_symbol_named(ruk_link_info& link, std::string_view name, uint32_t flags);
bool xcoff_keep_auto_exports(xcoff_link_entry* entry, xcoff_loader_builder& builder);
bool xcoff_section_is_marked(const ruk_section* section);
void xcoff_discard_unkept_sections(ruk_link_info& link);
bool xcoff_mark_everything(ruk_link_info& link);
std::string xcoff_loader_symbol_name(std::span<const byte> loader, const xcoff_loader_header& header,
                                     const xcoff_loader_symbol& symbol);

// Applies the relocations of one input section to CONTENTS, which start at the section's address.
bool xcoff_ppc_relocate_section(ruk_file* output, ruk_link_info& link, ruk_file* input, ruk_section* section,
                                std::span<byte> contents, std::span<const coff_internal_reloc> relocs);

void xcoff_write_loader_header(const xcoff_loader_header& header, std::span<byte> bytes);
void xcoff_write_loader_symbol(const xcoff_loader_symbol& symbol, std::span<byte> bytes);
void xcoff_write_loader_reloc(const xcoff_loader_reloc& reloc, std::span<byte> bytes);

} // namespace kiv

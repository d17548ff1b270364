// The 32-bit XCOFF format: its private record, its relocation kinds and what its archives and writer share with the
// object reader.
#pragma once

#include "ruk/coff/coff.h"

namespace kiv {

enum : uint32_t {
    STYP_PAD = 0x08,
    STYP_DWARF = 0x10,
    STYP_TEXT = 0x20,
    STYP_DATA = 0x40,
    STYP_BSS = 0x80,
    STYP_EXCEPT = 0x100,
    STYP_INFO = 0x200,
    STYP_LOADER = 0x1000,
    STYP_DEBUG = 0x2000,
    STYP_TYPCHK = 0x4000,
    STYP_OVRFLO = 0x8000,
    STYP_NOLOAD = 0x0002,
};

enum : uint8_t { XTY_ER = 0, XTY_SD = 1, XTY_LD = 2, XTY_CM = 3 };

// The last auxiliary entry of a csect symbol describes its csect; an external one is a global symbol as well.
inline bool xcoff_is_csect_class(uint8_t storage_class)
{
    return storage_class == C_EXT || storage_class == C_HIDEXT || storage_class == C_WEAKEXT;
}
inline bool xcoff_is_external_class(uint8_t storage_class)
{
    return storage_class == C_EXT || storage_class == C_WEAKEXT;
}
inline bool xcoff_is_function_type(uint16_t type)
{
    return (type & 0x30) == 0x20;
}

// A section header holds 16-bit counts: a section with this many relocations or line numbers or more has them
// counted in an overflow header instead.
constexpr bool xcoff_reloc_count_overflow(uint32_t count)
{
    return count >= 0xffff;
}

constexpr bool xcoff_line_count_overflow(uint32_t count)
{
    return count >= 0xffff;
}

struct xcoff_private_data : coff_private_data {
    bool full_aux_header = false;
    uint32_t toc = 0;
    int toc_section = 0;
    int entry_section = 0;
    uint32_t text_align_power = 2;
    uint32_t data_align_power = 0;
    uint16_t module_type = 0x314C; // "1L"
    uint16_t cpu_type = 0xFFFF;
    uint32_t max_data = 0;
    uint32_t max_stack = 0;

    // What a link keeps for each entry of an input's symbol table (auxiliary entries included).
    std::vector<ruk_section*> csects;           // the csect a symbol lives in
    std::vector<struct xcoff_link_entry*> link_entries; // of global symbols
    std::vector<uint32_t> line_counts;          // line records behind a function's own
    std::vector<int32_t> debug_indexes;         // -2 dropped from the output, else the ".debug" offset or -1
    uint32_t import_file_id = 0;                // of a shared object: its place in the import list
    bool linked_symbols = false;                // the symbol table was written by a link
};

xcoff_private_data* xcoff_data(const ruk_file* file);
bool xcoff_set_object_format(ruk_file* file);

// The relocation kind of an internal relocation, or null.
const ruk_reloc_howto* xcoff_rtype2howto(const coff_internal_reloc& reloc);
const ruk_reloc_howto* xcoff_reloc_name_lookup(ruk_file* file, std::string_view name);

// The ".loader" section: a header, the symbols, the relocations, the import files and the long names.
constexpr uint32_t xcoff_loader_header_size = 32;
constexpr uint32_t xcoff_loader_symbol_size = 24;
constexpr uint32_t xcoff_loader_reloc_size = 12;

struct xcoff_loader_header {
    uint32_t version = 0, symbol_count = 0, reloc_count = 0, import_length = 0, import_count = 0, import_offset = 0;
    uint32_t string_length = 0, string_offset = 0;
    uint32_t symbol_offset = 0, reloc_offset = 0; // not in the file: where the two tables start
};

struct xcoff_loader_symbol {
    std::array<byte, 8> name{}; // inline, or four zeros and an offset into the loader's string table
    uint32_t value = 0;
    int16_t section_number = 0;
    uint8_t type = 0; // the low three bits the kind; 0x08 weak, 0x10 exported, 0x20 entry, 0x40 imported
    uint8_t mapping_class = 0;
    uint32_t import_index = 0;
    uint32_t parameter_check = 0;
};

struct xcoff_loader_reloc {
    uint32_t address = 0;
    uint32_t symbol_index = 0; // 0 ".text", 1 ".data", 2 ".bss", then the loader symbols
    uint16_t type = 0;         // the size byte, then the relocation type
    int16_t section_number = 0;
};

xcoff_loader_header xcoff_read_loader_header(std::span<const byte> bytes);
xcoff_loader_symbol xcoff_read_loader_symbol(std::span<const byte> bytes);
xcoff_loader_reloc xcoff_read_loader_reloc(std::span<const byte> bytes);
std::optional<ruk_symbol_table> xcoff_canonicalize_dynamic_symtab(ruk_file* file);
std::optional<std::vector<ruk_reloc_entry*>> xcoff_canonicalize_dynamic_reloc(ruk_file* file,
                                                                            ruk_symbol_span symbols);
// The 32-bit R_POS of every dynamic relocation.
const ruk_reloc_howto* xcoff_dynamic_reloc_howto();

// Writes at the file's position the object that defines "__rtinit" for INIT and FINI (either may be null), and
// refers to "__rtld" when RTLD is set.
bool xcoff_build_rtinit_object(ruk_file* file, const char* init, const char* fini, bool rtld);

// Archives.
const ruk_target* xcoff_archive_check(ruk_file* file);
bool xcoff_slurp_armap(ruk_file* archive);
std::unique_ptr<ruk_archive_member> xcoff_read_ar_hdr(ruk_file* archive);
ruk_file* xcoff_openr_next_archived_file(ruk_file* archive, ruk_file* previous);
std::optional<ruk_file_status> xcoff_stat_arch_elt(ruk_file* member);
bool xcoff_write_archive_contents(ruk_file* archive);

// Writing.
bool coff_write_object_contents(ruk_file* file);
bool xcoff_set_section_contents(ruk_file* file, ruk_section* section, std::span<const byte> data,
                                ruk_position offset);
uint32_t xcoff_sizeof_headers(ruk_file* file, ruk_link_info* info);

extern const ruk_coff_backend xcoff_backend;

} // namespace kiv

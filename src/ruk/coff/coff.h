// What every format of the COFF family shares: the internal forms of its records, the back-end record through which
// the shared code reaches a format's own layout, the loaded symbol table, and the symbol records handed out.
#pragma once

#include "ruk/coff_symbols.h"
#include "ruk/file.h"
#include "ruk/reloc.h"
#include "ruk/section.h"
#include "ruk/symbol.h"
#include "ruk/target.h"

#include <array>
#include <deque>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace kiv {

enum : uint16_t {
    COFF_F_RELFLG = 0x0001,
    COFF_F_EXEC = 0x0002,
    COFF_F_LNNO = 0x0004,
    COFF_F_LSYMS = 0x0008,
    COFF_F_SHROBJ = 0x2000,
};

enum : uint8_t {
    C_NULL = 0,
    C_EXT = 2,
    C_STAT = 3,
    C_LABEL = 6,
    C_STRTAG = 10,
    C_UNTAG = 12,
    C_ENTAG = 15,
    C_HIDDEN_LABEL = 20,
    C_WEAKEXT_COFF = 23,
    C_BLOCK = 100,
    C_FCN = 101,
    C_FILE = 103,
    C_HIDEXT = 107,
    C_BINCL = 108,
    C_EINCL = 109,
    C_WEAKEXT = 111,
    C_DWARF = 112,
    C_WEAKEXT_NT = 127,
    C_BSTAT = 143,
};

struct coff_file_header {
    uint16_t magic = 0;
    uint16_t section_count = 0;
    uint32_t time_stamp = 0;
    uint32_t symbol_table_position = 0;
    uint32_t symbol_count = 0;
    uint16_t opt_header_size = 0;
    uint16_t flags = 0;
};

struct coff_opt_header {
    uint16_t magic = 0, version = 0;
    uint32_t text_size = 0, data_size = 0, bss_size = 0, entry = 0, text_start = 0, data_start = 0;
    uint32_t unused = 0;
    uint32_t toc = 0;
    uint16_t entry_section = 0, text_section = 0, data_section = 0, toc_section = 0, loader_section = 0,
             bss_section = 0;
    uint16_t text_align = 0, data_align = 0, module_type = 0, cpu_type = 0;
    uint32_t max_stack = 0, max_data = 0;
};

struct coff_section_header {
    std::array<byte, 8> name{};
    uint32_t physical_address = 0, virtual_address = 0, size = 0;
    uint32_t contents_position = 0, reloc_position = 0, line_position = 0;
    uint32_t reloc_count = 0, line_count = 0, flags = 0;
};

struct coff_internal_reloc {
    uint32_t address = 0;
    uint32_t symbol_index = 0;
    uint16_t type = 0;
    uint8_t size = 0; // 0x80 signed; the low five bits are the field's bits minus one
    uint8_t is_extern = 0;
    uint32_t offset = 0;
};

struct coff_symbol;

// One loaded entry of the symbol table. A field flagged as a link holds the index of the entry that it refers to,
// checked against the table when it was loaded.
struct coff_entry {
    uint32_t output_index = 0;
    bool fix_value = false, fix_tag = false, fix_end = false, fix_scnlen = false, fix_line = false;
    bool is_aux = false;
    coff_internal_symbol symbol{};
    coff_internal_aux aux{};
    const char* name = nullptr;    // resolved, for a symbol entry
    coff_symbol* owner = nullptr;  // the library symbol of a symbol entry
};

// The library symbol of a COFF-family file.
struct coff_symbol : ruk_symbol {
    coff_entry* native = nullptr; // the first of its entries, or null for a symbol the library made
    uint32_t native_index = 0;    // of that entry in the loaded table
    ruk_line_number* lineno = nullptr;
    bool done_lineno = false;
};

struct coff_section_data : ruk_private_data {
    std::vector<coff_internal_reloc> relocs;
    bool relocs_cached = false;
    ruk_vma last_offset = 0;
    uint32_t last_line_index = 0;
    const char* last_function = nullptr;
    int32_t line_base = 0;
    std::optional<std::string> comdat; // the name of the section's comdat group, in plain COFF
};

struct coff_private_data;

// The layout of one format of the family, reached through the vector's back-end pointer.
// What a COFF format makes of a symbol entry, where its storage class alone does not say.
enum class coff_symbol_classification { global, common, undefined, local, pe_section };

struct ruk_coff_backend {
    void (*read_file_header)(std::span<const byte>, coff_file_header&);
    void (*read_opt_header)(std::span<const byte>, coff_opt_header&);
    void (*read_section_header)(std::span<const byte>, coff_section_header&);
    void (*read_symbol_entry)(std::span<const byte>, coff_internal_symbol&);
    void (*read_aux_entry)(std::span<const byte>, int type, int storage_class, int index, int count,
                           coff_internal_aux&);
    void (*read_line_entry)(std::span<const byte>, coff_internal_line&);
    void (*read_reloc_entry)(std::span<const byte>, coff_internal_reloc&);
    void (*write_file_header)(const coff_file_header&, std::span<byte>);
    void (*write_opt_header)(const coff_opt_header&, std::span<byte>);
    // 0 when a count does not fit the header; the writer gives such counts an overflow header instead.
    unsigned (*write_section_header)(const ruk_file*, const coff_section_header&, std::span<byte>);
    void (*write_symbol_entry)(const coff_internal_symbol&, std::span<byte>);
    void (*write_aux_entry)(const coff_internal_aux&, int type, int storage_class, int index, int count,
                            std::span<byte>);
    void (*write_line_entry)(const coff_internal_line&, std::span<byte>);
    void (*write_reloc_entry)(const coff_internal_reloc&, std::span<byte>);
    unsigned file_header_size, opt_header_size, section_header_size;
    unsigned symbol_entry_size, aux_entry_size, reloc_entry_size, line_entry_size;
    unsigned file_name_length;
    bool long_file_names;
    bool long_section_names;
    unsigned default_align_power;
    bool names_in_strings;
    unsigned debug_name_prefix_size;
    bool (*check_file_header)(const coff_file_header&);
    bool (*set_arch_from_header)(ruk_file*, const coff_file_header&);
    coff_private_data* (*make_private_from_headers)(ruk_file*, const coff_file_header&, const coff_opt_header*);
    bool (*section_flags_from_header)(ruk_file*, const coff_section_header&, const char* name, ruk_section*,
                                      uint32_t* flags);
    void (*set_section_alignment)(ruk_file*, ruk_section*, const coff_section_header&);
    bool (*read_symbol_table)(ruk_file*);
    bool (*name_in_debug_section)(const coff_internal_symbol&);
    // True when the back end has linked the auxiliary entry itself.
    bool (*link_aux_entry)(std::span<coff_entry> table, const coff_entry& symbol, int aux_index, coff_entry& aux);
    // True when the back end has printed the auxiliary entry itself.
    bool (*print_aux_entry)(std::string& out, std::span<const coff_entry> table, const coff_entry& symbol,
                            const coff_entry& aux, int index);
    // Null where a symbol's storage class is written as it stands.
    coff_symbol_classification (*classify_symbol)(ruk_file*, const coff_internal_symbol&) = nullptr;
};

const ruk_coff_backend& coff_backend(const ruk_file* file);

// The format-private record of a COFF-family file.
struct coff_private_data : ruk_private_data {
    std::span<coff_symbol> symbols;             // in the file's pool
    std::vector<uint32_t> conversion;           // for each entry, the number of its library symbol
    uint32_t conversion_size = 0;
    ruk_position symbol_table_position = 0;
    std::vector<coff_entry> entries;            // once loaded; a link lets them go between its passes
    std::deque<std::string> entry_names;        // the names held inline, at which the entries point
    std::optional<std::vector<byte>> debug_names; // the ".debug" section, zero-terminated, once a name needs it
    bool entries_loaded = false;
    bool keep_raw_symbols = false;              // a pass of a link is working through the entries
    bool symbols_read = false;
    uint32_t entry_count = 0;
    uint32_t reloc_base = 0;
    uint32_t base_type_mask = 15, derived_shift = 4, derived_mask = 0x30, derived_step = 2;
    uint32_t symbol_entry_size = 18, aux_entry_size = 18, line_entry_size = 6;
    std::vector<byte> raw_symbols;
    std::optional<std::vector<byte>> strings; // the string table exactly as stored, its size word included
    uint32_t time_stamp = 0;
    ruk_line_cache dwarf_lines;
    ruk_line_cache stab_lines;
    bool recognized = false; // read from an existing file, which is never rewritten
    bool laid_out = false;   // positions of headers and contents are fixed
};

coff_private_data* coff_data(const ruk_file* file);

// The operations of the format vector that the family shares.
const ruk_target* coff_object_check(ruk_file* file);
std::optional<ruk_symbol_table> coff_canonicalize_symtab(ruk_file* file);
ruk_symbol* coff_make_empty_symbol(ruk_file* file);
ruk_symbol* coff_make_debug_symbol(ruk_file* file, std::span<const byte> data);
ruk_symbol_info_record coff_get_symbol_info(const ruk_symbol* symbol);
ruk_line_number* coff_get_lineno(ruk_file* file, const ruk_symbol* symbol);
std::string coff_print_symbol(ruk_file* file, const ruk_symbol* symbol, ruk_print_style style);
ruk_line_result coff_find_inliner_info(ruk_file* file);
// Without DWARF names the standard ones are searched; XCOFF passes its own.
ruk_line_result coff_find_nearest_line(ruk_file* file, ruk_section* section, ruk_symbol_span symbols,
                                       ruk_vma offset);

// What the format's own code builds on.
ruk_section* coff_section_by_number(const ruk_file* file, int number);
coff_symbol* coff_symbol_view(const ruk_symbol* symbol);
const std::vector<byte>* coff_read_string_table(ruk_file* file);
std::vector<coff_entry>* coff_load_symbol_entries(ruk_file* file);
// Lets the loaded entries go, unless the file's symbols point into them or a link still works through them; they
// are loaded again when next asked for.
void coff_free_symbol_buffers(ruk_file* file);
const char* coff_string_at(ruk_file* file, uint32_t offset);
// The relocations of SECTION in internal form; kept with the section when CACHE is set.
std::optional<std::vector<coff_internal_reloc>> coff_read_internal_relocs(ruk_file* file, ruk_section* section,
                                                                         bool cache);

// Entry points for a library user; the library's own linkers do not need them.
// Whether SECTION duplicates a link-once section seen before; it leaves the decision to the generic handling of
// duplicates, and so always answers false.
bool coff_link_once_check(ruk_file* file, ruk_section* section, ruk_link_info& link);
// The comdat name of a section of a plain COFF file, or null.
const std::string* coff_section_comdat(const ruk_file* file, const ruk_section* section);
// Copies of a symbol's loaded entry and of its INDEX-th auxiliary entry, with links as entry indexes.
bool coff_get_entry_info(ruk_file* file, const ruk_symbol* symbol, coff_internal_symbol& out);
bool coff_get_aux_info(ruk_file* file, const ruk_symbol* symbol, uint32_t index, coff_internal_aux& out);
// Sets the storage class of a symbol's entry; a symbol without one gets an entry of its own.
bool coff_set_symbol_class(ruk_file* file, ruk_symbol* symbol, uint8_t storage_class);
bool coff_is_local_label(ruk_file* file, std::string_view name);
uint32_t coff_headers_size(ruk_file* file, const ruk_link_info* link);
void coff_quiet_error_handler(std::string_view message);

// A line number as a symbol's list holds it: an entry with line 0 starts a function, and one after the start with
// line 0 ends the list.
struct ruk_line_number {
    uint32_t line = 0;
    coff_symbol* function = nullptr; // of a start
    ruk_vma offset = 0;              // of any other entry, from the start of its section
};

} // namespace kiv

// The format vector: one constant table of operations for each file format. Every slot starts out with the filler
// that suits a format without that feature, so a vector names only what its format can do.
#pragma once

#include "ruk/architecture.h"
#include "ruk/error.h"
#include "ruk/file.h"
#include "ruk/io.h"
#include "ruk/line_lookup.h"
#include "ruk/link/generic.h"
#include "ruk/reloc.h"
#include "ruk/section.h"
#include "ruk/symbol.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace kiv {

struct ruk_archive_member;
struct ruk_archive_index_entry;
struct ruk_elf_backend;
struct ruk_coff_backend;

// The fillers. Each takes its signature from the slot that it is put in.
template <typename Result, typename... Args>
Result ruk_invalid_operation(Args...)
{
    ruk_set_error(ruk_error_type::invalid_operation);
    return Result();
}

template <typename... Args>
bool ruk_generic_true(Args...)
{
    return true;
}

// False, zero, null, empty or nothing at all, and no error.
template <typename Result, typename... Args>
Result ruk_generic_none(Args...)
{
    return Result();
}

// A table that is there but has no entries.
template <typename Table, typename... Args>
std::optional<Table> ruk_generic_empty(Args...)
{
    return Table();
}

// The same fillers named by what they answer, for slots of any signature.
template <typename... Args>
bool ruk_invalid_operation_false(Args... args)
{
    return ruk_invalid_operation<bool>(args...);
}

template <typename Result, typename... Args>
Result ruk_invalid_operation_null(Args... args)
{
    static_assert(std::is_constructible_v<Result, std::nullptr_t> || std::is_constructible_v<Result, std::nullopt_t>);
    return ruk_invalid_operation<Result>(args...);
}

// A count of -1, or no table at all where the slot hands out a table.
template <typename Result, typename... Args>
Result ruk_invalid_operation_minus_one(Args... args)
{
    if constexpr (std::is_arithmetic_v<Result>) {
        ruk_set_error(ruk_error_type::invalid_operation);
        return Result(-1);
    } else {
        return ruk_invalid_operation<Result>(args...);
    }
}

template <typename Result, typename... Args>
Result ruk_generic_zero(Args... args)
{
    static_assert(std::is_arithmetic_v<Result>);
    return ruk_generic_none<Result>(args...);
}

template <typename... Args>
void ruk_generic_void(Args...)
{}

// A format that keeps no symbols has a table with none in it.
template <typename... Args>
std::optional<ruk_symbol_table> ruk_no_symbols_count(Args... args)
{
    return ruk_generic_empty<ruk_symbol_table>(args...);
}

const char* ruk_nocore_failing_command(ruk_file* file);
int ruk_nocore_failing_signal(ruk_file* file);
bool ruk_nocore_matches_executable(ruk_file* core, ruk_file* executable);
int ruk_nocore_pid(ruk_file* file);

std::optional<std::span<ruk_reloc_entry>> ruk_generic_canonicalize_no_relocs(ruk_file* file, ruk_section* section,
                                                                             ruk_symbol_span symbols);
ruk_line_result ruk_generic_find_line_none(ruk_file* file, ruk_symbol_span symbols, const ruk_symbol* symbol);
bool ruk_generic_init_private_section_data(ruk_section* input, ruk_section* output, ruk_link_info* link);
bool ruk_generic_is_group_section(const ruk_section* section);
bool ruk_generic_discard_group(ruk_section* section);

const ruk_target* ruk_wrong_format_check(ruk_file* file);
bool ruk_generic_get_section_contents(ruk_file* file, ruk_section* section, std::span<byte> buffer,
                                      ruk_position offset);
bool ruk_generic_set_section_contents(ruk_file* file, ruk_section* section, std::span<const byte> data,
                                      ruk_position offset);

// One operation for each kind of file.
template <typename Result, Result (*Filler)(ruk_file*)>
struct ruk_kind_slots {
    Result (*object)(ruk_file*) = Filler;
    Result (*archive)(ruk_file*) = Filler;
    Result (*core)(ruk_file*) = Filler;

    Result operator()(ruk_format kind, ruk_file* file) const
    {
        switch (kind) {
        case ruk_format::object: return object(file);
        case ruk_format::archive: return archive(file);
        case ruk_format::core: return core(file);
        default: return Filler(file);
        }
    }
};

struct ruk_private_data_slots {
    bool (*copy_private_file_data)(ruk_file* input, ruk_file* output) = ruk_generic_true;
    bool (*merge_private_file_data)(ruk_file* input, ruk_file* output) = ruk_generic_true;
    bool (*init_private_section_data)(ruk_section* input, ruk_section* output,
                                      ruk_link_info*) = ruk_generic_init_private_section_data;
    bool (*copy_private_section_data)(ruk_section* input, ruk_section* output) = ruk_generic_true;
    bool (*copy_private_symbol_data)(ruk_symbol* input, ruk_symbol* output) = ruk_generic_true;
    bool (*copy_private_header_data)(ruk_file* input, ruk_file* output) = ruk_generic_true;
    bool (*set_private_flags)(ruk_file*, uint32_t flags) = ruk_generic_true;
    bool (*print_private_file_data)(ruk_file*, std::string& text) = ruk_generic_true;
};

struct ruk_core_slots {
    const char* (*core_file_failing_command)(ruk_file*) = ruk_nocore_failing_command;
    int (*core_file_failing_signal)(ruk_file*) = ruk_nocore_failing_signal;
    bool (*core_file_matches_executable_p)(ruk_file* core, ruk_file* executable) = ruk_nocore_matches_executable;
    int (*core_file_pid)(ruk_file*) = ruk_nocore_pid;
};

struct ruk_archive_slots {
    bool (*slurp_armap)(ruk_file* archive) = ruk_invalid_operation;
    bool (*slurp_extended_name_table)(ruk_file* archive) = ruk_invalid_operation;
    std::optional<std::string> (*construct_extended_name_table)(ruk_file* archive) = ruk_invalid_operation;
    void (*truncate_arname)(ruk_file* archive, std::string_view path, std::span<byte> header) = ruk_generic_none;
    bool (*write_armap)(ruk_file* archive, uint32_t name_table_size,
                        const std::vector<ruk_archive_index_entry>& symbols) = ruk_invalid_operation;
    std::unique_ptr<ruk_archive_member> (*read_ar_hdr)(ruk_file* archive) = ruk_invalid_operation;
    bool (*write_ar_hdr)(ruk_file* archive, ruk_file* member) = ruk_invalid_operation;
    ruk_file* (*openr_next_archived_file)(ruk_file* archive, ruk_file* previous) = ruk_invalid_operation;
    ruk_file* (*get_elt_at_index)(ruk_file* archive, uint32_t symbol_index) = ruk_invalid_operation;
    std::optional<ruk_file_status> (*stat_arch_elt)(ruk_file* member) = ruk_invalid_operation;
    bool (*update_armap_timestamp)(ruk_file* archive) = ruk_invalid_operation;
};

struct ruk_symbol_slots {
    std::optional<ruk_symbol_table> (*canonicalize_symtab)(ruk_file*) = ruk_invalid_operation;
    std::optional<ruk_symbol_table> (*canonicalize_dynamic_symtab)(ruk_file*) = ruk_invalid_operation;
    std::optional<ruk_symbol_table> (*get_synthetic_symtab)(ruk_file*, ruk_symbol_span symbols,
                                                            ruk_symbol_span dynamic_symbols) = ruk_invalid_operation;
    std::optional<ruk_symbol_table> (*read_minisymbols)(ruk_file*, bool dynamic) = ruk_generic_read_minisymbols;
    ruk_symbol* (*make_empty_symbol)(ruk_file*) = ruk_generic_make_empty_symbol;
    ruk_symbol* (*make_debug_symbol)(ruk_file*, std::span<const byte> data) = ruk_invalid_operation;
    std::string (*print_symbol)(ruk_file*, const ruk_symbol*, ruk_print_style) = ruk_generic_none;
    ruk_symbol_info_record (*get_symbol_info)(const ruk_symbol*) = ruk_symbol_info;
    bool (*is_local_label_name)(ruk_file*, std::string_view name) = ruk_generic_is_local_label_name;
    bool (*is_target_special_symbol)(ruk_file*, const ruk_symbol*) = ruk_invalid_operation;
};

struct ruk_line_slots {
    ruk_line_number* (*get_lineno)(ruk_file*, const ruk_symbol*) = ruk_invalid_operation;
    ruk_line_result (*find_nearest_line)(ruk_file*, ruk_section*, ruk_symbol_span,
                                         ruk_vma offset) = ruk_invalid_operation;
    ruk_line_result (*find_line)(ruk_file*, ruk_symbol_span, const ruk_symbol*) = ruk_generic_find_line_none;
    ruk_line_result (*find_inliner_info)(ruk_file*) = ruk_invalid_operation;
};

struct ruk_reloc_slots {
    std::optional<std::span<ruk_reloc_entry>> (*canonicalize_reloc)(ruk_file*, ruk_section*, ruk_symbol_span) =
        ruk_generic_canonicalize_no_relocs;
    std::optional<std::vector<ruk_reloc_entry*>> (*canonicalize_dynamic_reloc)(ruk_file*,
                                                                               ruk_symbol_span) = ruk_invalid_operation;
    const ruk_reloc_howto* (*reloc_type_lookup)(ruk_file*, ruk_reloc_code) = ruk_invalid_operation;
    const ruk_reloc_howto* (*reloc_name_lookup)(ruk_file*, std::string_view name) = ruk_invalid_operation;
};

struct ruk_link_slots {
    uint32_t (*sizeof_headers)(ruk_file*, ruk_link_info*) = ruk_generic_none;
    bool (*get_relocated_section_contents)(ruk_link_info&, const ruk_link_order&, std::span<byte> data,
                                           bool relocatable,
                                           ruk_symbol_span) = ruk_generic_get_relocated_section_contents;
    bool (*relax_section)(ruk_section*, ruk_link_info&, bool& again) = ruk_generic_relax_section;
    ruk_link_hash_table_ptr (*link_hash_table_create)(ruk_file*) = ruk_generic_link_hash_table_create;
    bool (*link_add_symbols)(ruk_file*, ruk_link_info&) = ruk_generic_link_add_symbols;
    void (*link_just_syms)(ruk_section*, ruk_link_info&) = ruk_generic_link_just_syms;
    void (*copy_link_hash_symbol_type)(ruk_link_hash_entry& to, const ruk_link_hash_entry& from) = ruk_generic_none;
    bool (*final_link)(ruk_file*, ruk_link_info&) = ruk_generic_final_link;
    bool (*link_split_section)(ruk_section*) = ruk_generic_none;
    bool (*gc_sections)(ruk_file*, ruk_link_info&) = ruk_generic_gc_sections;
    bool (*lookup_section_flags)(ruk_link_info&, ruk_flag_info*, const ruk_section*) = ruk_generic_lookup_section_flags;
    bool (*merge_sections)(ruk_file*, ruk_link_info&) = ruk_generic_merge_sections;
    bool (*is_group_section)(const ruk_section*) = ruk_generic_is_group_section;
    bool (*discard_group)(ruk_section*) = ruk_generic_discard_group;
    bool (*section_already_linked)(ruk_section*, ruk_link_info&) = ruk_generic_section_already_linked;
    bool (*define_common_symbol)(ruk_file*, ruk_link_info&, ruk_link_hash_entry&) = ruk_generic_define_common_symbol;
};

struct ruk_target {
    const char* name;
    ruk_flavour flavour = ruk_flavour::unknown;
    byte_order byteorder = byte_order::unknown;
    byte_order header_byteorder = byte_order::unknown;
    uint32_t object_flags = 0;  // those that the format can represent
    uint32_t section_flags = 0; // likewise
    char symbol_leading_char = 0;
    char ar_pad_char = ' ';
    uint8_t ar_max_namelen = 16;
    uint8_t match_priority = 0; // the lower wins

    // Each check starts at the beginning of the file, and answers with the vector or sets the error code.
    ruk_kind_slots<const ruk_target*, ruk_wrong_format_check> check_format = {};
    ruk_kind_slots<bool, ruk_invalid_operation<bool, ruk_file*>> set_format = {};
    ruk_kind_slots<bool, ruk_invalid_operation<bool, ruk_file*>> write_contents = {};

    bool (*close_and_cleanup)(ruk_file*) = ruk_generic_true;
    bool (*free_cached_info)(ruk_file*) = ruk_generic_true;
    bool (*new_section_hook)(ruk_file*, ruk_section*) = ruk_generic_new_section_hook;
    bool (*get_section_contents)(ruk_file*, ruk_section*, std::span<byte> buffer,
                                 ruk_position offset) = ruk_generic_get_section_contents;
    bool (*set_section_contents)(ruk_file*, ruk_section*, std::span<const byte> data,
                                 ruk_position offset) = ruk_generic_set_section_contents;
    bool (*set_arch_mach)(ruk_file*, ruk_architecture, uint32_t mach) = ruk_default_set_arch_mach;

    ruk_private_data_slots private_data = {};
    ruk_core_slots core = {};
    ruk_archive_slots archive = {};
    ruk_symbol_slots symbols = {};
    ruk_line_slots lines = {};
    ruk_reloc_slots relocs = {};
    ruk_link_slots link = {};

    const ruk_target* alternative_target = nullptr; // the same format in the other byte order
    ruk_elf_backend* backend_data = nullptr;        // not constant: a link may change its page sizes
    const ruk_coff_backend* coff_backend = nullptr; // the layout of a COFF-family format
    const ruk_dwarf_section_names* dwarf_section_names = nullptr; // null for the standard names

    // The orders in which numbers are really read and written: an unknown one counts as big-endian.
    byte_order data_order() const { return byteorder == byte_order::little ? byteorder : byte_order::big; }
    byte_order header_order() const
    {
        return header_byteorder == byte_order::little ? header_byteorder : byte_order::big;
    }
};

extern const ruk_target ruk_elf32_amiga_vector;
extern const ruk_target ruk_elf32_powerpc_vector;
extern const ruk_target ruk_elf32_powerpcle_vector;
extern const ruk_target ruk_elf32_little_vector;
extern const ruk_target ruk_elf32_big_vector;
extern const ruk_target ruk_ppcboot_vector;
extern const ruk_target ruk_srec_vector;
extern const ruk_target ruk_symbolsrec_vector;
extern const ruk_target ruk_verilog_vector;
extern const ruk_target ruk_tekhex_vector;
extern const ruk_target ruk_binary_vector;
extern const ruk_target ruk_ihex_vector;
extern const ruk_target ruk_xcoff_rs6000_vector;

// Neither recognition nor a name finds these.
extern const ruk_target ruk_elf32_powerpc_vxworks_vector;
extern const ruk_target ruk_elf32_powerpc_freebsd_vector;
extern const ruk_target ruk_xcoff_powermac_vector;

} // namespace kiv

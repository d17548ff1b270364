// The format vector that all ELF formats start from.
#pragma once

#include "ruk/archive.h"
#include "ruk/elf/backend.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link.h"
#include "ruk/elf/output.h"
#include "ruk/elf/recognize.h"
#include "ruk/elf/symbols.h"
#include "ruk/target.h"

namespace kiv {

bool ruk_elf_set_arch_mach(ruk_file* file, ruk_architecture arch, uint32_t mach);

constexpr uint32_t ruk_elf_object_flags = FILE_HAS_RELOC | FILE_EXEC_P | FILE_HAS_LINENO | FILE_HAS_DEBUG |
                                          FILE_HAS_SYMS | FILE_HAS_LOCALS | FILE_DYNAMIC | FILE_WP_TEXT | FILE_D_PAGED |
                                          FILE_COMPRESS | FILE_DECOMPRESS;

constexpr uint32_t ruk_elf_section_flags = ruk_section::ALLOC | ruk_section::LOAD | ruk_section::RELOC |
                                           ruk_section::READONLY | ruk_section::CODE | ruk_section::DATA |
                                           ruk_section::HAS_CONTENTS | ruk_section::DEBUGGING | ruk_section::EXCLUDE |
                                           ruk_section::SORT_ENTRIES | ruk_section::SMALL_DATA | ruk_section::MERGE |
                                           ruk_section::STRINGS | ruk_section::GROUP;

constexpr ruk_target ruk_make_elf_vector(const char* name, byte_order order, ruk_elf_backend& backend,
                                         const ruk_target* alternative)
{
    return {
        .name = name,
        .flavour = ruk_flavour::elf,
        .byteorder = order,
        .header_byteorder = order,
        .object_flags = ruk_elf_object_flags,
        .section_flags = ruk_elf_section_flags,
        .ar_pad_char = '/',
        .ar_max_namelen = 15,
        .match_priority = 1,
        .check_format = {ruk_elf32_object_p, ruk_generic_archive_p, ruk_elf32_core_file_p},
        .set_format = {ruk_elf_make_object, ruk_generic_mkarchive, ruk_elf_make_core_file},
        .write_contents = {ruk_elf_write_contents, ruk_write_archive_contents, ruk_elf_write_contents},
        .free_cached_info = ruk_free_cached_info,
        .new_section_hook = ruk_elf_new_section_hook,
        .set_section_contents = ruk_elf_set_section_contents,
        .set_arch_mach = ruk_elf_set_arch_mach,
        .private_data = {.copy_private_file_data = ruk_elf_copy_private_file_data,
                         .init_private_section_data = ruk_elf_init_private_section_data,
                         .copy_private_section_data = ruk_elf_copy_private_section_data,
                         .copy_private_symbol_data = ruk_elf_copy_private_symbol_data,
                         .copy_private_header_data = ruk_elf_copy_private_header_data,
                         .print_private_file_data = ruk_elf_print_private_file_data},
        .core = {.core_file_failing_command = ruk_elf32_core_file_failing_command,
                 .core_file_failing_signal = ruk_elf32_core_file_failing_signal,
                 .core_file_matches_executable_p = ruk_elf32_core_file_matches_executable_p,
                 .core_file_pid = ruk_elf32_core_file_pid},
        .archive = {.slurp_armap = ruk_slurp_armap,
                    .slurp_extended_name_table = ruk_slurp_extended_name_table,
                    .construct_extended_name_table = ruk_construct_extended_name_table_coff,
                    .truncate_arname = ruk_dont_truncate_arname,
                    .write_armap = ruk_coff_write_armap,
                    .read_ar_hdr = ruk_generic_read_ar_hdr,
                    .write_ar_hdr = ruk_generic_write_ar_hdr,
                    .openr_next_archived_file = ruk_generic_openr_next_archived_file,
                    .get_elt_at_index = ruk_generic_get_elt_at_index,
                    .stat_arch_elt = ruk_generic_stat_arch_elt,
                    .update_armap_timestamp = ruk_generic_true},
        .symbols = {.canonicalize_symtab = ruk_elf_canonicalize_symtab,
                    .canonicalize_dynamic_symtab = ruk_elf_canonicalize_dynamic_symtab,
                    .get_synthetic_symtab = ruk_elf_get_synthetic_symtab,
                    .make_empty_symbol = ruk_elf_make_empty_symbol,
                    .print_symbol = ruk_elf_print_symbol,
                    .is_local_label_name = ruk_elf_is_local_label_name,
                    .is_target_special_symbol = ruk_generic_none},
        .lines = {.find_nearest_line = ruk_elf_find_nearest_line,
                  .find_line = ruk_elf_find_symbol_line,
                  .find_inliner_info = ruk_elf_find_inliner_info},
        .relocs = {.canonicalize_reloc = ruk_elf_canonicalize_reloc,
                   .canonicalize_dynamic_reloc = ruk_elf_canonicalize_dynamic_reloc,
                   .reloc_type_lookup = ruk_default_reloc_type_lookup},
        .link = {.sizeof_headers = ruk_elf_sizeof_headers,
                 .link_hash_table_create = ruk_elf_link_hash_table_new,
                 .link_add_symbols = ruk_elf_link_add_symbols,
                 .copy_link_hash_symbol_type = ruk_elf_copy_link_hash_symbol_type,
                 .final_link = ruk_elf_final_link,
                 .gc_sections = ruk_elf_gc_sections,
                 .lookup_section_flags = ruk_elf_lookup_section_flags,
                 .merge_sections = ruk_elf_merge_sections,
                 .is_group_section = ruk_elf_is_group_section,
                 .section_already_linked = ruk_elf_section_already_linked},
        .alternative_target = alternative,
        .backend_data = &backend,
    };
}

} // namespace kiv

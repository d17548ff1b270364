// What differs between the processors and systems that use ELF. The common code takes all of it from this record.
// A hook that is null is skipped.
#pragma once

#include "ruk/elf/link_hooks.h"
#include "ruk/elf/notes.h"
#include "ruk/elf/records.h"
#include "ruk/elf/sections.h"

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kiv {

struct ecoff_swap_record;

enum class ruk_elf_reloc_class { normal, relative, plt, copy };

// All but default_use_rela, rela_plts_and_copies and sign_extend_addresses steer only the writer and the linker.
struct ruk_elf_backend_flags {
    bool collect = false;
    bool type_change_ok = false;
    bool may_use_rel = false;
    bool may_use_rela = true;
    bool default_use_rela = true;
    bool rela_plts_and_copies = true;
    bool rela_normal = false;
    bool sign_extend_addresses = false;
    bool want_got_plt = false;
    bool plt_readonly = false;
    bool wants_plt_symbol = false;
    bool plt_not_loaded = false;
    unsigned plt_alignment = 2;
    bool can_gc_sections = false;
    bool can_refcount = false;
    bool want_got_symbol = true;
    bool want_dynbss = true;
    bool zero_segment_paddr = false;
    bool default_execstack = true;
};

struct ruk_elf_backend {
    ruk_architecture arch = ruk_architecture::unknown;
    uint32_t target_id = 0;
    uint16_t machine = EM_NONE; // which accepts any
    uint16_t machine_alt1 = EM_NONE;
    uint16_t machine_alt2 = EM_NONE;
    uint8_t os_abi = ELFOSABI_NONE; // likewise
    ruk_vma max_page_size = 1;
    ruk_vma min_page_size = 1;
    ruk_vma common_page_size = 1;
    ruk_elf_backend_flags flags = {};

    // Sections.
    bool (*object_hook)(ruk_file*) = nullptr; // the last word on whether the file is this back end's
    // For a header of a type that the common code does not know.
    bool (*section_from_header_hook)(ruk_elf_section_builder&, uint32_t index) = ruk_elf_section_from_shdr_default;
    bool (*section_flags_hook)(uint32_t& flags, const ruk_elf_section_header&) = nullptr;
    const ruk_elf_special_section* (*special_section_lookup)(const ruk_section*) = ruk_elf_get_sec_type_attr;
    std::span<const ruk_elf_special_section> special_sections = {};

    // Symbols and relocations.
    void (*symbol_hook)(ruk_elf_symbol&) = nullptr;
    void (*symbol_table_hook)(ruk_file*, std::span<ruk_elf_symbol>) = nullptr;
    // Prints the value and flags itself and returns the name to print, or returns null.
    const char* (*print_symbol_hook)(std::string& text, const ruk_symbol*) = nullptr;
    const ruk_reloc_howto* (*rela_info_to_howto)(ruk_file*, const ruk_elf_rel&) = nullptr;
    const ruk_reloc_howto* (*rel_info_to_howto)(ruk_file*, const ruk_elf_rel&) = nullptr; // else the former serves
    std::optional<ruk_vma> (*plt_symbol_value)(size_t index, const ruk_section* plt, const ruk_reloc_entry&) = nullptr;
    const char* plt_reloc_section_name = nullptr;

    // Core files.
    bool (*section_from_segment_hook)(ruk_file*, const ruk_elf_program_header&, uint32_t index,
                                      std::string_view type_name) = ruk_elf_make_section_from_phdr;
    bool (*parse_prstatus_note)(ruk_file*, const ruk_elf_note&) = nullptr;
    bool (*parse_psinfo_note)(ruk_file*, const ruk_elf_note&) = nullptr;
    bool (*write_core_note)(const ruk_file*, std::vector<byte>& notes, uint32_t type,
                            const ruk_elf_process_facts&) = nullptr;

    // The processor's own object attributes.
    const char* attributes_vendor = nullptr;
    const char* attributes_section_name = nullptr;
    uint32_t attributes_section_type = SHT_GNU_ATTRIBUTES;
    unsigned (*attribute_arg_type)(uint32_t tag) = nullptr;
    uint32_t (*attribute_order)(uint32_t step) = nullptr;
    bool (*attribute_unknown_handler)(ruk_file*, uint32_t tag) = nullptr;

    // How the ECOFF debugging information of an ".mdebug" section is read; none reads none.
    const ecoff_swap_record* mdebug_swap = nullptr;

    // Writing and linking.
    void (*begin_write_processing)(ruk_file*, ruk_link_info*) = nullptr;
    void (*final_write_processing)(ruk_file*, bool made_by_linker) = nullptr;
    // The index of a section that has none of its own; INDEX comes in as the candidate.
    bool (*section_index_hook)(ruk_file*, const ruk_section*, uint32_t& index) = nullptr;
    bool (*symbol_is_global)(ruk_file*, const ruk_symbol*) = nullptr;
    bool (*name_local_section_symbols)(ruk_file*) = nullptr;
    uint8_t (*symbol_type_hook)(const ruk_elf_sym&, uint8_t type) = nullptr;
    void (*link_order_error_handler)(const ruk_file*, const ruk_section*) = nullptr;
    bool (*modify_program_headers)(ruk_file*, ruk_link_info*) = nullptr;
    const char* (*target_dynamic_tag_name)(uint32_t tag) = nullptr;
    void (*fake_sections_hook)(ruk_elf_section_header&, const ruk_section*) = nullptr;
    void (*section_processing_hook)(const ruk_file*, ruk_elf_section_header&) = nullptr;
    int (*additional_program_headers)(const ruk_file*, ruk_link_info*) = nullptr;
    void (*modify_segment_map)(ruk_file*, ruk_link_info*) = nullptr;
    void (*post_process_headers)(ruk_file*, ruk_link_info*) = nullptr;
    uint32_t (*section_flag_by_name)(std::string_view) = nullptr;
    ruk_elf_reloc_class (*reloc_type_class)(const ruk_elf_rel&) = nullptr; // else all are normal
    const char* interpreter = nullptr;
    uint32_t dynamic_section_flags = ruk_section::ALLOC | ruk_section::LOAD | ruk_section::HAS_CONTENTS |
                                     ruk_section::IN_MEMORY | ruk_section::LINKER_CREATED;
    uint32_t got_header_size = 0;
    uint32_t static_tls_alignment = 1;
    ruk_elf_link_hooks link = {};

    bool names_machine(uint16_t number) const
    {
        return number != EM_NONE && (number == machine || number == machine_alt1 || number == machine_alt2);
    }
};

const ruk_elf_backend& elf_backend(const ruk_file* file);

} // namespace kiv

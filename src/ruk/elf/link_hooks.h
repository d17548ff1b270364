// How a processor's back end takes part in an ELF link.
#pragma once

#include "ruk/types.h"

#include <span>

namespace kiv {

struct ruk_elf_link_hash_entry;
struct ruk_elf_rela;
struct ruk_elf_sym;

// How a processor back end takes part in a link. A hook that is null is skipped, unless it has a default.
struct ruk_elf_link_hooks {
    bool (*is_function_type)(uint8_t type) = nullptr; // else functions and indirect functions
    void (*hide_symbol)(ruk_link_info&, ruk_elf_link_hash_entry&, bool force_local) = nullptr;
    void (*copy_indirect_symbol)(ruk_link_info&, ruk_elf_link_hash_entry& to, ruk_elf_link_hash_entry& from) =
        nullptr;
    bool (*add_symbol_hook)(ruk_file*, ruk_link_info&, const ruk_elf_sym&, const char*& name, uint32_t& flags,
                            ruk_section*& section, ruk_vma& value) = nullptr;
    bool (*check_relocs)(ruk_file*, ruk_link_info&, ruk_section*, std::span<const ruk_elf_rela>) = nullptr;
    bool (*check_directives)(ruk_file*, ruk_link_info&) = nullptr;
    bool (*common_definition)(const ruk_elf_sym&) = nullptr; // else SHN_COMMON
    // 0 fails, 1 done, 2 done with the relocations to be emitted.
    int (*relocate_section)(ruk_file* output, ruk_link_info&, ruk_file* input, ruk_section* section,
                            std::span<byte> contents, std::span<ruk_elf_rela> relocs,
                            std::span<const ruk_elf_sym> local_symbols, std::span<ruk_section* const> local_sections) =
        nullptr;
    uint32_t (*count_relocs)(ruk_link_info&, ruk_section*) = nullptr;
    // Bit 0: complain of a reference to a discarded section; bit 1: use the copy that was kept.
    unsigned (*discarded_reloc_action)(const ruk_section*) = nullptr;
    bool (*ignore_discarded_relocs)(const ruk_section*) = nullptr;
    bool (*write_section)(ruk_file* output, ruk_link_info&, ruk_section*, std::span<byte> contents) = nullptr;
    // The section that a relocation keeps, for garbage collection.
    ruk_section* (*gc_mark_hook)(ruk_section*, ruk_link_info&, const ruk_elf_rela&, ruk_elf_link_hash_entry*,
                                 const ruk_elf_sym*) = nullptr;
    bool (*gc_sweep_hook)(ruk_file*, ruk_link_info&, ruk_section*, std::span<const ruk_elf_rela>) = nullptr;
    bool (*finish_dynamic_symbol)(ruk_file* output, ruk_link_info&, ruk_elf_link_hash_entry&, ruk_elf_sym&) = nullptr;
    bool (*finish_dynamic_sections)(ruk_file* output, ruk_link_info&) = nullptr;
    bool (*size_dynamic_sections)(ruk_file* output, ruk_link_info&) = nullptr;
    bool (*adjust_dynamic_symbol)(ruk_link_info&, ruk_elf_link_hash_entry&) = nullptr;
    bool (*create_dynamic_sections)(ruk_file*, ruk_link_info&) = nullptr;
    uint32_t (*eh_frame_address_size)(const ruk_file*, const ruk_section*) = nullptr; // else 4
    bool (*eh_frame_relative_ok)(const ruk_file*, ruk_link_info&, const ruk_section*) = nullptr; // else yes
    uint32_t (*got_entry_size)(ruk_file*, ruk_link_info&, ruk_elf_link_hash_entry*, ruk_file*, uint32_t) = nullptr;
};

} // namespace kiv

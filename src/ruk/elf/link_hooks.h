// How a processor's back end takes part in an ELF link.
#pragma once

#include "ruk/types.h"

#include <functional>
#include <span>

namespace kiv {

struct ruk_elf_link_hash_entry;
struct ruk_elf_rela;
struct ruk_elf_reloc_cookie;
struct ruk_elf_sym;

// Whether the relocations of an input of one vector can be processed for an output of another: only when the
// vectors are the same; and, more lenient, also when both are for one processor and judge alike.
bool ruk_elf_default_relocs_compatible(const ruk_target* input, const ruk_target* output);
bool ruk_elf_relocs_compatible(const ruk_target* input, const ruk_target* output);

// How a processor back end takes part in a link. A hook that is null is skipped, unless it has a default.
struct ruk_elf_link_hooks {
    // Asked of the input's back end before its symbols are merged and its relocations scanned.
    bool (*relocs_compatible)(const ruk_target* input, const ruk_target* output) = ruk_elf_default_relocs_compatible;
    bool (*is_function_type)(uint8_t type) = nullptr; // else functions and indirect functions
    void (*hide_symbol)(ruk_link_info&, ruk_elf_link_hash_entry&, bool force_local) = nullptr;
    void (*copy_indirect_symbol)(ruk_link_info&, ruk_elf_link_hash_entry& to, ruk_elf_link_hash_entry& from) =
        nullptr;
    // May change the symbol as it is read, its binding among the rest.
    bool (*add_symbol_hook)(ruk_file*, ruk_link_info&, ruk_elf_sym&, const char*& name, uint32_t& flags,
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
    using gc_mark_hook_type = ruk_section* (*)(ruk_section*, ruk_link_info&, const ruk_elf_rela&,
                                               ruk_elf_link_hash_entry*, const ruk_elf_sym*);
    gc_mark_hook_type gc_mark_hook = nullptr;
    // The roots of garbage collection, and what it keeps besides what they reach. Each has a default.
    void (*gc_keep)(ruk_link_info&) = nullptr;
    bool (*gc_mark_dynamic_ref)(ruk_elf_link_hash_entry&, ruk_link_info&) = nullptr;
    bool (*gc_mark_extra_sections)(ruk_link_info&, gc_mark_hook_type) = nullptr;
    bool (*gc_sweep_hook)(ruk_file*, ruk_link_info&, ruk_section*, std::span<const ruk_elf_rela>) = nullptr;
    // Sees every symbol before it goes to ".symtab", and may change it: 0 fails, 1 writes it, 2 leaves it out.
    int (*output_symbol_hook)(ruk_link_info&, const char* name, ruk_elf_sym&, const ruk_section* input_section,
                              ruk_elf_link_hash_entry*) = nullptr;
    // Symbols of the back end's own for ".symtab": its locals once the inputs' are written, the rest after the
    // globals. Each goes through the writer, which names the output section by its index in the symbol.
    using symbol_writer = std::function<bool(const char* name, const ruk_elf_sym& symbol)>;
    bool (*output_arch_local_symbols)(ruk_file* output, ruk_link_info&, const symbol_writer&) = nullptr;
    bool (*output_arch_symbols)(ruk_file* output, ruk_link_info&, const symbol_writer&) = nullptr;
    // Once sections are placed, drops the back end's own records of what was discarded; true when sizes changed.
    bool (*discard_info)(ruk_file* input, ruk_elf_reloc_cookie&, ruk_link_info&) = nullptr;
    bool (*finish_dynamic_symbol)(ruk_file* output, ruk_link_info&, ruk_elf_link_hash_entry&, ruk_elf_sym&) = nullptr;
    bool (*finish_dynamic_sections)(ruk_file* output, ruk_link_info&) = nullptr;
    bool (*size_dynamic_sections)(ruk_file* output, ruk_link_info&) = nullptr;
    bool (*adjust_dynamic_symbol)(ruk_link_info&, ruk_elf_link_hash_entry&) = nullptr;
    bool (*create_dynamic_sections)(ruk_file*, ruk_link_info&) = nullptr;
    uint32_t (*eh_frame_address_size)(const ruk_file*, const ruk_section*) = nullptr; // else 4
    // Whether the frames of a shared object may make their absolute code and LSDA pointers PC-relative; else yes.
    bool (*eh_frame_relative_ok)(const ruk_file*, ruk_link_info&, const ruk_section*) = nullptr;
    bool (*eh_frame_lsda_relative_ok)(const ruk_file*, ruk_link_info&, const ruk_section*) = nullptr;
    // How ".eh_frame_hdr" points at OFFSET in OUTPUT from LOCATION + LOCATION_OFFSET: the encoding, with the value.
    uint8_t (*encode_eh_address)(ruk_file* file, ruk_link_info&, const ruk_section* output, ruk_vma offset,
                                 const ruk_section* location, ruk_vma location_offset, ruk_vma& value) = nullptr;
    uint32_t (*got_entry_size)(ruk_file*, ruk_link_info&, ruk_elf_link_hash_entry*, ruk_file*, uint32_t) = nullptr;

    // Dynamic links. Before the dynamic sections are sized, whether or not the link makes any.
    bool (*always_size_sections)(ruk_file* output, ruk_link_info&) = nullptr;
    // Whether a dynamic symbol goes into ".gnu.hash"; else every one that is not forced local.
    bool (*symbol_in_dynamic_hash)(ruk_elf_link_hash_entry&) = nullptr;
    // Whether an output section goes without a section symbol in ".dynsym"; else ruk_elf_link_omit_section_dynsym.
    bool (*omit_section_dynamic_symbol)(ruk_file* output, ruk_link_info&, ruk_section*) = nullptr;
    // Chooses the sections that stand for all others in section-relative dynamic relocations; else the first.
    void (*init_index_section)(ruk_file* output, ruk_link_info&) = nullptr;
    bool (*fixup_symbol)(ruk_link_info&, ruk_elf_link_hash_entry&) = nullptr;
    void (*merge_symbol_attribute)(ruk_elf_link_hash_entry&, const ruk_elf_sym&, bool definition, bool dynamic) =
        nullptr;
    // An as-needed library that nothing needed is about to be taken out of the link again.
    bool (*as_needed_cleanup)(ruk_file*, ruk_link_info&) = nullptr;
    // An undefined symbol that shared objects reference and that is not to be reported.
    bool (*ignore_undefined_symbol)(ruk_elf_link_hash_entry&) = nullptr;
    // An input section's relocations, renumbered, on their way into the output (relocatable links, kept
    // relocations). ENTRIES holds the global symbol of each, or null: the writer names its place in ".symtab" once
    // the globals are written. The hook may change both before it hands them to the writer; else they are written
    // as they are.
    using reloc_writer =
        std::function<bool(std::span<const ruk_elf_rela> relocs, std::span<ruk_elf_link_hash_entry* const> entries)>;
    bool (*emit_relocs)(ruk_file* output, ruk_link_info&, ruk_section* input, std::span<ruk_elf_rela> relocs,
                        std::span<ruk_elf_link_hash_entry*> entries, const reloc_writer& write) = nullptr;
};

} // namespace kiv

// What the modules of the ELF linker share among themselves.
#pragma once

#include "ruk/elf/link.h"

#include <optional>
#include <span>

namespace kiv {

constexpr uint32_t elf_generic_target_id = 30;

const ruk_elf_link_hooks& elf_link_hooks(const ruk_file* file);
bool elf_is_function_type(const ruk_file* file, uint8_t type);
void elf_hide_symbol(ruk_link_info& link, ruk_elf_link_hash_entry& entry, bool force_local);
void elf_copy_indirect(ruk_link_info& link, ruk_elf_link_hash_entry& to, ruk_elf_link_hash_entry& from);

// The section that an input's section index names: the standard ones for the reserved indices; null for none.
ruk_section* elf_section_of_index(ruk_file* file, uint32_t index);
// Given no output, or the absolute section as its output, and not merged or taken for its symbols only.
bool elf_is_discarded(const ruk_section* section);

// The relocations of an input section, REL ones first, read once for the link.
std::optional<std::span<ruk_elf_rela>> ruk_elf_link_read_relocs(ruk_link_info& link, ruk_section* section);

// A walk over one section's relocations together with the symbols of its file.
struct ruk_elf_reloc_cookie {
    std::span<ruk_elf_rela> relocs;
    size_t current = 0;
    std::span<const ruk_elf_sym> locals;
    ruk_file* file = nullptr;
    uint32_t local_count = 0;
    uint32_t first_global = 0;
    ruk_elf_symbol_hashes hashes;
    unsigned shift = 8;
    bool bad_symtab = false;
    ruk_elf_link_hash_table* table = nullptr;

    // The entry of a global symbol index, followed to what it stands for; null for a local one or none.
    ruk_elf_link_hash_entry* global(uint32_t symbol_index) const;
    const ruk_elf_sym* local(uint32_t symbol_index) const;
};

bool ruk_elf_init_reloc_cookie(ruk_elf_reloc_cookie& cookie, ruk_link_info& link, ruk_file* file);
bool ruk_elf_init_reloc_cookie_rels(ruk_elf_reloc_cookie& cookie, ruk_link_info& link, ruk_section* section);
bool ruk_elf_init_reloc_cookie_for_section(ruk_elf_reloc_cookie& cookie, ruk_link_info& link, ruk_section* section);
// Whether the relocation at OFFSET refers to a symbol of a discarded section. Ask with offsets that grow.
bool ruk_elf_reloc_symbol_deleted_p(ruk_vma offset, ruk_elf_reloc_cookie& cookie);

ruk_section* ruk_elf_gc_mark_reloc_section(ruk_link_info& link, ruk_section* section,
                                           ruk_elf_reloc_cookie& cookie, const ruk_elf_rela& relocation);
ruk_section* ruk_elf_gc_mark_hook(ruk_section* section, ruk_link_info& link, const ruk_elf_rela& relocation,
                                  ruk_elf_link_hash_entry* entry, const ruk_elf_sym* symbol);
bool ruk_elf_gc_mark_fdes(ruk_link_info& link, ruk_section* section, ruk_section* eh_frame,
                          ruk_elf_reloc_cookie& cookie);
bool ruk_elf_gc_mark_reloc(ruk_link_info& link, ruk_section* section, ruk_elf_reloc_cookie& cookie,
                           const ruk_elf_rela& relocation);

// The exception frames of a link.
void ruk_elf_begin_eh_frame_parsing(ruk_link_info& link);
void ruk_elf_parse_eh_frame(ruk_file* file, ruk_link_info& link, ruk_section* section, ruk_elf_reloc_cookie& cookie);
void ruk_elf_end_eh_frame_parsing(ruk_link_info& link);
bool ruk_elf_discard_section_eh_frame(ruk_file* file, ruk_link_info& link, ruk_section* section,
                                      ruk_elf_reloc_cookie& cookie);
bool ruk_elf_discard_section_eh_frame_hdr(ruk_file* output, ruk_link_info& link);
bool ruk_elf_eh_frame_present(ruk_link_info& link);
bool ruk_elf_maybe_strip_eh_frame_hdr(ruk_link_info& link);
bool ruk_elf_write_section_eh_frame(ruk_file* output, ruk_link_info& link, ruk_section* section,
                                    std::span<byte> contents);
bool ruk_elf_write_section_eh_frame_hdr(ruk_file* output, ruk_link_info& link);
// Where OFFSET of an edited ".eh_frame" went: -1 for a place that was removed, -2 for a pointer that the section's
// writer makes PC-relative (its static relocation applies, and it needs no dynamic one).
int64_t ruk_elf_eh_frame_section_offset(ruk_link_info& link, ruk_section* section, ruk_vma offset);

// The value in the output of a local symbol that a relocation with an addend names. For a section symbol of merged
// contents the addend is remade to reach the entity it names, and SECTION becomes the section that keeps it.
ruk_vma ruk_elf_rela_local_sym(ruk_file* output, ruk_link_info& link, const ruk_elf_sym& symbol, ruk_section*& section,
                               ruk_elf_rela& relocation);
// The value of symbol + ADDEND within its section, through merged contents, which may name another SECTION.
ruk_vma ruk_elf_rel_local_sym(ruk_file* output, ruk_link_info& link, const ruk_elf_sym& symbol, ruk_section*& section,
                              ruk_vma addend);
// Where OFFSET of an input section lies in what the link writes of it: -1 for a place that was removed, -2 for one
// that needs no dynamic relocation.
int64_t ruk_elf_section_offset(ruk_link_info& link, ruk_section* section, ruk_vma offset);

} // namespace kiv

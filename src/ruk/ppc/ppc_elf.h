// The 32-bit PowerPC back end of ELF, which the AmigaOS vector and the System V ones share.
#pragma once

#include "ruk/elf/backend.h"
#include "ruk/elf/file_data.h"
#include "ruk/link/generic.h"
#include "utility/byte_order.h"

#include <span>

namespace kiv {

enum ppc_elf_reloc_type : uint8_t {
#define PPC_RELOC(type, name, ...) name = type,
#include "ruk/ppc/relocations.def"
#undef PPC_RELOC
};

// Kinds that only the link makes, for the relocation of a branch trampoline: to an ordinary target, to a PLT entry,
// and to the PLT entry of a call that named its ".got2".
constexpr uint32_t ppc_reloc_relax = 48;
constexpr uint32_t ppc_reloc_relax_plt = 49;
constexpr uint32_t ppc_reloc_relax_plt_rel24 = 50;

// One relocation of a thread-local access sequence, and what the link decided for its symbol. The mask's bits:
// 0x01 general dynamic, 0x02 local dynamic, 0x04 a TP-relative GOT entry, 0x08 a DTP-relative one, 0x10 the
// symbol is thread-local, 0x20 general dynamic becomes initial exec. An access whose bit is clear is rewritten.
struct ppc_tls_transition {
    std::span<byte> contents;
    std::span<ruk_elf_rela> relocs;
    size_t index = 0;
    uint8_t mask = 0;
    const ruk_section* sec = nullptr; // that of the relocation's symbol
    std::span<const ruk_elf_sym> locals;
    std::span<ruk_section* const> local_sections;
    bool old_style_call = false; // the next relocation is the call of "__tls_get_addr", with no marker
    ruk_vma tls_address = 0;
    uint32_t field_offset = 2; // from a 16-bit field back to its instruction
    byte_order order = byte_order::big;
};

// What the relocation is to do after its step: go on, be resolved again because it names another symbol now, or
// fail because its instruction has no cheaper form.
enum class ppc_tls_step { go_on, restart, failed };
ppc_tls_step ppc_elf_tls_transition_step(const ppc_tls_transition& place);
// The displacement form of an indexed access through register REG; 0 when there is none.
uint32_t ppc_tls_indexed_to_dform(uint32_t insn, unsigned reg);
// An access relative to register REG, as the same access with no base; 0 when there is none.
uint32_t ppc_tls_tprel_to_dform(uint32_t insn, unsigned reg);

struct ppc_plt_entry;
struct ppc_sdata_pointer;

struct ppc_elf_file_data : ruk_elf_file_data {
    // What a link has seen among the file's relocations, which decides the layout of its PLT.
    bool plt_call_seen = false;
    bool rel16_seen = false;
    // What a link counts for the file's local symbols, by symbol index; empty until a relocation needs it. The GOT
    // counts become offsets once the GOT is sized.
    std::vector<int32_t> local_got;
    std::vector<ppc_plt_entry*> local_plt;
    std::vector<uint8_t> local_tls_mask;
    std::vector<ppc_sdata_pointer*> local_sdata_pointers;
};

// The file's PowerPC record, or null for a file of another back end.
ppc_elf_file_data* ppc_file_data(const ruk_file* file);

// Relocation kinds.
const ruk_reloc_howto* ppc_elf_info_to_howto(ruk_file* file, const ruk_elf_rel& record);
const ruk_reloc_howto* ppc_elf_reloc_type_lookup(ruk_file* file, ruk_reloc_code code);
const ruk_reloc_howto* ppc_elf_reloc_name_lookup(ruk_file* file, std::string_view name);
ruk_elf_reloc_class ppc_elf_reloc_type_class(const ruk_elf_rel& record);
bool ppc_elf_is_branch_reloc(uint32_t type);

// Sections and segments.
bool ppc_elf_section_from_header(ruk_elf_section_builder& builder, uint32_t index);
const ruk_elf_special_section* ppc_elf_special_section_lookup(const ruk_section* section);
const ruk_elf_special_section* ppc_elf_vxworks_special_section_lookup(const ruk_section* section);
void ppc_elf_fake_sections(ruk_elf_section_header& header, const ruk_section* section);
void ppc_elf_section_processing(const ruk_file* file, ruk_elf_section_header& header);
uint32_t ppc_elf_section_flag_by_name(std::string_view name);
int ppc_elf_additional_program_headers(const ruk_file* file, ruk_link_info* link);
void ppc_elf_modify_segment_map(ruk_file* file, ruk_link_info* link);

// Core files.
bool ppc_elf_parse_prstatus(ruk_file* core, const ruk_elf_note& note);
bool ppc_elf_parse_psinfo(ruk_file* core, const ruk_elf_note& note);
bool ppc_elf_write_core_note(const ruk_file* core, std::vector<byte>& notes, uint32_t type,
                             const ruk_elf_process_facts& facts);

// Names for the calls through the PLT.
std::optional<ruk_vma> ppc_elf_plt_symbol_value(size_t index, const ruk_section* plt, const ruk_reloc_entry& entry);
std::optional<ruk_symbol_table> ppc_elf_get_synthetic_symtab(ruk_file* file, ruk_symbol_span symbols,
                                                             ruk_symbol_span dynamic_symbols);

// Linking.
bool ppc_elf_merge_private_file_data(ruk_file* input, ruk_file* output);
bool ppc_elf_set_private_flags(ruk_file* file, uint32_t flags);
// The APUinfo notes of a link's inputs become one note of the output, written in place of their copies.
void ppc_elf_apuinfo_collect(ruk_file* output, ruk_link_info* link);
bool ppc_elf_apuinfo_write_section(ruk_file* output, ruk_link_info& link, ruk_section* section,
                                   std::span<byte> contents);
void ppc_elf_apuinfo_write(ruk_file* output, bool made_by_linker);
bool ppc_elf_relax_section(ruk_section* section, ruk_link_info& link, bool& again);
ruk_link_hash_table_ptr ppc_elf_link_hash_table_create(ruk_file* output);
ruk_link_hash_table_ptr ppc_elf_vxworks_link_hash_table_create(ruk_file* output);
int ppc_elf_relocate_section(ruk_file* output, ruk_link_info& link, ruk_file* input, ruk_section* section,
                             std::span<byte> contents, std::span<ruk_elf_rela> relocs,
                             std::span<const ruk_elf_sym> local_symbols, std::span<ruk_section* const> local_sections);

} // namespace kiv

// What the PowerPC back end keeps during an ELF link: its hash table and entries, the PLT references of each
// symbol by calling context, the dynamic relocations counted per input section, and the small-data areas.
#pragma once

#include "ruk/elf/link.h"
#include "ruk/ppc/ppc_elf.h"

#include <unordered_map>

namespace kiv {

constexpr uint32_t ppc_elf_target_id = 0x12;

// Bits of a symbol's thread-local mask.
enum : uint8_t {
    tls_gd = 0x01,       // general dynamic: a module and offset pair
    tls_ld = 0x02,       // local dynamic: the module's own pair
    tls_tprel = 0x04,    // a TP-relative GOT entry
    tls_dtprel = 0x08,   // a DTP-relative GOT entry
    tls_tls = 0x10,      // some thread-local GOT use
    tls_tprelgd = 0x20,  // a TP-relative entry that stands for a general-dynamic pair
    tls_ifunc = 0x40,    // an indirect function that needs a PLT slot
};

// The dynamic tags that the PowerPC back end adds and finishes.
enum : uint32_t {
    ppc_dt_pltrelsz = 2,
    ppc_dt_pltgot = 3,
    ppc_dt_rela = 7,
    ppc_dt_relasz = 8,
    ppc_dt_relaent = 9,
    ppc_dt_pltrel = 20,
    ppc_dt_debug = 21,
    ppc_dt_textrel = 22,
    ppc_dt_jmprel = 23,
    ppc_dt_ppc_got = 0x70000000,
    ppc_dt_ppc_opt = 0x70000001,
};
constexpr uint32_t ppc_df_textrel = 0x4;

// The PLT layouts.
enum : int { plt_unset = 0, plt_old = 1, plt_new = 2, plt_vxworks = 3 };

// A symbol's PLT use from one calling context: position-independent code that finds its GOT pointer at ADDEND into
// its own ".got2" gets stubs of its own.
struct ppc_plt_entry {
    ppc_plt_entry* next = nullptr;
    uint32_t addend = 0;
    ruk_section* got2 = nullptr;
    int32_t plt = 0;            // a reference count; once sized the slot's offset (-1 none), bit 0 once written
    uint32_t glink_offset = 0;  // of the call stub; bit 0 once written
};

// The dynamic relocations that one input section needs against one symbol.
struct ppc_dyn_reloc_count {
    ppc_dyn_reloc_count* next = nullptr;
    ruk_section* section = nullptr;
    uint32_t count = 0;
    uint32_t pc_count = 0; // those that are pc-relative
};

struct ppc_sdata_area {
    ruk_section* section = nullptr;
    const char* name = "";
    const char* bss_name = "";
    const char* base_sym_name = "";
    ruk_elf_link_hash_entry* base_sym = nullptr;
};

// A word in a small-data area that holds a symbol's address, for the pointer kinds.
struct ppc_sdata_pointer {
    ppc_sdata_pointer* next = nullptr;
    uint32_t offset = 0; // bit 0 once written
    uint32_t addend = 0;
    ppc_sdata_area* area = nullptr;
};

struct ppc_elf_link_hash_entry : ruk_elf_link_hash_entry {
    // The PLT list stands in the place of the generic PLT count: it counts only while `plt` is not 0, so that the
    // generic code drops it when it resets the count.
    ppc_plt_entry* plt_list = nullptr;
    ppc_sdata_pointer* sdata_pointers = nullptr;
    ppc_dyn_reloc_count* dyn_relocs = nullptr;
    uint8_t tls_mask = 0;
    bool has_sdata_refs = false;

    ppc_plt_entry* plt_entries() const { return plt != 0 ? plt_list : nullptr; }
    void set_plt_entries(ppc_plt_entry* list)
    {
        plt_list = list;
        plt = list ? 1 : 0;
    }
};

inline ppc_elf_link_hash_entry* ppc_entry(ruk_link_hash_entry* entry)
{
    return static_cast<ppc_elf_link_hash_entry*>(entry);
}

class ppc_elf_link_hash_table : public ruk_elf_link_hash_table {
public:
    explicit ppc_elf_link_hash_table(ruk_file* output);
    ruk_link_hash_entry* new_entry() override;

    ruk_section* got_sec = nullptr;
    ruk_section* rela_got_sec = nullptr;
    ruk_section* glink_sec = nullptr;
    ruk_section* plt_sec = nullptr;
    ruk_section* rela_plt_sec = nullptr;
    ruk_section* iplt_sec = nullptr;
    ruk_section* rela_iplt_sec = nullptr;
    ruk_section* dynbss_sec = nullptr;
    ruk_section* rela_bss_sec = nullptr;
    ruk_section* dynsbss_sec = nullptr;
    ruk_section* rela_sbss_sec = nullptr;
    ppc_sdata_area small_data[2];
    ruk_section* sbss_sec = nullptr;
    ruk_section* glink_eh_frame_sec = nullptr;
    ruk_section* rela_plt_unloaded_sec = nullptr;
    ruk_section* got_plt_sec = nullptr;

    ppc_elf_link_hash_entry* tls_get_addr_sym = nullptr;
    ruk_file* old_plt_file = nullptr;
    int32_t tls_ld_got = 0; // a count; once sized the offset of the pair (-1 none), bit 0 once written
    uint32_t glink_resolver_offset = 0;
    uint32_t ppc_got_header_size = 0;
    uint32_t got_gap = 0;
    int plt_layout = plt_unset;
    bool emit_stub_symbols = false;
    bool no_tls_call_opt = false;
    bool is_vxworks = false;
    int32_t plt_entry_size = 12;
    int32_t plt_slot_size = 8;
    int32_t plt_initial_size = 72;

    // The dynamic relocations counted against local symbols, by the section that defines them.
    std::unordered_map<const ruk_section*, ppc_dyn_reloc_count*> local_dynrel;
    // Sections whose relocations hold thread-local accesses, and those with calls of "__tls_get_addr" that no
    // marker relocation announces.
    std::unordered_map<const ruk_section*, uint8_t> section_marks;
    enum : uint8_t { has_tls_reloc = 1, has_tls_get_addr_call = 2 };

    bool marked(const ruk_section* section, uint8_t mark) const
    {
        auto found = section_marks.find(section);
        return found != section_marks.end() && (found->second & mark);
    }
};

// The link's PowerPC table; null with "Invalid operation" when another back end made it.
ppc_elf_link_hash_table* ppc_hash_table(ruk_link_info& link);

// The PLT entry of a calling context, or null.
ppc_plt_entry* ppc_find_plt_entry(ppc_plt_entry* list, const ruk_section* got2, uint32_t addend);
// Where a call from a context goes through a symbol's PLT: PLTREL24 calls in a shared output name their ".got2".
ppc_plt_entry* ppc_find_call_plt_entry(ppc_plt_entry* list, const ruk_link_info& link, ruk_section* got2,
                                       uint32_t type, uint32_t addend);

bool ppc_elf_create_glink(ruk_file* owner, ruk_link_info& link);
bool ppc_elf_create_got(ruk_file* owner, ruk_link_info& link);
bool ppc_elf_create_dynamic_sections(ruk_file* owner, ruk_link_info& link);
bool ppc_elf_create_sdata_sym(ruk_link_info& link, ppc_sdata_area& area);
bool ppc_elf_create_linker_section(ruk_file* input, ruk_link_info& link, uint32_t flags, ppc_sdata_area& area);
bool ppc_elf_make_sdata_pointer(ruk_file* input, ppc_sdata_area& area, ppc_elf_link_hash_entry* entry,
                                const ruk_elf_rela& relocation);
void ppc_elf_copy_indirect_symbol(ruk_link_info& link, ruk_elf_link_hash_entry& to, ruk_elf_link_hash_entry& from);
bool ppc_elf_add_symbol_hook(ruk_file* input, ruk_link_info& link, ruk_elf_sym& symbol, const char*& name,
                             uint32_t& flags, ruk_section*& section, ruk_vma& value);

bool ppc_elf_check_relocs(ruk_file* input, ruk_link_info& link, ruk_section* section,
                          std::span<const ruk_elf_rela> relocs);
ruk_section* ppc_elf_gc_mark_hook(ruk_section* section, ruk_link_info& link, const ruk_elf_rela& relocation,
                                  ruk_elf_link_hash_entry* entry, const ruk_elf_sym* symbol);
bool ppc_elf_gc_sweep_hook(ruk_file* input, ruk_link_info& link, ruk_section* section,
                           std::span<const ruk_elf_rela> relocs);
unsigned ppc_elf_discarded_reloc_action(const ruk_section* section);

// What the link driver calls between adding the symbols and sizing the sections.
int ppc_elf_select_plt_layout(ruk_file* output, ruk_link_info& link, int requested, bool emit_stub_symbols);
ruk_section* ppc_elf_tls_setup(ruk_file* output, ruk_link_info& link, bool no_tls_get_addr_opt);
bool ppc_elf_tls_optimize(ruk_file* output, ruk_link_info& link);
bool ppc_elf_branch_reloc_hash_match(ruk_file* input, const ruk_elf_rela& relocation,
                                     const ruk_elf_link_hash_entry* entry, ruk_link_info& link);
bool ppc_elf_adjust_dynamic_symbol(ruk_link_info& link, ruk_elf_link_hash_entry& entry);
bool ppc_elf_hash_symbol(ruk_elf_link_hash_entry& entry);

bool ppc_elf_size_dynamic_sections(ruk_file* output, ruk_link_info& link);

void ppc_elf_write_glink_stub(const ppc_plt_entry& entry, const ruk_section* plt, byte* place, ruk_link_info& link);
// The value that an SDAI16 relocation needs so that the generic arithmetic, which adds the relocation's addend, lands
// on the slot of the symbol and that addend; nothing when the slot is missing.
std::optional<ruk_vma> ppc_elf_finish_sdata_pointer(ruk_file* input, ppc_sdata_area& area,
                                                    ppc_elf_link_hash_entry* entry, ruk_vma value,
                                                    const ruk_elf_rela& relocation);
bool ppc_elf_finish_dynamic_symbol(ruk_file* output, ruk_link_info& link, ruk_elf_link_hash_entry& entry,
                                   ruk_elf_sym& symbol);
bool ppc_elf_finish_dynamic_sections(ruk_file* output, ruk_link_info& link);

// Appends a relocation, refusing one that would not fit; the output's byte order.
bool ppc_append_rela(ruk_file* output, ruk_section* section, ruk_vma offset, uint32_t symbol, uint32_t type,
                     int32_t addend);

inline ruk_vma ppc_output_address(const ruk_section* section)
{
    return section && section->output_section ? section->output_section->vma + section->output_offset : 0;
}

// A message for the link's user, behind the program's name.
std::string ppc_link_message(std::string_view text);

// The address of a defined entry, or 0.
ruk_vma ppc_symbol_address(const ruk_elf_link_hash_entry* entry);

} // namespace kiv

// The ELF linker: its table of global symbols, what it keeps about input files and sections, and the hooks by which
// a processor's back end takes part in a link.
#pragma once

#include "ruk/elf/elf.h"
#include "ruk/elf/records.h"
#include "ruk/link/generic.h"
#include "ruk/link/link_hash.h"
#include "ruk/link/merge.h"
#include "ruk/elf/link_hooks.h"
#include "ruk/link/stabs.h"
#include "ruk/reloc.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <span>
#include <unordered_map>
#include <vector>

namespace kiv {

class ruk_elf_link_hash_table;
class ruk_elf_strtab;
struct ruk_elf_link_hash_entry;
struct ruk_elf_reloc_cookie;
struct ruk_elf_symbuf;
struct ruk_elf_symbuf_symbol;
struct ruk_eh_frame_sec_info;
struct ruk_eh_cie_fde;
struct ruk_eh_frame_hdr_info;
struct ruk_link_needed_entry;
struct ruk_version_node;

// What garbage collection learns of a virtual table: which of its slots are used, and the table that it extends.
struct ruk_elf_vtable_info {
    uint32_t size = 0;                       // bytes that the bitmap covers
    std::span<uint32_t> used = {};           // one word per slot, behind a word that marks the bitmap as propagated
    ruk_elf_link_hash_entry* parent = nullptr;
    bool has_no_parent = false;              // a table that inherits from nothing, and cannot be merged

    bool propagated() const { return !used.empty() && used[0] != 0; }
    uint32_t* slots() { return used.empty() ? nullptr : used.data() + 1; }
};

// A version that the output takes from a shared library, for ".gnu.version_r".
struct ruk_elf_link_version_aux {
    const char* name = ""; // the library's own text, by which versions are told apart
    uint16_t flags = 0;
    uint16_t other = 0; // the index that ".gnu.version" gives the symbols of that version
};

struct ruk_elf_link_version_need {
    ruk_file* file = nullptr;
    std::vector<ruk_elf_link_version_aux> auxiliaries = {}; // the newest first
};

struct ruk_elf_link_hash_entry : ruk_link_hash_entry {
    int32_t symtab_index = -1; // -2 when an output relocation needs the symbol
    int32_t dynsym_index = -1;
    int32_t got = 0; // a reference count, and once they are assigned an offset
    int32_t plt = 0;
    uint32_t size = 0;
    uint8_t sym_type = 0;
    uint8_t sym_other = 0;
    uint8_t target_flags = 0;

    bool regular_ref : 1 = false;
    bool regular_def : 1 = false;
    bool shared_ref : 1 = false;
    bool shared_def : 1 = false;
    bool regular_nonweak_ref : 1 = false;
    bool adjusted : 1 = false;
    bool copy_reloc_needed : 1 = false;
    bool plt_needed : 1 = false;
    bool from_non_elf : 1 = false;
    bool hidden_version : 1 = false;
    bool made_local : 1 = false;
    bool dynamic_listed : 1 = false;
    bool gc_marked : 1 = false;
    bool non_got_ref_seen : 1 = false;
    bool has_shared_def : 1 = false;
    bool weak_in_shared : 1 = false;
    bool address_compared : 1 = false;
    bool unique_binding : 1 = false;

    uint32_t dynstr_offset = 0;
    ruk_elf_link_hash_entry* weak_alias = nullptr; // also chains the new weak symbols of one file
    uint32_t hash_value = 0;
    const ruk_elf_verdef* version_def = nullptr;
    ruk_version_node* version_node = nullptr;
    ruk_elf_vtable_info* vtable = nullptr;

    uint8_t visibility() const { return sym_other & 3; }
    bool is_defined() const
    {
        return type == ruk_link_hash_type::defined || type == ruk_link_hash_type::weak_defined;
    }
    bool is_undefined() const
    {
        return type == ruk_link_hash_type::undefined || type == ruk_link_hash_type::weak_undefined;
    }
    ruk_elf_link_hash_entry* real_entry() { return static_cast<ruk_elf_link_hash_entry*>(follow()); }
};

// A global symbol of an input file, or null when the symbol was skipped.
using ruk_elf_symbol_hashes = std::span<ruk_elf_link_hash_entry*>;

// What a link keeps about one of its ELF inputs.
struct ruk_elf_link_file_data {
    ruk_elf_symbol_hashes symbol_hashes;     // by external symbol: its final entry
    std::optional<std::vector<ruk_elf_sym>> local_symbols; // read once, when a link keeps its inputs
    ruk_section* eh_frame = nullptr;         // whose FDEs garbage collection marks one by one
    std::vector<int32_t> local_got;          // GOT references, by local symbol
    std::string soname;
    uint32_t library_class = 0;
    bool linked = false;                     // its symbols have been written
};

// What a link keeps about a section of an input or of the output.
struct ruk_elf_link_section_data {
    std::optional<std::vector<ruk_elf_rela>> relocs; // kept when the link keeps its inputs in memory
    ruk_merge_section_info* merge = nullptr;
    ruk_stab_section_info* stabs = nullptr;
    std::unique_ptr<ruk_eh_frame_sec_info> eh_frame;
    ruk_eh_cie_fde* fde_list = nullptr; // the FDEs that describe the section's code
    uint32_t symtab_index = 0;                // of an output section's symbol in ".symtab", once it is written
    int32_t dynsym_index = 0;                 // of an output section's symbol in ".dynsym"
    ruk_section* dynamic_reloc = nullptr;     // of an input section's dynamic relocations
    bool reverse_copy = false;
    // Of an output section: the entry of each output relocation's global symbol.
    std::vector<ruk_elf_link_hash_entry*> rel_hashes;
    uint32_t rel_written = 0;
};

// One entry of ".eh_frame": a CIE or an FDE.
struct ruk_eh_cie_fde {
    ruk_eh_cie_fde* cie = nullptr;              // of an FDE
    ruk_eh_cie_fde* next_for_section = nullptr; // of an FDE: the next of those that describe the same code
    ruk_eh_cie_fde* merged_with = nullptr;      // of a CIE that another replaces
    ruk_section* kept_by = nullptr;             // of a CIE that is kept
    uint32_t description = 0;                   // of a CIE while merging: 1 + its index among the descriptions
    uint32_t reloc_index = 0;
    uint32_t size = 0; // with the length field
    uint32_t offset = 0;
    uint32_t new_offset = 0;
    uint8_t fde_encoding = 0xff;
    uint8_t lsda_encoding = 0xff;
    uint8_t lsda_offset = 0;
    uint8_t personality_offset = 0;
    bool is_cie = false;
    bool removed = true;
    bool gc_mark = false;
    bool merged = false;
    bool personality_relative = false;
    // Pointers that a shared object cannot keep absolute are made PC-relative when the section is written.
    bool make_relative = false;             // the FDE's initial location (of a CIE: of its FDEs)
    bool make_lsda_relative = false;        // of a CIE: its FDEs' LSDA pointers
    bool make_personality_relative = false; // of a CIE
    bool add_fde_encoding = false;          // of a CIE: gets the "R" augmentation
    bool add_augmentation_size = false;     // gets the "z" augmentation (an FDE: its data length)
    std::vector<uint32_t> set_loc = {}; // the DW_CFA_set_loc operands, from the initial location
};

// What identifies a CIE when equal ones of different inputs are merged.
struct ruk_eh_cie {
    uint32_t hash = 0;
    uint32_t length = 0;
    uint8_t version = 0;
    bool local_personality = false;
    std::string augmentation;
    uint32_t code_align = 0;
    int32_t data_align = 0;
    uint32_t ra_column = 0;
    uint32_t augmentation_size = 0;
    const ruk_link_hash_entry* personality_entry = nullptr;
    ruk_vma personality_value = 0;
    bool has_personality = false;
    ruk_section* output_section = nullptr;
    uint8_t per_encoding = 0xff;
    uint8_t lsda_encoding = 0xff;
    uint8_t fde_encoding = 0xff;
    uint32_t initial_instructions_length = 0;
    std::vector<byte> initial_instructions; // at most the first 50 bytes
    bool can_make_lsda_relative = false;
    bool mergeable = true;
    uint32_t entry = 0; // its entry in the section
    const ruk_section* section = nullptr;
    uint32_t section_entry = 0;
};

struct ruk_eh_frame_sec_info {
    std::vector<ruk_eh_cie_fde> entries;
    std::vector<ruk_eh_cie> cies; // only while CIEs are merged
};

struct ruk_eh_frame_array_ent {
    ruk_vma initial_location = 0;
    ruk_vma fde = 0;
};

// The state of ".eh_frame" editing in one link.
struct ruk_eh_frame_hdr_info {
    std::vector<ruk_eh_cie> merged_cies;
    std::vector<std::pair<const ruk_section*, uint32_t>> merged_cie_places; // the entry that each stands for
    std::unordered_multimap<uint32_t, uint32_t> merged_cie_by_hash;         // hash: index in merged_cies
    ruk_section* hdr_section = nullptr;
    uint32_t fde_count = 0;
    std::optional<std::vector<ruk_eh_frame_array_ent>> array;
    bool merge_cies = false;
    bool parsed = false;
    bool table = false;
    bool parse_failed = false;
};

ruk_elf_link_hash_table* ruk_elf_hash_table(ruk_link_info& link); // null when the link's table is not an ELF one
ruk_link_hash_table_ptr ruk_elf_link_hash_table_new(ruk_file* output);
// A symbol that the link defines to be another takes its type, as an assignment in a linker script does.
void ruk_elf_copy_link_hash_symbol_type(ruk_link_hash_entry& to, const ruk_link_hash_entry& from);

void ruk_elf_link_hash_hide_symbol(ruk_link_info& link, ruk_elf_link_hash_entry& entry, bool force_local);
void ruk_elf_link_hash_copy_indirect(ruk_link_info& link, ruk_elf_link_hash_entry& to, ruk_elf_link_hash_entry& from);
void ruk_elf_link_mark_dynamic_symbol(ruk_link_info& link, ruk_elf_link_hash_entry& entry, const ruk_elf_sym* symbol);
bool ruk_elf_link_record_dynamic_symbol(ruk_link_info& link, ruk_elf_link_hash_entry& entry);
bool ruk_elf_dynamic_symbol_p(ruk_elf_link_hash_entry* entry, ruk_link_info& link, bool ignore_protected);
bool ruk_elf_symbol_refs_local_p(ruk_elf_link_hash_entry* entry, ruk_link_info& link, bool local_protected);
ruk_section* ruk_elf_tls_setup(ruk_file* output, ruk_link_info& link);
bool ruk_elf_gc_sweep_symbol(ruk_link_info& link, ruk_elf_link_hash_entry& entry);
// The context in which the name of a complex relocation's symbol is evaluated.
struct ruk_elf_complex_context {
    std::function<bool(std::string_view name, ruk_vma& value)> section;
    std::function<bool(std::string_view name, ruk_vma& value)> symbol;
    ruk_vma dot = 0; // the place being relocated
    bool is_signed = false;
};
// Evaluates the prefix expression at the start of TEXT and moves TEXT past it.
bool ruk_elf_eval_symbol(ruk_vma& result, std::string_view& text, const ruk_elf_complex_context& context);
// The defaults of the back end's exception-frame hooks: 4-byte pointers; frames that may be made PC-relative; and
// the header's pointer to ".eh_frame" as a PC-relative signed word (0x1b).
uint32_t ruk_elf_eh_frame_address_size(const ruk_file* file, const ruk_section* section);
bool ruk_elf_can_make_relative_eh_frame(const ruk_file* file, ruk_link_info& link, const ruk_section* section);
uint8_t ruk_elf_encode_eh_address(ruk_file* file, ruk_link_info& link, const ruk_section* output, ruk_vma offset,
                                  const ruk_section* location, ruk_vma location_offset, ruk_vma& value);
// Fills the field that the addend of a relocation against a complex symbol describes with VALUE. A description
// that no word of 32 bits can hold is dangerous; a word beyond CONTENTS is out of range.
ruk_reloc_status ruk_elf_perform_complex_relocation(ruk_file* input, ruk_section* section, std::span<byte> contents,
                                                    const ruk_elf_rela& relocation, ruk_vma value);
// The address of the output section NAME, or the end of the one that NAME names with ".end" behind.
bool ruk_elf_resolve_section(std::string_view name, const ruk_file* output, ruk_vma& value);

// By value, section and size, as unsigned numbers.
int ruk_elf_compare_defined_symbols(const ruk_elf_link_hash_entry& a, const ruk_elf_link_hash_entry& b);
bool ruk_elf_gc_propagate_vtable_entries_used(ruk_elf_link_hash_table& table, ruk_elf_link_hash_entry& entry);
// Clears the relocations of the table's slots that nothing uses.
bool ruk_elf_gc_smash_unused_vtentry_relocs(ruk_link_info& link, ruk_elf_link_hash_entry& entry);
// For the relocation scan of the virtual-table kinds.
bool ruk_elf_gc_record_vtinherit(ruk_file* file, ruk_link_info& link, ruk_section* section,
                                 ruk_elf_link_hash_entry* parent, ruk_vma offset);
bool ruk_elf_gc_record_vtentry(ruk_file* file, ruk_elf_link_hash_entry& entry, ruk_vma addend);
bool ruk_elf_gc_finalize_got_offsets(ruk_file* output, ruk_link_info& link);
// The final link of a back end that counts GOT references while garbage is collected: offsets first.
bool ruk_elf_gc_final_link(ruk_file* output, ruk_link_info& link);
// The defaults of garbage collection's roots: the sections of the names that the link keeps, of symbols that
// dynamic objects see, and the debugging and unloaded sections of every input that keeps something.
void ruk_elf_gc_keep(ruk_link_info& link);
bool ruk_elf_gc_mark_dynamic_ref_symbol(ruk_elf_link_hash_entry& entry, ruk_link_info& link);
bool ruk_elf_gc_mark_extra_sections(ruk_link_info& link, ruk_elf_link_hooks::gc_mark_hook_type mark_hook);
void ruk_elf_gc_allocate_got_offsets(ruk_link_info& link, ruk_elf_link_hash_entry& entry, int32_t& next_offset);
uint32_t ruk_elf_choose_bucket_count(const ruk_link_info& link, std::span<const uint32_t> hashes, bool bloom,
                                     uint32_t dynsym_count);

// Dynamic linking.
ruk_elf_link_hash_entry* ruk_elf_define_linkage_symbol(ruk_file* file, ruk_link_info& link, ruk_section* section,
                                                       const char* name);
bool ruk_elf_create_got_section(ruk_file* file, ruk_link_info& link);
bool ruk_elf_create_dynamic_sections(ruk_file* file, ruk_link_info& link);
bool ruk_elf_link_create_dynamic_sections(ruk_file* file, ruk_link_info& link);
bool ruk_elf_add_dynamic_entry(ruk_link_info& link, uint32_t tag, uint32_t value);
// 1 when the name is needed already, 0 when added (or, without DO_IT, not added), -1 on failure.
int ruk_elf_add_dt_needed_tag(ruk_file* file, ruk_link_info& link, const char* name, bool do_it);
uint32_t ruk_elf_link_renumber_dynsyms(ruk_file* output, ruk_link_info& link, uint32_t& section_count);
bool ruk_elf_link_omit_section_dynsym(ruk_file* output, ruk_link_info& link, ruk_section* section);
bool ruk_elf_export_symbol(ruk_link_info& link, ruk_elf_link_hash_entry& entry);
bool ruk_elf_link_assign_sym_version(ruk_link_info& link, ruk_elf_link_hash_entry& entry);
// Once the dynamic symbols are known: ".dynsym", ".gnu.version", the hash tables and ".dynstr".
bool ruk_elf_size_dynsym_hash_dynstr(ruk_file* output, ruk_link_info& link);
// ".rela" or ".rel" and the section's name, in FILE's pool.
const char* ruk_elf_dynamic_reloc_section_name(ruk_file* file, const char* name, bool rela);
ruk_section* ruk_elf_get_dynamic_reloc_section(ruk_link_info& link, ruk_file* dynamic, ruk_section* input, bool rela);
ruk_section* ruk_elf_make_dynamic_reloc_section(ruk_link_info& link, ruk_section* input, ruk_file* dynamic,
                                                unsigned alignment_power, bool rela);
// False, writing nothing, when the section has no room for another entry.
bool ruk_elf_append_rela(ruk_file* output, ruk_section* section, const ruk_elf_rela& relocation);
bool ruk_elf_append_rel(ruk_file* output, ruk_section* section, const ruk_elf_rel& relocation);
bool ruk_elf_record_link_assignment(ruk_file* output, ruk_link_info& link, const char* name, bool provide,
                                    bool hidden);
bool ruk_elf_fix_symbol_flags(ruk_link_info& link, ruk_elf_link_hash_entry& entry);
bool ruk_elf_link_check_versioned_symbol(ruk_link_info& link, ruk_elf_link_hash_entry& entry);
// The section that was kept for a discarded link-once SECTION, when it can stand for it; else null.
ruk_section* ruk_elf_check_kept_section(ruk_section* section, ruk_link_info& link);
// Whether two link-once sections define the same symbols, by name, binding, type and visibility. Each file's
// symbols are grouped by section once and the groups kept with the file, unless the link saves memory.
bool ruk_elf_match_symbols_in_sections(const ruk_section* a, const ruk_section* b, ruk_link_info& link);
// The symbols of a file that lie in some section, grouped by section index in the order of
// ruk_elf_compare_symbol_sections.
std::unique_ptr<ruk_elf_symbuf> ruk_elf_create_symbuf(std::span<const ruk_elf_sym> symbols);
// The signed difference of the section indices, under which the reserved ones come first.
int64_t ruk_elf_compare_symbol_sections(const ruk_elf_sym& a, const ruk_elf_sym& b);
struct ruk_elf_symbol_name {
    const char* name;
    const ruk_elf_symbuf_symbol* symbol;
};
int ruk_elf_compare_symbol_names(const ruk_elf_symbol_name& a, const ruk_elf_symbol_name& b);
bool ruk_elf_match_sections_by_type(const ruk_file* file_a, const ruk_section* a, const ruk_file* file_b,
                                    const ruk_section* b);
// The DT_NEEDED names of a shared object, the last first; false when its ".dynamic" cannot be read.
bool ruk_elf_get_needed_list_of_file(ruk_file* file, ruk_link_needed_entry*& list);
// 0 on failure, 1 when the local symbol is (or was already) dynamic, 2 when its section was discarded.
int ruk_elf_link_record_local_dynamic_symbol(ruk_link_info& link, ruk_file* input, uint32_t symbol_index);
int32_t ruk_elf_link_lookup_local_dynindx(ruk_link_info& link, const ruk_file* input, uint32_t symbol_index);
// Places a variable that a program copies from a shared library at the end of ".dynbss".
bool ruk_elf_adjust_dynamic_copy(ruk_elf_link_hash_entry& entry, ruk_section* dynbss);
// In a position-independent executable an undefined weak symbol stays for the dynamic linker to resolve.
bool ruk_elf_link_pie_undefweak_dynamic(ruk_link_info& link, ruk_elf_link_hash_entry& entry);
bool ruk_elf_link_adjust_dynamic_symbol(ruk_link_info& link, ruk_elf_link_hash_entry& entry);
// Records the version of a shared library that the entry needs; NEXT_INDEX numbers the versions so recorded.
bool ruk_elf_link_find_version_dependencies(ruk_link_info& link, ruk_elf_link_hash_entry& entry,
                                            uint32_t& next_index);
// ".gnu.version_d" from the version script, with the symbols that name its versions; SONAME_INDEX is -1 without one.
bool ruk_elf_build_version_definitions(ruk_file* output, ruk_link_info& link, const char* soname,
                                       int64_t soname_index);
bool ruk_elf_build_version_needs(ruk_file* output, ruk_link_info& link);
void ruk_elf_finalize_version_names(ruk_file* output, ruk_link_info& link);
void ruk_elf_init_one_index_section(ruk_file* output, ruk_link_info& link);
void ruk_elf_init_two_index_sections(ruk_file* output, ruk_link_info& link);
bool ruk_elf_size_group_sections(ruk_link_info& link);

void ruk_elf_merge_st_other(ruk_file* file, ruk_elf_link_hash_entry& entry, const ruk_elf_sym& symbol, bool definition,
                            bool dynamic);

} // namespace kiv

namespace kiv {

struct ruk_link_needed_entry {
    ruk_link_needed_entry* next = nullptr;
    ruk_file* by = nullptr;
    const char* name = "";
};

struct ruk_elf_link_local_dynamic_entry {
    ruk_elf_link_local_dynamic_entry* next = nullptr;
    ruk_file* input = nullptr;
    uint32_t input_index = 0;
    int32_t dynindx = -1;
    ruk_elf_sym symbol;
};

class ruk_elf_link_hash_table : public ruk_link_hash_table {
public:
    ruk_elf_link_hash_table(ruk_file* output, uint32_t target_id);
    ~ruk_elf_link_hash_table() override;

    ruk_link_hash_entry* new_entry() override;

    ruk_elf_link_file_data& of(const ruk_file* file) { return file_data[file]; }
    ruk_elf_link_section_data& of(const ruk_section* section) { return section_data[section]; }
    ruk_elf_link_hash_entry* lookup_entry(std::string_view name, ruk_hash_mode mode, bool follow)
    {
        return static_cast<ruk_elf_link_hash_entry*>(ruk_link_hash_lookup(*this, name, mode, follow));
    }

    ruk_file* output = nullptr;
    uint32_t target_id = 0;
    bool dynamic_sections_made = false;
    bool relocatable_exec = false;
    ruk_file* dynamic_owner = nullptr;
    int32_t got_init_count = 0;
    int32_t plt_init_count = 0;
    int32_t got_init_offset = -1;
    int32_t plt_init_offset = -1;
    uint32_t dynsym_count = 1;
    std::unique_ptr<ruk_elf_strtab> dynamic_strings; // made on first use
    uint32_t hash_bucket_count = 0;
    ruk_link_needed_entry* needed_list = nullptr;
    ruk_link_needed_entry* runpath_list = nullptr;
    ruk_section* text_index_sec = nullptr;
    ruk_section* data_index_sec = nullptr;
    ruk_elf_link_hash_entry* got_symbol = nullptr;
    ruk_elf_link_hash_entry* plt_symbol = nullptr;
    ruk_merge_info merge_data;
    ruk_stab_info stab_data;
    ruk_eh_frame_hdr_info eh_frame_data;
    ruk_elf_link_local_dynamic_entry* local_dynsyms = nullptr;
    ruk_section* tls_section = nullptr;
    uint32_t tls_size = 0;
    std::vector<ruk_file*> loaded_files; // the newest first
    ruk_section* got_section = nullptr;
    ruk_section* got_plt_section = nullptr;
    ruk_section* got_reloc_section = nullptr;
    ruk_section* plt_section = nullptr;
    ruk_section* plt_reloc_section = nullptr;
    std::vector<ruk_elf_link_version_need> version_needs; // the newest first
    // The index by which the output refers to each version of a shared library that it needs.
    std::unordered_map<const ruk_elf_verdef*, uint32_t> version_references;
    std::vector<ruk_section*> gc_pending; // reached by garbage collection, their relocations not yet followed
    bool gc_marking = false;

private:
    std::unordered_map<const ruk_file*, ruk_elf_link_file_data> file_data;
    std::unordered_map<const ruk_section*, ruk_elf_link_section_data> section_data;
};

} // namespace kiv

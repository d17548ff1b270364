// The PowerPC link hash table, the sections that only the linker makes, and the merging of an indirect symbol's
// counts into its target.
#include "ruk/elf/constants.h"
#include "ruk/error.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link_internal.h"
#include "ruk/elf/strtab.h"
#include "ruk/elf/vxworks.h"
#include "ruk/link/link_info.h"
#include "ruk/ppc/link_table.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "ruk/target.h"

namespace kiv {

namespace {

// Flags for sections whose bytes the linker itself fills in while linking. Sections that only
// reserve space, such as .iplt and .dynsbss below, are made without this set because they have no
// contents to load.
constexpr uint32_t made_data = ruk_section::ALLOC | ruk_section::LOAD | ruk_section::HAS_CONTENTS |
                               ruk_section::IN_MEMORY | ruk_section::LINKER_CREATED;
constexpr uint32_t made_readonly = made_data | ruk_section::READONLY;

// ALIGNMENT_POWER is an exponent of two: 2 aligns to 4 bytes and 4 aligns to 16. A null result
// means that the section could not be made, and callers have to test for it.
ruk_section* make(ruk_file* owner, const char* name, uint32_t flags, unsigned alignment_power)
{
    ruk_section* section = ruk_make_section_anyway_with_flags(owner, name, flags);
    if (section)
        section->alignment_power = alignment_power;
    return section;
}

// The first file offered becomes the owner of the linker's sections and stays so; later candidates
// are ignored. Callers must therefore go on with the returned file and not with the one they
// passed in, or the sections would be spread over several files.
ruk_file* dynamic_owner(ppc_elf_link_hash_table& table, ruk_file* candidate)
{
    if (!table.dynamic_owner)
        table.dynamic_owner = candidate;
    return table.dynamic_owner;
}

// Adds FROM's records to TO's, those of one section together; FROM's list is left empty.
void merge_dyn_relocs(ppc_dyn_reloc_count*& to, ppc_dyn_reloc_count*& from)
{
    ppc_dyn_reloc_count* kept = nullptr;
    // TAIL points at the link that the next unmatched record goes into. A matched record is never
    // linked in, and the stale next pointer of the last kept record is overwritten when TO's old
    // list is hung on at the end.
    ppc_dyn_reloc_count** tail = &kept;
    for (ppc_dyn_reloc_count* each = from; each;) {
        // Read before the record is relinked, since its next field may be rewritten once it is the
        // tail.
        ppc_dyn_reloc_count* next = each->next;
        // The search covers only TO's original records, as the kept ones are not joined to it
        // until the loop is over. With TO = {A:2} and FROM = {B:1, A:3}, the A counts add up to 5,
        // B is kept, and the result is B:1, A:5.
        ppc_dyn_reloc_count* same = to;
        while (same && same->section != each->section)
            same = same->next;
        if (same) {
            same->count += each->count;
            same->pc_count += each->pc_count;
        } else {
            *tail = each;
            tail = &each->next;
        }
        each = next;
    }
    *tail = to;
    to = kept;
    from = nullptr;
}

// Works like merge_dyn_relocs, but matches on the got2 section and addend together and returns the
// new head instead of updating its arguments. FROM's nodes are reused or dropped, so the caller
// has to clear its own pointer to that list.
ppc_plt_entry* merge_plt_entries(ppc_plt_entry* to, ppc_plt_entry* from)
{
    ppc_plt_entry* kept = nullptr;
    ppc_plt_entry** tail = &kept;
    for (ppc_plt_entry* each = from; each;) {
        ppc_plt_entry* next = each->next;
        if (ppc_plt_entry* same = ppc_find_plt_entry(to, each->got2, each->addend)) {
            same->plt += each->plt;
        } else {
            *tail = each;
            tail = &each->next;
        }
        each = next;
    }
    *tail = to;
    return kept;
}

} // namespace

// Gives null for a file without ELF data or with the data of another target. The object id is what
// makes the downcast valid, so it is tested first. No error is set here; that is left to the
// caller.
ppc_elf_file_data* ppc_file_data(const ruk_file* file)
{
    ruk_elf_file_data* data = find_elf_data(file);
    return data && data->object_id == ppc_elf_target_id ? static_cast<ppc_elf_file_data*>(data) : nullptr;
}

ppc_elf_link_hash_table::ppc_elf_link_hash_table(ruk_file* output) : ruk_elf_link_hash_table(output, ppc_elf_target_id)
{
    small_data[0] = {.name = ".sdata", .bss_name = ".sbss", .base_sym_name = "_SDA_BASE_"};
    small_data[1] = {.name = ".sdata2", .bss_name = ".sbss2", .base_sym_name = "_SDA2_BASE_"};
    // The PLT field of an entry says whether its list counts, so it starts at 0 and never turns into an offset.
    plt_init_count = plt_init_offset = 0;
}

// Entries come from the table's own memory and start out as from_non_elf, a mark that code seeing
// the symbol in an ELF context has to clear, as ppc_elf_create_sdata_sym does for a fresh one.
ruk_link_hash_entry* ppc_elf_link_hash_table::new_entry()
{
    ppc_elf_link_hash_entry* entry = memory.make<ppc_elf_link_hash_entry>();
    entry->got = got_init_count;
    entry->plt = 0;
    entry->from_non_elf = true;
    return entry;
}

// The target id guards the downcast: a link may run with a hash table of another kind. The error
// is set here, so callers can simply return false on null.
ppc_elf_link_hash_table* ppc_hash_table(ruk_link_info& link)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table || table->target_id != ppc_elf_target_id) {
        ruk_set_error(ruk_error_type::invalid_operation);
        return nullptr;
    }
    return static_cast<ppc_elf_link_hash_table*>(table);
}

ruk_link_hash_table_ptr ppc_elf_link_hash_table_create(ruk_file* output)
{
    return ruk_link_hash_table_ptr(new ppc_elf_link_hash_table(output));
}

// Held as the derived type until the PLT fields are set, then released into the base pointer that
// owns it from there on.
ruk_link_hash_table_ptr ppc_elf_vxworks_link_hash_table_create(ruk_file* output)
{
    auto table = std::make_unique<ppc_elf_link_hash_table>(output);
    table->is_vxworks = true;
    table->plt_layout = plt_vxworks;
    table->plt_initial_size = 32; // a VxWorks PLT starts with 8 words, and each entry has 8 more
    table->plt_entry_size = 32;
    table->plt_slot_size = 32;
    return ruk_link_hash_table_ptr(table.release());
}

// An addend below 32768 does not depend on a .got2 section, so GOT2 is dropped and calls from
// different inputs share one entry. For this to match, such an entry must be stored with a null
// got2. From 32768 up, both section and addend must agree.
ppc_plt_entry* ppc_find_plt_entry(ppc_plt_entry* list, const ruk_section* got2, uint32_t addend)
{
    if (addend < 32768)
        got2 = nullptr;
    for (; list; list = list->next)
        if (list->got2 == got2 && list->addend == addend)
            return list;
    return nullptr;
}

ppc_plt_entry* ppc_find_call_plt_entry(ppc_plt_entry* list, const ruk_link_info& link, ruk_section* got2,
                                       uint32_t type, uint32_t addend)
{
    // Only a PLTREL24 call in a shared link keeps its addend; every other call looks for the entry
    // with addend 0. So addend 32768 with PLTREL24 gives key 32768 and uses GOT2 when sharing, but
    // key 0 and no section in an executable link.
    const uint32_t key = type == R_PPC_PLTREL24 && link.make_shared ? addend : 0;
    return ppc_find_plt_entry(list, key >= 32768 ? got2 : nullptr, key);
}

std::string ppc_link_message(std::string_view text)
{
    return std::string(ruk_error_program_name()) + ": " + std::string(text);
}

// Returns 0 for a null, undefined or sectionless symbol, which can't be told apart from a symbol
// that really lies at address 0.
ruk_vma ppc_symbol_address(const ruk_elf_link_hash_entry* entry)
{
    if (!entry || !entry->is_defined() || !entry->section)
        return 0;
    // An absolute symbol's value is already its address, so no output section address may be
    // added.
    if (entry->section == ruk_absolute_section())
        return entry->value;
    return entry->value + ppc_output_address(entry->section);
}

bool ppc_append_rela(ruk_file* output, ruk_section* section, ruk_vma offset, uint32_t symbol, uint32_t type,
                     int32_t addend)
{
    if (!section) {
        RUK_ASSERT(section);
        return ruk_fail(ruk_error_type::bad_value);
    }
    ruk_elf_rela relocation;
    relocation.r_offset = offset;
    // The 32-bit ELF layout: symbol index in the upper 24 bits, type in the low 8. Symbol 5 with
    // type 22 gives 0x516. TYPE has to stay below 256, or it would run into the symbol index.
    relocation.r_info = (symbol << 8) | type;
    relocation.r_addend = addend;
    return ruk_elf_append_rela(output, section, relocation);
}

bool ppc_elf_create_got(ruk_file* owner, ruk_link_info& link)
{
    ppc_elf_link_hash_table* table = ppc_hash_table(link);
    if (!table)
        return false;
    // From here on the table's chosen owner counts, so that the lookups by name below search the
    // file in which the sections were made.
    owner = dynamic_owner(*table, owner);
    if (!ruk_elf_create_got_section(owner, link))
        return false;
    // The generic code has just reported success, so a missing section is an internal
    // inconsistency and aborts instead of returning false.
    table->got_sec = ruk_get_linker_section(owner, ".got");
    if (!table->got_sec)
        RUK_ABORT();
    // The old PLT layout puts a blrl into the GOT header, so the GOT is code.
    if (!table->is_vxworks)
        table->got_sec->flags = made_data | ruk_section::CODE;
    else if (!(table->got_plt_sec = ruk_get_linker_section(owner, ".got.plt")))
        RUK_ABORT();
    // Looked up for every layout, VxWorks or not, while .got.plt is needed only by VxWorks.
    table->rela_got_sec = ruk_get_linker_section(owner, ".rela.got");
    if (!table->rela_got_sec)
        RUK_ABORT();
    return true;
}

// Makes the call stub section, its unwind data if wanted, and the PLT and relocations for ifuncs.
// These can be needed in a static link too, which is why this doesn't depend on
// ppc_elf_create_dynamic_sections.
bool ppc_elf_create_glink(ruk_file* owner, ruk_link_info& link)
{
    ppc_elf_link_hash_table* table = ppc_hash_table(link);
    if (!table)
        return false;
    owner = dynamic_owner(*table, owner);
    table->glink_sec = make(owner, ".glink", made_readonly | ruk_section::CODE, 4);
    if (!table->glink_sec)
        return false;
    if (!link.no_unwind_info) {
        table->glink_eh_frame_sec = make(owner, ".eh_frame", made_readonly, 2);
        if (!table->glink_eh_frame_sec)
            return false;
    }
    // Only space is reserved for .iplt, whereas its relocations are real contents that the linker
    // writes.
    table->iplt_sec = make(owner, ".iplt", ruk_section::ALLOC | ruk_section::LINKER_CREATED, 4);
    table->rela_iplt_sec = make(owner, ".rela.iplt", made_readonly, 2);
    return table->iplt_sec && table->rela_iplt_sec;
}

bool ppc_elf_create_dynamic_sections(ruk_file* owner, ruk_link_info& link)
{
    ppc_elf_link_hash_table* table = ppc_hash_table(link);
    if (!table)
        return false;
    // The GOT may already exist from an earlier call, so it is made only when missing. This must
    // come first: creating it also settles dynamic_owner, which is read right after.
    if (!table->got_sec && !ppc_elf_create_got(owner, link))
        return false;
    owner = table->dynamic_owner;
    if (!ruk_elf_create_dynamic_sections(owner, link))
        return false;
    // Made only if absent, because a second call would replace the table's section pointers with
    // new, empty sections.
    if (!table->glink_sec && !ppc_elf_create_glink(owner, link))
        return false;
    table->dynbss_sec = ruk_get_linker_section(owner, ".dynbss");
    table->dynsbss_sec = make(owner, ".dynsbss", ruk_section::ALLOC | ruk_section::LINKER_CREATED, 0);
    if (!table->dynsbss_sec)
        return false;
    // The .rela.bss and .rela.sbss sections hold copy relocations, which belong to executables; a
    // shared library leaves both pointers as they were.
    if (!link.make_shared) {
        table->rela_bss_sec = ruk_get_linker_section(owner, ".rela.bss");
        table->rela_sbss_sec = make(owner, ".rela.sbss", made_readonly, 2);
        if (!table->rela_sbss_sec)
            return false;
    }
    if (table->is_vxworks) {
        if (!ruk_elf_vxworks_create_dynamic_sections(owner, link, table->rela_plt_unloaded_sec))
            return false;
    }
    table->rela_plt_sec = ruk_get_linker_section(owner, ".rela.plt");
    table->plt_sec = ruk_get_linker_section(owner, ".plt");
    if (!table->plt_sec)
        RUK_ABORT();
    // Assigned, not added, so flags set by the generic code are dropped. Outside the VxWorks
    // layout the PLT takes up memory but has no bytes in the file; the VxWorks PLT is read-only
    // code loaded from the file, hence the extra flags.
    table->plt_sec->flags = ruk_section::ALLOC | ruk_section::CODE | ruk_section::LINKER_CREATED;
    if (table->plt_layout == plt_vxworks)
        table->plt_sec->flags |= ruk_section::LOAD | ruk_section::READONLY | ruk_section::HAS_CONTENTS;
    return true;
}

bool ppc_elf_create_sdata_sym(ruk_link_info& link, ppc_sdata_area& area)
{
    ppc_elf_link_hash_table* table = ppc_hash_table(link);
    if (!table)
        return false;
    // With create mode an existing symbol of this name is reused, so a reference seen earlier and
    // the area's base symbol are the same entry.
    ruk_elf_link_hash_entry* entry = table->lookup_entry(area.base_sym_name, ruk_hash_mode::create, true);
    if (!entry)
        return false;
    area.base_sym = entry;
    // Only an entry nobody has filled in yet is changed; new_entry marked it as non-ELF, but the
    // linker's own use makes it an ELF symbol.
    if (entry->type == ruk_link_hash_type::fresh)
        entry->from_non_elf = false;
    entry->regular_ref = true;
    // The base symbol is meaningful only within this output, so it is forced local and kept out of
    // the dynamic symbols.
    elf_hide_symbol(link, *entry, true);
    return true;
}

// AREA's section is stored before its base symbol is made, so on failure the section may already
// be set.
bool ppc_elf_create_linker_section(ruk_file* input, ruk_link_info& link, uint32_t flags, ppc_sdata_area& area)
{
    ppc_elf_link_hash_table* table = ppc_hash_table(link);
    if (!table)
        return false;
    ruk_file* owner = dynamic_owner(*table, input);
    area.section = make(owner, area.name, flags | made_data, 2);
    return area.section && ppc_elf_create_sdata_sym(link, area);
}

// Reserves one 4-byte pointer slot per distinct symbol, area and addend. Repeated relocations with
// the same three find the existing slot and don't grow the section.
bool ppc_elf_make_sdata_pointer(ruk_file* input, ppc_sdata_area& area, ppc_elf_link_hash_entry* entry,
                                const ruk_elf_rela& relocation)
{
    if (!area.section) {
        RUK_ASSERT(area.section);
        return ruk_fail(ruk_error_type::bad_value);
    }
    // LIST addresses the head of the right chain: the hash entry's for a global symbol, or the one
    // in the input's per-symbol array for a local.
    ppc_sdata_pointer** list = nullptr;
    if (entry) {
        list = &entry->sdata_pointers;
    } else {
        ppc_elf_file_data* data = ppc_file_data(input);
        if (!data) {
            RUK_ASSERT(data);
            return ruk_fail(ruk_error_type::bad_value);
        }
        const uint32_t index = relocation.symbol_index();
        const uint32_t symtab = data->symtab_index;
        // In an ELF symbol table section, sh_info is the index of the first non-local symbol and
        // so the number of locals. Without a symbol table it counts as 0, and every index is then
        // refused below.
        const uint32_t locals = symtab ? data->section_headers[symtab].sh_info : 0;
        if (data->local_sdata_pointers.empty())
            data->local_sdata_pointers.assign(locals, nullptr);
        // Guards the array access against a relocation whose symbol index lies beyond the local
        // symbols.
        if (index >= data->local_sdata_pointers.size())
            return ruk_fail(ruk_error_type::bad_value);
        list = &data->local_sdata_pointers[index];
    }
    const uint32_t addend = static_cast<uint32_t>(relocation.r_addend);
    for (const ppc_sdata_pointer* each = *list; each; each = each->next)
        if (each->area == &area && each->addend == addend)
            return true;
    ppc_sdata_pointer* made = input->memory.make<ppc_sdata_pointer>();
    made->area = &area;
    made->addend = addend;
    // The slot goes at the current end of the section. In an empty section the first pointer gets
    // offset 0, the second offset 4, and the size is then 8.
    made->offset = area.section->size;
    area.section->size += 4;
    made->next = *list;
    *list = made;
    return true;
}

// Runs for a true indirect symbol and also for an alias that keeps its own entry. Reference flags,
// TLS bits and dynamic relocation counts move in both cases; GOT and PLT counts and the dynamic
// symbol index move only for the former.
void ppc_elf_copy_indirect_symbol(ruk_link_info& link, ruk_elf_link_hash_entry& direct_base,
                                  ruk_elf_link_hash_entry& indirect_base)
{
    auto& direct = static_cast<ppc_elf_link_hash_entry&>(direct_base);
    auto& indirect = static_cast<ppc_elf_link_hash_entry&>(indirect_base);
    const bool is_link = indirect.type == ruk_link_hash_type::indirect;
    direct.tls_mask |= indirect.tls_mask;
    direct.has_sdata_refs |= indirect.has_sdata_refs;
    // Once DIRECT has been adjusted, a decision has been based on this flag, so an alias may no
    // longer set it again.
    if (is_link || !direct.adjusted)
        direct.non_got_ref_seen |= indirect.non_got_ref_seen;
    direct.shared_ref |= indirect.shared_ref;
    direct.regular_ref |= indirect.regular_ref;
    direct.regular_nonweak_ref |= indirect.regular_nonweak_ref;
    direct.plt_needed |= indirect.plt_needed;
    direct.address_compared |= indirect.address_compared;
    if (indirect.dyn_relocs)
        merge_dyn_relocs(direct.dyn_relocs, indirect.dyn_relocs);
    if (!is_link)
        return;

    // The source is cleared after each transfer, so that a count can't be added twice if the
    // indirect entry is visited again.
    direct.got += indirect.got;
    indirect.got = 0;
    direct.set_plt_entries(merge_plt_entries(direct.plt_entries(), indirect.plt_entries()));
    indirect.set_plt_entries(nullptr);
    // DIRECT takes over the dynamic symbol slot and name of INDIRECT. If it had a slot of its own,
    // its name's reference in the string table is released first, since its offset is about to be
    // overwritten.
    if (indirect.dynsym_index != -1) {
        ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
        if (direct.dynsym_index != -1 && table && table->dynamic_strings)
            table->dynamic_strings->delref(direct.dynstr_offset);
        direct.dynsym_index = indirect.dynsym_index;
        direct.dynstr_offset = indirect.dynstr_offset;
        indirect.dynsym_index = -1;
        indirect.dynstr_offset = 0;
    }
}

// Adjusts a symbol as it is read from INPUT: small commons are redirected to .sbss, and ifunc or
// unique symbols are noted on the output.
bool ppc_elf_add_symbol_hook(ruk_file* input, ruk_link_info& link, ruk_elf_sym& symbol, const char*&,
                             uint32_t&, ruk_section*& section, ruk_vma& value)
{
    const ruk_elf_file_data* out = find_elf_data(link.output_file);
    // A relocatable link leaves commons alone, as their placement belongs to the final link. With
    // a gp_size of 8, an 8-byte common goes to .sbss and a 12-byte one stays an ordinary common.
    if (symbol.st_shndx == SHN_COMMON && !link.relocatable_output && out && out->object_id == ppc_elf_target_id &&
        symbol.st_size <= elf_data(input).gp_size) {
        ppc_elf_link_hash_table* table = ppc_hash_table(link);
        if (!table)
            return false;
        if (!table->sbss_sec) {
            // IS_COMMON keeps the symbol a common one, so that it can still be merged with other
            // definitions, while its section steers it to small data.
            table->sbss_sec = make(dynamic_owner(*table, input), ".sbss",
                                   ruk_section::IS_COMMON | ruk_section::LINKER_CREATED, 0);
            if (!table->sbss_sec)
                return false;
        }
        section = table->sbss_sec;
        // For a common symbol the value passed on is its size, not an address.
        value = symbol.st_size;
    }
    // Definitions in shared libraries don't count, since they put no such symbol into the output
    // itself.
    if (!(input->flags & FILE_DYNAMIC) && (symbol.type() == STT_GNU_IFUNC || symbol.binding() == STB_GNU_UNIQUE))
        elf_data(link.output_file).has_ifunc_or_unique_symbols = true;
    return true;
}

} // namespace kiv

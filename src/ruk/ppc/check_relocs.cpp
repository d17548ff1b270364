// The relocation scan of a PowerPC link: while symbols are added, each allocated input section's relocations are
// counted into what the output will need, as reference counts that garbage collection can take back.
#include "ruk/elf/constants.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link_internal.h"
#include "ruk/link/link_info.h"
#include "ruk/ppc/link_table.h"
#include "ruk/report.h"
#include "ruk/section.h"

namespace kiv {

namespace {

// The GOT kinds come in runs of four (the word, then its low, high and adjusted high halves), and each run asks
// for one kind of GOT entry.
struct got_group {
    uint32_t first;
    // ORed into the symbol's thread-local mask by got_use; 0 for the plain GOT kinds, which leave
    // the mask as it was.
    uint8_t mask;
    bool static_tls; // the module can only be loaded with the program, so a shared object says so
};

constexpr got_group got_groups[] = {
    {R_PPC_GOT16, 0, false},
    {R_PPC_GOT_TLSGD16, tls_tls | tls_gd, false},
    {R_PPC_GOT_TLSLD16, tls_tls | tls_ld, false},
    {R_PPC_GOT_TPREL16, tls_tls | tls_tprel, true},
    {R_PPC_GOT_DTPREL16, tls_tls | tls_dtprel, false},
};

// Null for a type that asks for no GOT entry. The sweep uses the same lookup as the scan, so a
// kind added to the table is both counted and taken back.
const got_group* got_group_of(uint32_t type)
{
    // The subtraction is unsigned, so one comparison tests both ends of a run. With R_PPC_GOT16 at
    // 14, type 16 gives 2 and matches, while type 13 wraps round to 4294967295 and does not.
    for (const got_group& group : got_groups)
        if (type - group.first < 4)
            return &group;
    return nullptr;
}

// Rests on the ABI numbering REL24, REL14 and its two branch-hint forms consecutively, 10 to 13;
// REL32 stands apart at 26 and is tested by itself.
bool is_pc_relative_branch_or_rel32(uint32_t type)
{
    return (type >= R_PPC_REL24 && type <= R_PPC_REL14_BRNTAKEN) || type == R_PPC_REL32;
}

// The range covers types 1 to 9, from the 32-bit address through the halves to the absolute
// branches. The two unaligned kinds lie outside it.
bool is_absolute_kind(uint32_t type)
{
    return (type >= R_PPC_ADDR32 && type <= R_PPC_ADDR14_BRNTAKEN) || type == R_PPC_UADDR32 ||
           type == R_PPC_UADDR16;
}

// The kinds that count a PLT reference in a shared link as well as in an executable. The range
// also takes in PLTREL32 and the low and high halves.
bool is_plt_kind(uint32_t type)
{
    return type == R_PPC_PLTREL24 || (type >= R_PPC_PLT32 && type <= R_PPC_PLT16_HA);
}

// For messages only. An unknown type gives an empty string and not null, so the result can go
// straight to a "%s".
const char* kind_name(ruk_file* input, uint32_t type)
{
    const ruk_reloc_howto* howto = ppc_elf_info_to_howto(input, ruk_elf_rel{0, type});
    return howto && howto->name ? howto->name : "";
}

// One section's scan, with what every relocation needs to know.
class reloc_scan {
public:
    reloc_scan(ruk_file* input, ruk_link_info& link, ruk_section* section, ppc_elf_link_hash_table& table,
               ruk_elf_reloc_cookie& cookie)
        : input(input), link(link), section(section), table(table), cookie(cookie)
    {
    }
    bool run(std::span<const ruk_elf_rela> relocs);

private:
    bool scan_one(const ruk_elf_rela& relocation, const ruk_elf_rela* previous);
    bool count_by_type(const ruk_elf_rela& relocation, ppc_elf_link_hash_entry* entry);
    bool got_use(ppc_elf_link_hash_entry* entry, uint32_t index, uint8_t bits);
    // Local symbols need no note, since only a global one may be defined in a shared object and
    // need its address settled later.
    void small_data_use(ppc_elf_link_hash_entry* entry)
    {
        if (entry) {
            entry->has_sdata_refs = true;
            entry->non_got_ref_seen = true;
        }
    }
    bool ppc_elf_update_plt_info(ppc_plt_entry** list, ruk_section* context, uint32_t addend);
    bool global_plt(ppc_elf_link_hash_entry& entry, ruk_section* context, uint32_t addend)
    {
        // The update may put a new entry at the front of the list, so the head is taken out,
        // changed and stored back. Without the last step a symbol's first PLT entry would be lost.
        ppc_plt_entry* list = entry.plt_entries();
        const bool ok = ppc_elf_update_plt_info(&list, context, addend);
        entry.set_plt_entries(list);
        return ok;
    }
    bool ppc_elf_bad_shared_reloc(uint32_t type)
    {
        ruk_error_handler("%s: relocation %s cannot be used when making a shared object", ruk_display_name(input),
                          kind_name(input, type));
        return ruk_fail(ruk_error_type::bad_value);
    }
    bool dynamic_count(const ruk_elf_rela& relocation, ppc_elf_link_hash_entry* entry);
    bool copy_avoidance(ppc_elf_link_hash_entry* entry)
    {
        // Only a symbol that is weak, or that no regular object has defined so far, may get its
        // definition from a shared object. Those are counted as if they needed a dynamic
        // relocation; local and firmly defined symbols pass uncounted.
        if (!entry || !(entry->type == ruk_link_hash_type::weak_defined || !entry->regular_def))
            return true;
        // The null relocation is allowed because count_it reads it only when there is no entry,
        // and here there is one.
        return count_it(nullptr, entry, false);
    }
    bool count_it(const ruk_elf_rela* relocation, ppc_elf_link_hash_entry* entry, bool pc_relative);
    void mark(uint8_t bits) { table.section_marks[section] |= bits; }

    ruk_file* input;
    ruk_link_info& link;
    ruk_section* section;
    ppc_elf_link_hash_table& table;
    // Borrowed from ppc_elf_check_relocs, where it is a local variable, so a scan must not outlive
    // that call.
    ruk_elf_reloc_cookie& cookie;
    ppc_elf_file_data* data = nullptr;
    // This input's own ".got2", null when it has none. It tells apart PLT entries whose calls use
    // different files' ".got2".
    ruk_section* got2 = nullptr;
    ruk_elf_link_hash_entry* tls_get_addr = nullptr;
    // Made by count_it at the section's first dynamic relocation, so a section without one adds no
    // output relocation section.
    ruk_section* sreloc = nullptr;
};

bool reloc_scan::run(std::span<const ruk_elf_rela> relocs)
{
    data = ppc_file_data(input);
    if (!data) {
        RUK_ASSERT(data);
        return ruk_fail(ruk_error_type::bad_value);
    }
    if (!table.glink_sec && !ppc_elf_create_glink(input, link))
        return false;
    // Looked up without creating it: null means that nothing has named the function so far, and
    // scan_one then skips the test for calls of it.
    tls_get_addr = table.lookup_entry("__tls_get_addr", ruk_hash_mode::find, false);
    got2 = ruk_get_section_by_name(input, ".got2");
    // The preceding relocation is handed on because a thread-local marker stands directly before
    // the call that it describes. Order matters here: the relocations must come as the section
    // lists them.
    const ruk_elf_rela* previous = nullptr;
    for (const ruk_elf_rela& relocation : relocs) {
        if (!scan_one(relocation, previous))
            return false;
        previous = &relocation;
    }
    return true;
}

// The local symbol's GOT count, mask and PLT list, made on first use.
ppc_plt_entry** ppc_elf_update_local_sym_info(ppc_elf_file_data& data, uint32_t locals, uint32_t index, uint8_t bits)
{
    // All three arrays are sized together, one element for each local symbol, so the one bounds
    // check below serves them all.
    if (data.local_got.empty()) {
        data.local_got.assign(locals, 0);
        data.local_plt.assign(locals, nullptr);
        data.local_tls_mask.assign(locals, 0);
    }
    if (index >= data.local_got.size())
        return nullptr;
    // An indirect function's reference is counted in its PLT list by the caller, not here. A plain
    // GOT use passes 0, which changes no mask bit but does raise the count.
    data.local_tls_mask[index] |= bits;
    if (bits != tls_ifunc)
        ++data.local_got[index];
    return &data.local_plt[index];
}

// Finds the entry for this pair of section and addend and adds a reference, or puts a new one with
// a single reference at the front of the list.
bool reloc_scan::ppc_elf_update_plt_info(ppc_plt_entry** list, ruk_section* context, uint32_t addend)
{
    // A small addend means that the call does not depend on the file's ".got2", so such calls from
    // all files share one entry. An addend of 0 drops the section; 32768 keeps it, and two files
    // then get two entries. A negative addend arrives as a large unsigned value and keeps it too.
    if (addend < 32768)
        context = nullptr;
    for (ppc_plt_entry* each = *list; each; each = each->next)
        if (each->got2 == context && each->addend == addend) {
            ++each->plt;
            return true;
        }
    ppc_plt_entry* made = input->memory.make<ppc_plt_entry>();
    made->got2 = context;
    made->addend = addend;
    made->plt = 1;
    made->next = *list;
    *list = made;
    return true;
}

// Counts one GOT reference, making the GOT itself on first need. The sweep must undo the same
// parts: the count and, for a global symbol outside a shared link, the PLT reference.
bool reloc_scan::got_use(ppc_elf_link_hash_entry* entry, uint32_t index, uint8_t bits)
{
    if (!table.got_sec && !ppc_elf_create_got(input, link))
        return false;
    if (entry) {
        entry->tls_mask |= bits;
        ++entry->got;
        // The symbol may turn out to be an indirect function, whose GOT entry then holds its PLT slot.
        if (!link.make_shared)
            return global_plt(*entry, nullptr, 0);
        return true;
    }
    return ppc_elf_update_local_sym_info(*data, cookie.local_count, index, bits) != nullptr ||
           ruk_fail(ruk_error_type::bad_value);
}

// Adds one possible dynamic relocation from this section against the symbol. These are upper
// limits, kept by section so that the sweep can remove a discarded section's share as a whole.
bool reloc_scan::count_it(const ruk_elf_rela* relocation, ppc_elf_link_hash_entry* entry, bool pc_relative)
{
    if (!sreloc) {
        // The first input that needs a dynamic relocation becomes the owner for the whole link.
        // The count records are allocated from its memory, whichever file is being scanned.
        if (!table.dynamic_owner)
            table.dynamic_owner = input;
        sreloc = ruk_elf_make_dynamic_reloc_section(link, section, table.dynamic_owner, 2, true);
        if (!sreloc)
            return false;
    }
    ppc_dyn_reloc_count** head = nullptr;
    if (entry) {
        head = &entry->dyn_relocs;
    } else {
        const ruk_elf_sym* symbol = cookie.local(relocation->symbol_index());
        if (!symbol)
            return ruk_fail(ruk_error_type::bad_value);
        // Local counts are filed under the section that defines the symbol, not the one that
        // refers to it. A symbol without such a section, an absolute one for instance, falls back
        // to the section being scanned.
        const ruk_section* home = elf_section_of_index(input, symbol->st_shndx);
        head = &table.local_dynrel[home ? home : section];
    }
    // Looking at the head is enough, as one section's relocations are scanned in one run and a new
    // record goes to the front. In a shared link, two ADDR32 and one REL32 against the same
    // preemptible symbol leave one record with a count of 3 and a pc_count of 1.
    if (!*head || (*head)->section != section) {
        ppc_dyn_reloc_count* made = table.dynamic_owner->memory.make<ppc_dyn_reloc_count>();
        made->section = section;
        made->next = *head;
        *head = made;
    }
    ++(*head)->count;
    if (pc_relative)
        ++(*head)->pc_count;
    return true;
}

bool reloc_scan::dynamic_count(const ruk_elf_rela& relocation, ppc_elf_link_hash_entry* entry)
{
    const uint32_t type = relocation.type();
    const bool tprel = type >= R_PPC_TPREL16 && type <= R_PPC_TPREL32;
    const bool pc_relative = is_pc_relative_branch_or_rel32(type);
    if (!link.make_shared)
        return copy_avoidance(entry);
    // An absolute word depends on the load address and so needs the dynamic linker even for a
    // local symbol. A pc-relative one does not, nor does a thread-pointer offset in a
    // position-independent executable, where the program's own thread-local block has a fixed
    // place.
    const bool must_be_dynamic = !pc_relative && !(tprel && link.make_executable);
    if (pc_relative && !entry)
        return true;
    // Under symbolic binding a regular, non-weak definition cannot be replaced at run time, so a
    // pc-relative reference to it is settled in this link. Without that option, a REL32 to the
    // same symbol is counted.
    const bool binds_here = entry && link.bind_symbolic && entry->regular_def &&
                            entry->type != ruk_link_hash_type::weak_defined;
    if (!must_be_dynamic && !(entry && !binds_here))
        return true;
    return count_it(&relocation, entry, pc_relative);
}

// The relocation's symbol, with what is counted for it whatever the kind: a local indirect function's PLT reference,
// and the mark of a call of "__tls_get_addr" that no marker ties to its argument, which the thread-local
// optimisation must see.
bool reloc_scan::scan_one(const ruk_elf_rela& relocation, const ruk_elf_rela* previous)
{
    const uint32_t index = relocation.symbol_index();
    const uint32_t type = relocation.type();
    ppc_elf_link_hash_entry* entry = nullptr;
    const bool local = index < cookie.first_global;

    if (local) {
        if (!table.is_vxworks) {
            const ruk_elf_sym* symbol = cookie.local(index);
            if (!symbol)
                return ruk_fail(ruk_error_type::bad_value);
            // In a shared link only branches go to a local indirect function's PLT entry here.
            // Elsewhere any reference does, since its address has to be that of a PLT entry. The
            // sweep repeats this condition.
            if (symbol->type() == STT_GNU_IFUNC && (!link.make_shared || ppc_elf_is_branch_reloc(type))) {
                ppc_plt_entry** list = ppc_elf_update_local_sym_info(*data, cookie.local_count, index, tls_ifunc);
                if (!list)
                    return ruk_fail(ruk_error_type::bad_value);
                if (type == R_PPC_PLTREL24)
                    data->plt_call_seen = true;
                // Only PLTREL24 in a shared link carries a meaningful addend for the PLT; the
                // other kinds use 0 and so share an entry.
                const uint32_t addend =
                    type == R_PPC_PLTREL24 && link.make_shared ? static_cast<uint32_t>(relocation.r_addend) : 0;
                if (!ppc_elf_update_plt_info(list, got2, addend))
                    return false;
            }
        }
    } else {
        entry = ppc_entry(cookie.global(index));
        if (!entry)
            return true; // a symbol that the link skipped
        // The GOT must exist before the kinds are looked at, because count_by_type recognises this
        // symbol by comparing it with table.got_symbol.
        if (!table.got_sec && entry->string == "_GLOBAL_OFFSET_TABLE_") {
            if (!ppc_elf_create_got(input, link))
                return false;
            RUK_ASSERT(entry == table.got_symbol);
        }
        // The looked-up name may be an alias, so the comparison is with the entry it leads to. A
        // section's first relocation has no predecessor, and a call there counts as unmarked.
        if (!table.is_vxworks && ppc_elf_is_branch_reloc(type) && tls_get_addr &&
            entry == tls_get_addr->real_entry() &&
            (!previous || (previous->type() != R_PPC_TLSGD && previous->type() != R_PPC_TLSLD)))
            mark(ppc_elf_link_hash_table::has_tls_get_addr_call);
    }
    return count_by_type(relocation, entry);
}

// What the relocation's kind asks of the link for its symbol: GOT and PLT references, small-data areas, dynamic
// relocations, or the choice of the PLT layout.
bool reloc_scan::count_by_type(const ruk_elf_rela& relocation, ppc_elf_link_hash_entry* entry)
{
    const uint32_t index = relocation.symbol_index();
    const uint32_t type = relocation.type();
    const bool is_got_symbol = entry && entry == table.got_symbol;

    if (const got_group* group = got_group_of(type)) {
        if (group->mask & tls_tls)
            mark(ppc_elf_link_hash_table::has_tls_reloc);
        // A position-independent executable is loaded at program start anyway, so only a true
        // shared object gets the flag.
        if (group->static_tls && !link.make_executable)
            link.dynamic_flags |= 0x10; // DF_STATIC_TLS
        return got_use(entry, index, group->mask);
    }

    switch (type) {
    case R_PPC_EMB_SDAI16:
    case R_PPC_EMB_SDA2I16: {
        if (link.make_shared)
            return ppc_elf_bad_shared_reloc(type);
        // Area 0 serves SDAI16 and area 1 SDA2I16; the second one's section is made read-only.
        // Both need a pointer slot in a linker-made section, which the call below sets aside.
        ppc_sdata_area& area = table.small_data[type == R_PPC_EMB_SDAI16 ? 0 : 1];
        if (!area.section &&
            !ppc_elf_create_linker_section(input, link, type == R_PPC_EMB_SDAI16 ? 0u : uint32_t{ruk_section::READONLY}, area))
            return false;
        if (!ppc_elf_make_sdata_pointer(input, area, entry, relocation))
            return false;
        small_data_use(entry);
        return true;
    }
    case R_PPC_EMB_SDA2REL:
        if (link.make_shared)
            return ppc_elf_bad_shared_reloc(type);
        if (!table.small_data[1].base_sym && !ppc_elf_create_sdata_sym(link, table.small_data[1]))
            return false;
        small_data_use(entry);
        return true;
    case R_PPC_EMB_SDA21:
    case R_PPC_EMB_RELSDA:
    case R_PPC_VLE_SDA21:
    case R_PPC_VLE_SDA21_LO:
        if (link.make_shared)
            return ppc_elf_bad_shared_reloc(type);
        [[fallthrough]];
    case R_PPC_SDAREL16:
    case R_PPC_VLE_SDAREL_LO16A:
    case R_PPC_VLE_SDAREL_LO16D:
    case R_PPC_VLE_SDAREL_HI16A:
    case R_PPC_VLE_SDAREL_HI16D:
    case R_PPC_VLE_SDAREL_HA16A:
    case R_PPC_VLE_SDAREL_HA16D:
        // Which area the symbol ends up in is not decided here, so both base symbols are made
        // ready.
        for (ppc_sdata_area& area : table.small_data)
            if (!area.base_sym && !ppc_elf_create_sdata_sym(link, area))
                return false;
        small_data_use(entry);
        return true;

    case R_PPC_EMB_NADDR32:
    case R_PPC_EMB_NADDR16:
    case R_PPC_EMB_ADDR16_LO:
    case R_PPC_EMB_NADDR16_HI:
    case R_PPC_EMB_NADDR16_HA:
        if (link.make_shared)
            return ppc_elf_bad_shared_reloc(type);
        if (entry)
            entry->non_got_ref_seen = true;
        return true;

    case R_PPC_REL16:
    case R_PPC_REL16_LO:
    case R_PPC_REL16_HI:
    case R_PPC_REL16_HA: data->rel16_seen = true; return true;

    case R_PPC_GNU_VTINHERIT:
        return ruk_elf_gc_record_vtinherit(input, link, section, entry, relocation.r_offset);
    case R_PPC_GNU_VTENTRY:
        if (!entry) {
            RUK_ASSERT(entry);
            return ruk_fail(ruk_error_type::bad_value);
        }
        return ruk_elf_gc_record_vtentry(input, *entry, static_cast<ruk_vma>(relocation.r_addend));

    case R_PPC_PLT32:
    case R_PPC_PLTREL32:
    case R_PPC_PLT16_LO:
    case R_PPC_PLT16_HI:
    case R_PPC_PLT16_HA:
        // These kinds name a PLT entry outright, which a local symbol has none of; the message
        // gives the place and the link fails.
        if (!entry) {
            link.link_callbacks->report_message(ppc_link_message(
                string_printf("%s(%s+0x%x): %s reloc against local symbol\n", ruk_display_name(input),
                              ruk_display_name(section), relocation.r_offset, kind_name(input, type))),
                true);
            return ruk_fail(ruk_error_type::bad_value);
        }
        entry->plt_needed = true;
        return global_plt(*entry, got2, 0);
    case R_PPC_PLTREL24:
        // A local target is called directly. If it is an indirect function, scan_one has already
        // counted its PLT reference.
        if (!entry)
            return true;
        data->plt_call_seen = true;
        entry->plt_needed = true;
        return global_plt(*entry, got2,
                                    link.make_shared ? static_cast<uint32_t>(relocation.r_addend) : 0);

    case R_PPC_LOCAL24PC:
        // A branch to the GOT symbol itself is how old code finds the GOT, and it needs the old
        // PLT layout. The first sign decides: the layout is set only while unset, so old_plt_file
        // stays the file that caused it.
        if (is_got_symbol && table.plt_layout == plt_unset) {
            table.plt_layout = plt_old;
            table.old_plt_file = input;
        }
        return true;

    case R_PPC_REL24:
    case R_PPC_REL14:
    case R_PPC_REL14_BRTAKEN:
    case R_PPC_REL14_BRNTAKEN:
        // A branch to a local symbol needs neither a PLT entry nor a dynamic relocation.
        if (!entry)
            return true;
        if (is_got_symbol) {
            if (table.plt_layout == plt_unset) {
                table.plt_layout = plt_old;
                table.old_plt_file = input;
            }
            return true;
        }
        [[fallthrough]];
    case R_PPC_ADDR24:
    case R_PPC_ADDR14:
    case R_PPC_ADDR14_BRTAKEN:
    case R_PPC_ADDR14_BRNTAKEN:
        // An executable may have to reach the function through a PLT entry, if a shared object
        // turns out to define it. The reference is counted now, as that is not yet known.
        if (entry && !link.make_shared) {
            entry->plt_needed = true;
            return global_plt(*entry, nullptr, 0);
        }
        return !link.make_shared || dynamic_count(relocation, entry);

    case R_PPC_REL32:
        if (!entry) {
            const ruk_elf_sym* symbol = cookie.local(index);
            const ruk_section* home = symbol ? elf_section_of_index(input, symbol->st_shndx) : nullptr;
            // The test of got2 comes first, so that a missing ".got2" does not match a symbol
            // without a section, both being null.
            if (got2 && section->has(ruk_section::CODE) && link.make_shared && table.plt_layout == plt_unset &&
                home == got2) {
                // Old position-independent code finds ".got2" through a pc-relative word.
                table.plt_layout = plt_old;
                table.old_plt_file = input;
            }
            return true;
        }
        if (is_got_symbol)
            return true;
        [[fallthrough]];
    case R_PPC_ADDR32:
    case R_PPC_ADDR16:
    case R_PPC_ADDR16_LO:
    case R_PPC_ADDR16_HI:
    case R_PPC_ADDR16_HA:
    case R_PPC_UADDR32:
    case R_PPC_UADDR16:
        if (entry && !link.make_shared) {
            // The word may hold the address of a function from a shared object, which an
            // executable can represent by its PLT entry, or the address of data. Both are provided
            // for: a PLT reference here, and a dynamic count through copy_avoidance.
            if (!global_plt(*entry, nullptr, 0))
                return false;
            entry->non_got_ref_seen = true;
            entry->address_compared = true;
            return copy_avoidance(entry);
        }
        // A local address in a fixed-position executable is known at link time, so nothing is
        // counted for it.
        return !link.make_shared || dynamic_count(relocation, entry);

    case R_PPC_TPREL16:
    case R_PPC_TPREL16_LO:
    case R_PPC_TPREL16_HI:
    case R_PPC_TPREL16_HA:
    case R_PPC_TPREL32:
        if (!link.make_executable)
            link.dynamic_flags |= 0x10; // DF_STATIC_TLS
        [[fallthrough]];
    case R_PPC_DTPMOD32:
    case R_PPC_DTPREL32:
        if (link.make_shared)
            return dynamic_count(relocation, entry);
        return copy_avoidance(entry);

    default: return true;
    }
}

// What the sweep takes back must be what the scan counted: both look only at the relocations of an allocated section
// in a final link.
bool counts_relocations(const ruk_link_info& link, const ruk_section* section)
{
    return !link.relocatable_output && section->has(ruk_section::ALLOC);
}

} // namespace

// Sections that are not loaded, and links with relocatable output, succeed without counting
// anything. The cookie, which maps symbol indices to local symbols or global entries, lives just
// for this section's scan.
bool ppc_elf_check_relocs(ruk_file* input, ruk_link_info& link, ruk_section* section,
                          std::span<const ruk_elf_rela> relocs)
{
    if (!counts_relocations(link, section))
        return true;
    ppc_elf_link_hash_table* table = ppc_hash_table(link);
    if (!table)
        return false;
    ruk_elf_reloc_cookie cookie;
    if (!ruk_elf_init_reloc_cookie(cookie, link, input))
        return false;
    return reloc_scan(input, link, section, *table, cookie).run(relocs);
}

// The two vtable kinds only record class relations for the collector. Following them like ordinary
// references would keep the named symbol's section alive, so for a global symbol they mark
// nothing.
ruk_section* ppc_elf_gc_mark_hook(ruk_section* section, ruk_link_info& link, const ruk_elf_rela& relocation,
                                  ruk_elf_link_hash_entry* entry, const ruk_elf_sym* symbol)
{
    if (entry && (relocation.type() == R_PPC_GNU_VTINHERIT || relocation.type() == R_PPC_GNU_VTENTRY))
        return nullptr;
    return ruk_elf_gc_mark_hook(section, link, relocation, entry, symbol);
}

// Takes back what ppc_elf_check_relocs counted for a section that the collector drops. It walks
// the same relocations and must follow the scan's conditions; a mismatch would leave a reference
// too many, or take away one that a kept section still needs.
bool ppc_elf_gc_sweep_hook(ruk_file* input, ruk_link_info& link, ruk_section* section,
                           std::span<const ruk_elf_rela> relocs)
{
    if (!counts_relocations(link, section))
        return true;
    ppc_elf_link_hash_table* table = ppc_hash_table(link);
    if (!table)
        return false;
    // Keyed by the defining section: this drops the counts against local symbols that live in the
    // swept section.
    table->local_dynrel.erase(section);
    ruk_elf_reloc_cookie cookie;
    if (!ruk_elf_init_reloc_cookie(cookie, link, input))
        return false;
    ppc_elf_file_data* data = ppc_file_data(input);
    ruk_section* got2 = ruk_get_section_by_name(input, ".got2");
    // The search may find no entry, and a count stops at zero and does not wrap.
    const auto drop_one = [](ppc_plt_entry* found) {
        if (found && found->plt > 0)
            --found->plt;
    };

    for (const ruk_elf_rela& relocation : relocs) {
        const uint32_t index = relocation.symbol_index();
        const uint32_t type = relocation.type();
        ppc_elf_link_hash_entry* entry = nullptr;
        if (index >= cookie.first_global) {
            entry = ppc_entry(cookie.global(index));
            // The section's record goes as a whole at its first relocation against the symbol;
            // later ones find nothing more. The scan makes at most one such record for a section
            // and symbol, so the loop can stop there.
            if (entry)
                for (ppc_dyn_reloc_count** each = &entry->dyn_relocs; *each; each = &(*each)->next)
                    if ((*each)->section == section) {
                        *each = (*each)->next;
                        break;
                    }
        } else if (!table->is_vxworks && data && index < data->local_got.size() &&
                   (!link.make_shared || ppc_elf_is_branch_reloc(type)) &&
                   (data->local_tls_mask[index] & tls_ifunc)) {
            drop_one(ppc_find_call_plt_entry(data->local_plt[index], link, got2, type,
                                             static_cast<uint32_t>(relocation.r_addend)));
            continue;
        }

        if (got_group_of(type)) {
            if (entry) {
                if (entry->got > 0)
                    --entry->got;
                // The counterpart of the PLT reference that got_use adds for a possible indirect
                // function, with the same null section and zero addend.
                if (!link.make_shared)
                    drop_one(ppc_find_plt_entry(entry->plt_entries(), nullptr, 0));
            } else if (data && index < data->local_got.size() && data->local_got[index] > 0) {
                --data->local_got[index];
            }
            continue;
        }
        bool plt_kind = is_plt_kind(type);
        if (is_pc_relative_branch_or_rel32(type)) {
            // The scan counted no PLT reference for a local target or for the GOT symbol, so there
            // is none to take back.
            if (!entry || entry == table->got_symbol)
                continue;
            // In a shared link these kinds were counted as dynamic relocations, which are already
            // removed above. In an executable, a REL24 to a global function dropped here lowers a
            // PLT count of 3 to 2.
            plt_kind = !link.make_shared;
        } else if (is_absolute_kind(type)) {
            plt_kind = !link.make_shared;
        }
        if (plt_kind && entry)
            drop_one(ppc_find_call_plt_entry(entry->plt_entries(), link, got2, type,
                                             static_cast<uint32_t>(relocation.r_addend)));
    }
    return true;
}

// The answer depends on the section that holds the relocation, not on the discarded one that it
// refers to.
unsigned ppc_elf_discarded_reloc_action(const ruk_section* section)
{
    const std::string_view name = section->name;
    // Tested before the flags, so these two PowerPC sections get 0 whatever flags they carry.
    if (name == ".fixup" || name == ".got2")
        return 0;
    // What every ELF link does.
    if (section->has(ruk_section::DEBUGGING))
        return 2;
    if (name == ".eh_frame" || name == ".gcc_except_table")
        return 0;
    return 3;
}

} // namespace kiv

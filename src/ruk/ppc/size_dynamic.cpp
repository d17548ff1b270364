// Sizing a PowerPC link's dynamic sections: the reference counts of the scan become GOT and PLT offsets, the GOT
// header goes to the middle of the window that 16-bit offsets reach, and ".glink" gets its stubs, branch table
// and resolver.
#include "ruk/elf/backend.h"
#include "ruk/elf/constants.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link_internal.h"
#include "ruk/elf/vxworks.h"
#include "ruk/link/link_info.h"
#include "ruk/ppc/link_table.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "ruk/target.h"
#include "utility/byte_order.h"

#include <cstring>

namespace kiv {

namespace {

// Turns the counts left by the relocation scan into section sizes and offsets. `run` sizes local
// symbols, then global ones, then the shared TLS pair, the GOT header and the stubs, since each
// step builds on the sizes before it. Only then are empty sections excluded, contents allocated,
// dynamic tags added and the unwind data written. The `plt` and `got` fields change meaning on the
// way: a positive value is a reference count before sizing and an offset after it, and -1 means
// that nothing is allotted.
constexpr uint32_t rela_size = 12;
// Four instructions of four bytes.
constexpr uint32_t glink_stub_size = 16;
constexpr uint32_t glink_tls_stub_size = 48; // with the prefix that tests for an optimised descriptor
constexpr uint32_t glink_resolver_size = 64;

// Returns the offset of `need` bytes in the GOT, stepping over the place of the header when the
// section grows that far. The bytes skipped in front of the header are remembered in got_gap and
// handed out first.
uint32_t ppc_elf_allocate_got(ppc_elf_link_hash_table& table, uint32_t need)
{
    ruk_section* got = table.got_sec;
    if (table.plt_layout != plt_vxworks) {
        // The old layout's GOT pointer lies 4 bytes into its header, so 32764 puts the pointer at
        // 32768 there as well.
        const uint32_t header = table.plt_layout == plt_new ? 32768 : 32764;
        if (need <= table.got_gap) {
            const uint32_t where = header - table.got_gap;
            table.got_gap -= need;
            return where;
        }
        // With the new layout, size 32764 and need 8, the entry would straddle 32768. The gap
        // becomes 4, the size jumps to 32768 + 12 = 32780 and the entry goes there; a later
        // request for 4 bytes gets 32764 from the gap.
        if (got->size + need > header && got->size <= header) {
            table.got_gap = header - got->size;
            got->size = header + table.ppc_got_header_size;
        }
    }
    const uint32_t where = got->size;
    got->size += need;
    return where;
}

bool weak_undefined_hidden(const ruk_elf_link_hash_entry& entry)
{
    // Such a symbol cannot be supplied by another module, so it resolves to zero and needs nothing
    // from the loader.
    return entry.visibility() != STV_DEFAULT && entry.type == ruk_link_hash_type::weak_undefined;
}

bool readonly_output(const ruk_section* section)
{
    // A null section, or one without a place in the output, counts as not read-only.
    const ruk_section* out = section ? section->output_section : nullptr;
    return out && out->has(ruk_section::ALLOC | ruk_section::READONLY);
}

// A local symbol of ".glink" that names a stub, for those who read the program's disassembly.
bool define_stub_symbol(ppc_elf_link_hash_table& table, const std::string& name, uint32_t value)
{
    ruk_elf_link_hash_entry* entry = table.lookup_entry(name, ruk_hash_mode::create_copy, false);
    if (!entry)
        return false;
    // A name that already has a meaning is left as it is, and that is not a failure.
    if (entry->type == ruk_link_hash_type::fresh) {
        entry->type = ruk_link_hash_type::defined;
        entry->section = table.glink_sec;
        entry->value = value;
        entry->regular_ref = entry->regular_def = entry->regular_nonweak_ref = entry->made_local = true;
        entry->from_non_elf = false;
    }
    return true;
}

// Marks the link as relocating read-only memory when one of the entry's dynamic relocations lies there; false to
// stop looking.
bool ppc_elf_maybe_set_textrel(const ppc_elf_link_hash_entry& entry, ruk_link_info& link)
{
    // An indirect entry only stands for another one, which the traversal visits itself.
    if (entry.type == ruk_link_hash_type::indirect)
        return true;
    for (const ppc_dyn_reloc_count* each = entry.dyn_relocs; each; each = each->next)
        if (readonly_output(each->section)) {
            link.dynamic_flags |= ppc_df_textrel;
            return false;
        }
    return true;
}

// The state of one sizing run. The methods share the table's sections and add to their sizes, so
// each must run once per link and in the order that `run` sets.
class sizing {
public:
    sizing(ruk_file* output, ruk_link_info& link, ppc_elf_link_hash_table& table)
        : output(output), link(link), table(table), dynamic(table.dynamic_sections_made)
    {
    }
    bool run();
    bool ppc_elf_allocate_dynrelocs(ppc_elf_link_hash_entry& entry);

private:
    bool make_dynamic(ruk_elf_link_hash_entry& entry) { return ruk_elf_link_record_dynamic_symbol(link, entry); }
    bool size_plt(ppc_elf_link_hash_entry& entry);
    bool size_got(ppc_elf_link_hash_entry& entry);
    uint32_t got_need(uint8_t mask, bool own_ld_pair);
    bool size_dyn_relocs(ppc_elf_link_hash_entry& entry);
    bool size_locals(ruk_file* input, ppc_elf_file_data& data);
    uint32_t glink_stub_for(const ppc_elf_link_hash_entry* entry) const
    {
        // The call to the symbol in tls_get_addr_sym gets the longer stub unless that optimisation
        // is off. A null entry gets the plain one.
        return entry && entry == table.tls_get_addr_sym && !table.no_tls_call_opt ? glink_tls_stub_size
                                                                                  : glink_stub_size;
    }
    bool size_glink();
    bool exclude_and_allocate();
    bool add_dynamic_entries();
    void fill_glink_eh_frame();

    ruk_file* output;
    ruk_link_info& link;
    ppc_elf_link_hash_table& table;
    // Taken from the table at construction; without dynamic sections only indirect functions still
    // get PLT slots.
    bool dynamic;
    // Set by exclude_and_allocate when a relocation section has a size, and read by
    // add_dynamic_entries, which therefore has to run after it.
    bool relocs = false;
};

// Gives the symbol one PLT slot, shared by its whole list of entries. Entries differ in addend and
// got2 section, that is, in how position-independent callers reach the GOT, so a shared link needs
// a stub for each while an executable needs only one.
bool sizing::size_plt(ppc_elf_link_hash_entry& entry)
{
    const bool ifunc = entry.sym_type == STT_GNU_IFUNC;
    bool done_one = false;
    if (dynamic || ifunc) {
        uint32_t slot = 0;
        for (ppc_plt_entry* each = entry.plt_entries(); each; each = each->next) {
            if (each->plt <= 0) {
                each->plt = -1;
                continue;
            }
            // Has to come before the tests below, which go by whether the symbol has a dynamic
            // index.
            if (entry.dynsym_index == -1 && !entry.made_local && !entry.regular_def && dynamic &&
                !make_dynamic(entry))
                return false;
            // In an executable, a symbol that the loader does not bind is called directly and
            // needs no slot, unless it is an indirect function.
            if (!(link.make_shared || ifunc || (dynamic && !entry.made_local && entry.dynsym_index != -1))) {
                each->plt = -1;
                continue;
            }
            // Slots of symbols without a dynamic index, such as local indirect functions, are kept
            // apart in iplt_sec, as no symbol lookup fills them.
            ruk_section* slots = dynamic && entry.dynsym_index != -1 ? table.plt_sec : table.iplt_sec;
            // These slots are bare 4-byte addresses, so the code that jumps through them must come
            // from ".glink".
            if (table.plt_layout == plt_new || slots == table.iplt_sec) {
                if (!done_one) {
                    slot = slots->size;
                    slots->size += 4;
                }
                each->plt = static_cast<int32_t>(slot);
                if (!done_one || link.make_shared) {
                    ruk_section* glink = table.glink_sec;
                    each->glink_offset = glink->size;
                    glink->size += glink_stub_for(&entry);
                    // A non-shared link gives a function from a shared object the address of its
                    // stub, so that pointers to it compare equal in the program and its libraries.
                    if (!done_one && !link.make_shared && entry.shared_def && !entry.regular_def) {
                        entry.section = glink;
                        entry.value = each->glink_offset;
                    }
                    // Joins the addend in hex, the got2 section's name if there is one, the kind
                    // of stub and the symbol: addend 0 for puts in an executable makes
                    // "00000000.plt_call32.puts".
                    if (table.emit_stub_symbols) {
                        std::string name = string_printf("%08x", each->addend);
                        if (each->got2)
                            name += each->got2->name;
                        name += link.make_shared ? ".plt_pic32." : ".plt_call32.";
                        name += entry.string;
                        if (!define_stub_symbol(table, name, each->glink_offset))
                            return false;
                    }
                }
            } else {
                ruk_section* plt = table.plt_sec;
                if (!done_one) {
                    // The first slot brings the reserved start of the section with it.
                    if (plt->size == 0)
                        plt->size += table.plt_initial_size;
                    // Slots advance by plt_slot_size while the section grows by plt_entry_size. If
                    // the initial, slot and entry sizes were 72, 8 and 12, the third symbol would
                    // be at 72 + 8 * 2 = 88 and the section would end at 72 + 12 * 3 = 108.
                    slot = table.plt_initial_size +
                           table.plt_slot_size * ((plt->size - table.plt_initial_size) / table.plt_entry_size);
                    if (!link.make_shared && entry.shared_def && !entry.regular_def) {
                        entry.section = plt;
                        entry.value = slot;
                    }
                    plt->size += table.plt_entry_size;
                    // Past 8192 entries the old layout uses two entries for a symbol. The second
                    // one also counts in the division above, so the next symbol's slot moves on by
                    // two.
                    if (table.plt_layout == plt_old &&
                        (plt->size - table.plt_initial_size) / table.plt_entry_size > 8192)
                        plt->size += table.plt_entry_size;
                }
                each->plt = static_cast<int32_t>(slot);
            }
            // One slot takes one relocation, however many entries share it.
            if (!done_one) {
                if (!dynamic || entry.dynsym_index == -1) {
                    table.rela_iplt_sec->size += rela_size;
                } else {
                    table.rela_plt_sec->size += rela_size;
                    if (table.plt_layout == plt_vxworks) {
                        // These are relocations of 12 bytes: three for a slot, and five for the
                        // first one, which also pays for the start of the PLT.
                        if (!link.make_shared && table.rela_plt_unloaded_sec)
                            table.rela_plt_unloaded_sec->size +=
                                slot == static_cast<uint32_t>(table.plt_initial_size) ? 60 : 36;
                        if (table.got_plt_sec)
                            table.got_plt_sec->size += 4;
                    }
                }
                done_one = true;
            }
        }
    }
    // Without a slot the list is dropped, so later tests of plt_entries(), such as the one in
    // add_dynamic_entries, see that the symbol needs no PLT.
    if (!done_one) {
        entry.set_plt_entries(nullptr);
        entry.plt_needed = false;
    }
    return true;
}

// The GOT bytes that a symbol's kinds of access ask for. Local-dynamic references all share one module pair, which
// is only counted here; a symbol defined in a shared object has its own pair instead.
uint32_t sizing::got_need(uint8_t mask, bool own_ld_pair)
{
    // An ordinary reference takes one word for the symbol's address.
    if (!(mask & tls_tls))
        return 4;
    uint32_t need = 0;
    // Bumps tls_ld_got as a side effect, so it may be called only once per symbol. A symbol with
    // only local-dynamic references and no pair of its own gets 0 here.
    if (mask & tls_ld) {
        if (own_ld_pair)
            need += 8;
        else
            ++table.tls_ld_got;
    }
    if (mask & tls_gd)
        need += 8;
    // Both bits ask for the same thread-pointer offset, so they share a word. General-dynamic
    // together with either makes 8 + 4 = 12 bytes.
    if (mask & (tls_tprel | tls_tprelgd))
        need += 4;
    if (mask & tls_dtprel)
        need += 4;
    return need;
}

bool sizing::size_got(ppc_elf_link_hash_entry& entry)
{
    if (entry.got <= 0) {
        entry.got = -1;
        return true;
    }
    if (entry.dynsym_index == -1 && !entry.made_local && entry.sym_type != STT_GNU_IFUNC && dynamic &&
        !make_dynamic(entry))
        return false;
    const uint8_t mask = entry.tls_mask;
    const uint32_t need = got_need(mask, entry.shared_def);
    // Either no access is left that needs a word, or only the shared module pair is used, which
    // `run` places.
    if (need == 0) {
        entry.got = -1;
        return true;
    }
    entry.got = static_cast<int32_t>(ppc_elf_allocate_got(table, need));
    // The loader has to fill the words in a shared link or for a symbol it binds, but not for a
    // hidden weak undefined symbol, whose value is settled as zero.
    if ((link.make_shared || (dynamic && !entry.made_local && entry.dynsym_index != -1)) &&
        (entry.visibility() == STV_DEFAULT || entry.type != ruk_link_hash_type::weak_undefined)) {
        // One relocation for each word. General-dynamic and local-dynamic access to a shared
        // object's symbol needs 16 bytes, so 4 words less 1 gives 3 relocations.
        uint32_t count = need / 4;
        if ((mask & tls_tls) && (mask & tls_ld) && entry.shared_def)
            --count; // the module word of the pair alone is relocated
        table.rela_got_sec->size += count * rela_size;
    }
    return true;
}

// Trims the relocations that the scan counted down to those the loader must still apply, then adds
// the rest to the relocation sections. Trimming edits the entry's list, which
// ppc_elf_maybe_set_textrel later walks, so it must come first.
bool sizing::size_dyn_relocs(ppc_elf_link_hash_entry& entry)
{
    if (!entry.dyn_relocs || !dynamic)
        return true;
    if (link.make_shared) {
        // When the symbol binds within this module, PC-relative distances are known at link time.
        // Only the absolute references still depend on where the module is loaded.
        if (ruk_elf_symbol_refs_local_p(&entry, link, true)) {
            // Walks by the address of the link, so an emptied record can be unhooked without
            // tracking its predecessor.
            for (ppc_dyn_reloc_count** each = &entry.dyn_relocs; *each;) {
                (*each)->count -= (*each)->pc_count;
                (*each)->pc_count = 0;
                if ((*each)->count == 0)
                    *each = (*each)->next;
                else
                    each = &(*each)->next;
            }
        }
        if (table.is_vxworks)
            for (ppc_dyn_reloc_count** each = &entry.dyn_relocs; *each;) {
                const ruk_section* out = (*each)->section->output_section;
                if (out && std::strcmp(out->name, ".tls_vars") == 0)
                    *each = (*each)->next;
                else
                    each = &(*each)->next;
            }
        const bool hidden_undefined =
            entry.type == ruk_link_hash_type::undefined &&
            (entry.visibility() == STV_HIDDEN || entry.visibility() == STV_INTERNAL);
        // Nothing outside may define such a symbol, so there is nothing to leave to the loader.
        if (hidden_undefined || weak_undefined_hidden(entry)) {
            entry.dyn_relocs = nullptr;
        } else if (entry.type == ruk_link_hash_type::weak_undefined && entry.dynsym_index == -1 &&
                   !entry.made_local && !entry.regular_def && !make_dynamic(entry)) {
            return false;
        }
    } else if (!entry.non_got_ref_seen && !entry.regular_def) {
        if (entry.dynsym_index == -1 && !entry.made_local && !make_dynamic(entry))
            return false;
        // Still without a dynamic index, the symbol cannot be named in a relocation, so the
        // references are settled by this link.
        if (entry.dynsym_index == -1)
            entry.dyn_relocs = nullptr;
    } else {
        // The executable defines the symbol itself or refers to it other than through the GOT, so
        // its references are resolved at link time.
        entry.dyn_relocs = nullptr;
    }
    for (const ppc_dyn_reloc_count* each = entry.dyn_relocs; each; each = each->next) {
        ruk_section* sreloc = table.of(each->section).dynamic_reloc;
        if (!sreloc) {
            RUK_ASSERT(sreloc);
            return ruk_fail(ruk_error_type::bad_value);
        }
        sreloc->size += each->count * rela_size;
    }
    return true;
}

bool sizing::ppc_elf_allocate_dynrelocs(ppc_elf_link_hash_entry& entry)
{
    // Skipped here because the entry it stands for is visited by itself.
    if (entry.type == ruk_link_hash_type::indirect)
        return true;
    // The PLT step goes first and may make the symbol dynamic, which the other two then take into
    // account. The first failure stops the rest.
    return size_plt(entry) && size_got(entry) && size_dyn_relocs(entry);
}

// Does for local symbols what ppc_elf_allocate_dynrelocs does for global ones. Having no hash
// entry, they are sized from tables kept by section and by symbol index.
bool sizing::size_locals(ruk_file* input, ppc_elf_file_data& data)
{
    for (ruk_section* section : input->sections) {
        auto found = table.local_dynrel.find(section);
        if (found == table.local_dynrel.end())
            continue;
        for (const ppc_dyn_reloc_count* each = found->second; each; each = each->next) {
            const ruk_section* out = each->section->output_section;
            if (!out || out == ruk_absolute_section())
                continue; // the input section was discarded
            if (table.is_vxworks && std::strcmp(out->name, ".tls_vars") == 0)
                continue;
            if (each->count == 0)
                continue;
            // Without dynamic sections, what remains goes with the relocations of the indirect
            // functions.
            ruk_section* sreloc = dynamic ? table.of(each->section).dynamic_reloc : table.rela_iplt_sec;
            if (!sreloc) {
                RUK_ASSERT(sreloc);
                return ruk_fail(ruk_error_type::bad_value);
            }
            sreloc->size += each->count * rela_size;
            if (readonly_output(each->section))
                link.dynamic_flags |= ppc_df_textrel;
        }
    }

    for (size_t index = 0; index < data.local_got.size(); ++index) {
        int32_t& got = data.local_got[index];
        if (got <= 0) {
            got = -1;
            continue;
        }
        // A local symbol has no definition in a shared object, so its local-dynamic access counts
        // toward the common pair.
        const uint32_t need = got_need(data.local_tls_mask[index], false);
        if (need == 0) {
            got = -1;
            continue;
        }
        if (!table.got_sec) {
            RUK_ASSERT(table.got_sec);
            return ruk_fail(ruk_error_type::bad_value);
        }
        got = static_cast<int32_t>(ppc_elf_allocate_got(table, need));
        // In an executable these values are fixed at link time; a shared object needs a relocation
        // for each word.
        if (link.make_shared)
            table.rela_got_sec->size += need / 4 * rela_size;
    }

    if (table.is_vxworks)
        return true;
    // Local PLT entries use the iplt sections. As in size_plt, a list shares one slot and one
    // relocation, and a shared link adds a stub for each entry.
    for (ppc_plt_entry* list : data.local_plt) {
        bool done_one = false;
        uint32_t slot = 0;
        for (ppc_plt_entry* each = list; each; each = each->next) {
            if (each->plt <= 0) {
                each->plt = -1;
                continue;
            }
            if (!done_one) {
                slot = table.iplt_sec->size;
                table.iplt_sec->size += 4;
                table.rela_iplt_sec->size += rela_size;
            }
            each->plt = static_cast<int32_t>(slot);
            if (!done_one || link.make_shared) {
                each->glink_offset = table.glink_sec->size;
                table.glink_sec->size += glink_stub_size;
            }
            done_one = true;
        }
    }
    return true;
}

// Finishes ".glink" behind its stubs, so it must follow the sizing of symbols. Three stubs of 16
// bytes make 48; the branch table adds 48 / 4 - 4 = 8, rounding takes 56 to 64, and the resolver
// brings the total to 128.
bool sizing::size_glink()
{
    ruk_section* glink = table.glink_sec;
    if (glink && glink->size != 0 && dynamic) {
        // Marks the end of the stubs, where the branch table begins.
        table.glink_resolver_offset = glink->size;
        glink->size += glink->size / 4 - 4;              // the branch table: a word for each stub after the first
        glink->size = (glink->size + 15) & ~uint32_t{15};
        glink->size += glink_resolver_size;
        if (table.emit_stub_symbols &&
            (!define_stub_symbol(table, "__glink", table.glink_resolver_offset) ||
             !define_stub_symbol(table, "__glink_PLTresolve", glink->size - glink_resolver_size)))
            return false;
    }
    ruk_section* unwind = table.glink_eh_frame_sec;
    if (glink && glink->size != 0 && unwind && unwind->output_section &&
        unwind->output_section != ruk_absolute_section() && ruk_elf_eh_frame_present(link)) {
        // Must agree with what fill_glink_eh_frame writes. A shared link's advance of (size - 56)
        // / 4 fits the one-byte form while size - 56 is at most 255; the longer forms need 48
        // bytes once padded.
        unwind->size = !link.make_shared ? 40 : glink->size - 56 > 255 ? 48 : 44;
    }
    return true;
}

bool sizing::exclude_and_allocate()
{
    for (ruk_section* section : table.dynamic_owner->sections) {
        if (!section->has(ruk_section::LINKER_CREATED))
            continue;
        const std::string_view name = section->name;
        bool listed = false;
        if (section == table.plt_sec || section == table.got_sec) {
            listed = true;
            // An empty PLT or GOT is kept when plt_symbol exists, since a symbol may still refer
            // to it.
            if (section->size == 0 && !table.plt_symbol)
                section->flags |= ruk_section::EXCLUDE;
        } else if (section == table.iplt_sec || section == table.glink_sec || section == table.glink_eh_frame_sec ||
                   section == table.got_plt_sec || section == table.sbss_sec || section == table.dynbss_sec ||
                   section == table.dynsbss_sec || section == table.small_data[0].section ||
                   section == table.small_data[1].section) {
            listed = true;
            if (section->size == 0)
                section->flags |= ruk_section::EXCLUDE;
        } else if (name.starts_with(".rela")) {
            listed = true;
            if (section->size == 0) {
                section->flags |= ruk_section::EXCLUDE;
            } else {
                relocs = true;
                section->reloc_count = 0;
            }
        }
        // Zeros matter for relocation sections: an entry left unwritten then reads as R_PPC_NONE
        // and has no effect.
        if (listed && !section->has(ruk_section::EXCLUDE) && section->has(ruk_section::HAS_CONTENTS))
            section->contents.assign(section->size, byte{0});
    }
    return true;
}

// Adds the tags the loader needs, judged by the final sizes. Addresses are not known yet, so most
// tags go in with value 0.
bool sizing::add_dynamic_entries()
{
    if (!dynamic)
        return true;
    const auto add = [&](uint32_t tag, uint32_t value = 0) { return ruk_elf_add_dynamic_entry(link, tag, value); };
    if (link.make_executable && !add(ppc_dt_debug))
        return false;
    if (table.plt_sec && table.plt_sec->size != 0 &&
        (!add(ppc_dt_pltgot) || !add(ppc_dt_pltrelsz) || !add(ppc_dt_pltrel, ppc_dt_rela) || !add(ppc_dt_jmprel)))
        return false;
    if (table.glink_sec && table.glink_sec->size != 0) {
        if (!add(ppc_dt_ppc_got))
            return false;
        // Relies on size_plt having emptied the list if the symbol got no slot.
        if (!table.no_tls_call_opt && table.tls_get_addr_sym && table.tls_get_addr_sym->plt_entries() &&
            !add(ppc_dt_ppc_opt))
            return false;
    }
    if (relocs && (!add(ppc_dt_rela) || !add(ppc_dt_relasz) || !add(ppc_dt_relaent, rela_size)))
        return false;
    // The walk is skipped when size_locals has already found a relocation in read-only memory, as
    // one is enough.
    if (!(link.dynamic_flags & ppc_df_textrel))
        ruk_link_hash_traverse(table, [&](ruk_link_hash_entry& entry) {
            return ppc_elf_maybe_set_textrel(static_cast<ppc_elf_link_hash_entry&>(entry), link);
        });
    if ((link.dynamic_flags & ppc_df_textrel) && !add(ppc_dt_textrel))
        return false;
    return !table.is_vxworks || ruk_elf_vxworks_add_dynamic_entries(output, link);
}

// The call-frame description of ".glink": nothing moves but the return address, which the resolver keeps in r0
// for a moment.
void sizing::fill_glink_eh_frame()
{
    ruk_section* unwind = table.glink_eh_frame_sec;
    // Relies on exclude_and_allocate having assigned the contents; an excluded section has none.
    if (!unwind || unwind->has(ruk_section::EXCLUDE) || unwind->contents.empty())
        return;
    std::vector<byte>& out = unwind->contents;
    const byte_order order = output->target->data_order();
    const uint32_t glink_size = table.glink_sec->size;
    size_t at = 0;
    // `at` advances even when there is no room, so the assertion at the end sees the full length
    // and can tell that size_glink reckoned too small.
    const auto u8 = [&](uint32_t value) {
        if (at < out.size())
            out[at] = static_cast<byte>(value);
        ++at;
    };
    const auto u32 = [&](uint32_t value) {
        if (at + 4 <= out.size())
            store_u32(&out[at], order, value);
        at += 4;
    };
    // The CIE.
    u32(16);
    u32(0);
    // Twelve bytes, which with the zero word before them make up the length of 16 given first.
    for (uint32_t each : {1u, uint32_t{'z'}, uint32_t{'R'}, 0u, 4u, 0x7cu, 65u, 1u, 0x1bu, 0x0cu, 1u, 0u})
        u8(each);
    // The FDE.
    u32(unwind->size - 24);
    u32(24); // back to the CIE
    u32(0);  // to ".glink", once it has its place
    u32(glink_size);
    u8(0);
    if (link.make_shared) {
        // The resolver is the last 64 bytes, so this point lies 8 bytes, or two instructions, into
        // it. For a size of 128 the advance is (128 - 56) / 4 = 18 instructions.
        const uint32_t advance = (glink_size - 56) / 4;
        // Takes the shortest form that holds the advance: 1, 2, 3 or 5 bytes.
        if (advance < 64) {
            u8(0x40 | advance);
        } else if (advance < 256) {
            u8(0x02);
            u8(advance);
        } else if (advance < 65536) {
            u8(0x03);
            if (at + 2 <= out.size())
                store_u16(&out[at], order, static_cast<uint16_t>(advance));
            at += 2;
        } else {
            u8(0x04);
            u32(advance);
        }
        u8(0x09); // the return address is in r0
        u8(65);
        u8(0);
        u8(0x44); // four instructions on
        u8(0x06); // it is back where it was
        u8(65);
    }
    // The written length, rounded up to 4, must equal the size chosen in size_glink. The padding
    // is already zero.
    RUK_ASSERT(((at + 3) & ~size_t{3}) == unwind->size);
}

bool sizing::run()
{
    RUK_ASSERT(table.dynamic_owner);
    if (!table.dynamic_owner)
        return ruk_fail(ruk_error_type::bad_value);
    if (dynamic && link.make_executable) {
        ruk_section* interp = ruk_get_linker_section(table.dynamic_owner, ".interp");
        const char* path = elf_backend(output).interpreter;
        if (!interp || !path) {
            RUK_ASSERT(interp);
            return ruk_fail(ruk_error_type::bad_value);
        }
        // Counts the terminator, which the copy then includes: "/lib/ld.so.1" takes 13 bytes.
        interp->size = static_cast<uint32_t>(std::strlen(path) + 1);
        interp->contents.assign(path, path + interp->size);
    }
    if (table.plt_layout == plt_unset)
        table.plt_layout = plt_old; // no one chose: the layout that every loader knows
    // Set before any sizing because ppc_elf_allocate_got reads both the layout and this size.
    table.ppc_got_header_size = table.plt_layout == plt_old ? 16 : 12;

    // Shared objects among the inputs are skipped, as their contents do not go into the output.
    for (ruk_file* input = link.input_files; input; input = input->link_next)
        if (ppc_elf_file_data* data = ppc_file_data(input); data && !(input->flags & FILE_DYNAMIC))
            if (!size_locals(input, *data))
                return false;
    // The traversal only stops when the callback returns false, so the failure is carried out
    // through `ok`.
    bool ok = true;
    ruk_link_hash_traverse(table, [&](ruk_link_hash_entry& entry) {
        ok = ppc_elf_allocate_dynrelocs(static_cast<ppc_elf_link_hash_entry&>(entry));
        return ok;
    });
    if (!ok)
        return false;

    // Runs after local and global symbols, when the count is complete. However many references
    // there are, they share one pair of 8 bytes, and the field now holds its offset. A shared link
    // relocates only the pair's module word.
    if (table.tls_ld_got > 0 && table.got_sec) {
        table.tls_ld_got = static_cast<int32_t>(ppc_elf_allocate_got(table, 8));
        if (link.make_shared)
            table.rela_got_sec->size += rela_size;
    } else {
        table.tls_ld_got = -1;
    }

    if (table.plt_layout != plt_vxworks && table.got_sec) {
        ruk_section* got = table.got_sec;
        uint32_t pointer = 32768;
        // A size above 32768 means that ppc_elf_allocate_got has already placed the header.
        // Otherwise it goes at the end: with the old layout and size 100, the pointer is 104 and
        // the size becomes 116.
        if (got->size <= 32768) {
            pointer = got->size + (table.plt_layout == plt_old ? 4 : 0);
            got->size += table.ppc_got_header_size;
        }
        if (table.got_symbol)
            table.got_symbol->value = pointer;
        ruk_elf_link_hash_entry* sda = table.small_data[0].base_sym;
        // A shared link that leaves the small-data base undefined gets it defined at the GOT
        // pointer.
        if (link.make_shared && sda && !sda->is_defined() && table.got_symbol) {
            sda->type = ruk_link_hash_type::defined;
            sda->section = table.got_symbol->section;
            sda->value = table.got_symbol->value;
        }
    }
    // The order matters: the stubs must have their final size before contents are allocated, and
    // the tags depend on which sections have a size.
    if (!size_glink() || !exclude_and_allocate() || !add_dynamic_entries())
        return false;
    fill_glink_eh_frame();
    return true;
}

} // namespace

bool ppc_elf_size_dynamic_sections(ruk_file* output, ruk_link_info& link)
{
    // Null when the link's hash table is not a PowerPC one, in which case nothing can be sized.
    ppc_elf_link_hash_table* table = ppc_hash_table(link);
    if (!table)
        return false;
    return sizing(output, link, *table).run();
}

} // namespace kiv

// What a PowerPC link decides once all inputs are scanned: the PLT layout, whether calls of "__tls_get_addr" go to
// its optimised entry point, which thread-local accesses of an executable become cheaper forms, and whether a
// dynamic symbol needs a PLT slot or a copy in the executable.
#include "ruk/elf/constants.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link_internal.h"
#include "ruk/elf/strtab.h"
#include "ruk/error.h"
#include "ruk/link/link_info.h"
#include "ruk/ppc/link_table.h"
#include "ruk/report.h"
#include "ruk/section.h"

#include <algorithm>

namespace kiv {

namespace {

// The decisions here work on what the relocation scan left behind: reference counts in PLT lists
// and GOT fields, thread-local masks, and marks on files and sections. Each step prepares the
// next. The layout comes first, because the thread-local setup reads it; the setup settles which
// entry stands for "__tls_get_addr", against which the optimisation matches calls; and the
// optimisation lowers PLT counts that the adjustment of dynamic symbols reads when it drops slots.
// All of this must run while those fields still hold counts, since sizing turns the same fields
// into offsets.
constexpr uint32_t made_data = ruk_section::ALLOC | ruk_section::LOAD | ruk_section::HAS_CONTENTS |
                               ruk_section::IN_MEMORY | ruk_section::LINKER_CREATED;

// Such a symbol cannot be supplied by another module, so it resolves to zero within the link.
// Callers treat it like a local call: it earns no PLT slot.
bool weak_undefined_hidden(const ruk_elf_link_hash_entry& entry)
{
    return entry.visibility() != STV_DEFAULT && entry.type == ruk_link_hash_type::weak_undefined;
}

// A call that binds inside the module can branch straight to its target, so callers use this to
// rule out a PLT slot.
bool calls_into_module(ruk_elf_link_hash_entry* entry, ruk_link_info& link)
{
    return ruk_elf_symbol_refs_local_p(entry, link, true);
}

// Whether any of the symbol's dynamic relocations lies in read-only memory, where the program could not patch it.
bool relocates_readonly(const ppc_elf_link_hash_entry& entry)
{
    // The output section is tested, not the input one, because its flags govern the memory the
    // program sees. Input sections without an output section are skipped.
    for (const ppc_dyn_reloc_count* each = entry.dyn_relocs; each; each = each->next) {
        const ruk_section* out = each->section->output_section;
        if (out && out->has(ruk_section::ALLOC | ruk_section::READONLY))
            return true;
    }
    return false;
}

// One pass of the thread-local optimisation over one section's relocations; false when the optimisation is to be
// given up for the whole link.
class tls_pass {
public:
    // Pass 0 only checks that argument set-ups and calls pair up; pass 1 changes masks and counts.
    // One object serves one pass over all inputs.
    tls_pass(ruk_link_info& link, ppc_elf_link_hash_table& table, int pass) : link(link), table(table), pass(pass) {}
    // Nothing when a read failed; else whether to go on.
    std::optional<bool> section(ruk_file* input, ruk_section* section, ruk_elf_reloc_cookie& cookie);

private:
    // ARGUMENT_LOST picks the message: true for a call with no argument set-up before it, false
    // for a set-up with no call after it. The result is always false, which the caller passes on
    // as "give up" and which differs from the empty optional of a failed read.
    bool lost(ruk_file* input, ruk_section* section, const ruk_elf_rela& relocation, bool argument_lost)
    {
        const std::string place =
            string_printf("%s(%s+0x%x)", ruk_display_name(input), ruk_display_name(section), relocation.r_offset);
        // Only a note in the map: the link goes on, without the optimisation.
        link.link_callbacks->report_map_line(
            place + (argument_lost ? " __tls_get_addr lost arg, TLS optimization disabled\n"
                                   : " arg lost __tls_get_addr, TLS optimization disabled\n"));
        return false;
    }

    ruk_link_info& link;
    ppc_elf_link_hash_table& table;
    int pass;
};

std::optional<bool> tls_pass::section(ruk_file* input, ruk_section* section, ruk_elf_reloc_cookie& cookie)
{
    const auto relocs = ruk_elf_link_read_relocs(link, section);
    if (!relocs)
        return std::nullopt;
    // In a section marked this way, calls carry no marker relocation, so only the order of the
    // relocations ties a call to its argument.
    const bool old_style = table.marked(section, ppc_elf_link_hash_table::has_tls_get_addr_call);
    ppc_elf_file_data* data = ppc_file_data(input);
    ruk_section* got2 = ruk_get_section_by_name(input, ".got2");
    // What the previous relocation leads us to expect: 0 nothing, 1 a low-half GOT access that
    // sets up the argument of "__tls_get_addr", 2 a marker that announces the call. It outlives a
    // single step only, so a pair must be adjacent in the relocation table.
    int expect = 0;
    for (size_t index = 0; index < relocs->size(); ++index) {
        const ruk_elf_rela& relocation = (*relocs)[index];
        const ruk_elf_rela* next = index + 1 < relocs->size() ? &(*relocs)[index + 1] : nullptr;
        const uint32_t symbol = relocation.symbol_index();
        const uint32_t type = relocation.type();
        ppc_elf_link_hash_entry* entry = symbol >= cookie.first_global ? ppc_entry(cookie.global(symbol)) : nullptr;
        // A symbol without an entry is local to its file. A global one counts as local unless a
        // shared library defines it, for only then is its TP offset unknown until the program is
        // loaded.
        const bool local = !entry || !entry->shared_def;

        // This must come before `expect` is reset, as it asks about the relocation just before the
        // call. A call with nothing before it means that the argument was set up somewhere this
        // walk cannot match.
        if (pass == 0 && old_style && entry && entry == table.tls_get_addr_sym && expect == 0 &&
            ppc_elf_is_branch_reloc(type))
            return lost(input, section, relocation, true);

        expect = 0;
        uint8_t set = 0;
        uint8_t clear = 0;
        switch (type) {
        case R_PPC_GOT_TLSLD16:
        case R_PPC_GOT_TLSLD16_LO: expect = 1; [[fallthrough]];
        case R_PPC_GOT_TLSLD16_HI:
        case R_PPC_GOT_TLSLD16_HA:
            // The access keeps its form, so neither mask nor count changes. `expect` stays at 1,
            // so a call that comes next is still accepted in pass 0.
            if (!local)
                continue;
            clear = tls_ld;
            break;
        case R_PPC_GOT_TLSGD16:
        case R_PPC_GOT_TLSGD16_LO: expect = 1; [[fallthrough]];
        case R_PPC_GOT_TLSGD16_HI:
        case R_PPC_GOT_TLSGD16_HA:
            // General dynamic becomes local exec for a local symbol, which needs no GOT entry, and
            // initial exec otherwise, which still loads a TP offset from the GOT. For a shared
            // symbol with mask 0x11 the result is (0x11 | 0x30) & ~0x01 = 0x30.
            set = local ? 0 : tls_tls | tls_tprelgd;
            clear = tls_gd;
            break;
        case R_PPC_GOT_TPREL16:
        case R_PPC_GOT_TPREL16_LO:
        case R_PPC_GOT_TPREL16_HI:
        case R_PPC_GOT_TPREL16_HA:
            if (!local)
                continue;
            clear = tls_tprel;
            break;
        case R_PPC_TLSGD:
        case R_PPC_TLSLD: expect = 2; break;
        default: continue;
        }

        // The last relocation has no successor, and without a "__tls_get_addr" entry nothing can
        // match; both count as no call.
        const bool call_follows = next && table.tls_get_addr_sym &&
                                  ppc_elf_branch_reloc_hash_match(input, *next, table.tls_get_addr_sym, link);
        if (pass == 0) {
            // A marker must always be followed by its call. A low-half access must be only in an
            // old-style section, because elsewhere a marker stands between the two.
            if (((expect == 1 && old_style) || expect == 2) && !call_follows)
                return lost(input, section, relocation, false);
            // Nothing has been modified so far, which is what lets any later section still cancel
            // the whole optimisation.
            continue;
        }

        // One call of "__tls_get_addr" fewer: counted at the marker, or at the access when the call follows it
        // without one.
        if ((expect == 2 || (expect == 1 && old_style && call_follows)) && table.tls_get_addr_sym) {
            const uint32_t addend = link.make_shared && next && next->type() == R_PPC_PLTREL24
                                        ? static_cast<uint32_t>(next->r_addend)
                                        : 0;
            ppc_plt_entry* plt = ppc_find_plt_entry(table.tls_get_addr_sym->plt_entries(), got2, addend);
            // The test keeps the count from going below zero. A count that reaches 0 no longer
            // keeps the PLT slot alive when the dynamic symbols are adjusted.
            if (plt && plt->plt > 0)
                --plt->plt;
        }
        // A marker has no GOT entry of its own; the mask and the GOT count are changed at the
        // access relocations.
        if (expect == 2)
            continue;

        uint8_t* mask = nullptr;
        int32_t* count = nullptr;
        if (entry) {
            mask = &entry->tls_mask;
            count = &entry->got;
        } else {
            // Local symbols are counted in per-file arrays that stay empty until the scan needs
            // them. `local_got` and `local_tls_mask` share the symbol index, so they must have the
            // same length.
            if (!data || symbol >= data->local_got.size()) {
                RUK_ASSERT(false);
                ruk_set_error(ruk_error_type::bad_value);
                return std::nullopt;
            }
            mask = &data->local_tls_mask[symbol];
            count = &data->local_got[symbol];
        }
        // Only a form that stops using the GOT gives its reference back. When `set` is not 0 the
        // access still loads from a GOT entry, so its count stays.
        if (set == 0 && *count > 0)
            --*count;
        *mask = static_cast<uint8_t>((*mask | set) & ~clear);
    }
    return true;
}

} // namespace

// Returns 1 for the new layout, 0 for another and -1 when the table belongs to another back end. A
// layout that is already set is kept, whatever is requested now.
int ppc_elf_select_plt_layout(ruk_file*, ruk_link_info& link, int requested, bool emit_stub_symbols)
{
    ppc_elf_link_hash_table* table = ppc_hash_table(link);
    if (!table)
        return -1;
    table->emit_stub_symbols = emit_stub_symbols;
    if (table->plt_layout == plt_unset) {
        if (requested == plt_old) {
            table->plt_layout = plt_old;
        } else {
            bool profiling = false;
            // Profiled code in a shared object calls "_mcount" through the PLT. The old layout is
            // taken only if that call really leaves the module.
            if (link.make_shared && table->dynamic_sections_made) {
                ruk_elf_link_hash_entry* mcount = table->lookup_entry("_mcount", ruk_hash_mode::find, true);
                profiling = mcount && (mcount->sym_type == STT_FUNC || mcount->plt_needed) && mcount->regular_ref &&
                            !(calls_into_module(mcount, link) || weak_undefined_hidden(*mcount));
            }
            if (profiling) {
                table->plt_layout = plt_old;
            } else {
                // Without a request the old layout is the default, and one file with REL16
                // relocations moves it to the new one. A file with PLT calls but no REL16
                // relocations settles on the old layout and ends the search. So inputs with REL16
                // only, then PLT calls only, give `plt_old`, in either order, and the second kind
                // is remembered for the message.
                int candidate = requested == plt_unset ? plt_old : requested;
                for (ruk_file* input = link.input_files; input; input = input->link_next) {
                    const ppc_elf_file_data* data = ppc_file_data(input);
                    if (!data)
                        continue;
                    if (data->rel16_seen) {
                        candidate = plt_new;
                    } else if (data->plt_call_seen) {
                        candidate = plt_old;
                        table->old_plt_file = input;
                        break;
                    }
                }
                table->plt_layout = candidate;
            }
        }
        // Only a refused request for the new layout is reported. With no file recorded, profiling
        // is the one remaining cause.
        if (table->plt_layout == plt_old && requested == plt_new)
            link.link_callbacks->report_message(
                table->old_plt_file ? string_printf("%s: bss-plt forced due to %s\n", ruk_error_program_name(),
                                                    ruk_display_name(table->old_plt_file))
                                    : string_printf("%s: bss-plt forced by profiling\n", ruk_error_program_name()),
                false);
    }
    RUK_ASSERT(table->plt_layout != plt_vxworks);
    if (table->plt_layout == plt_new) {
        // The PLT holds addresses, which the stubs in ".glink" load: it is data.
        for (ruk_section* section : {table->plt_sec, table->got_sec})
            if (section)
                section->flags = made_data;
    } else if (table->glink_sec) {
        // The old layout does not route calls through ".glink", so its alignment should not shift
        // the code placed around it.
        table->glink_sec->alignment_power = 0;
    }
    return table->plt_layout == plt_new ? 1 : 0;
}

bool ppc_elf_branch_reloc_hash_match(ruk_file* input, const ruk_elf_rela& relocation,
                                     const ruk_elf_link_hash_entry* entry, ruk_link_info& link)
{
    ruk_elf_reloc_cookie cookie;
    if (!entry || !ruk_elf_init_reloc_cookie(cookie, link, input))
        return false;
    const uint32_t symbol = relocation.symbol_index();
    // The index is compared first, since only indexes from `first_global` on have a global entry
    // to look up.
    return symbol >= cookie.first_global && ppc_elf_is_branch_reloc(relocation.type()) &&
           cookie.global(symbol) == entry;
}

// Needs the PLT layout to be chosen already. A null result here means failure; otherwise the
// generic set-up provides the result.
ruk_section* ppc_elf_tls_setup(ruk_file* output, ruk_link_info& link, bool no_tls_get_addr_opt)
{
    ppc_elf_link_hash_table* table = ppc_hash_table(link);
    if (!table)
        return nullptr;
    table->tls_get_addr_sym = ppc_entry(table->lookup_entry("__tls_get_addr", ruk_hash_mode::find, false));
    bool optimised_missing = false;
    if (!no_tls_get_addr_opt) {
        auto* opt = ppc_entry(table->lookup_entry("__tls_get_addr_opt", ruk_hash_mode::find, false));
        ppc_elf_link_hash_entry* plain = table->tls_get_addr_sym;
        if (!opt || !opt->is_defined()) {
            optimised_missing = true;
        } else if (table->dynamic_sections_made && plain && (plain->sym_type == STT_FUNC || plain->plt_needed) &&
                   !calls_into_module(plain, link) && !weak_undefined_hidden(*plain)) {
            bool called = false;
            for (const ppc_plt_entry* each = plain->plt_entries(); each; each = each->next)
                called |= each->plt > 0;
            // The redirection is made only for a link that still counts a call through the PLT.
            // From then on the plain name is an indirect entry, and its references are carried
            // over to the optimised one.
            if (called) {
                plain->type = ruk_link_hash_type::indirect;
                plain->real = opt;
                ppc_elf_copy_indirect_symbol(link, *opt, *plain);
                // The entry is recorded afresh under its own name. The old string reference is
                // released first, while `dynstr_offset` still refers to it.
                if (opt->dynsym_index != -1) {
                    opt->dynsym_index = -1;
                    if (table->dynamic_strings)
                        table->dynamic_strings->delref(opt->dynstr_offset);
                    if (!ruk_elf_link_record_dynamic_symbol(link, *opt))
                        return nullptr;
                }
                table->tls_get_addr_sym = opt;
            }
        }
    }
    // The optimised call is also switched off when the C library offers no defined
    // "__tls_get_addr_opt", not only on request.
    table->no_tls_call_opt = no_tls_get_addr_opt || optimised_missing;
    if (table->plt_layout == plt_new && table->plt_sec && table->plt_sec->output_section) {
        ruk_section* out = table->plt_sec->output_section;
        // The new PLT is writable data with contents in the file, so the output section and its
        // ELF header are both changed to match; the old layout's type and execute flag would
        // misdescribe it.
        out->flags = (out->flags | ruk_section::LOAD | ruk_section::HAS_CONTENTS) &
                     ~(ruk_section::READONLY | ruk_section::CODE);
        if (ruk_elf_section_data* data = elf_section_data(out)) {
            data->this_hdr.sh_type = SHT_PROGBITS;
            data->this_hdr.sh_flags = SHF_ALLOC | SHF_WRITE;
        }
    }
    return ruk_elf_tls_setup(output, link);
}

bool ppc_elf_tls_optimize(ruk_file*, ruk_link_info& link)
{
    // Only an executable knows its own TP offsets at link time, so other outputs keep their
    // accesses as they are.
    if (!link.make_executable || link.relocatable_output)
        return true;
    ppc_elf_link_hash_table* table = ppc_hash_table(link);
    if (!table)
        return false;
    // Pass 0 visits every section before pass 1 changes anything. Giving up halfway through the
    // changes would leave some accesses rewritten and their partners not.
    for (int pass = 0; pass < 2; ++pass) {
        tls_pass walk(link, *table, pass);
        for (ruk_file* input = link.input_files; input; input = input->link_next) {
            if (!ppc_file_data(input) || (input->flags & FILE_DYNAMIC))
                continue;
            ruk_elf_reloc_cookie cookie;
            bool cookie_made = false;
            for (ruk_section* section : input->sections) {
                // Sections dropped from the output are passed over, as their accesses never run.
                if (!table->marked(section, ppc_elf_link_hash_table::has_tls_reloc) || !section->output_section ||
                    section->output_section == ruk_absolute_section())
                    continue;
                // The cookie is made once per file, and only when the file has a section worth
                // walking.
                if (!cookie_made && !ruk_elf_init_reloc_cookie(cookie, link, input))
                    return false;
                cookie_made = true;
                const std::optional<bool> go_on = walk.section(input, section, cookie);
                if (!go_on)
                    return false;
                // Giving up is not an error: the link goes on with the accesses unchanged.
                if (!*go_on)
                    return true;
            }
        }
    }
    return true;
}

bool ppc_elf_adjust_dynamic_symbol(ruk_link_info& link, ruk_elf_link_hash_entry& base)
{
    ppc_elf_link_hash_table* table = ppc_hash_table(link);
    if (!table)
        return false;
    auto& entry = static_cast<ppc_elf_link_hash_entry&>(base);
    const bool ifunc = entry.sym_type == STT_GNU_IFUNC;
    RUK_ASSERT(table->dynamic_owner &&
               (entry.plt_needed || ifunc || entry.weak_alias ||
                (entry.shared_def && entry.regular_ref && !entry.regular_def)));

    if (entry.sym_type == STT_FUNC || ifunc || entry.plt_needed) {
        bool called = false;
        for (const ppc_plt_entry* each = entry.plt_entries(); each; each = each->next)
            called |= each->plt > 0;
        // An indirect function keeps its slot even when it is local, because its address is known
        // only after its resolver has run. Other symbols lose the slot when no call is left, for
        // instance after the thread-local optimisation took the last one.
        if (!called || (!ifunc && (calls_into_module(&entry, link) || weak_undefined_hidden(entry)))) {
            entry.set_plt_entries(nullptr);
            entry.plt_needed = false;
        } else if (!entry.regular_nonweak_ref && entry.non_got_ref_seen && !ifunc && !table->is_vxworks &&
                   !entry.has_sdata_refs && !relocates_readonly(entry)) {
            // Its address is the PLT stub's: no copy is needed.
            entry.non_got_ref_seen = false;
        }
        return true;
    }
    entry.set_plt_entries(nullptr);

    // A weak alias takes over the strong symbol's place, so that both names keep meaning one
    // object. The values are copied once, so the strong symbol must have its final place by now.
    if (ruk_elf_link_hash_entry* strong = entry.weak_alias) {
        RUK_ASSERT(strong->is_defined());
        entry.section = strong->section;
        entry.value = strong->value;
        entry.non_got_ref_seen = strong->non_got_ref_seen;
        return true;
    }
    // A shared object never holds a copy, and a symbol reached only through the GOT needs none.
    if (link.make_shared || !entry.non_got_ref_seen)
        return true;
    // When all the dynamic relocations lie in writable memory, the dynamic linker can patch the
    // references themselves. An address stored in ".data" is left to that; one built into
    // read-only code needs the copy.
    if (!entry.has_sdata_refs && !table->is_vxworks && !entry.regular_def && !relocates_readonly(entry)) {
        entry.non_got_ref_seen = false;
        return true;
    }

    // Small-data accesses reach only a 16-bit distance from their base, so a copy they refer to
    // must go into the small-data bss.
    ruk_section* space = entry.has_sdata_refs ? table->dynsbss_sec : table->dynbss_sec;
    if (!space) {
        RUK_ASSERT(space);
        return ruk_fail(ruk_error_type::bad_value);
    }
    if (entry.section && entry.section->has(ruk_section::ALLOC) && entry.size != 0) {
        ruk_section* relocs = entry.has_sdata_refs ? table->rela_sbss_sec : table->rela_bss_sec;
        if (!relocs) {
            RUK_ASSERT(relocs);
            return ruk_fail(ruk_error_type::bad_value);
        }
        // One Elf32_Rela record takes 12 bytes: offset, info and addend of 4 each. The space is
        // reserved here and the flag asks for the copy relocation; a symbol of size 0 has no bytes
        // to copy and gets neither.
        relocs->size += 12;
        entry.copy_reloc_needed = true;
    }
    return ruk_elf_adjust_dynamic_copy(entry, space);
}

bool ppc_elf_hash_symbol(ruk_elf_link_hash_entry& base)
{
    auto& entry = static_cast<ppc_elf_link_hash_entry&>(base);
    // A symbol that this module only calls through its PLT is not a definition others should find.
    // The exception is a function whose address is compared, because the address used here must
    // then be the one seen everywhere.
    if (entry.plt_entries() && !entry.regular_def && !(entry.address_compared && entry.regular_nonweak_ref))
        return false;
    if (entry.made_local || entry.is_undefined())
        return false;
    // A definition in a section that was dropped from the output has no address to offer; one
    // without any section passes.
    return !(entry.is_defined() && entry.section && !entry.section->output_section);
}

} // namespace kiv

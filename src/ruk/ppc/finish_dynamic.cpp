// The end of a PowerPC link: PLT slots and their relocations, the call stubs of ".glink", its branch table and
// resolver, copy relocations, the GOT header and the processor's dynamic tags.
#include "ruk/elf/constants.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link_internal.h"
#include "ruk/elf/records.h"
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

constexpr uint32_t nop = 0x60000000;
constexpr uint32_t mtctr_r11 = 0x7d6903a6;
constexpr uint32_t bctr = 0x4e800420;

// lwz r11,0(r3); lwz r12,4(r3); mr r0,r3; cmpwi r11,0; add r3,r12,r2; beqlr; mr r3,r0; nop
constexpr uint32_t tls_get_addr_prefix[] = {0x81630000, 0x81830004, 0x7c601b78, 0x2c0b0000,
                                            0x7c6c1214, 0x4d820020, 0x7c030378, nop};

constexpr uint32_t shared_resolver[] = {
    0x3d6b0000, // addis r11,r11,(resolver - table)@ha
    0x7c0802a6, // mflr r0
    0x429f0005, // bcl 20,31,.+4
    0x396b0000, // addi r11,r11,(resolver - table)@l
    0x7d8802a6, // mflr r12
    0x7c0803a6, // mtlr r0
    0x7d6c5850, // sub r11,r11,r12
    0x3d8c0000, // addis r12,r12,(got + 4 - resolver)@ha
    0x800c0000, // lwz r0,(got + 4 - resolver)@l(r12)
    0x818c0000, // lwz r12,(got + 8 - resolver)@l(r12)
    0x7c0903a6, // mtctr r0
    0x7c0b5a14, // add r0,r11,r11
    0x7d605a14, // add r11,r0,r11
    bctr,        nop, nop,
};

constexpr uint32_t executable_resolver[] = {
    0x3d800000, // lis r12,(got + 4)@ha
    0x3d6b0000, // addis r11,r11,(-table)@ha
    0x800c0000, // lwz r0,(got + 4)@l(r12)
    0x396b0000, // addi r11,r11,(-table)@l
    0x7c0903a6, // mtctr r0
    0x7c0b5a14, // add r0,r11,r11
    0x818c0000, // lwz r12,(got + 8)@l(r12)
    0x7d605a14, // add r11,r0,r11
    bctr,       nop, nop, nop, nop, nop, nop, nop,
};

constexpr uint32_t lwzu_r0 = 0x840c0000;
constexpr uint32_t lwz_r12_4_r12 = 0x818c0004;

uint32_t high_adjusted(uint32_t value)
{
    return ((value + 0x8000) >> 16) & 0xffff;
}

uint32_t low(uint32_t value)
{
    return value & 0xffff;
}

byte_order order_of(const ruk_file* output)
{
    return output->target->data_order();
}

// Writes WORDS at OFFSET of SECTION's contents; false when they do not fit.
bool put_words(const ruk_file* output, ruk_section* section, uint32_t offset, std::span<const uint32_t> words)
{
    if (uint64_t{offset} + 4 * words.size() > section->contents.size()) {
        RUK_ASSERT(false);
        return ruk_fail(ruk_error_type::bad_value);
    }
    for (uint32_t word : words) {
        store_u32(&section->contents[offset], order_of(output), word);
        offset += 4;
    }
    return true;
}

bool put_rela_at(ruk_file* output, ruk_section* section, uint32_t index, const ruk_elf_rela& relocation)
{
    const uint64_t at = uint64_t{index} * 12;
    if (at + 12 > section->size || at + 12 > section->contents.size()) {
        RUK_ASSERT(false);
        return ruk_fail(ruk_error_type::bad_value);
    }
    std::vector<byte> bytes;
    ruk_elf_swap_out(bytes, order_of(output), relocation);
    std::copy(bytes.begin(), bytes.end(), section->contents.begin() + static_cast<ptrdiff_t>(at));
    return true;
}

uint32_t output_index(const ruk_section* section)
{
    const ruk_elf_section_data* data = section ? elf_section_data(section) : nullptr;
    return data ? data->this_index : 0;
}

} // namespace

void ppc_elf_write_glink_stub(const ppc_plt_entry& entry, const ruk_section* plt, byte* place, ruk_link_info& link)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    uint32_t slot = (static_cast<uint32_t>(entry.plt) & ~1u) + ppc_output_address(plt);
    const byte_order order = link.output_file->target->data_order();
    uint32_t words[4];
    if (link.make_shared) {
        const uint32_t got = entry.addend >= 32768 ? entry.addend + ppc_output_address(entry.got2)
                                                   : ppc_symbol_address(table ? table->got_symbol : nullptr);
        slot -= got;
        if (slot + 0x8000 < 0x10000) {
            words[0] = 0x817e0000 | low(slot); // lwz r11,x(r30)
            words[1] = mtctr_r11;
            words[2] = bctr;
            words[3] = nop;
        } else {
            words[0] = 0x3d7e0000 | high_adjusted(slot); // addis r11,r30,x@ha
            words[1] = 0x816b0000 | low(slot);           // lwz r11,x@l(r11)
            words[2] = mtctr_r11;
            words[3] = bctr;
        }
    } else {
        words[0] = 0x3d600000 | high_adjusted(slot); // lis r11,x@ha
        words[1] = 0x816b0000 | low(slot);
        words[2] = mtctr_r11;
        words[3] = bctr;
    }
    for (size_t index = 0; index < 4; ++index)
        store_u32(place + 4 * index, order, words[index]);
}

std::optional<ruk_vma> ppc_elf_finish_sdata_pointer(ruk_file* input, ppc_sdata_area& area,
                                                    ppc_elf_link_hash_entry* entry, ruk_vma value,
                                                    const ruk_elf_rela& relocation)
{
    ppc_sdata_pointer* list = nullptr;
    if (entry) {
        RUK_ASSERT(entry->regular_def);
        list = entry->sdata_pointers;
    } else {
        ppc_elf_file_data* data = ppc_file_data(input);
        const uint32_t index = relocation.symbol_index();
        if (!data || index >= data->local_sdata_pointers.size()) {
            RUK_ASSERT(false);
            return std::nullopt;
        }
        list = data->local_sdata_pointers[index];
    }
    const uint32_t addend = static_cast<uint32_t>(relocation.r_addend);
    while (list && !(list->area == &area && list->addend == addend))
        list = list->next;
    if (!list || !area.section || uint64_t{list->offset & ~1u} + 4 > area.section->contents.size()) {
        RUK_ASSERT(list);
        return std::nullopt;
    }
    if (!(list->offset & 1)) {
        store_u32(&area.section->contents[list->offset], input->target->data_order(), value + addend);
        list->offset |= 1;
    }
    return ppc_output_address(area.section) + (list->offset & ~1u) - ppc_symbol_address(area.base_sym) - addend;
}

bool ppc_elf_finish_dynamic_symbol(ruk_file* output, ruk_link_info& link, ruk_elf_link_hash_entry& base,
                                   ruk_elf_sym& symbol)
{
    ppc_elf_link_hash_table* table = ppc_hash_table(link);
    if (!table)
        return false;
    auto& entry = static_cast<ppc_elf_link_hash_entry&>(base);
    RUK_ASSERT(table->dynamic_owner);
    const bool dynamic = table->dynamic_sections_made && entry.dynsym_index != -1;

    bool first = true;
    for (ppc_plt_entry* each = entry.plt_entries(); each; each = each->next) {
        if (each->plt == -1)
            continue;
        const uint32_t slot = static_cast<uint32_t>(each->plt) & ~1u;
        ruk_section* slots = dynamic ? table->plt_sec : table->iplt_sec;
        if (first) {
            uint32_t index = slot / 4;
            if (dynamic && table->plt_layout != plt_new) {
                index = (slot - table->plt_initial_size) / table->plt_slot_size;
                if (table->plt_layout == plt_old && index > 8192)
                    index -= (index - 8192) / 2;
            }
            if (dynamic && table->plt_layout == plt_new) {
                // The slot starts out at its entry of the branch table, which leads to the resolver.
                const uint32_t lazy = table->glink_resolver_offset + slot + ppc_output_address(table->glink_sec);
                if (!put_words(output, slots, slot, std::span(&lazy, 1)))
                    return false;
            }
            const ruk_vma place = ppc_output_address(slots) + slot;
            if (!dynamic) {
                RUK_ASSERT(entry.regular_def && entry.sym_type == STT_GNU_IFUNC && entry.is_defined());
                if (!ppc_append_rela(output, table->rela_iplt_sec, place, 0, R_PPC_IRELATIVE,
                                     static_cast<int32_t>(ppc_symbol_address(&entry))))
                    return false;
            } else {
                ruk_elf_rela relocation;
                relocation.r_offset = place;
                relocation.r_info = (static_cast<uint32_t>(entry.dynsym_index) << 8) | R_PPC_JMP_SLOT;
                if (!put_rela_at(output, table->rela_plt_sec, index, relocation))
                    return false;
            }
            if (!entry.regular_def) {
                symbol.st_shndx = SHN_UNDEF;
                if (!(entry.address_compared && entry.regular_nonweak_ref))
                    symbol.st_value = 0;
            } else if (entry.sym_type == STT_GNU_IFUNC && !link.make_shared) {
                // The program calls the stub, whose address is then the function's.
                symbol.st_shndx = output_index(table->glink_sec->output_section);
                symbol.st_value = ppc_output_address(table->glink_sec) + (each->glink_offset & ~1u);
            }
        }
        if (table->plt_layout == plt_new || !dynamic) {
            ruk_section* glink = table->glink_sec;
            uint32_t at = each->glink_offset & ~1u;
            if (&entry == table->tls_get_addr_sym && !table->no_tls_call_opt) {
                if (!put_words(output, glink, at, tls_get_addr_prefix))
                    return false;
                at += sizeof tls_get_addr_prefix;
            }
            if (uint64_t{at} + 16 > glink->contents.size()) {
                RUK_ASSERT(false);
                return ruk_fail(ruk_error_type::bad_value);
            }
            ppc_elf_write_glink_stub(*each, slots, &glink->contents[at], link);
            first = false;
            if (!link.make_shared)
                break;
        } else {
            break;
        }
    }

    if (entry.copy_reloc_needed) {
        RUK_ASSERT(entry.dynsym_index != -1);
        ruk_section* relocs = entry.has_sdata_refs ? table->rela_sbss_sec : table->rela_bss_sec;
        if (!ppc_append_rela(output, relocs, ppc_symbol_address(&entry), static_cast<uint32_t>(entry.dynsym_index),
                             R_PPC_COPY, 0))
            return false;
    }
    return true;
}

namespace {

// The entries of ".dynamic" that only the finished layout can fill: where the PLT and its relocations are, and the
// GOT pointer.
bool finish_dynamic_entries(ruk_file* output, const ppc_elf_link_hash_table& table, ruk_section* dynamic,
                            uint32_t got_pointer)
{
    const byte_order order = order_of(output);
    if (!table.plt_sec || !dynamic) {
        RUK_ASSERT(false);
        return ruk_fail(ruk_error_type::bad_value);
    }
    for (size_t at = 0; at + 8 <= dynamic->contents.size(); at += 8) {
        ruk_elf_dyn entry{load_u32(&dynamic->contents[at], order), load_u32(&dynamic->contents[at + 4], order)};
        const uint32_t before = entry.d_val;
        switch (entry.d_tag) {
        case ppc_dt_pltgot:
            entry.d_val = ppc_output_address(table.is_vxworks ? table.got_plt_sec : table.plt_sec);
            break;
        case ppc_dt_pltrelsz: entry.d_val = table.rela_plt_sec ? table.rela_plt_sec->size : 0; break;
        case ppc_dt_jmprel: entry.d_val = ppc_output_address(table.rela_plt_sec); break;
        case ppc_dt_ppc_got: entry.d_val = got_pointer; break;
        case ppc_dt_relasz:
            if (table.is_vxworks && table.rela_plt_sec)
                entry.d_val -= table.rela_plt_sec->size;
            break;
        default:
            if (table.is_vxworks)
                ruk_elf_vxworks_finish_dynamic_entry(output, entry);
            break;
        }
        if (entry.d_val != before)
            store_u32(&dynamic->contents[at + 4], order, entry.d_val);
    }
    return true;
}

// The GOT header: the address of ".dynamic" at the GOT pointer, and in the old layout the blrl just below it.
bool finish_got_header(ruk_file* output, ruk_link_info& link, const ppc_elf_link_hash_table& table, ruk_section* got,
                       const ruk_section* dynamic)
{
    bool ok = true;
    ruk_elf_link_hash_entry* symbol = table.got_symbol;
    if (symbol && (symbol->section == got || (table.got_plt_sec && symbol->section == table.got_plt_sec))) {
        ruk_section* home = symbol->section;
        const uint32_t offset = symbol->value;
        if (table.plt_layout == plt_old && home->has(ruk_section::HAS_CONTENTS)) {
            // The old PLT calls the GOT's blrl to learn where the GOT is.
            const uint32_t blrl = 0x4e800021;
            if (offset < 4 || !put_words(output, home, offset - 4, std::span(&blrl, 1)))
                ok = false;
        }
        if (dynamic && dynamic->output_section && home->has(ruk_section::HAS_CONTENTS)) {
            const uint32_t address = ppc_output_address(dynamic);
            if (!put_words(output, home, offset, std::span(&address, 1)))
                ok = false;
        }
    } else {
        link.link_callbacks->report_message(
            ppc_link_message(string_printf("%s not defined in linker created %s\n",
                                           symbol ? std::string(symbol->string).c_str() : "_GLOBAL_OFFSET_TABLE_",
                                           table.is_vxworks ? ".got.plt" : ".got")),
            true);
        ruk_set_error(ruk_error_type::bad_value);
        ok = false;
    }
    if (ruk_section* out = got->output_section; out && out != ruk_absolute_section()) {
        out->entsize = 4;
        if (ruk_elf_section_data* data = elf_section_data(out))
            data->this_hdr.sh_entsize = 4;
    }
    return ok;
}

// The branch table that the lazy PLT slots point into, ending in the resolver that calls the dynamic linker.
bool write_glink_resolver(ruk_file* output, ruk_link_info& link, const ppc_elf_link_hash_table& table,
                          ruk_section* glink, uint32_t got_pointer)
{
    const byte_order order = order_of(output);
    const uint32_t resolver = glink->size - 64;
    const uint32_t table_start = table.glink_resolver_offset;
    for (uint32_t at = table_start; at < resolver; at += 4) {
        const uint32_t word = at + 32 < resolver ? 0x48000000 | ((resolver - at) & 0x3fffffc) : nop;
        store_u32(&glink->contents[at], order, word);
    }
    const uint32_t from = ppc_output_address(glink) + table_start;
    uint32_t words[16];
    if (link.make_shared) {
        std::copy(std::begin(shared_resolver), std::end(shared_resolver), words);
        const uint32_t base = ppc_output_address(glink) + resolver + 12;
        words[0] |= high_adjusted(base - from);
        words[3] |= low(base - from);
        const uint32_t first = got_pointer + 4 - base;
        const uint32_t second = got_pointer + 8 - base;
        words[7] |= high_adjusted(first);
        if (high_adjusted(first) == high_adjusted(second)) {
            words[8] |= low(first);
            words[9] |= low(second);
        } else {
            words[8] = lwzu_r0 | low(first);
            words[9] = lwz_r12_4_r12;
        }
    } else {
        std::copy(std::begin(executable_resolver), std::end(executable_resolver), words);
        const uint32_t first = got_pointer + 4;
        const uint32_t second = got_pointer + 8;
        words[0] |= high_adjusted(first);
        words[1] |= high_adjusted(-from);
        words[3] |= low(-from);
        if (high_adjusted(first) == high_adjusted(second)) {
            words[2] |= low(first);
            words[6] |= low(second);
        } else {
            words[2] = lwzu_r0 | low(first);
            words[6] = lwz_r12_4_r12;
        }
    }
    return put_words(output, glink, resolver, words);
}

// The call-frame description of ".glink" learns where ".glink" went only now.
bool finish_glink_unwind(ruk_file* output, ruk_link_info& link, ruk_section* unwind, const ruk_section* glink)
{
    const byte_order order = order_of(output);
    const uint32_t distance = ppc_output_address(glink) - (ppc_output_address(unwind) + 28);
    store_u32(&unwind->contents[28], order, distance);
    return unwind->sec_info_type != ruk_section_info_type::eh_frame ||
           ruk_elf_write_section_eh_frame(output, link, unwind, unwind->contents);
}

} // namespace

bool ppc_elf_finish_dynamic_sections(ruk_file* output, ruk_link_info& link)
{
    ppc_elf_link_hash_table* table = ppc_hash_table(link);
    if (!table)
        return false;
    const uint32_t got_pointer = ppc_symbol_address(table->got_symbol);
    ruk_section* dynamic = table->dynamic_owner ? ruk_get_linker_section(table->dynamic_owner, ".dynamic") : nullptr;
    if (table->dynamic_sections_made && !finish_dynamic_entries(output, *table, dynamic, got_pointer))
        return false;
    // The later stages go on after a failure, so that one fault does not hide the next.
    bool ok = true;
    if (table->got_sec && !finish_got_header(output, link, *table, table->got_sec, dynamic))
        ok = false;
    ruk_section* glink = table->glink_sec;
    const bool has_resolver = glink && !glink->contents.empty() && table->dynamic_sections_made && glink->size >= 64;
    if (has_resolver && !write_glink_resolver(output, link, *table, glink, got_pointer))
        ok = false;
    ruk_section* unwind = table->glink_eh_frame_sec;
    if (unwind && unwind->contents.size() >= 32 && glink && !finish_glink_unwind(output, link, unwind, glink))
        ok = false;
    return ok;
}

} // namespace kiv

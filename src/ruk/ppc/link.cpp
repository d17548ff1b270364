// The PowerPC part of an ELF link, as far as a static program needs it: the hash table, and the relocation of
// absolute and pc-relative fields against symbols that the link defines.
#include "ruk/elf/constants.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link.h"
#include "ruk/link/link_info.h"
#include "ruk/ppc/ppc_elf.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "utility/byte_order.h"

#include <algorithm>
#include <optional>

namespace kiv {

namespace {

constexpr uint32_t ppc_target_id = 0x12;

// Offsets from the base of a small-data area, which a register holds.
bool is_small_data(uint32_t type)
{
    return type == R_PPC_SDAREL16 || type == R_PPC_EMB_SDA2REL || type == R_PPC_EMB_SDA21 || type == R_PPC_EMB_RELSDA;
}

// NAME is STEM, or STEM followed by a dot and more.
bool names_stem(std::string_view name, std::string_view stem)
{
    return name.starts_with(stem) && (name.size() == stem.size() || name[stem.size()] == '.');
}

// Offsets from the thread pointer, which lies 0x7000 past the start of the TLS segment.
bool is_thread_pointer_relative(uint32_t type)
{
    return type >= R_PPC_TPREL16 && type <= R_PPC_TPREL32;
}

// Offsets into the module's TLS block, biased by 0x8000.
bool is_dtp_relative(uint32_t type)
{
    return type >= R_PPC_DTPREL16 && type <= R_PPC_DTPREL32;
}

// The kinds whose value is the symbol's address plus the addend, placed as the kind says.
bool is_plain(uint32_t type)
{
    switch (type) {
    case R_PPC_ADDR32:
    case R_PPC_ADDR24:
    case R_PPC_ADDR16:
    case R_PPC_ADDR16_LO:
    case R_PPC_ADDR16_HI:
    case R_PPC_ADDR16_HA:
    case R_PPC_ADDR14:
    case R_PPC_ADDR14_BRTAKEN:
    case R_PPC_ADDR14_BRNTAKEN:
    case R_PPC_REL24:
    case R_PPC_REL14:
    case R_PPC_REL14_BRTAKEN:
    case R_PPC_REL14_BRNTAKEN:
    case R_PPC_UADDR32:
    case R_PPC_UADDR16:
    case R_PPC_REL32:
    case R_PPC_LOCAL24PC:
    case R_PPC_PLTREL24: // without a PLT, a call goes straight to its target
    case R_PPC_REL16:
    case R_PPC_REL16_LO:
    case R_PPC_REL16_HI:
    case R_PPC_REL16_HA:
        return true;
    default: return is_thread_pointer_relative(type) || is_dtp_relative(type);
    }
}

bool is_high_adjusted(uint32_t type)
{
    return type == R_PPC_ADDR16_HA || type == R_PPC_TPREL16_HA || type == R_PPC_DTPREL16_HA || type == R_PPC_REL16_HA;
}

struct symbol_value {
    ruk_vma value = 0;
    const char* name = "";
    const ruk_section* section = nullptr;
    bool thread_local_symbol = false;
    bool is_global = false;
    bool weak_undefined = false;
    bool unresolved = false;
    bool discarded = false;
};

// What a link that makes no shared object decides for a thread-local symbol that it defines: every access to it
// becomes local exec. Other accesses keep their form.
uint8_t tls_mask(const ruk_link_info& link, const symbol_value& target)
{
    constexpr uint8_t thread_local_bit = 0x10;
    if (link.make_shared || !target.section || target.section == ruk_undefined_section() || target.unresolved)
        return 0;
    const bool thread_local_section = target.section->has(ruk_section::THREAD_LOCAL);
    return target.thread_local_symbol || (!target.is_global && thread_local_section) ? thread_local_bit : 0;
}

// Whether the relocation at INDEX is a call of "__tls_get_addr" that no marker relocation announced.
bool calls_tls_get_addr(std::span<const ruk_elf_rela> relocs, size_t index, uint32_t first_global,
                        const ruk_elf_symbol_hashes& hashes)
{
    if (index >= relocs.size() || !ppc_elf_is_branch_reloc(relocs[index].type()))
        return false;
    const uint32_t symbol = relocs[index].symbol_index();
    if (symbol < first_global || symbol - first_global >= hashes.size() || !hashes[symbol - first_global])
        return false;
    return hashes[symbol - first_global]->real_entry()->string == "__tls_get_addr";
}

constexpr const char* small_data_bases[] = {"_SDA_BASE_", "_SDA2_BASE_"};

// The address of a small-data area's base symbol, when the link defines it.
std::optional<ruk_vma> small_data_base(ruk_elf_link_hash_table& table, int area)
{
    ruk_elf_link_hash_entry* base = table.lookup_entry(small_data_bases[area], ruk_hash_mode::find, true);
    if (!base || !base->is_defined() || !base->section || !base->section->output_section)
        return std::nullopt;
    return base->value + base->section->output_offset + base->section->output_section->vma;
}

// The two halves of the target go into the immediates of the trampoline's first two words at the relocation; a
// shared output's trampoline reaches its target relative to the address that its bcl gave it.
// False, with nothing written, when the trampoline or the spare relocation is missing.
bool relocate_trampoline(const ruk_link_info& link, const ruk_section* section, std::span<byte> contents,
                         std::span<ruk_elf_rela> relocs, size_t& index, ruk_vma target)
{
    ruk_elf_rela& relocation = relocs[index];
    const ruk_vma at = relocation.r_offset;
    ruk_vma value = target;
    if (link.make_shared)
        value -= section->output_section->vma + section->output_offset + at - 4;
    if (at + 8 > contents.size()) {
        RUK_ASSERT(false);
        return ruk_fail(ruk_error_type::bad_value);
    }
    if (link.emit_relocations && relocs.back().type() != R_PPC_NONE) {
        RUK_ASSERT(false);
        return ruk_fail(ruk_error_type::bad_value);
    }
    const byte_order order = section->owner->byteorder() == byte_order::little ? byte_order::little : byte_order::big;
    const uint32_t high = (load_u32(&contents[at], order) & 0xffff0000) | (((value + 0x8000) >> 16) & 0xffff);
    const uint32_t low = (load_u32(&contents[at + 4], order) & 0xffff0000) | (value & 0xffff);
    store_u32(&contents[at], order, high);
    store_u32(&contents[at + 4], order, low);

    // Relocations that are kept in the output name the two halves; the relaxation left a spare entry at the end.
    if (!link.emit_relocations)
        return true;
    const uint32_t symbol = relocation.symbol_index();
    std::copy_backward(relocs.begin() + static_cast<ptrdiff_t>(index), relocs.end() - 1, relocs.end());
    relocs[index].r_info = (symbol << 8) | R_PPC_ADDR16_HA;
    relocs[index].r_offset = at + 2;
    relocs[index + 1] = relocs[index];
    relocs[index + 1].r_info = (symbol << 8) | R_PPC_ADDR16_LO;
    relocs[index + 1].r_offset = at + 6;
    ++index; // the halves are already in place
    return true;
}

} // namespace

ruk_link_hash_table_ptr ppc_elf_link_hash_table_create(ruk_file* output)
{
    return ruk_link_hash_table_ptr(new ruk_elf_link_hash_table(output, ppc_target_id));
}

int ppc_elf_relocate_section(ruk_file* output, ruk_link_info& link, ruk_file* input, ruk_section* section,
                             std::span<byte> contents, std::span<ruk_elf_rela> relocs,
                             std::span<const ruk_elf_sym> locals, std::span<ruk_section* const> local_sections)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return 0;
    const ruk_elf_symbol_hashes hashes = table->of(input).symbol_hashes;
    const uint32_t first_global = elf_data(input).bad_symtab ? 0 : static_cast<uint32_t>(locals.size());
    const uint32_t string_table =
        elf_data(input).symtab_index ? elf_data(input).section_headers[elf_data(input).symtab_index].sh_link : 0;
    ruk_reloc_context context{.file = input, .data = contents, .input_section = section};
    bool failed = false; // the walk goes on past some errors, to report the others

    // The symbol of RELOCATION, with the addend that goes with it; nothing for a symbol index that is out of range.
    const auto resolve = [&](const ruk_elf_rela& relocation, ruk_vma& addend) -> std::optional<symbol_value> {
        symbol_value target;
        const uint32_t index = relocation.symbol_index();
        addend = static_cast<ruk_vma>(relocation.r_addend);
        if (index < first_global) {
            const ruk_elf_sym& symbol = locals[index];
            ruk_section* home = local_sections[index];
            target.section = home;
            target.thread_local_symbol = symbol.type() == STT_TLS;
            target.name = ruk_elf_string_from_elf_section(input, string_table, symbol.st_name);
            if (home && home->output_section == ruk_absolute_section() && home->kept_section)
                home = home->kept_section;
            if (!home || home == ruk_undefined_section()) {
                target.value = 0;
            } else if (home == ruk_absolute_section()) {
                target.value = symbol.st_value;
            } else if (home->sec_info_type == ruk_section_info_type::merged) {
                // A section symbol's addend says which entity of the section is meant.
                ruk_section* holder = home;
                const bool section_symbol = symbol.type() == STT_SECTION;
                const ruk_vma place = ruk_merged_section_offset(
                    output, holder, table->of(home).merge, symbol.st_value + (section_symbol ? addend : 0));
                target.value = holder->output_section ? holder->output_section->vma + holder->output_offset + place : 0;
                if (section_symbol)
                    addend = 0;
            } else if (!home->output_section || home->output_section == ruk_absolute_section()) {
                target.discarded = true;
            } else {
                target.value = home->output_section->vma + home->output_offset + symbol.st_value;
            }
        } else if (index - first_global < hashes.size() && hashes[index - first_global]) {
            ruk_elf_link_hash_entry* entry = hashes[index - first_global]->real_entry();
            target.name = entry->string.data();
            target.thread_local_symbol = entry->sym_type == STT_TLS;
            target.is_global = true;
            if (entry->is_defined()) {
                ruk_section* home = entry->section;
                target.section = home;
                if (home == ruk_absolute_section())
                    target.value = entry->value;
                else if (!home || !home->output_section || home->output_section == ruk_absolute_section())
                    target.discarded = true;
                else
                    target.value = home->output_section->vma + home->output_offset + entry->value;
            } else if (entry->type != ruk_link_hash_type::weak_undefined) {
                target.unresolved = true;
            } else {
                target.weak_undefined = true;
            }
        } else {
            return std::nullopt;
        }
        return target;
    };


    for (size_t reloc_index = 0; reloc_index < relocs.size(); ++reloc_index) {
        ruk_elf_rela& relocation = relocs[reloc_index];
        if (relocation.type() == R_PPC_NONE)
            continue;
        ruk_vma addend = 0;
        std::optional<symbol_value> resolved = resolve(relocation, addend);
        if (!resolved)
            return ruk_fail(ruk_error_type::bad_value);
        if (!link.relocatable_output) {
            if (const uint8_t mask = tls_mask(link, *resolved)) {
                const ppc_tls_transition step = {
                    .contents = contents,
                    .relocs = relocs,
                    .index = reloc_index,
                    .mask = mask,
                    .sec = resolved->section,
                    .locals = locals,
                    .local_sections = local_sections,
                    .old_style_call = calls_tls_get_addr(relocs, reloc_index + 1, first_global, hashes),
                    .tls_address = table->tls_section ? table->tls_section->vma : 0,
                    .field_offset = output->byteorder() == byte_order::little ? 0u : 2u,
                    .order = input->byteorder() == byte_order::little ? byte_order::little : byte_order::big,
                };
                if (ppc_elf_tls_transition_step(step))
                    resolved = resolve(relocation, addend);
                if (!resolved)
                    return ruk_fail(ruk_error_type::bad_value);
            }
        }
        const uint32_t type = relocation.type();
        if (type == R_PPC_NONE)
            continue;
        symbol_value& target = *resolved;
        const bool trampoline = type == ppc_reloc_relax;
        const ruk_reloc_howto* howto = ppc_elf_info_to_howto(
            input, trampoline ? ruk_elf_rel{relocation.r_offset, R_PPC_ADDR16_HA} : relocation);
        if (!howto || !(is_plain(type) || trampoline || is_small_data(type))) {
            const std::string kind =
                howto && howto->name && howto->type == type ? howto->name : string_printf("%u", type);
            ruk_error_handler("%s: %s: unsupported relocation type %s", ruk_display_name(input),
                              ruk_display_name(section), kind);
            ruk_set_error(ruk_error_type::bad_value);
            return 0;
        }

        const ruk_link_place place = {input, section, relocation.r_offset};
        if (target.unresolved) {
            if (!link.link_callbacks->report_undefined_symbol(target.name ? target.name : "", place, true))
                return 0;
            continue;
        }
        if (target.discarded) {
            // What referred to a discarded copy of code or data refers to nothing.
            if (relocation.r_offset < contents.size())
                ruk_clear_contents(*howto, input, section, contents.subspan(relocation.r_offset));
            continue;
        }
        if (trampoline) {
            if (!relocate_trampoline(link, section, contents, relocs, reloc_index, target.value + addend))
                return 0;
            continue;
        }
        if (is_small_data(type)) {
            const ruk_section* home = target.section ? target.section->output_section : nullptr;
            const std::string_view out = home ? std::string_view(home->name) : "";
            const bool first_area = names_stem(out, ".sdata") || names_stem(out, ".sbss");
            const bool second_area = out.starts_with(".sdata2") || out.starts_with(".sbss2");
            const auto wrong_section = [&] {
                ruk_error_handler("%s: the target (%s) of a %s relocation is in the wrong output section (%s)",
                                  ruk_display_name(input), target.name ? target.name : "", howto->name,
                                  std::string(out));
            };
            int area = type == R_PPC_EMB_SDA2REL ? 1 : 0;
            uint32_t base_register = 13;
            bool has_base = true;
            if (!home) {
                target.unresolved = true;
            } else if (type == R_PPC_SDAREL16 || type == R_PPC_EMB_SDA2REL) {
                if (!(area == 0 ? first_area : second_area))
                    wrong_section();
            } else if (first_area) {
                area = 0;
            } else if (second_area) {
                area = 1;
                base_register = 2;
            } else if (out == ".PPC.EMB.sdata0" || out == ".PPC.EMB.sbss0") {
                base_register = 0;
                has_base = false;
            } else {
                wrong_section();
                ruk_set_error(ruk_error_type::bad_value);
                failed = true;
                continue;
            }
            if (home && has_base) {
                const std::optional<ruk_vma> base = small_data_base(*table, area);
                if (base)
                    addend -= *base;
                else
                    target.unresolved = true;
            }
            if (target.unresolved) {
                ruk_error_handler("%s(%s+0x%lx): unresolvable %s relocation against symbol `%s'",
                                  ruk_display_name(input), ruk_display_name(section),
                                  static_cast<unsigned long>(relocation.r_offset), howto->name,
                                  target.name ? target.name : "");
                ruk_set_error(ruk_error_type::bad_value);
                failed = true;
                continue;
            }
            if (type == R_PPC_EMB_SDA21 && relocation.r_offset + 4 <= contents.size()) {
                const byte_order order =
                    input->byteorder() == byte_order::little ? byte_order::little : byte_order::big;
                byte* word = &contents[relocation.r_offset];
                store_u32(word, order, (load_u32(word, order) & ~0x001f0000u) | (base_register << 16));
            }
        }
        const bool tprel16 = type >= R_PPC_TPREL16 && type <= R_PPC_TPREL16_HA;
        if (tprel16 && target.weak_undefined) {
            // A thread-local variable that nothing defines is at address 0: the access loses its thread pointer.
            const uint32_t field_offset = output->byteorder() == byte_order::little ? 0 : 2;
            const byte_order order = input->byteorder() == byte_order::little ? byte_order::little : byte_order::big;
            const ruk_vma at = relocation.r_offset - field_offset;
            if (at + 4 <= contents.size())
                if (const uint32_t changed = ppc_tls_tprel_to_dform(load_u32(&contents[at], order), 2))
                    store_u32(&contents[at], order, changed);
        } else if (is_thread_pointer_relative(type) || is_dtp_relative(type)) {
            if (!table->tls_section) {
                ruk_error_handler("%s: %s: relocation %s needs a TLS segment", ruk_display_name(input),
                                  ruk_display_name(section), howto->name);
                return ruk_fail(ruk_error_type::bad_value);
            }
            addend -= table->tls_section->vma + (is_thread_pointer_relative(type) ? 0x7000 : 0x8000);
        }
        if (is_high_adjusted(type))
            addend += 0x8000;
        const ruk_reloc_status status =
            ruk_final_link_relocate(*howto, context, relocation.r_offset, target.value, addend);
        switch (status) {
        case ruk_reloc_status::ok: break;
        case ruk_reloc_status::overflow:
            if (!link.link_callbacks->report_reloc_overflow(nullptr, target.name ? target.name : "", howto->name,
                                                            addend, place))
                return 0;
            break;
        default:
            ruk_error_handler("%s(%s+0x%lx): relocation %s goes out of range", ruk_display_name(input),
                              ruk_display_name(section), static_cast<unsigned long>(relocation.r_offset),
                              howto->name);
            ruk_set_error(ruk_error_type::bad_value);
            return 0;
        }
    }
    return failed ? 0 : 1;
}

} // namespace kiv

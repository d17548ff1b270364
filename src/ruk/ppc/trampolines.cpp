// Branch trampolines: a relative branch reaches 32 MB, or 32 KB for the conditional forms. A branch to anything
// further, or to a symbol that the link leaves undefined, goes through a trampoline that the relaxation appends to
// the end of its section, and whose relocation carries the branch's target.
#include "ruk/elf/constants.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link.h"
#include "ruk/elf/link_internal.h"
#include "ruk/file.h"
#include "ruk/link/link_info.h"
#include "ruk/ppc/link_table.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "utility/byte_order.h"

#include <algorithm>
#include <span>
#include <vector>

namespace kiv {

namespace {

// A section must have all three flags to be relaxed.
constexpr uint32_t code_section_flags = ruk_section::ALLOC | ruk_section::RELOC | ruk_section::CODE;

// lis r12,hi; addi r12,r12,lo; mtctr r12; bctr
constexpr uint32_t absolute_stub[] = {0x3d800000, 0x398c0000, 0x7d8903a6, 0x4e800420};
// mflr r0; bcl 20,31,.+4; mflr r12; addis r12,r12,hi; addi r12,r12,lo; mtlr r0; mtctr r12; bctr
constexpr uint32_t pic_stub[] = {0x7c0802a6, 0x429f0005, 0x7d8802a6, 0x3d8c0000,
                                 0x398c0008, 0x7c0803a6, 0x7d8903a6, 0x4e800420};

// The target section and offset are the key under which later branches find a trampoline to share;
// offset is where its code starts within the branch's own section.
struct trampoline {
    const ruk_section* target_section;
    ruk_vma target_offset;
    uint32_t offset;
};

struct branch_target {
    const ruk_section* section = nullptr;
    ruk_vma offset = 0;
    bool through_plt = false;
};

// Where the branch of RELOCATION goes; no section when it is one that a trampoline cannot help. A call through the
// PLT goes to the symbol's PLT slot or to its call stub.
branch_target target_of(const ruk_elf_reloc_cookie& cookie, const ruk_elf_rela& relocation,
                        ppc_elf_link_hash_table& table, const ruk_link_info& link, ruk_section* got2)
{
    branch_target target;
    const uint32_t index = relocation.symbol_index();
    const uint32_t type = relocation.type();
    const bool plt_call = type == R_PPC_PLTREL24;
    ppc_plt_entry* plt = nullptr;
    bool dynamic = false;
    if (index < cookie.first_global) {
        const ruk_elf_sym* symbol = cookie.local(index);
        // A local symbol that cannot be read, or whose section is not found, yields a null
        // section, and the caller then leaves the branch alone.
        if (!symbol)
            return {};
        target.section = elf_section_of_index(cookie.file, symbol->st_shndx);
        if (!target.section)
            return {};
        target.offset = symbol->st_value;
        const ppc_elf_file_data* data = ppc_file_data(cookie.file);
        if (symbol->type() == STT_GNU_IFUNC && data && index < data->local_plt.size())
            plt = ppc_find_call_plt_entry(data->local_plt[index], link, got2, type,
                                          static_cast<uint32_t>(relocation.r_addend));
    } else {
        auto* entry = ppc_entry(cookie.global(index));
        if (!entry)
            return {};
        if (entry->is_defined()) {
            target.section = entry->section;
            target.offset = entry->value;
        } else if (entry->type == ruk_link_hash_type::undefined || entry->type == ruk_link_hash_type::weak_undefined) {
            // The undefined section stands in for the missing address, and the caller asks for a
            // trampoline on seeing it, whatever the distance.
            target.section = ruk_undefined_section();
        } else {
            return {};
        }
        if (entry->sym_type == STT_GNU_IFUNC || plt_call)
            plt = ppc_find_call_plt_entry(entry->plt_entries(), link, got2, type,
                                          static_cast<uint32_t>(relocation.r_addend));
        dynamic = entry->dynsym_index != -1 && table.dynamic_sections_made;
    }
    // A PLT entry with offset -1 has no slot, so the branch goes to the symbol itself. With a
    // slot, a dynamic symbol under a layout other than plt_new is reached in the PLT, and the rest
    // through their stub in glink. The low bit of both offsets is masked off, as it is no part of
    // the address.
    if (plt && plt->plt != -1) {
        if (table.plt_layout != plt_new && dynamic) {
            target.section = table.plt_sec;
            target.offset = static_cast<uint32_t>(plt->plt) & ~1u;
        } else {
            target.section = table.glink_sec;
            target.offset = plt->glink_offset & ~1u;
        }
        target.through_plt = true;
        return target;
    }
    // The addend of a call through the PLT says which ".got2" its caller uses, not where it goes.
    if (!plt_call)
        target.offset += static_cast<ruk_vma>(relocation.r_addend);
    return target;
}

// The reach is the same in both directions, and 0 marks a relocation that relaxation skips. The
// relaxation's own types have no reach here, so a later pass does not treat a trampoline as a
// branch.
uint32_t reach_of(uint32_t type)
{
    switch (type) {
    case R_PPC_REL24:
    case R_PPC_PLTREL24:
    case R_PPC_LOCAL24PC: return 0x2000000;
    case R_PPC_REL14:
    case R_PPC_REL14_BRTAKEN:
    case R_PPC_REL14_BRNTAKEN: return 0x8000;
    default: return 0;
    }
}

ruk_vma output_address(const ruk_section* section)
{
    return section->output_section ? section->output_section->vma + section->output_offset : 0;
}

// The trampolines' code; their relocations put in the targets.
void fill_trampolines(std::span<byte> area, byte_order order, bool shared)
{
    const std::span<const uint32_t> words = shared ? std::span<const uint32_t>(pic_stub) : absolute_stub;
    size_t step = 0;
    for (size_t at = 0; at + 4 <= area.size(); at += 4, step = (step + 1) % words.size())
        store_u32(&area[at], order, words[step]);
    RUK_ASSERT(step == 0);
}

// A relocatable output keeps each trampoline's relocation as the two halves of its target's address, in the spare
// entries that the relaxation added at the end.
bool split_for_relocatable_output(std::vector<ruk_elf_rela>& relocs)
{
    for (size_t index = 0; index < relocs.size(); ++index) {
        if (relocs[index].type() != ppc_reloc_relax)
            continue;
        // Each split uses up one spare entry from the end, so the total stays the same and agrees
        // with the counts already raised. Running out of spares is an error.
        if (relocs.back().type() != R_PPC_NONE) {
            RUK_ASSERT(false);
            return ruk_fail(ruk_error_type::bad_value);
        }
        relocs.pop_back();
        ruk_elf_rela high = relocs[index];
        high.r_info = (high.symbol_index() << 8) | R_PPC_ADDR16_HA;
        // The halves patch the immediates of the stub's first two words: for a trampoline at
        // 0x100, the lis field at 0x102 and the addi field at 0x106.
        high.r_offset += 2;
        ruk_elf_rela low = high;
        low.r_info = (low.symbol_index() << 8) | R_PPC_ADDR16_LO;
        low.r_offset += 4;
        relocs[index] = high;
        relocs.insert(relocs.begin() + static_cast<ptrdiff_t>(index) + 1, low);
        // Steps over the low half just inserted.
        ++index;
    }
    return true;
}

} // namespace

// Walks the section's relocations, points each branch that needs it at a trampoline past the old
// end, and then enlarges contents, size and relocation counts together. It sets again when it has
// added trampolines, since the larger section can shift others out of reach. False means an error,
// not "nothing to do".
bool ppc_elf_relax_section(ruk_section* section, ruk_link_info& link, bool& again)
{
    again = false;
    ruk_file* input = section->owner;
    if ((section->flags & code_section_flags) != code_section_flags || section->reloc_count == 0)
        return true;
    // The split for relocatable output makes absolute halves, which do not fit the
    // position-independent stub.
    if (link.relocatable_output && link.make_shared)
        return true;
    ppc_elf_link_hash_table* table = ppc_hash_table(link);
    if (!table)
        return false;
    ruk_section* got2 = ruk_get_section_by_name(input, ".got2");

    const bool shared = link.make_shared;
    const uint32_t stub_size = shared ? sizeof pic_stub : sizeof absolute_stub;
    const std::string_view name = section->name;
    // Pieces of .init and .fini from different inputs run one into the next, so execution falls
    // off the end of this one. The extra word is a branch over the trampolines.
    const bool pasted = name == ".init" || name == ".fini";
    const uint32_t old_size = (section->size + 3) & ~3u;
    uint32_t end = old_size + (pasted ? 4 : 0);
    const uint32_t first_stub = end;

    ruk_elf_reloc_cookie cookie;
    if (!ruk_elf_init_reloc_cookie_for_section(cookie, link, section))
        return false;
    std::vector<ruk_elf_rela>& relocs = *table->of(section).relocs;
    std::vector<trampoline> made;
    std::vector<byte> contents;
    const byte_order order = input->byteorder() == byte_order::little ? byte_order::little : byte_order::big;

    for (size_t index = 0; index < relocs.size(); ++index) {
        ruk_elf_rela& relocation = relocs[index];
        const uint32_t type = relocation.type();
        const uint32_t reach = reach_of(type);
        if (reach == 0)
            continue;
        // Outside a shared object, the call that a marker announces becomes part of a local-exec access.
        if (!shared && index > 0 && relocs[index - 1].r_offset == relocation.r_offset &&
            (relocs[index - 1].type() == R_PPC_TLSGD || relocs[index - 1].type() == R_PPC_TLSLD))
            continue;
        const branch_target target = target_of(cookie, relocation, *table, link, got2);
        if (!target.section || target.section == section)
            continue;
        const ruk_section* target_output = target.section->output_section;
        const ruk_vma from = output_address(section) + relocation.r_offset;
        const ruk_vma to = target.offset + output_address(target.section);
        // In a relocatable link the distance between different output sections is not settled yet,
        // so such a branch gets a trampoline however near it seems. The last test covers both
        // directions with one unsigned comparison: for a reach of 0x8000, a distance of 0x7ffc
        // gives 0xfffc and passes, 0x8000 gives 0x10000 and fails, and -0x8004 wraps to a huge
        // value and fails.
        const bool needed = target_output && (target.section == ruk_undefined_section() ||
                                              (link.relocatable_output && target_output != section->output_section) ||
                                              static_cast<uint32_t>(to - from + reach) >= 2 * reach);
        if (!needed)
            continue;

        uint32_t stub = 0;
        auto found = std::find_if(made.begin(), made.end(), [&](const trampoline& each) {
            return each.target_section == target.section && each.target_offset == target.offset;
        });
        if (found != made.end()) {
            // The trampoline must itself be within reach of the branch. If it is not, the branch
            // keeps its relocation and stays as it was.
            if (static_cast<uint32_t>(found->offset - relocation.r_offset + reach) >= 2 * reach)
                continue;
            stub = found->offset;
            // Branch and trampoline lie in the same section, so the displacement written below is
            // final and needs no relocation.
            relocation.r_info = R_PPC_NONE;
        } else {
            if (static_cast<uint32_t>(end - relocation.r_offset + reach) >= 2 * reach)
                continue;
            stub = end;
            made.push_back({target.section, target.offset, stub});
            if (target.through_plt) {
                // The branch's relocation is reused for the trampoline: it keeps its symbol, takes
                // a type that patches the stub, and moves to the stub's offset. The list is
                // therefore no longer ordered by offset.
                relocation.r_info = (relocation.symbol_index() << 8) |
                                    (type == R_PPC_PLTREL24 ? ppc_reloc_relax_plt_rel24 : ppc_reloc_relax_plt);
            } else {
                relocation.r_info = (relocation.symbol_index() << 8) | ppc_reloc_relax;
                // That addend only picked a ".got2", so it must not be added to a direct target.
                if (type == R_PPC_PLTREL24)
                    relocation.r_addend = 0;
            }
            // In the position-independent stub the address halves start at the fourth word, 12
            // bytes in, after the three that fetch the current address.
            relocation.r_offset = stub + (shared ? 12 : 0);
            end += stub_size;
        }

        // The contents are fetched at the first redirected branch, so a section without one is
        // never copied.
        if (contents.empty()) {
            const auto bytes = ruk_get_full_section_contents(input, section);
            if (!bytes)
                return false;
            contents.assign(bytes->begin(), bytes->end());
            contents.resize(std::max<size_t>(contents.size(), section->size));
        }
        // relocation.r_offset may already point at the trampoline, so the branch's place is
        // recovered from the address computed before the change.
        const ruk_vma branch = from - output_address(section);
        if (branch + 4 > contents.size())
            continue;
        // The mask covers the displacement alone, so the opcode, the condition and the link bit
        // survive: "bl" 0x48000001 at 0x40 with a stub at 0x100 becomes 0x480000c1.
        const uint32_t mask = reach == 0x2000000 ? 0x3fffffc : 0xfffc;
        const uint32_t word = load_u32(&contents[branch], order);
        store_u32(&contents[branch], order, (word & ~mask) | ((stub - static_cast<uint32_t>(branch)) & mask));
    }

    if (made.empty())
        return true;

    contents.resize(end);
    if (pasted)
        store_u32(&contents[old_size], order, 0x48000000 | (end - old_size));
    fill_trampolines(std::span(contents).subspan(first_stub), order, shared);
    section->contents = std::move(contents);
    section->rawsize = 0;
    section->size = end;

    // Spare relocations, for the halves into which a relocatable link splits each trampoline's relocation.
    const size_t added = made.size();
    relocs.resize(relocs.size() + added);
    section->reloc_count += static_cast<uint32_t>(added);
    ruk_elf_section_data* data = elf_section_data(section);
    ruk_elf_file_data& elf = elf_data(input);
    // A 32-bit ELF relocation with addend takes 12 bytes, so three trampolines add 36 to the
    // header's size.
    if (data && data->rela_index && data->rela_index < elf.section_headers.size())
        elf.section_headers[data->rela_index].sh_size += added * 12;
    again = true;

    // The split comes last because it consumes the spare entries added above.
    return !link.relocatable_output || split_for_relocatable_output(relocs);
}

} // namespace kiv

// Where the things that an input's relocations name end up in the output: the value of a local symbol, which for
// merged contents may lie in another input's section, and the place of an offset of a section that the link edited.
#include "ruk/architecture.h"
#include "ruk/elf/constants.h"
#include "ruk/elf/link_internal.h"
#include "ruk/link/link_info.h"
#include "ruk/link/merge.h"
#include "ruk/link/stabs.h"
#include "ruk/section.h"

namespace kiv {

namespace {

ruk_vma output_address(const ruk_section* section)
{
    return section->output_section ? section->output_section->vma + section->output_offset : 0;
}

const ruk_merge_section_info* merge_info(ruk_link_info& link, const ruk_section* section)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    return table && section->sec_info_type == ruk_section_info_type::merged ? table->of(section).merge : nullptr;
}

// Removed entries give -1; the others move down by what was removed before them.
int64_t stabs_section_offset(ruk_link_info& link, const ruk_section* section, ruk_vma offset)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    const ruk_stab_section_info* info = table ? table->of(section).stabs : nullptr;
    if (!info)
        return offset;
    if (section->rawsize != 0 && offset >= section->rawsize)
        return int64_t(offset) - section->rawsize + section->size;
    if (info->cumulative_skips.empty())
        return offset;
    constexpr uint32_t entry_size = 12;
    const size_t entry = offset / entry_size;
    if (entry >= info->cumulative_skips.size() || entry >= info->string_indices.size())
        return offset;
    if (info->string_indices[entry] == ~uint32_t{0})
        return -1;
    return int64_t(offset) - info->cumulative_skips[entry];
}

} // namespace

// The section symbol of merged contents names one entity through its addend, and that entity may be kept in another
// input's section: the addend is remade so that, from where the symbol's own section went, it reaches the entity.
ruk_vma ruk_elf_rela_local_sym(ruk_file* output, ruk_link_info& link, const ruk_elf_sym& symbol, ruk_section*& section,
                               ruk_elf_rela& relocation)
{
    const ruk_vma value = output_address(section) + symbol.st_value;
    const ruk_merge_section_info* merge = merge_info(link, section);
    if (!section->has(ruk_section::MERGE) || symbol.type() != STT_SECTION || !merge)
        return value;
    ruk_section* holder = section;
    const ruk_vma offset =
        ruk_merged_section_offset(output, holder, merge, symbol.st_value + static_cast<ruk_vma>(relocation.r_addend));
    if (holder != section && section->has(ruk_section::EXCLUDE))
        section->kept_section = holder;
    relocation.r_addend = static_cast<int32_t>(offset - value + output_address(holder));
    section = holder;
    return value;
}

ruk_vma ruk_elf_rel_local_sym(ruk_file* output, ruk_link_info& link, const ruk_elf_sym& symbol, ruk_section*& section,
                              ruk_vma addend)
{
    if (const ruk_merge_section_info* merge = merge_info(link, section))
        return ruk_merged_section_offset(output, section, merge, symbol.st_value + addend);
    return symbol.st_value + addend;
}

int64_t ruk_elf_section_offset(ruk_link_info& link, ruk_section* section, ruk_vma offset)
{
    switch (section->sec_info_type) {
    case ruk_section_info_type::stabs: return stabs_section_offset(link, section, offset);
    case ruk_section_info_type::eh_frame:
        if (section->rawsize != 0 && offset >= section->rawsize)
            return int64_t(offset) - section->rawsize + section->size;
        return ruk_elf_eh_frame_section_offset(link, section, offset);
    default: break;
    }
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (table && table->of(section).reverse_copy)
        return int64_t(section->size) - offset - ruk_arch_bits_per_address(section->owner) / 8;
    return offset;
}

} // namespace kiv

// The relocations of a link's inputs, read once in the form that the linker works with, and the walk over them
// against the symbols of their file.
#include "ruk/elf/backend.h"
#include "ruk/elf/constants.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/link_internal.h"
#include "ruk/elf/symbols.h"
#include "ruk/io.h"
#include "ruk/link/link_info.h"
#include "ruk/report.h"
#include "ruk/section.h"

namespace kiv {

namespace {

using sizes = ruk_elf_size_info;

bool read_table(ruk_file* file, ruk_section* section, const ruk_elf_section_header& table,
                std::vector<ruk_elf_rela>& out)
{
    const std::optional<std::vector<byte>> bytes = ruk_read_block(file, table.sh_offset, table.sh_size);
    if (!bytes)
        return false;
    const bool rela = table.sh_entsize == sizes::rela_size;
    if (!rela && table.sh_entsize != sizes::rel_size)
        return ruk_fail(ruk_error_type::wrong_format);
    const uint32_t symbols = ruk_elf_symbol_count(file);
    byte_cursor in = elf_cursor(file, *bytes);
    while (in.remaining() >= table.sh_entsize) {
        ruk_elf_rela relocation;
        if (rela) {
            relocation = ruk_elf_swap_in<ruk_elf_rela>(in);
        } else {
            const auto plain = ruk_elf_swap_in<ruk_elf_rel>(in);
            relocation.r_offset = plain.r_offset;
            relocation.r_info = plain.r_info;
        }
        const uint32_t index = relocation.symbol_index();
        if (symbols == 0 && index != 0) {
            ruk_error_handler("%s: non-zero symbol index (0x%lx) for offset 0x%lx in section `%s' when the object "
                              "file has no symbol table",
                              ruk_display_name(file), static_cast<unsigned long>(index),
                              static_cast<unsigned long>(relocation.r_offset), ruk_display_name(section));
            return ruk_fail(ruk_error_type::bad_value);
        }
        if (symbols != 0 && index >= symbols) {
            ruk_error_handler("%s: bad reloc symbol index (0x%lx >= 0x%lx) for offset 0x%lx in section `%s'",
                              ruk_display_name(file), static_cast<unsigned long>(index),
                              static_cast<unsigned long>(symbols), static_cast<unsigned long>(relocation.r_offset),
                              ruk_display_name(section));
            return ruk_fail(ruk_error_type::bad_value);
        }
        out.push_back(relocation);
    }
    return true;
}

} // namespace

ruk_section* elf_section_of_index(ruk_file* file, uint32_t index)
{
    switch (index) {
    case SHN_UNDEF: return ruk_undefined_section();
    case SHN_ABS: return ruk_absolute_section();
    case SHN_COMMON: return ruk_common_section();
    default: return index >= SHN_LORESERVE ? nullptr : ruk_section_from_elf_index(file, index);
    }
}

bool elf_is_discarded(const ruk_section* section)
{
    return section && section != ruk_absolute_section() && section->output_section == ruk_absolute_section() &&
           section->sec_info_type != ruk_section_info_type::merged &&
           section->sec_info_type != ruk_section_info_type::just_symbols;
}

std::optional<std::span<ruk_elf_rela>> ruk_elf_link_read_relocs(ruk_link_info& link, ruk_section* section)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    ruk_elf_section_data* data = elf_section_data(section);
    if (!table || !data)
        return ruk_fail_none(ruk_error_type::invalid_operation);
    ruk_elf_link_section_data& ours = table->of(section);
    if (ours.relocs)
        return std::span<ruk_elf_rela>(*ours.relocs);
    ruk_file* file = section->owner;
    const ruk_elf_file_data& elf = elf_data(file);
    std::vector<ruk_elf_rela> relocations;
    for (uint32_t index : {data->rel_index, data->rela_index})
        if (index != 0 && index < elf.section_headers.size() &&
            !read_table(file, section, elf.section_headers[index], relocations))
            return std::nullopt;
    ours.relocs = std::move(relocations);
    return std::span<ruk_elf_rela>(*ours.relocs);
}

ruk_elf_link_hash_entry* ruk_elf_reloc_cookie::global(uint32_t symbol_index) const
{
    if (symbol_index < local_count && (!local(symbol_index) || local(symbol_index)->binding() == STB_LOCAL))
        return nullptr;
    if (symbol_index < first_global || symbol_index - first_global >= hashes.size())
        return nullptr;
    ruk_elf_link_hash_entry* entry = hashes[symbol_index - first_global];
    return entry ? entry->real_entry() : nullptr;
}

const ruk_elf_sym* ruk_elf_reloc_cookie::local(uint32_t symbol_index) const
{
    return symbol_index < locals.size() ? &locals[symbol_index] : nullptr;
}

bool ruk_elf_init_reloc_cookie(ruk_elf_reloc_cookie& cookie, ruk_link_info& link, ruk_file* file)
{
    ruk_elf_link_hash_table* table = ruk_elf_hash_table(link);
    if (!table)
        return ruk_fail(ruk_error_type::invalid_operation);
    const ruk_elf_file_data& elf = elf_data(file);
    ruk_elf_link_file_data& ours = table->of(file);
    cookie = {};
    cookie.file = file;
    cookie.table = table;
    cookie.hashes = ours.symbol_hashes;
    cookie.bad_symtab = elf.bad_symtab;
    const uint32_t count = ruk_elf_symbol_count(file);
    const uint32_t info = elf.symtab_index ? elf.section_headers[elf.symtab_index].sh_info : 0;
    cookie.local_count = elf.bad_symtab ? count : std::min(info, count);
    cookie.first_global = elf.bad_symtab ? 0 : cookie.local_count;
    if (!ours.local_symbols && cookie.local_count > 0) {
        ours.local_symbols = ruk_elf_get_elf_syms(file, elf.symtab_index, 0, cookie.local_count);
        if (!ours.local_symbols) {
            link.link_callbacks->report_message(string_printf("can not read symbols: %s\n", ruk_error_message()),
                                                true);
            return false;
        }
    }
    if (ours.local_symbols)
        cookie.locals = *ours.local_symbols;
    return true;
}

bool ruk_elf_init_reloc_cookie_rels(ruk_elf_reloc_cookie& cookie, ruk_link_info& link, ruk_section* section)
{
    cookie.relocs = {};
    cookie.current = 0;
    if (section->reloc_count == 0)
        return true;
    const auto relocations = ruk_elf_link_read_relocs(link, section);
    if (!relocations)
        return false;
    cookie.relocs = *relocations;
    return true;
}

bool ruk_elf_init_reloc_cookie_for_section(ruk_elf_reloc_cookie& cookie, ruk_link_info& link, ruk_section* section)
{
    return ruk_elf_init_reloc_cookie(cookie, link, section->owner) &&
           ruk_elf_init_reloc_cookie_rels(cookie, link, section);
}

bool ruk_elf_reloc_symbol_deleted_p(ruk_vma offset, ruk_elf_reloc_cookie& cookie)
{
    if (cookie.bad_symtab)
        cookie.current = 0;
    for (; cookie.current < cookie.relocs.size(); ++cookie.current) {
        const ruk_elf_rela& relocation = cookie.relocs[cookie.current];
        if (relocation.r_offset != offset) {
            if (!cookie.bad_symtab && relocation.r_offset > offset)
                return false;
            continue;
        }
        const uint32_t index = relocation.r_info >> cookie.shift;
        if (index == 0)
            return true;
        const ruk_elf_sym* symbol = cookie.local(index);
        if (index >= cookie.local_count || !symbol || symbol->binding() != STB_LOCAL) {
            const ruk_elf_link_hash_entry* entry = cookie.global(index);
            return entry && entry->is_defined() && elf_is_discarded(entry->section);
        }
        const ruk_section* section =
            symbol->st_shndx == SHN_UNDEF || symbol->st_shndx >= SHN_LORESERVE
                ? nullptr
                : ruk_section_from_elf_index(cookie.file, symbol->st_shndx);
        return section && elf_is_discarded(section);
    }
    return false;
}

} // namespace kiv

// Reading the relocation tables of an ELF file.
#include "ruk/elf/backend.h"
#include "ruk/elf/file_data.h"
#include "ruk/elf/symbols.h"
#include "ruk/report.h"

namespace kiv {

namespace {

using sizes = ruk_elf_size_info;

class reloc_reader {
public:
    reloc_reader(ruk_section* section, ruk_symbol_span symbols, bool dynamic)
        : file(section->owner), section(section), symbols(symbols),
          // A linked file gives addresses, which the library makes relative unless they are the loader's.
          base(!dynamic && (file->flags & (FILE_EXEC_P | FILE_DYNAMIC)) ? section->vma : 0)
    {}

    bool read(const ruk_elf_section_header& table);

    std::vector<ruk_reloc_entry> entries;

private:
    ruk_symbol* symbol_of(const ruk_elf_rel& record, uint32_t number) const;

    ruk_file* file;
    ruk_section* section;
    ruk_symbol_span symbols;
    ruk_vma base;
};

// The library's table leaves out the null symbol.
ruk_symbol* reloc_reader::symbol_of(const ruk_elf_rel& record, uint32_t number) const
{
    const uint32_t index = record.symbol_index();
    if (index > symbols.size())
        ruk_error_handler("%s(%s): relocation %d has invalid symbol index %ld", file->filename, section->name, number,
                          index);
    return index == 0 || index > symbols.size() ? ruk_absolute_section()->symbol : symbols[index - 1];
}

bool reloc_reader::read(const ruk_elf_section_header& table)
{
    const bool with_addends = table.sh_entsize == sizes::rela_size;
    if (!with_addends && table.sh_entsize != sizes::rel_size)
        return ruk_fail(ruk_error_type::bad_value);
    const std::optional<std::vector<byte>> bytes = ruk_read_block(file, table.sh_offset, table.sh_size);
    if (!bytes)
        return false;

    const ruk_elf_backend& backend = elf_backend(file);
    const auto howto_of =
        with_addends || !backend.rel_info_to_howto ? backend.rela_info_to_howto : backend.rel_info_to_howto;
    byte_cursor in = elf_cursor(file, *bytes);
    for (uint32_t number = 0; in.has(table.sh_entsize); ++number) {
        const auto record = ruk_elf_swap_in<ruk_elf_rel>(in);
        entries.push_back({.symbol = symbol_of(record, number),
                           .address = record.r_offset - base,
                           .addend = with_addends ? in.u32() : 0,
                           .howto = howto_of(file, record)});
    }
    return true;
}

} // namespace

std::optional<std::span<ruk_reloc_entry>> ruk_elf32_read_reloc_table(ruk_file* file, ruk_section* section,
                                                                     ruk_symbol_span symbols, bool dynamic)
{
    const ruk_elf_section_data* data = elf_section_data(section);
    if (!data)
        return ruk_fail_none(ruk_error_type::invalid_operation);
    if (!section->relocation.empty())
        return section->relocation;

    reloc_reader reader(section, symbols, dynamic);
    if (dynamic) {
        if (section->size != 0 && !reader.read(data->this_hdr))
            return std::nullopt;
    } else {
        for (uint32_t table : {data->rel_index, data->rela_index})
            if (table != 0 && !reader.read(elf_data(file).section_headers[table]))
                return std::nullopt;
    }
    return section->relocation = file->memory.copy_array(reader.entries);
}

std::optional<std::span<ruk_reloc_entry>> ruk_elf_canonicalize_reloc(ruk_file* file, ruk_section* section,
                                                                     ruk_symbol_span symbols)
{
    // A dynamic table keeps its own entries in the same place, but nothing relocates it.
    if (!section->has(ruk_section::RELOC))
        return std::span<ruk_reloc_entry>();
    return ruk_elf32_read_reloc_table(file, section, symbols, false);
}

bool ruk_elf_is_dynamic_reloc_section(const ruk_section* section)
{
    const ruk_elf_section_header& header = elf_section_data(section)->this_hdr;
    return (header.sh_type == SHT_REL || header.sh_type == SHT_RELA) &&
           header.sh_link == elf_data(section->owner).dynsym_index;
}

std::optional<std::vector<ruk_reloc_entry*>> ruk_elf_canonicalize_dynamic_reloc(ruk_file* file, ruk_symbol_span symbols)
{
    if (elf_data(file).dynsym_index == 0)
        return ruk_fail_none(ruk_error_type::invalid_operation);
    std::vector<ruk_reloc_entry*> all;
    for (ruk_section* section : file->sections) {
        if (!ruk_elf_is_dynamic_reloc_section(section))
            continue;
        const auto entries = ruk_elf32_read_reloc_table(file, section, symbols, true);
        if (!entries)
            return std::nullopt;
        for (ruk_reloc_entry& entry : *entries)
            all.push_back(&entry);
    }
    return all;
}

ruk_elf_section_header* ruk_elf_single_rel_hdr(const ruk_section* section)
{
    const ruk_elf_section_data* data = elf_section_data(section);
    if (!data)
        return nullptr;
    if (data->rel_hdr) {
        RUK_ASSERT(!data->rela_hdr);
        return data->rel_hdr;
    }
    return data->rela_hdr;
}

// In a relocatable output, a relocation against an ordinary symbol only moves along with its section.
ruk_reloc_status ruk_elf_generic_reloc(ruk_reloc_entry& entry, ruk_reloc_context& context)
{
    if (!context.output_file || (entry.symbol->flags & SYM_SECTION_SYM) ||
        (entry.howto->partial_in_place && entry.addend != 0))
        return ruk_reloc_status::go_on;
    entry.address += context.input_section->output_offset;
    return ruk_reloc_status::ok;
}

} // namespace kiv

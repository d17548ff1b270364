// The ways into the DBX reader for formats that keep their stabs in sections: ELF, COFF and any named pair.
#include "common/scope_guard.h"
#include "ruk/file.h"
#include "ruk/io.h"
#include "ruk/section.h"
#include "symread/stabs.h"
#include "symread/stabs_reading.h"
#include "symtab/objfile.h"

#include <algorithm>
#include <cstring>

namespace kiv {

namespace {

void check_string_table_size(objfile* file, std::uint32_t size, bool colon_form)
{
    const std::int64_t file_size = ruk_get_size(file->oruk.get());
    if (file_size > 0 && size > file_size) {
        if (colon_form)
            throw_formatted_error("ridiculous string table size: %d bytes", size);
        throw_formatted_error("ridiculous string table size (%d bytes).", size);
    }
}

// The string table, with a NUL beyond its end so that no name runs off it.
void read_string_table(objfile* file, dbx_reader_info& info, ruk_position offset, std::uint32_t size)
{
    check_string_table_size(file, size, true);
    std::span<byte> table = file->objfile_obstack.make_array<byte>(std::size_t{size} + 1);
    if (!ruk_seek(file->oruk.get(), offset))
        raise_error_with_errno(file->name);
    if (ruk_read(file->oruk.get(), table.first(size)) != size)
        raise_error_with_errno(file->name);
    info.strings = {reinterpret_cast<const char*>(table.data()), size};
    file->stats.string_table_bytes += static_cast<int>(size);
}

// Ready for a new reading: the definitions, the builder and the header files.
void reset_for_reading(objfile* file, dbx_reader_info& info)
{
    stabs_reset_reader();
    stabs_clear_references();
    dbx_init_header_files();
    info.per_file_strings = true;
    stabs_state.file = file;
    stabs_state.info = &info;
}

void read_table(objfile* file, dbx_reader_info& info)
{
    std::optional<std::span<const byte>> table = dbx_table_bytes(file, info);
    if (!table)
        throw_formatted_error("Premature end of file reading symbol table");
    dbx_read_symbols(file, info, *table);
}

} // namespace

void elf_stabs_build_partial_symtabs(objfile* file, ruk_section* stabs, ruk_position, std::uint32_t stabs_size,
                                     ruk_position strings_offset, std::uint32_t strings_size)
{
    dbx_reader_info& info = dbx_make_reader(file);
    bool found_code = false;
    core_addr low = 0, high = 0;
    for (ruk_section* section : file->oruk->sections)
        if (section->has(ruk_section::CODE)) {
            low = found_code ? std::min(low, section->vma) : section->vma;
            high = found_code ? std::max(high, section->vma + section->size) : section->vma + section->size;
            found_code = true;
        }
    if (!found_code)
        throw_formatted_error("Can't find any code sections in symbol file");
    info.text_addr = low;
    info.text_size = high - low;
    info.symbol_size = 12;
    info.symbol_count = static_cast<int>(stabs_size / 12);
    info.stab_section = stabs;
    read_string_table(file, info, strings_offset, strings_size);
    reset_for_reading(file, info);
    read_table(file, info);
}

void coff_stabs_build_partial_symtabs(objfile* file, core_addr text_addr, std::uint32_t text_size,
                                      std::span<ruk_section* const> stab_sections, ruk_position strings_offset,
                                      std::uint32_t strings_size)
{
    dbx_reader_info& info = dbx_make_reader(file);
    info.text_addr = text_addr;
    info.text_size = text_size;
    info.symbol_size = 12;
    read_string_table(file, info, strings_offset, strings_size);
    reset_for_reading(file, info);

    if (stab_sections.size() == 1) {
        info.stab_section = stab_sections[0];
        info.symbol_count = static_cast<int>(stab_sections[0]->size / 12);
    } else {
        // Read one after another, the sections make one table.
        std::uint64_t count = 0;
        for (ruk_section* section : stab_sections) {
            count += section->size / 12;
            std::optional<std::span<const byte>> contents = ruk_get_full_section_contents(file->oruk.get(), section);
            if (!contents)
                raise_error_with_errno(file->name);
            info.joined_sections.insert(info.joined_sections.end(), contents->begin(),
                                        contents->begin() + static_cast<std::ptrdiff_t>(contents->size() / 12 * 12));
        }
        info.more_stab_sections.assign(stab_sections.begin(), stab_sections.end());
        info.symbol_count = static_cast<int>(std::min<std::uint64_t>(count, 0x7fffffff));
    }
    read_table(file, info);
}

void stabsect_build_psymtabs(objfile* file, std::string_view stab_name, std::string_view string_name,
                             std::string_view text_name)
{
    ruk_file* open = file->oruk.get();
    ruk_section* stabs = ruk_get_section_by_name(open, stab_name);
    if (!stabs)
        return;
    ruk_section* strings = ruk_get_section_by_name(open, string_name);
    if (!strings)
        throw_formatted_error("stabsect_build_psymtabs:  Found stabs (%s), but not string section (%s)", stab_name,
                              string_name);

    dbx_reader_info& info = dbx_make_reader(file);
    ruk_section* text = ruk_get_section_by_name(open, text_name);
    if (!text)
        throw_formatted_error("Can't find %s section in symbol file", text_name);
    info.text_section = text;
    info.text_addr = text->vma;
    info.text_size = text->size;
    info.symbol_size = 12;
    info.symbol_count = static_cast<int>(stabs->size / 12);
    info.stab_section = stabs;
    const std::uint32_t size = strings->size;
    check_string_table_size(file, size, true);
    std::optional<std::span<const byte>> contents = ruk_get_full_section_contents(open, strings);
    if (!contents)
        raise_error_with_errno(file->name);
    std::span<byte> table = file->objfile_obstack.make_array<byte>(contents->size() + 1);
    std::memcpy(table.data(), contents->data(), contents->size());
    info.strings = {reinterpret_cast<const char*>(table.data()), contents->size()};
    file->stats.string_table_bytes += static_cast<int>(contents->size());
    reset_for_reading(file, info);
    read_table(file, info);
}

} // namespace kiv

// The names that a PE executable or DLL exports, read straight from the file at the offsets that the format fixes.
#include "common/scope_guard.h"
#include "ruk/file.h"
#include "ruk/io.h"
#include "ruk/section.h"
#include "symread/coff_reader.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "utility/byte_order.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace kiv {

namespace {

struct section_row {
    std::string_view name;
    std::uint32_t start = 0, end = 1; // an empty range matches nothing
    core_addr offset = 0;             // from the address relative to the image to the loaded address
    minimal_symbol_kind kind;
};

int pe_section_row(std::string_view name)
{
    return name == ".text" ? 0 : name == ".data" ? 1 : name == ".bss" ? 2 : -1;
}

class pe_file {
public:
    explicit pe_file(ruk_file* file) : file_(file) {}

    std::optional<std::uint16_t> u16(ruk_position at)
    {
        byte bytes[2];
        if (!ruk_seek(file_, at) || ruk_read(file_, bytes) != 2)
            return std::nullopt;
        return load_u16(bytes, byte_order::little);
    }
    std::optional<std::uint32_t> u32(ruk_position at)
    {
        byte bytes[4];
        if (!ruk_seek(file_, at) || ruk_read(file_, bytes) != 4)
            return std::nullopt;
        return load_u32(bytes, byte_order::little);
    }
    bool read(ruk_position at, std::span<byte> into)
    {
        return ruk_seek(file_, at) && ruk_read(file_, into) == static_cast<std::int64_t>(into.size());
    }

private:
    ruk_file* file_;
};

// Reads a 16- or 32-bit number at an address relative to the export directory's own.
struct export_view {
    std::span<const byte> bytes;
    std::uint32_t base = 0;

    std::optional<std::uint32_t> u32(std::uint32_t rva) const
    {
        if (rva < base || rva - base > bytes.size() || bytes.size() - (rva - base) < 4)
            return std::nullopt;
        return load_u32(bytes.data() + (rva - base), byte_order::little);
    }
    std::optional<std::uint16_t> u16(std::uint32_t rva) const
    {
        if (rva < base || rva - base > bytes.size() || bytes.size() - (rva - base) < 2)
            return std::nullopt;
        return load_u16(bytes.data() + (rva - base), byte_order::little);
    }
    std::optional<std::string> text(std::uint32_t rva) const
    {
        if (rva < base || rva - base >= bytes.size())
            return std::nullopt;
        const char* start = reinterpret_cast<const char*>(bytes.data()) + (rva - base);
        return std::string(start, strnlen(start, bytes.size() - (rva - base)));
    }
};

} // namespace

void pe_read_exported_symbols(objfile* file, minimal_symbol_collection& msyms)
{
    ruk_file* open = file->oruk.get();
    const std::string_view format = open->target_name();
    bool wide;
    if (format == "pe-x86-64" || format == "pei-x86-64")
        wide = true;
    else if (format == "pe-i386" || format == "pei-i386" || format == "pe-arm-wince-little" ||
             format == "pei-arm-wince-little")
        wide = false;
    else
        return;

    pe_file in(open);
    std::array<section_row, 3> rows = {section_row{".text", 0, 1, 0, minsym_text},
                                       section_row{".data", 0, 1, 0, minsym_data},
                                       section_row{".bss", 0, 1, 0, minsym_bss}};
    const std::optional<std::uint32_t> header = in.u32(0x3c);
    if (!header)
        return;
    const std::optional<std::uint16_t> section_count = in.u16(*header + 6);
    const std::optional<std::uint16_t> optional_size = in.u16(*header + 20);
    const ruk_position optional_header = ruk_position{*header} + 24;
    const std::optional<std::uint32_t> directories = in.u32(optional_header + (wide ? 108 : 92));
    const std::optional<std::uint32_t> export_rva = in.u32(optional_header + (wide ? 112 : 96));
    std::optional<std::uint32_t> export_size = in.u32(optional_header + (wide ? 116 : 100));
    if (!section_count || !optional_size || !directories || !export_rva || !export_size || *directories < 1)
        return;

    const ruk_position section_headers = optional_header + *optional_size;
    std::optional<ruk_position> export_position;
    for (std::uint32_t i = 0; i < *section_count; ++i) {
        const ruk_position at = section_headers + 40 * ruk_position{i};
        byte name_bytes[8];
        const std::optional<std::uint32_t> virtual_size = in.u32(at + 8);
        const std::optional<std::uint32_t> address = in.u32(at + 12);
        const std::optional<std::uint32_t> raw = in.u32(at + 20);
        if (!virtual_size || !address || !raw || !in.read(at, name_bytes))
            return;
        std::string name(reinterpret_cast<const char*>(name_bytes), strnlen(reinterpret_cast<const char*>(name_bytes), 8));
        if (*export_rva >= *address && *export_rva - *address < *virtual_size && !export_position) {
            export_position = ruk_position{*raw} + (*export_rva - *address);
            const std::uint32_t rest = *virtual_size - (*export_rva - *address);
            if (*export_size > rest)
                export_size = rest;
        }
        if (int row = pe_section_row(name); row >= 0) {
            rows[row].start = *address;
            rows[row].end = *address + *virtual_size;
        }
    }
    if (!export_position || *export_size == 0)
        return;
    const std::int64_t file_size = ruk_get_size(open);
    if (file_size > 0 && *export_position + std::int64_t{*export_size} > file_size)
        return;

    std::vector<byte> directory(*export_size);
    if (!in.read(*export_position, directory))
        return;
    const export_view exports{directory, *export_rva};

    for (const objfile_section& section : file->sections)
        if (int row = pe_section_row(section.name()); row >= 0)
            rows[row].offset = section.the_ruk_section->vma - rows[row].start;
    for (section_row& row : rows)
        row.offset += file->text_offset();

    const std::optional<std::uint32_t> name_rva = exports.u32(*export_rva + 12);
    const std::optional<std::uint32_t> name_count = exports.u32(*export_rva + 24);
    const std::optional<std::uint32_t> addresses = exports.u32(*export_rva + 28);
    const std::optional<std::uint32_t> names = exports.u32(*export_rva + 32);
    const std::optional<std::uint32_t> ordinals = exports.u32(*export_rva + 36);
    if (!name_rva || !name_count || !addresses || !names || !ordinals)
        return;
    std::string dll = exports.text(*name_rva).value_or("");
    dll = dll.substr(0, dll.find('.'));

    for (std::uint32_t i = 0; i < *name_count; ++i) {
        check_quit();
        const std::optional<std::uint16_t> ordinal = exports.u16(*ordinals + 2 * i);
        const std::optional<std::uint32_t> name_at = exports.u32(*names + 4 * i);
        if (!ordinal || !name_at)
            break;
        const std::optional<std::uint32_t> rva = exports.u32(*addresses + 4 * std::uint32_t{*ordinal});
        const std::optional<std::string> name = exports.text(*name_at);
        if (!rva || !name)
            continue;
        for (const section_row& row : rows)
            if (*rva >= row.start && *rva < row.end) {
                const core_addr address = *rva + row.offset;
                msyms.record_minimal_symbol_default_section(dll + "!" + *name, address, row.kind);
                msyms.record_minimal_symbol_default_section(*name, address, row.kind);
                break;
            }
    }
}

} // namespace kiv

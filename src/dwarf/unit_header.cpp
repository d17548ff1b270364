// Reading and checking unit headers.
#include "dwarf/unit_header.h"

#include "common/errors.h"
#include "dwarf/per_objfile.h"
#include "ruk/file.h"
#include "ruk/section.h"

namespace kiv {

initial_length read_initial_length(byte_cursor& in)
{
    byte_cursor from_start = in;
    const std::uint32_t first_word = in.u32();
    if (first_word == 0xffffffff)
        return {in.u64(), 12};
    if (first_word != 0)
        return {first_word, 4};
    const std::uint64_t length = from_start.u64();
    in = from_start;
    return {length, 8};
}

comp_unit_head read_comp_unit_head(const dwarf2_section_info& section, dwarf_offset offset, unit_kind kind)
{
    byte_cursor in = section.cursor();
    in.seek(offset);
    const initial_length length = read_initial_length(in);

    comp_unit_head header{.offset = offset,
                          .unit_length = length.length,
                          .initial_length_size = length.field_size,
                          .offset_width = length.offset_width()};
    header.dwarf_version = in.u16();
    header.abbrev_offset = read_offset_1(in, header.offset_width);
    header.address_size = in.u8();

    const int sign_extends = ruk_get_sign_extend_vma(section.section->owner);
    if (sign_extends < 0)
        throw_formatted_error("read_comp_unit_head: dwarf from non elf file");
    header.addr_signed = sign_extends != 0;

    if (kind == unit_kind::type) {
        header.signature = in.u64();
        header.type_offset = static_cast<dwarf_offset>(read_offset_1(in, header.offset_width));
    }
    header.first_die_position = static_cast<dwarf_offset>(in.offset() - offset);
    return header;
}

comp_unit_head read_checked_unit_head(dwarf2_per_objfile& dwarf, dwarf2_section_info& section,
                                      dwarf2_section_info& abbreviations, dwarf_offset offset, unit_kind kind)
{
    const std::uint64_t section_size = dwarf.read(section).size();
    const comp_unit_head header = read_comp_unit_head(section, offset, kind);

    if (header.dwarf_version < 2 || header.dwarf_version > 4)
        throw_formatted_error(
            "Dwarf Error: wrong version in compilation unit header (is %d, should be 2, 3, or 4) [in module %s]",
            header.dwarf_version, section.file_name());
    if (header.abbrev_offset >= dwarf.read(abbreviations).size())
        throw_formatted_error(
            "Dwarf Error: bad offset (0x%lx) in compilation unit header (offset 0x%lx + 6) [in module %s]",
            header.abbrev_offset, offset, section.file_name());
    if (header.unit_length > section_size || offset + header.unit_length + header.initial_length_size > section_size)
        throw_formatted_error(
            "Dwarf Error: bad length (0x%lx) in compilation unit header (offset 0x%lx + 0) [in module %s]",
            header.unit_length, offset, section.file_name());
    return header;
}

byte_cursor unit_die_cursor(const dwarf2_section_info& section, const comp_unit_head& header)
{
    byte_cursor in = section.cursor().take(header.end());
    in.seek(header.offset + header.first_die_position);
    return in;
}

bool unit_has_dies(const dwarf2_section_info& section, const comp_unit_head& header)
{
    return unit_die_cursor(section, header).uleb128() != 0;
}

namespace {

[[noreturn]] void throw_bad_address_size(const comp_unit_head& header, std::string_view module)
{
    throw_formatted_error("read_address: bad switch, %s [in module %s]", header.addr_signed ? "signed" : "unsigned",
                          module);
}

} // namespace

core_addr read_address(byte_cursor& in, const comp_unit_head& header, std::string_view module)
{
    switch (header.address_size) {
    case 2: return address_from_operand(in.u16(), header, module);
    case 4: return in.u32();
    case 8: return static_cast<core_addr>(in.u64());
    default: throw_bad_address_size(header, module);
    }
}

core_addr address_from_operand(ulongest operand, const comp_unit_head& header, std::string_view module)
{
    switch (header.address_size) {
    case 2:
        return header.addr_signed ? static_cast<core_addr>(static_cast<std::int16_t>(operand))
                                  : static_cast<core_addr>(operand);
    case 4:
    case 8: return static_cast<core_addr>(operand);
    default: throw_bad_address_size(header, module);
    }
}

} // namespace kiv

// Telling the OS ABI of an ELF file from its identification bytes and its notes.

#include "arch/osabi.h"
#include "common/errors.h"
#include "ruk/elf/elf.h"
#include "ruk/file.h"
#include "ruk/io.h"
#include "ruk/section.h"
#include "utility/byte_cursor.h"

#include <algorithm>
#include <set>
#include <tuple>

namespace kiv {

namespace {

constexpr size_t MAX_NOTESZ = 128;
constexpr size_t osabi_byte = 7;
constexpr size_t brand_offset = 8;

// The architecture is looked up many times for one program, whose executable and symbols are opened apart: what its
// notes get wrong is said once. A file on disk is known by its name and time, so that a new build of it is told about
// again; one in memory by the library's identifier of the open file.
struct abi_tag_warnings {
    std::set<std::tuple<std::string, ruk_file_time, uint32_t>> files;

    bool first_for(ruk_file* file)
    {
        const ruk_file_time time = file->flags & FILE_IN_MEMORY ? 0 : ruk_get_mtime(file);
        return files.emplace(file->filename, time, time ? 0 : file->id).second;
    }
};
abi_tag_warnings abi_tag_warned;

// The descriptor of the note that begins the section, if that is a tag note of this owner and size.
std::optional<uint32_t> check_note(ruk_file* file, ruk_section* section, std::string_view owner, uint32_t size)
{
    std::vector<byte> note(std::min<size_t>(section->size, MAX_NOTESZ));
    if (!ruk_get_section_contents(file, section, note, 0))
        return std::nullopt;

    byte_cursor in(note, file->byteorder());
    if (in.u32() != owner.size() + 1 || in.u32() != size || in.u32() != 1 || in.string() != owner)
        return std::nullopt;
    in.skip(-in.offset() % 4);
    byte_cursor descriptor = in.take(size);
    return descriptor.ok() ? std::optional(descriptor.u32()) : std::nullopt;
}

std::optional<kiv_osabi> sniff_abi_tag(ruk_file* file, ruk_section* section)
{
    static constexpr kiv_osabi systems[] = {kiv_osabi::zelk_linux, kiv_osabi::zelk_quarn, kiv_osabi::solaris,
                                            kiv_osabi::freebsd_elf, kiv_osabi::netbsd_elf};
    if (std::optional<uint32_t> system = check_note(file, section, "GNU", 16)) {
        if (*system < std::size(systems))
            return systems[*system];
        if (abi_tag_warned.first_for(file))
            report_warning("generic_elf_osabi_sniff_abi_tag_sections: unknown OS number %d", *system);
    } else if (check_note(file, section, "FreeBSD", 4))
        return kiv_osabi::freebsd_elf;
    return std::nullopt;
}

kiv_osabi sniff_notes(ruk_file* file, kiv_osabi osabi)
{
    for (ruk_section* section : file->sections) {
        std::string_view name = section->name;
        if (name == ".note.ABI-tag")
            osabi = sniff_abi_tag(file, section).value_or(osabi);
        else if (name == ".note.netbsd.ident" && check_note(file, section, "NetBSD", 4))
            osabi = kiv_osabi::netbsd_elf;
        else if (name == ".note.openbsd.ident" && check_note(file, section, "OpenBSD", 4))
            osabi = kiv_osabi::openbsd_elf;
        else if (name == ".note.netbsdcore.procinfo")
            osabi = kiv_osabi::netbsd_elf;
    }
    return osabi;
}

kiv_osabi sniff_osabi_byte(ruk_file* file, byte code)
{
    switch (code) {
    case 0: // none
    case 3: // Linux
        return sniff_notes(file, kiv_osabi::none);
    case 1: return sniff_notes(file, kiv_osabi::hpux_elf);
    case 2: return kiv_osabi::netbsd_elf;
    case 6: return kiv_osabi::solaris;
    case 9: return kiv_osabi::freebsd_elf;
    case 13: return kiv_osabi::openvms;
    default: return kiv_osabi::none;
    }
}

} // namespace

kiv_osabi generic_elf_osabi_sniffer(ruk_file* file)
{
    const ruk_elf_header* header = ruk_get_elf_header(file);
    if (!header)
        return kiv_osabi::none;
    if (kiv_osabi osabi = sniff_osabi_byte(file, header->e_ident[osabi_byte]); osabi != kiv_osabi::none)
        return osabi;

    // Old FreeBSD linkers wrote a brand into the padding instead.
    byte_cursor brand(std::span(header->e_ident).subspan(brand_offset), byte_order::big);
    return brand.string() == "FreeBSD" ? kiv_osabi::freebsd_elf : kiv_osabi::none;
}

} // namespace kiv

// Reading the contents of a DWARF section, and inflating those that are stored compressed.
#include "dwarf/sections.h"

#include "common/data_key.h"
#include "common/errors.h"
#include "ruk/compression.h"
#include "ruk/file.h"
#include "ruk/section.h"
#include "symtab/objfile.h"
#include "symtab/symbol_file.h"

#include <array>
#include <cstring>
#include <memory>
#include <new>
#include <zlib.h>

namespace kiv {
namespace {

// A section compressed in the older form starts with this text and the inflated size as a big-endian 64-bit number;
// the newer form's header, which the section header announces, has the same length.
constexpr std::string_view zlib_magic = "ZLIB";
constexpr std::size_t zlib_header_size = 12;
static_assert(zlib_header_size == ruk_compression_header_size);

[[noreturn]] void cannot_read(const ruk_section* section)
{
    throw_formatted_error("Dwarf Error: Can't read DWARF data from '%s'", section->owner->filename);
}

// A section that its header marks compressed, or one whose bytes begin with the older form's tag.
bool is_compressed(ruk_section* section)
{
    if (section->header_compressed)
        return true;
    std::array<byte, zlib_magic.size() + 1> start;
    if (section->size < start.size() || !ruk_read_at(section->owner, section->filepos, start) ||
        !text_of(start).starts_with(zlib_magic))
        return false;
    // A plain string section may well begin with "ZLIB_VERSION", whereas the top byte of a size is zero.
    return std::string_view(section->name).starts_with(".z") || start.back() == 0;
}

void inflate_streams(std::span<const byte> input, std::span<byte> output, const std::string& file_name, bool one_stream)
{
    const ruk_inflation inflated = ruk_inflate_streams(input, output, one_stream);
    switch (inflated.failed) {
    case ruk_inflation::failure::none: return;
    case ruk_inflation::failure::setting_up:
        throw_formatted_error("Dwarf Error: setting up DWARF uncompression in '%s': %d", file_name, inflated.code);
    case ruk_inflation::failure::inflating:
        throw_formatted_error("Dwarf Error: zlib error uncompressing from '%s': %d", file_name, inflated.code);
    case ruk_inflation::failure::concluding:
        throw_formatted_error("Dwarf Error: concluding DWARF uncompression in '%s': %d", file_name, inflated.code);
    }
}

std::span<byte> uninitialized_bytes(obstack& pool, std::size_t size)
{
    return {static_cast<byte*>(pool.allocate(size, 1)), size};
}

// Inflated contents are held apart from the object file's pool: a few megabytes of streams may claim gigabytes, and
// where there is no room for them that is an error of the section's, not the end of the session.
const data_key<objfile, std::vector<std::unique_ptr<byte[]>>> inflated_sections;

std::span<byte> room_to_inflate(objfile* owner, const ruk_section* section, std::uint32_t size)
{
    std::unique_ptr<byte[]> room(new (std::nothrow) byte[size]);
    if (!room)
        throw_formatted_error("Dwarf Error: not enough memory to inflate section %s of '%s' to %u bytes",
                              section->name, section->owner->filename, size);
    const std::span<byte> contents(room.get(), size);
    inflated_sections.get_or_create(owner).push_back(std::move(room));
    return contents;
}

std::span<const byte> read_compressed(ruk_section* section, objfile* owner)
{
    const std::string& file_name = section->owner->filename;
    auto stored = ruk_read_block(section->owner, section->filepos, section->size);
    if (!stored)
        cannot_read(section);
    std::uint32_t size = 0;
    bool claims_too_much = false;
    if (section->header_compressed) {
        const std::optional<ruk_compression_header> header = ruk_read_compression_header(section->owner, section);
        if (!header)
            throw_formatted_error("Dwarf Error: Corrupt DWARF compression header of section %s from '%s'",
                                  section->name, file_name);
        if (header->kind != ruk_compress_zlib)
            throw_formatted_error("Dwarf Error: section %s of '%s' is compressed in a kind (%u) that cannot be "
                                  "inflated",
                                  section->name, file_name, header->kind);
        size = header->size;
    } else {
        if (stored->size() < zlib_header_size)
            throw_formatted_error("Dwarf Error: Corrupt DWARF ZLIB header from '%s'", file_name);
        size = load_u32(stored->data() + zlib_header_size - 4, byte_order::big);
        claims_too_much = load_u32(stored->data() + zlib_magic.size(), byte_order::big) != 0; // 4 GiB or more
    }
    // The streams cannot fill it, so don't make room for it.
    if (claims_too_much || size > stored->size() * ruk_greatest_inflation_ratio)
        throw_formatted_error("Dwarf Error: concluding DWARF uncompression in '%s': %d", file_name, Z_OK);

    const std::span<byte> contents = room_to_inflate(owner, section, size);
    inflate_streams(std::span(*stored).subspan(zlib_header_size), contents, file_name, section->header_compressed);
    return contents;
}

// A section of an object that is not linked yet holds, where its relocations apply, what the compiler left: zero for
// most offsets, which would make every name the first string of the strings section. It cannot be read without them.
bool needs_its_relocations(const ruk_section* section)
{
    const std::uint32_t kinds = section->owner->flags & (FILE_HAS_RELOC | FILE_EXEC_P | FILE_DYNAMIC);
    return section->has(ruk_section::RELOC) && kinds == FILE_HAS_RELOC;
}

[[noreturn]] void cannot_relocate(const ruk_section* section)
{
    throw_formatted_error("Dwarf Error: cannot relocate section %s of '%s'", section->name, section->owner->filename);
}

std::span<const byte> read_plain(ruk_section* section, objfile* owner)
{
    if (auto relocated = symfile_relocate_debug_section(owner, section))
        return *relocated;
    if (needs_its_relocations(section))
        cannot_relocate(section);

    const std::int64_t file_size = ruk_get_size(section->owner);
    if (file_size != 0 && section->size > file_size)
        cannot_read(section);
    // The library keeps what it reads of the object file's own for as long as the object file lives, mapped
    // where it can be.
    if (section->owner == owner->oruk.get() && section->rawsize == 0 &&
        section->compress_status == ruk_compress_status::none) {
        const std::optional<std::span<const byte>> contents = ruk_get_full_section_contents(section->owner, section);
        if (!contents)
            cannot_read(section);
        return *contents;
    }
    const std::span<byte> contents = uninitialized_bytes(owner->objfile_obstack, section->size);
    if (!ruk_read_at(section->owner, section->filepos, contents))
        cannot_read(section);
    return contents;
}

// The relocations of an unlinked object's section apply to its inflated bytes: once the streams have proved sound,
// the library inflates the section itself and relocates that.
std::span<const byte> read_compressed_relocated(ruk_section* section, objfile* owner)
{
    const std::span<const byte> inflated = read_compressed(section, owner);
    if (!ruk_init_section_decompress_status(section->owner, section))
        return inflated;
    const std::optional<std::span<const byte>> relocated = symfile_relocate_debug_section(owner, section);
    if (relocated && relocated->size() == inflated.size())
        return *relocated;
    if (needs_its_relocations(section))
        cannot_relocate(section);
    return inflated;
}

} // namespace

const std::string& dwarf2_section_info::file_name() const
{
    return section->owner->filename;
}

const char* dwarf2_section_info::name() const
{
    return section->name;
}

byte_cursor dwarf2_section_info::cursor() const
{
    return {buffer, section ? section->owner->byteorder() : byte_order::big};
}

const char* dwarf2_section_info::string_at(std::uint64_t offset) const
{
    const std::span<const byte> rest = buffer.subspan(offset);
    const bool is_terminated = rest.back() == 0 || std::memchr(rest.data(), 0, rest.size());
    return is_terminated ? text_of(rest).data() : "";
}

bool section_is_named(const ruk_section* section, const dwarf2_section_names& names)
{
    const std::string_view name = section->name;
    return (names.plain && name == names.plain) || (names.compressed && name == names.compressed);
}

std::span<const byte> read_dwarf_section(objfile* owner, dwarf2_section_info& info)
{
    // A section that its header marks compressed has at least a compression header, however empty it is.
    if (!std::exchange(info.readin, true) && info.section &&
        (info.section->size != 0 || info.section->header_compressed))
        info.buffer = !is_compressed(info.section)            ? read_plain(info.section, owner)
                      : info.section->has(ruk_section::RELOC) ? read_compressed_relocated(info.section, owner)
                                                              : read_compressed(info.section, owner);
    return info.buffer;
}

} // namespace kiv

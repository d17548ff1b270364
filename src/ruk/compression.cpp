// Compressed sections.
#include "ruk/compression.h"

#include "ruk/file.h"
#include "ruk/report.h"
#include "ruk/section.h"

#include <algorithm>
#include <array>
#include <bit>
#include <new>

#define ZLIB_CONST
#include <zlib.h>

namespace kiv {

namespace {

// In this form the magic is followed by a 64-bit big-endian size, and the compressed streams start
// after the header.
constexpr std::string_view magic = "ZLIB";
constexpr size_t size_offset = 8;                           // of the low half; sizes have only 32 bits here
constexpr size_t high_size_offset = 4;                      // a size that needs it is refused, not cut down
constexpr size_t header_size = ruk_compression_header_size; // of either form

using compression_header = std::array<byte, header_size>;

std::optional<compression_header> read_header(ruk_file* file, ruk_section* section)
{
    compression_header header;
    return ruk_get_section_contents(file, section, header, 0) ? std::optional(header) : std::nullopt;
}

bool has_magic(const compression_header& header)
{
    return std::equal(magic.begin(), magic.end(), header.begin());
}

// Once a section has been sized or compressed, its size no longer describes the bytes in the file,
// so neither preparation may run on it again.
bool is_untouched(const ruk_section* section)
{
    return section->rawsize == 0 && section->contents.empty() && section->compress_status == ruk_compress_status::none;
}

} // namespace

// The streams must fill the output exactly: too much data keeps inflate from reaching
// Z_STREAM_END, and too little is caught at the end.
ruk_inflation ruk_inflate_streams(std::span<const byte> input, std::span<byte> output, bool one_stream)
{
    using failure = ruk_inflation::failure;
    z_stream stream{};
    stream.next_in = input.data();
    stream.avail_in = static_cast<uInt>(input.size());
    byte nowhere = 0; // zlib wants somewhere to write, even when there is nothing to write
    stream.next_out = output.empty() ? &nowhere : output.data();
    stream.avail_out = static_cast<uInt>(output.size());
    int result = inflateInit(&stream);
    while (stream.avail_in > 0) {
        // This tests inflateInit on the first pass and inflateReset on the later ones.
        if (result != Z_OK) {
            inflateEnd(&stream);
            return {.failed = failure::setting_up, .code = result};
        }
        // Z_FINISH asks for a whole stream in one call, so any other answer than Z_STREAM_END is a
        // failure. zlib advances its input and output pointers, and a further stream carries on
        // where this one stopped.
        result = inflate(&stream, Z_FINISH);
        if (result != Z_STREAM_END) {
            inflateEnd(&stream);
            return {.failed = failure::inflating, .code = result};
        }
        // Bytes after the first stream are ignored in this mode.
        if (one_stream)
            break;
        result = inflateReset(&stream);
    }
    result = inflateEnd(&stream);
    // When the output is merely short, the code returned is Z_OK, so it is the failed member that
    // tells of the failure.
    if (result != Z_OK || stream.avail_out != 0)
        return {.failed = failure::concluding, .code = result};
    return {};
}

std::optional<ruk_compression_header> ruk_read_compression_header(ruk_file* file, ruk_section* section)
{
    // The header is read from the file, where it stays, whatever the section has been made to hold since.
    const uint32_t stored =
        section->compress_status == ruk_compress_status::none ? section->size : section->compressed_size;
    compression_header bytes;
    if (!section->header_compressed || stored < header_size || !ruk_read_at(file, section->filepos, bytes))
        return std::nullopt;
    const byte_order order = file->byteorder();
    return ruk_compression_header{.kind = load_u32(bytes.data(), order),
                                  .size = load_u32(bytes.data() + 4, order),
                                  .alignment = load_u32(bytes.data() + 8, order)};
}

// The section's flag settles the matter without reading; otherwise a header that cannot be read
// counts as not compressed.
bool ruk_is_section_compressed(ruk_file* file, ruk_section* section)
{
    if (section->header_compressed)
        return true;
    const std::optional<compression_header> header = read_header(file, section);
    return header && has_magic(*header);
}

// Only the sizes, the status and, for the header form, the alignment change here. The data stay in
// the file until ruk_inflate_section reads them by the sizes left behind.
bool ruk_init_section_decompress_status(ruk_file* file, ruk_section* section)
{
    if (!is_untouched(section))
        return ruk_fail(ruk_error_type::invalid_operation);
    uint32_t size = 0;
    if (section->header_compressed) {
        const std::optional<ruk_compression_header> header = ruk_read_compression_header(file, section);
        if (!header)
            return ruk_fail(ruk_error_type::invalid_operation);
        // ELF allows no other alignments than powers of two.
        if (header->kind != ruk_compress_zlib || (header->alignment != 0 && !std::has_single_bit(header->alignment)))
            return ruk_fail(ruk_error_type::bad_value);
        size = header->size;
        section->alignment_power = ruk_log2(header->alignment);
    } else {
        const std::optional<compression_header> header = read_header(file, section);
        if (!header)
            return ruk_fail(ruk_error_type::invalid_operation);
        if (!has_magic(*header))
            return ruk_fail(ruk_error_type::wrong_format);
        if (load_u32(header->data() + high_size_offset, byte_order::big) != 0)
            return ruk_fail(ruk_error_type::bad_value);
        size = load_u32(header->data() + size_offset, byte_order::big);
    }
    // Nothing ever reads a section that inflates to nothing: its streams must be proved to say so now.
    if (size == 0 && section->size > header_size) {
        const std::optional<std::vector<byte>> stored = ruk_read_block(file, section->filepos, section->size);
        if (!stored || !ruk_inflate_streams(std::span(*stored).subspan(header_size), {}, section->header_compressed))
            return ruk_fail(ruk_error_type::bad_value);
    }
    // The stored size has to be saved before the inflated one overwrites it.
    section->compressed_size = section->size;
    section->size = size;
    section->compress_status = ruk_compress_status::sized;
    return true;
}

// The product is taken in 64 bits, as it may not fit in 32.
bool ruk_inflated_size_is_credible(const ruk_section* section)
{
    return uint64_t{section->size} <= uint64_t{section->compressed_size} * ruk_greatest_inflation_ratio;
}

// The section must already have been sized, since both of its sizes are used. It is left
// unchanged, and the inflated bytes go to the caller.
std::optional<std::vector<byte>> ruk_inflate_section(ruk_file* file, const ruk_section* section)
{
    const std::optional<std::vector<byte>> stored = ruk_read_block(file, section->filepos, section->compressed_size);
    if (!stored)
        return std::nullopt;
    // Tested before the allocation, so that a false size cannot claim more room than the stored
    // bytes could ever fill.
    if (section->size > stored->size() * ruk_greatest_inflation_ratio)
        return ruk_fail_none(ruk_error_type::bad_value);
    // A few megabytes of streams may claim gigabytes, which there may not be room for.
    std::vector<byte> bytes;
    try {
        bytes.resize(section->size);
    } catch (const std::bad_alloc&) {
        return ruk_fail_none(ruk_error_type::no_memory);
    }
    if (!ruk_inflate_streams(std::span(*stored).subspan(header_size), bytes, section->header_compressed))
        return ruk_fail_none(ruk_error_type::bad_value);
    return bytes;
}

// Takes a non-empty, untouched section of a file opened for reading, reads its contents in full
// and replaces them with the compressed form.
bool ruk_init_section_compress_status(ruk_file* file, ruk_section* section)
{
    if (file->direction != ruk_direction::read || section->size == 0 || !is_untouched(section))
        return ruk_fail(ruk_error_type::invalid_operation);
    const std::optional<std::vector<byte>> bytes = ruk_malloc_and_get_section(file, section);
    return bytes && ruk_compress_section_contents(section, *bytes);
}

// Writes the magic form. The section is changed only after everything has succeeded, so a failure
// leaves it as it was, and the data may be the section's own contents.
bool ruk_compress_section_contents(ruk_section* section, std::span<const byte> data)
{
    // On entry to compress, length is the room available; on return it is the number of bytes
    // used, to which the buffer is cut down below.
    uLongf length = compressBound(data.size());
    std::vector<byte> bytes(header_size + length);
    if (compress(bytes.data() + header_size, &length, data.data(), data.size()) != Z_OK)
        return ruk_fail(ruk_error_type::bad_value);
    std::ranges::copy(magic, bytes.begin());
    // The high half of the size keeps the zeros that the buffer began with; 300 bytes of data put
    // 0x0000012c in the low half.
    store_u32(bytes.data() + size_offset, byte_order::big, static_cast<uint32_t>(data.size()));
    bytes.resize(header_size + length);

    section->size = static_cast<uint32_t>(bytes.size());
    section->contents = std::move(bytes);
    section->compress_status = ruk_compress_status::done;
    return true;
}

} // namespace kiv

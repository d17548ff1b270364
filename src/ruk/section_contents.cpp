// Reading and writing the bytes of sections.
#include "ruk/compression.h"
#include "ruk/file.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "ruk/target.h"

#include <algorithm>

namespace kiv {

namespace {

// A section whose bytes are not simply a block of the file can claim any size at no cost to the file.
constexpr uint32_t max_unbacked_size = 1 << 30;

// Subtracting only after offset is known to be within limit keeps the difference from wrapping,
// and no sum of offset and count is formed that could overflow. With a limit of 100, 10 bytes at
// offset 90 fit and 11 do not; no bytes at offset 100 fit too.
bool lies_within(ruk_position offset, size_t count, uint32_t limit)
{
    return offset >= 0 && offset <= limit && count <= static_cast<uint64_t>(limit - offset);
}

// Smaller sections are cheaper to read than to map, and would each take a page.
constexpr uint32_t smallest_mapped_size = 64 << 10;

// Measures against the bytes in memory, which may be fewer than the section's size.
bool holds_contents(const ruk_section* section, ruk_position offset, size_t count)
{
    return lies_within(offset, count, static_cast<uint32_t>(section->contents.size()));
}

// True when the section's bytes can be taken unchanged from filepos. A format with its own reader
// may produce them in another way, so neither mapping nor a check against the file's length would
// fit it.
bool is_block_of_file(const ruk_file* file, const ruk_section* section)
{
    return section->has(ruk_section::HAS_CONTENTS) && section->contents.empty() &&
           section->compress_status == ruk_compress_status::none &&
           file->target->get_section_contents == ruk_generic_get_section_contents;
}

// Contents that are only ever read come straight from the file, whose pages the host shares and can drop again.
bool map_whole_section(ruk_file* file, ruk_section* section)
{
    // The tests keep a mapping in step with ruk_get_section_contents, which gives zeros for a
    // CONSTRUCTOR section and looks for IN_MEMORY bytes in contents. False means that the caller
    // has to read the section instead.
    const uint32_t size = ruk_section_limit(file, section);
    if (size < smallest_mapped_size || file->direction != ruk_direction::read || !is_block_of_file(file, section) ||
        section->has(ruk_section::IN_MEMORY) || section->has(ruk_section::CONSTRUCTOR))
        return false;
    std::optional<ruk_mapping> mapped = ruk_mmap(file, section->filepos, size);
    if (mapped)
        section->mapped = std::move(*mapped);
    return mapped.has_value();
}

std::optional<std::vector<byte>> read_whole_section(ruk_file* file, ruk_section* section)
{
    if (!ruk_section_size_is_credible(file, section))
        return std::nullopt;
    std::vector<byte> bytes(ruk_section_limit(file, section));
    if (!ruk_get_section_contents(file, section, bytes, 0))
        return std::nullopt;
    return bytes;
}

} // namespace

uint32_t ruk_section_limit(const ruk_file* file, const ruk_section* section)
{
    // If a link shrinks a section from 0x120 to 0x100 bytes and keeps the old size in rawsize,
    // reading may still reach 0x120, while a file opened for writing is held to 0x100.
    return file->direction != ruk_direction::write && section->rawsize != 0 ? section->rawsize : section->size;
}

bool ruk_section_size_is_credible(ruk_file* file, const ruk_section* section)
{
    // What the file must hold of a section yet to be inflated is its compressed bytes, which must be able to
    // inflate to the size claimed; whether they do is seen when they are read.
    if (section->compress_status == ruk_compress_status::sized)
        return ruk_holds_block(file, section->filepos, section->compressed_size) &&
               (ruk_inflated_size_is_credible(section) || ruk_fail(ruk_error_type::bad_value));
    const uint32_t size = ruk_section_limit(file, section);
    if (is_block_of_file(file, section))
        return ruk_holds_block(file, section->filepos, size);
    // The file's length says nothing about these bytes, so a fixed bound stands in for it: exactly
    // 1 << 30 bytes pass, one more fails.
    return size <= max_unbacked_size || ruk_fail(ruk_error_type::no_memory);
}

bool ruk_get_section_contents(ruk_file* file, ruk_section* section, std::span<byte> buffer, ruk_position offset)
{
    const bool constructor = section->has(ruk_section::CONSTRUCTOR);
    if (!constructor && !lies_within(offset, buffer.size(), ruk_section_limit(file, section)))
        return ruk_fail(ruk_error_type::bad_value);
    // A CONSTRUCTOR section reads as zeros at whatever offset, as it skipped the range check. One
    // without HAS_CONTENTS also reads as zeros, but within its limit.
    if (buffer.empty() || constructor || !section->has(ruk_section::HAS_CONTENTS)) {
        std::ranges::fill(buffer, 0);
        return true;
    }

    const bool in_memory = section->has(ruk_section::IN_MEMORY);
    // Bytes in contents may be compressed or inflated once the compress status is not none, so
    // without IN_MEMORY they are passed over here and the format's reader decides.
    if (holds_contents(section, offset, buffer.size()) &&
        (in_memory || section->compress_status == ruk_compress_status::none)) {
        std::copy_n(section->contents.begin() + offset, buffer.size(), buffer.begin());
        return true;
    }
    if (!in_memory && section->compress_status == ruk_compress_status::none &&
        lies_within(offset, buffer.size(), static_cast<uint32_t>(section->mapped.size()))) {
        std::copy_n(section->mapped.bytes().begin() + offset, buffer.size(), buffer.begin());
        return true;
    }
    // The flag promised bytes that contents does not hold. Clearing it makes this call fail but
    // lets a later one reach the format's reader.
    if (in_memory) {
        section->flags &= ~ruk_section::IN_MEMORY;
        return ruk_fail(ruk_error_type::invalid_operation);
    }
    return file->target->get_section_contents(file, section, buffer, offset);
}

bool ruk_set_section_contents(ruk_file* file, ruk_section* section, std::span<const byte> data, ruk_position offset)
{
    if (!section->has(ruk_section::HAS_CONTENTS))
        return ruk_fail(ruk_error_type::no_contents);
    // Writing is bounded by size even where rawsize differs.
    if (!lies_within(offset, data.size(), section->size))
        return ruk_fail(ruk_error_type::bad_value);
    if (!file->writable())
        return ruk_fail(ruk_error_type::invalid_operation);
    if (!file->target->set_section_contents(file, section, data, offset))
        return false;

    // The copy in memory follows only after the format has taken the data, so a failed write
    // leaves it as it was. A caller may pass a piece of contents itself, which then needs no
    // copying.
    if (holds_contents(section, offset, data.size()) && data.data() != section->contents.data() + offset)
        std::ranges::copy(data, section->contents.begin() + offset);
    // From here on, making sections and setting sizes is refused for this file. Writing an empty
    // span has this effect too.
    file->output_has_begun = true;
    return true;
}

std::optional<std::span<const byte>> ruk_get_full_section_contents(ruk_file* file, ruk_section* section)
{
    const uint32_t limit = ruk_section_limit(file, section);
    // Contents in memory come first, then an existing mapping, then a new one. A limit of 0 passes
    // both tests and ends as an empty view, without reading.
    if (section->contents.size() < limit && (section->mapped.size() >= limit || map_whole_section(file, section)))
        return section->mapped.bytes().first(limit);
    if (section->contents.size() < limit) {
        const bool compressed = section->compress_status == ruk_compress_status::sized;
        std::optional<std::vector<byte>> bytes =
            compressed ? ruk_inflate_section(file, section) : read_whole_section(file, section);
        if (!bytes) {
            if (compressed)
                ruk_file_error(file, "unable to get decompressed section %s", ruk_display_name(section));
            return std::nullopt;
        }
        // Later calls find contents long enough and return the same bytes. The status changes
        // along with them, since sized would say that inflating is still to come.
        section->contents = std::move(*bytes);
        if (compressed)
            section->compress_status = ruk_compress_status::done;
    }
    return std::span<const byte>(section->contents).first(limit);
}

void ruk_release_mapped_pages(ruk_file* file)
{
    for (const ruk_section* section : file->sections)
        section->mapped.release_pages();
    // A format may hold mappings of its own beside those of the sections.
    if (file->format_data)
        file->format_data->release_mapped_pages();
}

std::optional<std::vector<byte>> ruk_malloc_and_get_section(ruk_file* file, ruk_section* section)
{
    // An uncompressed section is read into the caller's vector without filling contents, so no
    // second copy stays behind. A compressed one is inflated once into contents and copied from
    // there.
    if (section->compress_status == ruk_compress_status::none)
        return read_whole_section(file, section);
    const std::optional<std::span<const byte>> bytes = ruk_get_full_section_contents(file, section);
    if (!bytes)
        return std::nullopt;
    return std::vector<byte>(bytes->begin(), bytes->end());
}

bool ruk_generic_get_section_contents(ruk_file* file, ruk_section* section, std::span<byte> buffer, ruk_position offset)
{
    if (buffer.empty())
        return true;
    if (section->compress_status != ruk_compress_status::none) {
        ruk_file_error(file, "unable to get decompressed section %s", ruk_display_name(section));
        return ruk_fail(ruk_error_type::invalid_operation);
    }
    // Repeats the range check for callers that reach this reader directly, and reports another
    // error code than ruk_get_section_contents does.
    if (!lies_within(offset, buffer.size(), ruk_section_limit(file, section)))
        return ruk_fail(ruk_error_type::invalid_operation);
    return ruk_read_at(file, section->filepos + offset, buffer);
}

bool ruk_generic_set_section_contents(ruk_file* file, ruk_section* section, std::span<const byte> data,
                                      ruk_position offset)
{
    // Empty data succeeds without a seek, so filepos need not be settled yet. The range is not
    // checked here; ruk_set_section_contents does that before it calls the format.
    return data.empty() || (ruk_seek(file, section->filepos + offset) && ruk_write_all(file, data));
}

} // namespace kiv

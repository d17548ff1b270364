// Following and making the link to a separate debug file.
#include "ruk/debug_link.h"

#include "ruk/file.h"
#include "ruk/report.h"
#include "ruk/streams.h"
#include "ruk/target.h"
#include "utility/file_name.h"

#include <algorithm>
#include <zlib.h>

namespace kiv {

namespace {

// Reads, follows and writes the section that ties a stripped file to its debug file by base name
// and CRC-32. Following reads the link, then tries three directories until a file there has the
// recorded CRC. Making takes two calls: the section is first created with its size, and filled
// once the debug file exists, because the CRC is taken over that file's bytes. Both calls compute
// the layout with crc_offset, so the same base name must be given to both.
constexpr std::string_view section_name = ".gnu_debuglink";
constexpr size_t crc_size = 4;

// The CRC follows the name and its terminator at the next multiple of four.
size_t crc_offset(std::string_view name)
{
    // Adding 4 counts the terminator and rounds up in one step: a name of 10 characters gives 14 &
    // ~3 = 12, and one of 4 gives 8, so at least one zero byte follows the name.
    return (name.size() + 4) & ~size_t{3};
}

std::optional<uint32_t> crc_of_file(const std::string& path)
{
    const file_ptr stream = ruk_real_fopen(path, "r");
    if (!stream)
        return std::nullopt;
    uint32_t crc = 0;
    byte block[8192];
    while (const size_t count = std::fread(block, 1, sizeof block, stream.get()))
        crc = ruk_debuglink_crc32(crc, {block, count});
    return crc;
}

// With its final slash.
std::string directory_of(const std::string& path)
{
    return path.substr(0, path.rfind('/') + 1);
}

std::string below_debug_directory(std::string_view debug_directory, const std::string& directory)
{
    const bool needs_slash =
        debug_directory.size() > 1 && !debug_directory.ends_with('/') && !directory.starts_with('/');
    return std::string(debug_directory) + (needs_slash ? "/" : "") + directory;
}

} // namespace

ruk_section* ruk_create_debuglink_section(ruk_file* file, std::string_view debug_path)
{
    if (!file || debug_path.empty())
        return ruk_fail_null(ruk_error_type::invalid_operation);
    const std::string_view name = file_base_name(debug_path);
    // A file has at most one link, so a second section of the name is refused.
    if (ruk_get_section_by_name(file, section_name))
        return ruk_fail_null(ruk_error_type::invalid_operation);
    constexpr uint32_t flags = ruk_section::HAS_CONTENTS | ruk_section::READONLY | ruk_section::DEBUGGING;
    ruk_section* section = ruk_make_section_with_flags(file, section_name, flags);
    if (section && !ruk_set_section_size(file, section, static_cast<uint32_t>(crc_offset(name) + crc_size)))
        return nullptr;
    return section;
}

bool ruk_fill_debuglink_section(ruk_file* file, ruk_section* section, std::string_view debug_path)
{
    if (!file || !section || debug_path.empty())
        return ruk_fail(ruk_error_type::invalid_operation);
    const std::optional<uint32_t> crc = crc_of_file(std::string(debug_path));
    if (!crc)
        return ruk_fail(ruk_error_type::system_call);
    const std::string_view name = file_base_name(debug_path);
    // The vector starts as zeros, which gives the terminator and the padding before the CRC.
    std::vector<byte> contents(crc_offset(name) + crc_size);
    std::ranges::copy(name, contents.begin());
    store_u32(contents.data() + crc_offset(name), file->target->data_order(), *crc);
    return ruk_set_section_contents(file, section, contents, 0);
}

uint32_t ruk_debuglink_crc32(uint32_t crc, std::span<const byte> bytes)
{
    return bytes.empty() ? crc : static_cast<uint32_t>(crc32_z(crc, bytes.data(), bytes.size()));
}

std::optional<ruk_debug_link> ruk_get_debuglink(ruk_file* file)
{
    ruk_section* section = ruk_get_section_by_name(file, section_name);
    const std::optional<std::span<const byte>> bytes =
        section ? ruk_get_full_section_contents(file, section) : std::nullopt;
    if (!bytes)
        return std::nullopt;
    // Without a zero byte the name takes in the whole section, and the size check below then
    // fails.
    std::string name(bytes->begin(), std::ranges::find(*bytes, 0));
    if (name.empty())
        return ruk_fail_none(ruk_error_type::no_debug_section);
    if (crc_offset(name) + crc_size > bytes->size())
        return ruk_fail_none(ruk_error_type::bad_value);
    const uint32_t crc = load_u32(bytes->data() + crc_offset(name), file->target->data_order());
    return ruk_debug_link{std::move(name), crc};
}

std::optional<std::string> ruk_follow_debuglink(ruk_file* file, std::string_view debug_directory)
{
    if (file->filename.empty())
        return ruk_fail_none(ruk_error_type::invalid_operation);
    const std::optional<ruk_debug_link> link = ruk_get_debuglink(file);
    if (!link)
        return std::nullopt;

    const std::string beside = directory_of(file->filename);
    const std::string global = below_debug_directory(debug_directory, directory_of(resolve_real_path(file->filename)));
    // A file that cannot be opened gives no CRC, and an empty optional does not equal the recorded
    // one, so missing and mismatched files are passed over alike. For /usr/bin/prog and the debug
    // directory /usr/local/lib/debug, the last try is in /usr/local/lib/debug/usr/bin/.
    for (const std::string& directory : {beside, beside + ".debug/", global})
        if (crc_of_file(directory + link->name) == link->crc)
            return directory + link->name;
    return std::nullopt;
}

} // namespace kiv

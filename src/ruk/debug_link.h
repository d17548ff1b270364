// The ".gnu_debuglink" section, by which a stripped file names the file that holds its debugging information.
#pragma once

#include "ruk/types.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

// The standard CRC-32. Start from 0, and feed a result back in to go on with the next block.
uint32_t ruk_debuglink_crc32(uint32_t crc, std::span<const byte> bytes);

struct ruk_debug_link {
    std::string name;
    uint32_t crc;
};
std::optional<ruk_debug_link> ruk_get_debuglink(ruk_file* file);

// The path of the debug file: beside FILE, in ".debug" there, or below DEBUG_DIRECTORY.
std::optional<std::string> ruk_follow_debuglink(ruk_file* file, std::string_view debug_directory = ".");

// Makes the section that is to name the debug file at DEBUG_PATH, sized for its base name and checksum.
ruk_section* ruk_create_debuglink_section(ruk_file* file, std::string_view debug_path);
// Writes the base name and the checksum of the debug file, which must exist by now, into that section.
bool ruk_fill_debuglink_section(ruk_file* file, ruk_section* section, std::string_view debug_path);

} // namespace kiv

// The DWARF sections of a file. Each is read whole, once, when it is first needed.
#pragma once

#include "dwarf/reader.h"
#include "utility/byte_cursor.h"

#include <cstdint>
#include <span>
#include <string>

namespace kiv {

struct ruk_section;

// A position in a DWARF section.
using dwarf_offset = std::uint32_t;

struct dwarf2_section_info {
    ruk_section* section = nullptr; // null when the file has no such section
    std::span<const byte> buffer;   // inflated and relocated; empty until read, and after a failure to read
    bool readin = false;

    // These two are for a section that the file has.
    const std::string& file_name() const;
    const char* name() const;

    // Over the contents, which must have been read, in the file's byte order.
    byte_cursor cursor() const;

    // The text at an offset inside the contents. One that the section leaves unterminated is empty.
    const char* string_at(std::uint64_t offset) const;
};

bool section_is_named(const ruk_section* section, const dwarf2_section_names& names);

// The contents live as long as `owner`, even when the section is in one of its split files.
std::span<const byte> read_dwarf_section(objfile* owner, dwarf2_section_info& info);

} // namespace kiv

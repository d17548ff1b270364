// Compressed sections: "ZLIB", the inflated size as eight big-endian bytes, then one or more zlib streams.
#pragma once

#include "ruk/types.h"

#include <optional>
#include <span>
#include <vector>

namespace kiv {

bool ruk_is_section_compressed(ruk_file* file, ruk_section* section);

// From now on the section has its inflated size, and ruk_get_full_section_contents its inflated bytes.
bool ruk_init_section_decompress_status(ruk_file* file, ruk_section* section);
std::optional<std::vector<byte>> ruk_inflate_section(ruk_file* file, const ruk_section* section);

// From now on the section's size and contents are the compressed ones: of its own bytes, or of DATA.
bool ruk_init_section_compress_status(ruk_file* file, ruk_section* section);
bool ruk_compress_section_contents(ruk_section* section, std::span<const byte> data);

} // namespace kiv

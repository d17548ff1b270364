// Compressed sections, in two forms. The older is told by its bytes: "ZLIB", the inflated size as eight big-endian
// bytes, then one or more zlib streams. In the newer the section header marks the section compressed, and its bytes
// begin with a compression header of three words in the file's byte order (kind, inflated size, alignment); only
// kind 1, a zlib stream, can be inflated here.
#pragma once

#include "ruk/types.h"

#include <optional>
#include <span>
#include <vector>

namespace kiv {

constexpr uint32_t ruk_compress_zlib = 1;

struct ruk_compression_header {
    uint32_t kind = 0;
    uint32_t size = 0;      // inflated
    uint32_t alignment = 0; // of the inflated bytes
};
constexpr size_t ruk_compression_header_size = 12;
// The most that deflate makes of one byte.
constexpr uint64_t ruk_greatest_inflation_ratio = 1032;

// What became of inflating a compressed section's streams: which step failed, and zlib's code for it.
struct ruk_inflation {
    enum class failure { none, setting_up, inflating, concluding };
    failure failed = failure::none;
    int code = 0;

    explicit operator bool() const { return failed == failure::none; }
};

// Inflates the streams that follow a compressed section's header into OUTPUT, which they must fill exactly
// ("concluding" fails otherwise). The older form may have several streams, one after the other; the newer has one,
// which may be followed by padding.
ruk_inflation ruk_inflate_streams(std::span<const byte> input, std::span<byte> output, bool one_stream);

// The header of a section that the section header marks compressed; nothing for any other section or when the
// bytes are too few for it.
std::optional<ruk_compression_header> ruk_read_compression_header(ruk_file* file, ruk_section* section);

bool ruk_is_section_compressed(ruk_file* file, ruk_section* section);

// From now on the section has its inflated size (and, in the newer form, alignment), and ruk_get_full_section_contents
// its inflated bytes. A section of a kind that cannot be inflated fails with bad_value.
bool ruk_init_section_decompress_status(ruk_file* file, ruk_section* section);
// Whether the compressed bytes of a section set up so can inflate to its size at all.
bool ruk_inflated_size_is_credible(const ruk_section* section);
std::optional<std::vector<byte>> ruk_inflate_section(ruk_file* file, const ruk_section* section);

// From now on the section's size and contents are the compressed ones: of its own bytes, or of DATA.
bool ruk_init_section_compress_status(ruk_file* file, ruk_section* section);
bool ruk_compress_section_contents(ruk_section* section, std::span<const byte> data);

} // namespace kiv

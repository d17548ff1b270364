#include "utility/byte_cursor.h"

#include <algorithm>

namespace kiv {

std::string_view byte_cursor::string()
{
    const std::string_view text = text_of(rest());
    const std::size_t length = text.find('\0');
    if (length == std::string_view::npos) {
        fail();
        return "";
    }
    next_ += length + 1;
    return text.substr(0, length);
}

byte_cursor::leb128_number byte_cursor::long_leb128(bool is_signed)
{
    // Up to nine bytes hold 63 bits, of which none is dropped.
    std::uint64_t number = 0;
    for (const byte* at = next_; at != end_ && at - next_ < 9;) {
        const byte piece = *at++;
        const unsigned shift = static_cast<unsigned>(at - next_ - 1) * 7;
        number |= std::uint64_t{piece & 0x7fu} << shift;
        if (piece < 0x80) {
            next_ = at;
            return {is_signed ? static_cast<std::uint64_t>(sign_extend(number, shift + 7)) : number, true};
        }
    }
    return long_leb128_dropping(is_signed);
}

byte_cursor::leb128_number byte_cursor::long_leb128_dropping(bool is_signed)
{
    std::uint64_t number = 0;
    unsigned shift = 0;
    bool dropped_ones = false, dropped_zeros = false;
    while (!at_end()) {
        const byte piece = *next_++;
        const unsigned bits = piece & 0x7fu;
        // Of the seven bits, those that land at 64 and above are dropped.
        const unsigned kept = shift < 64 ? std::min(64 - shift, 7u) : 0;
        if (kept != 0)
            number |= std::uint64_t{bits} << shift;
        if (kept < 7) {
            const unsigned dropped = bits >> kept;
            dropped_ones = dropped_ones || dropped != 0;
            dropped_zeros = dropped_zeros || dropped != (0x7fu >> kept);
        }
        shift = std::min(shift + 7, 64u + 7);
        if (piece < 0x80) {
            if (is_signed && shift < 64)
                return {static_cast<std::uint64_t>(sign_extend(number, shift)), true};
            const bool negative = is_signed && number >> 63 != 0;
            return {number, negative ? !dropped_zeros : !dropped_ones};
        }
    }
    fail();
    return {0, true};
}

} // namespace kiv

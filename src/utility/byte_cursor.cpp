#include "utility/byte_cursor.h"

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

std::uint64_t byte_cursor::long_leb128(bool is_signed)
{
    std::uint64_t number = 0;
    unsigned shift = 0;
    while (!at_end()) {
        const byte piece = *next_++;
        if (shift < 64) {
            number |= std::uint64_t{piece & 0x7fu} << shift;
            shift += 7;
        }
        if (piece < 0x80)
            return is_signed && shift < 64 ? static_cast<std::uint64_t>(sign_extend(number, shift)) : number;
    }
    fail();
    return 0;
}

} // namespace kiv

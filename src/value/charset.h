// The host's and the target's character sets, and conversion between them.
//
// Characters pass through the intermediate set "wchar_t", which has one byte for each character.
#pragma once

#include "utility/byte_order.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace kiv {

struct kivarch;

inline constexpr std::string_view intermediate_charset = "wchar_t";

std::string_view host_charset();
std::string_view target_charset(kivarch* arch);
std::string_view target_wide_charset(kivarch* arch);

// Reads what follows a backslash and returns the target character that it stands for: 0 at the end of the text, and
// nothing for an escaped newline.
std::optional<int> parse_escape_sequence(kivarch* arch, std::string_view& text);

enum transliteration {
    TRANSLIT_NONE,   // a character that cannot be converted is an error
    TRANSLIT_ESCAPE, // its bytes become octal escapes
};

// Text in a character set. The UTF-16 and UTF-32 sets know their own units; in the others a character takes one
// unit of `width` bytes in `order`, which is how the target's wchar_t is described.
struct encoding {
    std::string_view name;
    unsigned width = 1;
    byte_order order = byte_order::big;
};

// Appends the converted bytes to `output`.
void convert_between_encodings(const encoding& from, const encoding& to, std::span<const byte> bytes,
                               std::string& output, transliteration mode);

enum wchar_result { WCHAR_OK, WCHAR_INVALID, WCHAR_INCOMPLETE, WCHAR_EOF };

// Steps through encoded text one character at a time.
class wchar_iterator {
public:
    struct step {
        wchar_result result;
        byte character;               // for WCHAR_OK
        std::span<const byte> source; // the input that this step consumed
    };

    wchar_iterator(std::span<const byte> bytes, const encoding& from);
    step next();

private:
    std::span<const byte> rest_;
    encoding units_;
};

} // namespace kiv

// The decimal32, decimal64 and decimal128 formats of IEEE 754-2008, with densely packed coefficients.
//
// An encoding is a big-endian string of 4, 8 or 16 bytes. Every bit pattern is a number, and a number that does not
// fit is rounded in the context's mode, to which the conditions are added.
#pragma once

#include "decimal/number.h"

#include <span>
#include <string>
#include <string_view>

namespace kiv {

// The size of the span chooses the format; it must be one of the three.
void decimal_encoding_from_number(std::span<unsigned char> encoding, const dec_number& number, dec_context& context);
void decimal_encoding_from_string(std::span<unsigned char> encoding, std::string_view text, dec_context& context);
dec_number decimal_encoding_to_number(std::span<const unsigned char> encoding);
std::string decimal_encoding_to_string(std::span<const unsigned char> encoding);
bool decimal_encoding_is_canonical(std::span<const unsigned char> encoding);
void decimal_encoding_make_canonical(std::span<unsigned char> encoding);

} // namespace kiv

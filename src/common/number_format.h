// Numbers and addresses as text, and back.
#pragma once

#include "common/basic_types.h"

#include <optional>
#include <string>
#include <string_view>

namespace kiv {

struct kivarch;
struct ui_file;

// Digits alone. A size of 2 or 4 bytes takes that much of the value; any other size takes all of it.
std::string hex_fixed_width(ulongest number, int size);
std::string hex_minimal(ulongest number, int size);

// With "0x".
std::string hex_string_64(ulongest number);
std::string hex_string_32(std::uint32_t number);
std::string hex_string_fixed_32(std::uint32_t number);
std::string hex_string_custom(ulongest number, int least_digits);
std::string address_hex_string(core_addr address);
// A name for one of the debugger's own objects in traces and dumps: the same object always has the same name, and
// the names are numbered in the order in which they are first printed, so that no output depends on where the host
// happened to put anything. A null pointer is "0x0".
std::string host_address_string(const void* pointer);
// The number of that name.
ulongest host_address_number(const void* pointer);

// The width in bits of the architecture's addresses; the architecture module fills it in.
inline int (*address_width_of)(const kivarch* arch) = nullptr;

// Cut to the architecture's address width.
std::string format_target_address(kivarch* arch, core_addr address);
std::string format_target_address_padded(kivarch* arch, core_addr address);

// The end of a range, just past its last byte. That of a range that ends with memory is shown as the number that it is,
// not as the address 0 that it would wrap round to.
std::string format_target_end(kivarch* arch, ulongest end);
std::string format_target_end_padded(kivarch* arch, ulongest end);

std::string unsigned_decimal_string(ulongest number);
std::string signed_decimal_string(longest number);

// The radix is 8, 10 or 16; `width` is the least number of digits; C syntax adds the "0" or "0x".
std::string integer_to_string(longest number, int radix, bool is_signed, int width, bool c_syntax);

// Decimal, or hexadecimal after "0x"; anything else is an error.
core_addr parse_address_string(std::string_view text);

// Reads white space, a sign and digits from the front of `text`; no digits give 0. Base 0 goes by the prefix, as in C.
// Nothing, with errno set, for a base outside 2 to 36 or a number that does not fit 64 bits.
std::optional<ulongest> parse_unsigned_with_base(std::string_view& text, int base);

int parse_process_id(std::string_view args);

// `alignment` is a power of two.
ulongest align_up(ulongest number, int alignment);
ulongest align_down(ulongest number, int alignment);

} // namespace kiv

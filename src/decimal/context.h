// The environment of decimal arithmetic: precision, exponent range, rounding, and the conditions met so far.
#pragma once

#include <cstdint>
#include <string_view>

namespace kiv {

enum class dec_rounding {
    ceiling,
    up,
    half_up,
    half_even,
    half_down,
    down,
    floor,
    zero_five_up, // toward zero, unless that leaves a last digit of 0 or 5
};

// A set of the conditions below.
using dec_status = std::uint32_t;

inline constexpr dec_status dec_conversion_syntax = 0x1;
inline constexpr dec_status dec_division_by_zero = 0x2;
inline constexpr dec_status dec_division_impossible = 0x4;
inline constexpr dec_status dec_division_undefined = 0x8;
inline constexpr dec_status dec_insufficient_storage = 0x10;
inline constexpr dec_status dec_inexact = 0x20;
inline constexpr dec_status dec_invalid_context = 0x40;
inline constexpr dec_status dec_invalid_operation = 0x80;
inline constexpr dec_status dec_overflow = 0x200;
inline constexpr dec_status dec_clamped = 0x400;
inline constexpr dec_status dec_rounded = 0x800;
inline constexpr dec_status dec_subnormal = 0x1000;
inline constexpr dec_status dec_underflow = 0x2000;

// The conditions that IEEE 754 calls "invalid operation". Each makes the result a quiet NaN.
inline constexpr dec_status dec_invalid_operation_group = dec_conversion_syntax | dec_division_impossible |
                                                          dec_division_undefined | dec_insufficient_storage |
                                                          dec_invalid_context | dec_invalid_operation;
inline constexpr dec_status dec_default_traps =
    dec_invalid_operation_group | dec_division_by_zero | dec_overflow | dec_underflow;

inline constexpr std::int32_t dec_max_digits = 999'999'999; // also the limit of emax and of -emin
inline constexpr std::int32_t dec_max_math = 999'999;       // the same for exp, logarithms and non-integer powers

struct dec_context {
    std::int32_t digits;
    std::int32_t emax; // the range of a normal number's adjusted exponent
    std::int32_t emin;
    dec_rounding round;
    dec_status traps;  // the conditions that raise SIGFPE
    dec_status status; // operations only ever add to it
    bool clamp;        // keep exponents at or below emax - digits + 1, as the interchange formats need
};

// KIND is 32, 64 or 128 for an interchange format's context, which traps nothing, or 0 for the base context.
dec_context& dec_context_default(dec_context& context, int kind);

void dec_context_set_status(dec_context& context, dec_status conditions);
void dec_context_set_status_quiet(dec_context& context, dec_status conditions);

// The status as a whole, or the conditions of it that a mask picks. A saved status is such a part, to be put back.
inline void dec_context_clear_status(dec_context& context, dec_status mask)
{
    context.status &= ~mask;
}
inline dec_status dec_context_get_status(const dec_context& context)
{
    return context.status;
}
inline dec_context& dec_context_zero_status(dec_context& context)
{
    context.status = 0;
    return context;
}
inline dec_status dec_context_save_status(const dec_context& context, dec_status mask)
{
    return context.status & mask;
}
inline dec_context& dec_context_restore_status(dec_context& context, dec_status saved, dec_status mask)
{
    context.status = (saved & mask) | (context.status & ~mask);
    return context;
}
inline bool dec_context_test_saved_status(dec_status saved, dec_status mask)
{
    return (saved & mask) != 0;
}
inline bool dec_context_test_status(const dec_context& context, dec_status mask)
{
    return dec_context_test_saved_status(context.status, mask);
}

inline dec_rounding dec_context_get_rounding(const dec_context& context)
{
    return context.round;
}
inline dec_context& dec_context_set_rounding(dec_context& context, dec_rounding round)
{
    context.round = round;
    return context;
}

// 0 when the byte order the library was built for is the machine's; otherwise 1, said on the standard error unless
// QUIET.
int dec_context_test_endian(bool quiet);

// The name of the one condition in the status, or "No status", or "Multiple status".
const char* dec_context_status_to_string(const dec_context& context);

// Both answer false for a text that names no condition.
bool dec_context_set_status_from_string(dec_context& context, std::string_view text);
bool dec_context_set_status_from_string_quiet(dec_context& context, std::string_view text);

} // namespace kiv

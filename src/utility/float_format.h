// The layouts of floating-point numbers in memory, and conversions between any of them and the host's double.
#pragma once

#include "utility/byte_order.h"

#include <cstdint>
#include <span>

namespace kiv {

enum floatformat_byteorder {
    floatformat_little,
    floatformat_big,
    floatformat_littlebyte_bigword, // callers bring such images to big order first
    floatformat_vax,
};

enum class floatformat_intbit { stored, implicit };

// Bits are numbered from the most significant one of the whole value, whatever the byte order.
struct floatformat {
    floatformat_byteorder byteorder;
    unsigned totalsize; // in bits
    unsigned sign_start;
    unsigned exp_start;
    unsigned exp_len;
    int exp_bias;
    unsigned exp_nan; // the stored exponent of infinities and NaNs
    unsigned man_start;
    unsigned man_len;
    floatformat_intbit intbit;
    const char* name;
    bool (*is_valid)(const floatformat& format, std::span<const byte> image);
    // For a number that is the sum of two smaller ones, the format of each; the fields above describe the first.
    const floatformat* split_half;
};

extern const floatformat floatformat_ieee_half_big, floatformat_ieee_half_little;
extern const floatformat floatformat_ieee_single_big, floatformat_ieee_single_little;
extern const floatformat floatformat_ieee_double_big, floatformat_ieee_double_little;
extern const floatformat floatformat_ieee_double_littlebyte_bigword;
extern const floatformat floatformat_vax_f, floatformat_vax_d, floatformat_vax_g;
extern const floatformat floatformat_i387_ext, floatformat_m68881_ext, floatformat_i960_ext;
extern const floatformat floatformat_m88110_ext, floatformat_m88110_ext_harris;
extern const floatformat floatformat_arm_ext_big, floatformat_arm_ext_littlebyte_bigword;
extern const floatformat floatformat_ia64_spill_big, floatformat_ia64_spill_little;
extern const floatformat floatformat_ia64_quad_big, floatformat_ia64_quad_little;
extern const floatformat floatformat_ibm_long_double;

// An image holds at least `totalsize` / 8 bytes.
double floatformat_to_double(const floatformat& format, std::span<const byte> image);

// Truncates the mantissa; a value too large for the format becomes infinity.
void floatformat_from_double(const floatformat& format, double value, std::span<byte> image);

bool float_format_is_valid(const floatformat& format, std::span<const byte> image);

// Fields of at most 32 bits. Every order but `floatformat_little` is taken as big-endian.
std::uint32_t floatformat_get_field(std::span<const byte> image, floatformat_byteorder order, unsigned total_bits,
                                    unsigned start, unsigned length);
void floatformat_put_field(std::span<byte> image, floatformat_byteorder order, unsigned total_bits, unsigned start,
                           unsigned length, std::uint32_t value);

bool floatformat_mantissa_bits_set(const floatformat& format, std::span<const byte> image);

} // namespace kiv

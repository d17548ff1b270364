// The target's binary floating-point numbers. Images are decoded by their description, never by the host's hardware.
#pragma once

#include "utility/byte_order.h"

#include <optional>
#include <span>
#include <string>

namespace kiv {

struct floatformat;
struct type;

using host_double = double;

// One format in both byte orders: the form in which types and architectures hold formats.
struct floatformat_pair {
    const floatformat* big;
    const floatformat* little;

    const floatformat* in_order(byte_order order) const { return order == byte_order::little ? little : big; }
};

extern const floatformat_pair ieee_half_formats;
extern const floatformat_pair ieee_single_formats;
extern const floatformat_pair ieee_double_formats;
extern const floatformat_pair arm_ext_formats;
extern const floatformat_pair i387_ext_formats;
extern const floatformat_pair ibm_long_double_formats;

enum float_kind { float_nan, float_infinite, float_zero, float_normal, float_subnormal };

// A NaN is read as a quiet host NaN with its sign and the leading bits of its payload.
host_double floatformat_to_doublest(const floatformat& format, std::span<const byte> image);

// Rounds to nearest, with gradual underflow and overflow to infinity. A NaN is stored quiet, with its sign and as
// much of its payload as the format holds, aligned at the most significant end.
void floatformat_from_doublest(const floatformat& format, host_double number, std::span<byte> image);
bool floatformat_is_negative(const floatformat& format, std::span<const byte> image);
// Reverses the sign and nothing else, so that a NaN keeps its payload and stays as quiet or signalling as it was.
void floatformat_negate(const floatformat& format, std::span<byte> image);
float_kind floatformat_classify(const floatformat& format, std::span<const byte> image);

// In hexadecimal; none for a format without NaNs.
std::optional<std::string> floatformat_mantissa(const floatformat& format, std::span<const byte> image);

const floatformat& floatformat_from_type(const type* float_type);
host_double extract_typed_float(std::span<const byte> image, const type* float_type);
void store_typed_float(std::span<byte> image, const type* float_type, host_double number);
void convert_typed_floating(std::span<const byte> from, const type* from_type, std::span<byte> to, const type* to_type);

} // namespace kiv

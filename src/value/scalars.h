// Numbers out of target bytes and values, and back.
#pragma once

#include "value/value.h"

#include <optional>
#include <span>

namespace kiv {

// Reading. The bytes start at the object and may go on beyond it.

longest unpack_long(type* t, std::span<const byte> bytes);
core_addr unpack_pointer(type* t, std::span<const byte> bytes);

// None when the bytes are not a valid number of the type's format.
std::optional<double> unpack_double(type* t, std::span<const byte> bytes);

longest value_as_long(value* v);
double value_as_double(value* v);
core_addr value_as_address(value* v);

// Towards zero. A number beyond the range gives its nearest end, and a NaN gives 0.
longest truncate_to_longest(double number);

// Refuses a number that does not fit.
int longest_to_int(longest number);

// Bit-fields. A bit size of 0 stands for the whole type. The forms that take a value give none for bits that are
// unavailable in it, or for a field that its type cannot hold; their offsets count from the start of its buffer.

// False for a bit size that is negative as a 32-bit number, or wider than its type: damaged debug information.
bool bit_size_fits_type(type* field_type, std::uint32_t bitsize);

longest unpack_bits_as_long(type* field_type, std::span<const byte> bytes, int bitpos, int bitsize);
longest unpack_field_as_long(type* aggregate, std::span<const byte> bytes, int fieldno);
std::optional<longest> unpack_value_bits_as_long(type* field_type, const value* whole, int offset, int bitpos,
                                                 int bitsize);
std::optional<longest> unpack_value_field_as_long(type* aggregate, const value* whole, int offset, int fieldno);

// Storing.

void pack_long(std::span<byte> bytes, type* t, longest number);
void store_bitfield(type* t, std::span<byte> bytes, longest number, int bitpos, int bitsize);

// New values, none of them an lvalue.

value* value_from_longest(type* t, longest number);
value* value_from_ulongest(type* t, ulongest number);
value* value_from_pointer(type* t, core_addr address);
value* value_from_double(type* t, double number);
value* value_from_bytes(type* t, std::span<const byte> bytes);
value* value_one(type* t);

} // namespace kiv

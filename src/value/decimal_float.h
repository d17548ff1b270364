// The target's decimal floating-point numbers: the bridge from values to the decimal library.
#pragma once

#include "expr/opcodes.h"
#include "utility/byte_order.h"

#include <span>
#include <string>
#include <string_view>

namespace kiv {

struct value;

// An encoding of 4, 8 or 16 bytes to read, and room for one.
struct decimal_source {
    std::span<const byte> bytes;
    byte_order order;
};

struct decimal_destination {
    std::span<byte> bytes;
    byte_order order;
};

// The contents of a value of a decimal type.
decimal_source decimal_contents(value* v);
decimal_destination decimal_contents_raw(value* v);

std::string decimal_to_text(decimal_source number);
double decimal_to_host_double(decimal_source number);
void decimal_from_text(decimal_destination result, std::string_view text);
void decimal_from_integer_value(value* integer, decimal_destination result);
void decimal_from_float_value(value* binary_float, decimal_destination result);
void decimal_convert_length(decimal_source number, decimal_destination result);

void decimal_binary_op(exp_opcode op, decimal_source x, decimal_source y, decimal_destination result);
bool decimal_zero_p(decimal_source number);
int decimal_compare_values(decimal_source x, decimal_source y);

} // namespace kiv

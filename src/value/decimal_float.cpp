// The target's decimal floating-point numbers, computed by the decimal library on big-endian encodings.

#include "value/decimal_float.h"

#include "common/errors.h"
#include "decimal/interchange.h"
#include "value/scalars.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace kiv {

namespace {

void check_length(std::size_t length)
{
    if (length != 4 && length != 8 && length != 16)
        throw_formatted_error("Unknown decimal floating point type.");
}

// Between the target's order and the library's, either way.
void exchange_byte_order(std::span<byte> encoding, byte_order order)
{
    if (order == byte_order::little)
        std::ranges::reverse(encoding);
}

std::vector<byte> in_library_order(decimal_source number)
{
    check_length(number.bytes.size());
    std::vector<byte> encoding(number.bytes.begin(), number.bytes.end());
    exchange_byte_order(encoding, number.order);
    return encoding;
}

dec_context context_for_length(std::size_t length)
{
    check_length(length);
    dec_context context;
    dec_context_default(context, 8 * length);
    context.traps = 0;
    return context;
}

// Overflow, underflow and division by zero give infinities and zeros, as in binary arithmetic, and are no errors.
void decimal_check_status(dec_context context)
{
    context.status &= dec_invalid_operation_group;
    if (context.status)
        throw_formatted_error("Cannot perform operation: %s", dec_context_status_to_string(context));
}

dec_number decimal_decode_number(decimal_source number)
{
    return decimal_encoding_to_number(in_library_order(number));
}

void decimal_encode_number(const dec_number& number, decimal_destination result)
{
    dec_context context = context_for_length(result.bytes.size());
    decimal_encoding_from_number(result.bytes, number, context);
    exchange_byte_order(result.bytes, result.order);
}

dec_number compute(exp_opcode op, const dec_number& x, const dec_number& y, dec_context& context)
{
    switch (op) {
    case BINOP_ADD: return dec_number_add(x, y, context);
    case BINOP_SUB: return dec_number_subtract(x, y, context);
    case BINOP_MUL: return dec_number_multiply(x, y, context);
    case BINOP_DIV: return dec_number_divide(x, y, context);
    case BINOP_EXP: return dec_number_power(x, y, context);
    default: KIV_INTERNAL_ERROR("Unknown decimal floating point operation.");
    }
}

} // namespace

decimal_source decimal_contents(value* v)
{
    return {value_contents(v), type_byte_order(value_type(v))};
}

decimal_destination decimal_contents_raw(value* v)
{
    return {value_contents_raw(v), type_byte_order(value_type(v))};
}

std::string decimal_to_text(decimal_source number)
{
    return decimal_encoding_to_string(in_library_order(number));
}

double decimal_to_host_double(decimal_source number)
{
    return std::strtod(decimal_to_text(number).c_str(), nullptr);
}

void decimal_from_text(decimal_destination result, std::string_view text)
{
    dec_context context = context_for_length(result.bytes.size());
    decimal_encoding_from_string(result.bytes, text, context);
    exchange_byte_order(result.bytes, result.order);
    decimal_check_status(context);
}

void decimal_from_integer_value(value* integer, decimal_destination result)
{
    type* t = check_typedef(value_type(integer));
    if (t->length > 4)
        throw_formatted_error("Conversion of large integer to a decimal floating type is not supported.");
    longest number = value_as_long(integer);
    decimal_encode_number(t->is_unsigned() ? dec_number_from_uint32(number) : dec_number_from_int32(number), result);
}

void decimal_from_float_value(value* binary_float, decimal_destination result)
{
    decimal_from_text(result, string_printf("%.30g", value_as_double(binary_float)));
}

void decimal_convert_length(decimal_source number, decimal_destination result)
{
    decimal_encode_number(decimal_decode_number(number), result);
}

void decimal_binary_op(exp_opcode op, decimal_source x, decimal_source y, decimal_destination result)
{
    dec_context context = context_for_length(result.bytes.size());
    dec_number outcome = compute(op, decimal_decode_number(x), decimal_decode_number(y), context);
    decimal_check_status(context);
    decimal_encode_number(outcome, result);
}

bool decimal_zero_p(decimal_source number)
{
    return decimal_decode_number(number).is_zero();
}

int decimal_compare_values(decimal_source x, decimal_source y)
{
    dec_context context = context_for_length(std::max(x.bytes.size(), y.bytes.size()));
    dec_number order = dec_number_compare(decimal_decode_number(x), decimal_decode_number(y), context);
    decimal_check_status(context);
    if (order.is_nan())
        throw_formatted_error("Comparison with an invalid number (NaN).");
    return order.is_zero() ? 0 : order.negative ? -1 : 1;
}

} // namespace kiv

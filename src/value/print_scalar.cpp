// Printing scalars: in their natural form, under a format letter, and as raw bytes when they are too wide for the host.

#include "arch/kivarch.h"
#include "arch/target_integers.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "lang/demangle_settings.h"
#include "lang/language.h"
#include "target/target.h"
#include "ui/output.h"
#include "value/builtin_types.h"
#include "value/decimal_float.h"
#include "value/print.h"
#include "value/print_address.h"
#include "value/scalars.h"
#include "value/target_float.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <bit>
#include <vector>

namespace kiv {

namespace {

std::vector<byte> most_significant_first(std::span<const byte> bytes, byte_order order)
{
    std::vector<byte> ordered(bytes.begin(), bytes.end());
    if (order == byte_order::little)
        std::ranges::reverse(ordered);
    return ordered;
}

// By long division; at least `least` digits. The quotient loses its leading zeros as it goes, and a number of many
// bytes may be interrupted.
std::string digits_of_bytes(std::span<const byte> bytes, byte_order order, unsigned radix, std::size_t least)
{
    std::vector<byte> number = most_significant_first(bytes, order);
    std::size_t first = 0;
    std::string digits;
    for (;;) {
        while (first < number.size() && number[first] == 0)
            ++first;
        if (digits.size() >= least && first == number.size())
            break;
        check_quit();
        unsigned remainder = 0;
        for (byte& b : std::span(number).subspan(first)) {
            unsigned dividend = remainder << 8 | b;
            b = dividend / radix;
            remainder = dividend % radix;
        }
        digits += "0123456789abcdef"[remainder];
    }
    std::ranges::reverse(digits);
    return digits;
}

// False for a letter that has no form for integers of any length.
bool print_wide_integer(std::span<const byte> bytes, type* t, char letter, ui_file& stream)
{
    byte_order order = type_byte_order(t);
    switch (letter) {
    case 'o': print_octal_of_bytes(stream, bytes, order); return true;
    case 'd':
    case 'u': print_decimal_of_bytes(stream, bytes, order); return true;
    case 't': print_bits_of_bytes(stream, bytes, order); return true;
    case 'x': print_hex_of_bytes(stream, bytes, order); return true;
    case 'c': print_chars_of_bytes(stream, t, bytes, order); return true;
    default: return false;
    }
}

int bits_of_size_letter(char size)
{
    std::size_t position = std::string_view("bhwg").find(size);
    if (position == std::string_view::npos)
        throw_formatted_error("Undefined output size \"%c\".", size);
    return 8 << position;
}

// The bytes that a number of the type takes: a pointer's are the address's.
unsigned own_length(const type* t)
{
    return t->code() == TYPE_CODE_PTR ? kivarch_addr_bit(get_type_arch(t)) / 8 : t->length;
}

// The bit pattern of the number at the width of its type.
ulongest own_bits(longest number, const type* t)
{
    const unsigned length = own_length(t);
    return length < sizeof(longest) ? number & ((ulongest{1} << 8 * length) - 1) : number;
}

// The same bits read as a signed number of that width, as /d shows them whatever the type's sign: a register of all
// ones is -1 at any width.
longest signed_at_own_width(ulongest bits, const type* t)
{
    const unsigned length = own_length(t);
    return length > 0 && length < sizeof(longest) ? sign_extend(bits, 8 * length) : static_cast<longest>(bits);
}

void print_binary(ulongest bits, char size, ui_file& stream)
{
    std::string digits;
    for (int bit = size ? bits_of_size_letter(size) : std::max<int>(std::bit_width(bits), 1); bit-- > 0;)
        digits += bits >> bit & 1 ? '1' : '0';
    filtered_fputs(digits, stream);
}

void print_as_character(longest number, const type* t, value_print_settings settings, ui_file& stream)
{
    const builtin_type_set& builtin = arch_builtin_types(get_type_arch(t));
    // The letter asked for a character: the output radix must not turn it back into a number.
    settings.format = 0;
    settings.output_format = 0;
    value_print(
        value_from_longest(t->is_unsigned() ? builtin.builtin_true_unsigned_char : builtin.builtin_true_char, number),
        stream, settings);
}

// False for an ordinary number.
bool print_special_float(std::span<const byte> bytes, const floatformat& format, ui_file& stream)
{
    float_kind kind = floatformat_classify(format, bytes);
    const char* sign = floatformat_is_negative(format, bytes) ? "-" : "";
    if (kind == float_nan)
        filtered_fprintf(stream, "%snan(0x%s)", sign, *floatformat_mantissa(format, bytes));
    else if (kind == float_infinite)
        filtered_fprintf(stream, "%sinf", sign);
    return kind == float_nan || kind == float_infinite;
}

} // namespace

void print_longest(ui_file& stream, char letter, bool c_form, longest number)
{
    std::string text;
    switch (letter) {
    case 'd':
    case 'u': text = integer_to_string(number, 10, letter == 'd', 0, true); break;
    case 'x': text = integer_to_string(number, 16, false, 0, c_form); break;
    case 'o': text = integer_to_string(number, 8, false, 0, c_form); break;
    default: text = integer_to_string(number, 16, false, bits_of_size_letter(letter) / 4, true); break;
    }
    filtered_fputs(text, stream);
}

void print_integer_value(type* t, std::span<const byte> bytes, ui_file& stream)
{
    t = check_typedef(t);
    bytes = contents_part(bytes, 0, t->length);
    if (bytes.size() <= sizeof(longest)) {
        print_longest(stream, t->is_unsigned() ? 'u' : 'd', false, unpack_long(t, bytes));
        return;
    }
    std::optional<ulongest> small = extract_long_unsigned_integer(bytes, type_byte_order(t));
    if (small && t->is_unsigned())
        print_longest(stream, 'u', false, *small);
    else
        print_hex_of_bytes(stream, bytes, type_byte_order(t));
}

void print_float_value(std::span<const byte> bytes, type* t, ui_file& stream)
{
    t = check_typedef(t);
    bytes = contents_part(bytes, 0, t->length);
    if (t->code() == TYPE_CODE_FLT && print_special_float(bytes, floatformat_from_type(t), stream))
        return;
    if (std::optional<double> number = unpack_double(t, bytes))
        filtered_fprintf(stream, "%.*g", t->length < sizeof(double) ? 9 : 17, *number);
    else
        filtered_fputs("<invalid float value>", stream);
}

void print_decimal_float_value(std::span<const byte> bytes, type* t, ui_file& stream)
{
    filtered_fputs(decimal_to_text({contents_part(bytes, 0, t->length), type_byte_order(t)}), stream);
}

void print_flags_value(type* t, std::span<const byte> bytes, ui_file& stream)
{
    ulongest bits = unpack_long(t, bytes);
    filtered_fputs("[ ", stream);
    for (int i = 0; i < std::min(t->nfields(), 64); ++i) {
        const field& flag = t->fields()[i];
        if (flag.bitpos() != -1 && (bits >> i & 1))
            filtered_fputs(flag.name ? string_printf("%s ", flag.name) : string_printf("#%d ", i), stream);
    }
    filtered_fputs("]", stream);
}

void print_function_pointer(const value_print_settings& settings, kivarch* arch, core_addr address, ui_file& stream)
{
    core_addr entry = kivarch_convert_from_func_ptr_addr(arch, address, &current_target);
    if (settings.addresses && entry != address)
        filtered_fprintf(stream, "@%s: ", format_target_address(arch, address));
    print_address_demangled(settings, arch, entry, stream, demangle);
}

type* float_type_of_length(type* t)
{
    const builtin_type_set& builtin = arch_builtin_types(get_type_arch(t));
    for (type* candidate : {builtin.builtin_float, builtin.builtin_double, builtin.builtin_long_double})
        if (candidate->length == t->length)
            return candidate;
    return t;
}

void val_print_scalar_formatted(const value_view& object, const value_print_settings& settings, char size,
                                ui_file& stream)
{
    if (settings.format == 's') {
        value_print_settings natural = settings;
        natural.format = 0;
        natural.deref_refs = false;
        val_print(object, stream, 0, natural, current_language);
    } else if (value_contents_check_validity(object, stream)) {
        print_scalar_formatted(object.bytes(), object.type, settings, size, stream);
    }
}

void print_scalar_formatted(std::span<const byte> bytes, type* t, const value_print_settings& settings, char size,
                            ui_file& stream)
{
    KIV_ASSERT(settings.format != 0 && settings.format != 's');
    t = check_typedef(t);
    bytes = contents_part(bytes, 0, t->length);
    if (t->length > sizeof(longest) && (t->code() == TYPE_CODE_INT || t->code() == TYPE_CODE_ENUM) &&
        print_wide_integer(bytes, t, settings.format, stream))
        return;
    if (settings.format == 'f') {
        // Only integers are reinterpreted: a floating value keeps its own format, so that a decimal one is not
        // read as a binary float of the same size.
        if (t->code() == TYPE_CODE_DECFLOAT)
            return print_decimal_float_value(bytes, t, stream);
        return print_float_value(bytes, t->code() == TYPE_CODE_FLT ? t : float_type_of_length(t), stream);
    }

    longest number = unpack_long(t, bytes);
    ulongest bits = own_bits(number, t);
    switch (settings.format) {
    case 'd': return print_longest(stream, 'd', true, t->is_unsigned() ? signed_at_own_width(bits, t) : number);
    case 'u': return print_longest(stream, 'u', true, bits);
    case 'x': return print_longest(stream, size ? size : 'x', true, bits);
    case 'o': return print_longest(stream, bits ? 'o' : 'u', true, bits);
    case 't': return print_binary(bits, size, stream);
    case 'c': return print_as_character(bits, t, settings, stream);
    case 'a': return print_address(get_type_arch(t), static_cast<core_addr>(number), stream);
    default: throw_formatted_error("Undefined output format \"%c\".", settings.format);
    }
}

void print_bits_of_bytes(ui_file& stream, std::span<const byte> bytes, byte_order order)
{
    filtered_fputs(digits_of_bytes(bytes, order, 2, 8 * bytes.size()), stream);
}

void print_octal_of_bytes(ui_file& stream, std::span<const byte> bytes, byte_order order)
{
    filtered_fputs("0" + digits_of_bytes(bytes, order, 8, (8 * bytes.size() + 2) / 3), stream);
}

void print_decimal_of_bytes(ui_file& stream, std::span<const byte> bytes, byte_order order)
{
    filtered_fputs(digits_of_bytes(bytes, order, 10, 1), stream);
}

void print_hex_of_bytes(ui_file& stream, std::span<const byte> bytes, byte_order order)
{
    filtered_fputs("0x" + digits_of_bytes(bytes, order, 16, 2 * bytes.size()), stream);
}

void print_chars_of_bytes(ui_file& stream, type* t, std::span<const byte> bytes, byte_order order)
{
    std::vector<byte> characters = most_significant_first(bytes, order);
    bool started = false;
    for (std::size_t i = 0; i < characters.size(); ++i) {
        started |= characters[i] != 0 || i + 1 == characters.size();
        if (started)
            current_language->la_emit_char(characters[i], arch_builtin_types(get_type_arch(t)).builtin_char, stream,
                                           '\'');
    }
}

} // namespace kiv

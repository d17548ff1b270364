/*
 * Turns numbers and addresses into text and reads them back. Target addresses are first cut to the
 * architecture's width, then go through the same hexadecimal writers as plain numbers. Of the
 * parsers, parse_address_string throws on a bad character, while parse_unsigned_with_base reports
 * through errno and an empty result and advances the caller's text, so that parse_process_id can
 * check what is left.
 */
#include "common/number_format.h"

#include "common/errors.h"
#include "utility/text.h"

#include <bit>
#include <cerrno>
#include <unordered_map>

namespace kiv {
namespace {

// Any size but 2 or 4 counts as 8, even 1, which keeps the shift in low_bytes between 0 and 48.
int effective_size(int size)
{
    return size == 2 || size == 4 ? size : 8;
}

ulongest low_bytes(ulongest number, int size)
{
    return number & (UINT64_MAX >> (64 - 8 * effective_size(size)));
}

core_addr significant_address_bits(kivarch* arch, core_addr address)
{
    const int width = address_width_of(arch);
    // A width of 24 gives the mask 0xffffff; from 32 up the address passes whole.
    return width < 32 ? address & ((core_addr{1} << width) - 1) : address;
}

bool consume_hex_prefix(std::string_view& text)
{
    return consume_prefix(text, "0x") || consume_prefix(text, "0X");
}

} // namespace

std::string hex_fixed_width(ulongest number, int size)
{
    return string_printf("%0*x", 2 * effective_size(size), low_bytes(number, size));
}

std::string hex_minimal(ulongest number, int size)
{
    return string_printf("%x", low_bytes(number, size));
}

std::string hex_string_64(ulongest number)
{
    return string_printf("0x%x", number);
}

std::string hex_string_32(std::uint32_t number)
{
    return hex_string_64(number);
}

std::string hex_string_fixed_32(std::uint32_t number)
{
    return hex_string_custom(number, 8);
}

std::string hex_string_custom(ulongest number, int least_digits)
{
    return string_printf("0x%0*x", least_digits, number);
}

std::string address_hex_string(core_addr address)
{
    return hex_string_64(address);
}

ulongest host_address_number(const void* pointer)
{
    static std::unordered_map<const void*, ulongest> names;
    // The size is read before the insertion, so the first pointer becomes 1 and the second 2; a
    // known pointer keeps its number.
    return pointer ? names.try_emplace(pointer, names.size() + 1).first->second : 0;
}

std::string host_address_string(const void* pointer)
{
    return string_printf("0x%x", host_address_number(pointer));
}

std::string format_target_address(kivarch* arch, core_addr address)
{
    return hex_string_64(significant_address_bits(arch, address));
}

std::string format_target_address_padded(kivarch* arch, core_addr address)
{
    return hex_string_custom(significant_address_bits(arch, address), address_width_of(arch) > 32 ? 16 : 8);
}

std::string format_target_end(kivarch* arch, ulongest end)
{
    // An end at or past address_space_end is printed uncut, since narrowing it to core_addr could
    // lose high bits.
    return end < address_space_end ? format_target_address(arch, static_cast<core_addr>(end)) : hex_string_64(end);
}

std::string format_target_end_padded(kivarch* arch, ulongest end)
{
    if (end < address_space_end)
        return format_target_address_padded(arch, static_cast<core_addr>(end));
    return hex_string_custom(end, address_width_of(arch) > 32 ? 16 : 8);
}

std::string unsigned_decimal_string(ulongest number)
{
    return std::to_string(number);
}

std::string signed_decimal_string(longest number)
{
    return std::to_string(number);
}

std::string integer_to_string(longest number, int radix, bool is_signed, int width, bool c_syntax)
{
    switch (radix) {
    case 10:
        // Negating as unsigned gives the magnitude of even the lowest longest without overflow.
        // The sign adds to the width: -5 at width 3 is "-005".
        if (is_signed && number < 0)
            return string_printf("-%0*u", width, -static_cast<ulongest>(number));
        return string_printf("%0*u", width, number);
    case 16: return string_printf("%s%0*x", c_syntax ? "0x" : "", width, number);
    case 8:
        // Zero takes no prefix, which would double its digit, and is padded with blanks instead of
        // zeros.
        if (number == 0)
            return string_printf("%*o", width, 0);
        return string_printf("%s%0*o", c_syntax ? "0" : "", width, number);
    default: KIV_INTERNAL_ERROR("failed internal consistency check");
    }
}

core_addr parse_address_string(std::string_view text)
{
    std::string_view digits = text;
    const int base = consume_hex_prefix(digits) ? 16 : 10;
    core_addr address = 0;
    for (char digit : digits) {
        if (digit_value(digit) >= base && base == 16)
            throw_formatted_error("invalid hex \"%s\"", text);
        if (digit_value(digit) >= base)
            throw_formatted_error("invalid decimal \"%s\"", text);
        address = address * base + digit_value(digit);
    }
    return address;
}

// On success the text is left at the first character that is no digit of the base: "0x1F," with
// base 0 gives 31 and leaves ",". Text without digits gives 0, not an empty result.
std::optional<ulongest> parse_unsigned_with_base(std::string_view& text, int base)
{
    if (base != 0 && (base < 2 || base > 36)) {
        errno = EINVAL;
        return std::nullopt;
    }
    text = skip_spaces(text);
    const bool negative = consume_prefix(text, "-");
    if (!negative)
        consume_prefix(text, "+");
    if ((base == 0 || base == 16) && consume_hex_prefix(text))
        base = 16;
    else if (base == 0)
        base = text.starts_with('0') ? 8 : 10;

    ulongest number = 0;
    for (; digit_value(char_at(text)) < base; text.remove_prefix(1))
        if (__builtin_mul_overflow(number, base, &number) ||
            __builtin_add_overflow(number, digit_value(text.front()), &number)) {
            errno = ERANGE;
            return std::nullopt;
        }
    return negative ? -number : number;
}

int parse_process_id(std::string_view args)
{
    if (args.empty())
        error_missing_argument("process-id to attach");
    std::string_view rest = args;
    const std::optional<ulongest> id = parse_unsigned_with_base(rest, 0);
    // The last character is tested because "-" or "0x" alone parses as 0 with nothing left over.
    if (!id || *id > UINT32_MAX || !rest.empty() || !is_hex_digit(args.back()))
        throw_formatted_error("Illegal process-id: %s.", args);
    return static_cast<int>(*id);
}

ulongest align_up(ulongest number, int alignment)
{
    // With alignment 8, 13 becomes 20 and then 16, while 16 becomes 23 and returns to 16.
    return align_down(number + alignment - 1, alignment);
}

ulongest align_down(ulongest number, int alignment)
{
    KIV_ASSERT(alignment > 0 && std::has_single_bit(static_cast<unsigned>(alignment)));
    // Unsigned minus 8 has every bit set but the low three; such a mask needs the power of two
    // asserted above.
    return number & -static_cast<ulongest>(alignment);
}

} // namespace kiv

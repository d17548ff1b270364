// Character classes that no locale can change.
#pragma once

namespace kiv {

constexpr bool is_digit(int c)
{
    return c >= '0' && c <= '9';
}
constexpr bool is_octal_digit(int c)
{
    return c >= '0' && c <= '7';
}
constexpr bool is_upper(int c)
{
    return c >= 'A' && c <= 'Z';
}
constexpr bool is_lower(int c)
{
    return c >= 'a' && c <= 'z';
}
constexpr bool is_alpha(int c)
{
    return is_upper(c) || is_lower(c);
}
constexpr bool is_alnum(int c)
{
    return is_alpha(c) || is_digit(c);
}
constexpr bool is_hex_digit(int c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
constexpr bool is_blank(int c)
{
    return c == ' ' || c == '\t';
}
constexpr bool is_space(int c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}
constexpr bool is_print(int c)
{
    return c >= ' ' && c <= '~';
}
constexpr bool is_punct(int c)
{
    return is_print(c) && c != ' ' && !is_alnum(c);
}
constexpr bool is_control(int c)
{
    return (c >= 0 && c < ' ') || c == 127;
}

constexpr char to_lower(char c)
{
    return is_upper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}
constexpr char to_upper(char c)
{
    return is_lower(c) ? static_cast<char>(c - 'a' + 'A') : c;
}

// What a digit or letter counts in bases up to 36; any other character gives 36, which is a digit of no base.
constexpr int digit_value(int c)
{
    return is_digit(c) ? c - '0' : is_lower(c) ? c - 'a' + 10 : is_upper(c) ? c - 'A' + 10 : 36;
}

// What a hexadecimal digit counts, in either case; any other character gives -1.
constexpr int value_of_hex_digit(int c)
{
    return is_hex_digit(c) ? digit_value(c) : -1;
}

// Readies the digit values for use, which needs nothing: they are computed at compile time.
inline void hex_table_init() {}

} // namespace kiv

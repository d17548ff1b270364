#include "ui/escapes.h"

#include "common/errors.h"
#include "ui/output.h"
#include "utility/text.h"
#include "value/charset.h"

#include <algorithm>

namespace kiv {
namespace {

// The counterpart in `to` of the character in `from`, or zero.
char translate(char c, std::string_view from, std::string_view to)
{
    return char_at(to, from.find(c));
}

void append_escaped_char(std::string& out, char c, char quote)
{
    if (const char letter = translate(c, "\a\b\t\n\f\r\033", "abtnfre"))
        out.append({'\\', letter});
    else if (c < ' ' || (c >= 127 && (c < 160 || print_sevenbit_strings)))
        string_appendf(out, "\\%.3o", c);
    else if (c == '\\' || c == quote)
        out.append({'\\', c});
    else
        out += c;
}

int to_target_character(kivarch* arch, char host_character, char as_typed)
{
    const byte source[] = {static_cast<byte>(host_character)};
    std::string converted;
    convert_between_encodings({host_charset()}, {target_charset(arch)}, source, converted, TRANSLIT_NONE);
    if (converted.size() != 1)
        throw_formatted_error("The escape sequence `\\%c' is equivalent to plain `%c', which has no equivalent\n"
                              "in the `%s' character set.",
                              as_typed, as_typed, target_charset(arch));
    return converted[0];
}

} // namespace

std::string escaped_string(std::string_view text, char quote)
{
    std::string escaped;
    for (char c : text)
        append_escaped_char(escaped, c, quote);
    return escaped;
}

std::string with_visible_controls(std::string_view text)
{
    const auto is_hidden = [](char c) { return (c < ' ' && c != '\t') || c == 127; };
    if (std::ranges::none_of(text, is_hidden))
        return std::string(text);
    std::string shown;
    for (char c : text) {
        if (is_hidden(c))
            append_escaped_char(shown, c, '\0');
        else
            shown += c;
    }
    return shown;
}

void print_escaped_string_filtered(std::string_view text, char quote, ui_file& stream)
{
    filtered_fputs(escaped_string(text, quote), stream);
}

std::string escaped_protocol_byte(unsigned char c)
{
    if (const char letter = translate(static_cast<char>(c), "\\\b\f\n\r\t\v", "\\bfnrtv"))
        return {'\\', letter};
    return is_print(c) ? string_printf("%c", c) : string_printf("\\x%02x", c);
}

std::optional<int> parse_escape_sequence(kivarch* arch, std::string_view& text)
{
    if (text.empty())
        return 0;
    if (const std::size_t length = count_while(text.substr(0, 3), is_octal_digit)) {
        int code = 0;
        for (char digit : take_front(text, length))
            code = code * 8 + digit_value(digit);
        return code;
    }
    const char c = take_front(text, 1).front();
    if (c == '\n')
        return std::nullopt;
    const char control = translate(c, "abfnrtv", "\a\b\f\n\r\t\v");
    return to_target_character(arch, control ? control : c, c);
}

} // namespace kiv

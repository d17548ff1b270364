#include "common/printf_format.h"

#include "common/errors.h"
#include "utility/text.h"

namespace kiv {
namespace {

std::string take_unescaped_format(std::string_view& text)
{
    constexpr std::string_view letters = "\\\"abfnrtv", meanings = "\\\"\a\b\f\n\r\t\v";
    std::string format;
    while (!text.empty() && text.front() != '"') {
        if (!consume_prefix(text, "\\")) {
            format += take_front(text, 1);
            continue;
        }
        const std::string_view letter = take_front(text, 1);
        const std::size_t index = letters.find(char_at(letter));
        if (index == std::string_view::npos)
            throw_formatted_error("Unrecognized escape character \\%s in format string.", letter);
        format += meanings[index];
    }
    return format;
}

struct specifier {
    std::string_view flags;
    bool has_precision = false;
    std::string_view length;
    char letter = 0;

    bool has_any_flag(std::string_view some) const { return flags.find_first_of(some) != std::string_view::npos; }
    bool has_integer_length() const { return length == "h" || length.starts_with('l'); }
};

specifier take_specifier(std::string_view& format)
{
    // The result is built in memory before it is printed.
    constexpr int largest_count = 1 << 20;
    const auto take_count = [&] {
        if (leading_integer(take_while(format, is_digit)) > largest_count)
            throw_formatted_error("Width or precision too large in printf");
    };

    specifier result;
    format.remove_prefix(1);
    result.flags = take_front(format, format.find_first_not_of("0-+ #"));
    take_count();
    result.has_precision = consume_prefix(format, ".");
    take_count();
    for (std::string_view length : {"h", "ll", "l", "L", "H", "DD", "D"})
        if (consume_prefix(format, length)) {
            result.length = length;
            break;
        }
    result.letter = char_at(take_front(format, 1));
    return result;
}

printf_class classify(const specifier& given)
{
    using enum printf_class;
    const std::string_view length = given.length;
    const auto refuse_if = [&](bool inappropriate) {
        if (inappropriate)
            throw_formatted_error("Inappropriate modifiers to format specifier '%c' in printf", given.letter);
    };

    switch (given.letter) {
    case 'u': refuse_if(given.has_any_flag("#")); [[fallthrough]];
    case 'o':
    case 'x':
    case 'X': refuse_if(given.has_any_flag(" +")); [[fallthrough]];
    case 'd':
    case 'i':
        refuse_if(length == "L");
        return length == "ll" ? long_long_argument : length == "l" ? long_argument : int_argument;
    case 'c': refuse_if(given.has_precision); [[fallthrough]];
    case 's':
        refuse_if(length == "ll" || length == "h" || length == "L" || given.has_any_flag("0 +"));
        if (given.letter == 'c')
            return length == "l" ? wide_character : int_argument;
        return length == "l" ? wide_string : string;
    case 'p':
        refuse_if(given.has_integer_length() || length == "L" || given.has_precision || given.has_any_flag("0 +"));
        return pointer;
    case 'e':
    case 'f':
    case 'g':
    case 'E':
    case 'G':
        refuse_if(given.has_integer_length());
        return length.empty() ? double_argument : length == "L" ? long_double_argument : decimal_float;
    case '*': throw_formatted_error("`*' not supported for precision or width in printf");
    case 'n': throw_formatted_error("Format specifier `n' not supported in printf");
    case '\0': throw_formatted_error("Incomplete format specifier at end of format string");
    default: throw_formatted_error("Unrecognized format specifier '%c' in printf", given.letter);
    }
}

printf_piece take_literal(std::string_view& format)
{
    std::size_t end = format.find('%');
    while (end != std::string_view::npos && char_at(format, end + 1) == '%')
        end = format.find('%', end + 2);
    return {std::string(take_front(format, end)), printf_class::literal};
}

printf_piece take_conversion(std::string_view& format)
{
    const std::string_view start = format;
    const printf_class kind = classify(take_specifier(format));
    std::string text(start.substr(0, start.size() - format.size()));
    if (kind == printf_class::wide_string || kind == printf_class::wide_character)
        text.replace(text.size() - 2, 2, "s");
    return {text, kind};
}

} // namespace

std::vector<printf_piece> split_format_string(std::string_view& text)
{
    const std::string unescaped = take_unescaped_format(text);
    std::string_view format = unescaped;
    std::vector<printf_piece> pieces{take_literal(format)};
    while (!format.empty()) {
        pieces.push_back(take_conversion(format));
        pieces.push_back(take_literal(format));
    }
    return pieces;
}

} // namespace kiv

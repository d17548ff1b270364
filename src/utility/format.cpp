/*
 * Expands a printf-style format in one pass, appending to a string the caller owns. Ordinary text
 * is copied up to each "%"; the conversion after it is parsed into flags, width, precision and
 * letter, and the letter selects the method that writes the next argument. Arguments are consumed
 * strictly in order, with those for "*" before the value they apply to. Integers, text and
 * characters are laid out here, while floating-point numbers go to `snprintf`. A conversion that
 * cannot be carried out is copied to the output unchanged.
 */
#include "utility/format.h"

#include "utility/text.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <optional>

namespace kiv {
namespace {

// One parsed conversion. The flags are a view into the format, which must outlive it.
struct conversion {
    std::string_view flags;
    bool left_aligned = false;
    std::size_t width = 0;
    std::optional<std::size_t> precision;
    char letter = 0;

    bool has_flag(char flag) const { return flags.find(flag) != std::string_view::npos; }
};

class formatter {
public:
    formatter(std::string& out, std::initializer_list<format_argument> arguments)
        : out_(out), next_(arguments.begin()), end_(arguments.end())
    {}

    void run(std::string_view format)
    {
        while (true) {
            out_ += take_front(format, format.find('%'));
            if (format.empty())
                return;
            const std::string_view start = format;
            // The format has shrunk by what was read, so the difference in size is the length of
            // the conversion to copy.
            if (!convert(read_conversion(format)))
                out_ += start.substr(0, start.size() - format.size());
        }
    }

private:
    // An argument of another kind is not consumed and stays for a later conversion: a run-time
    // format "%s %d" with the single argument 5 gives "%s 5".
    const format_argument* take(format_kind kind) { return next_ != end_ && next_->kind == kind ? next_++ : nullptr; }

    std::int64_t read_count(std::string_view& format)
    {
        if (!consume_prefix(format, "*"))
            return leading_integer(take_while(format, is_digit));
        const format_argument* count = take(format_kind::integer);
        // Read as a signed 32-bit number, so that a negative width or precision is recognized.
        return count ? static_cast<std::int32_t>(count->integer) : 0;
    }

    conversion read_conversion(std::string_view& format)
    {
        conversion result;
        format.remove_prefix(1);
        result.flags = take_front(format, format.find_first_not_of("-+ #0"));
        const std::int64_t width = read_count(format);
        // A negative width from "*" means left alignment in its absolute value: -8 acts like
        // "%-8". The negation is done in 64 bits, where even the smallest 32-bit number has a
        // positive counterpart.
        result.left_aligned = width < 0 || result.has_flag('-');
        result.width = static_cast<std::size_t>(width < 0 ? -width : width);
        // A negative precision counts as none given, which differs from a precision of 0.
        if (consume_prefix(format, "."))
            if (const std::int64_t precision = read_count(format); precision >= 0)
                result.precision = static_cast<std::size_t>(precision);
        take_front(format, format.find_first_not_of("hlLz"));
        result.letter = char_at(take_front(format, 1));
        return result;
    }

    bool convert(const conversion& how)
    {
        switch (how.letter) {
        case '%': out_ += '%'; return true;
        case 's': return convert_with(&formatter::put_text, format_kind::text, how);
        case 'c': return convert_with(&formatter::put_character, format_kind::integer, how);
        case 'p': return convert_with(&formatter::put_integer, format_kind::pointer, how);
        case 'd':
        case 'i':
        case 'u':
        case 'o':
        case 'x':
        case 'X': return convert_with(&formatter::put_integer, format_kind::integer, how);
        case 'e':
        case 'E':
        case 'f':
        case 'g':
        case 'G': return convert_with(&formatter::put_floating, format_kind::floating, how);
        default: return false;
        }
    }

    using putter = void (formatter::*)(const conversion&, const format_argument&);

    bool convert_with(putter put, format_kind kind, const conversion& how)
    {
        const format_argument* argument = take(kind);
        if (argument)
            (this->*put)(how, *argument);
        return argument;
    }

    void put_field(const conversion& how, std::string_view prefix, std::size_t zeros, std::string_view body)
    {
        // Taking the minimum keeps the unsigned subtraction from wrapping when the content is
        // wider than the field.
        const std::size_t padding = how.width - std::min(how.width, prefix.size() + zeros + body.size());
        if (!how.left_aligned)
            out_.append(padding, ' ');
        out_.append(prefix).append(zeros, '0').append(body);
        if (how.left_aligned)
            out_.append(padding, ' ');
    }

    void put_text(const conversion& how, const format_argument& argument)
    {
        // The precision is a limit in bytes.
        put_field(how, "", 0, argument.text.substr(0, how.precision.value_or(std::string_view::npos)));
    }

    void put_character(const conversion& how, const format_argument& argument)
    {
        const char character = static_cast<char>(argument.integer);
        put_field(how, "", 0, {&character, 1});
    }

    void put_integer(const conversion& how, const format_argument& argument)
    {
        // The argument was widened to 64 bits, with its sign if it had one; the mask cuts it back
        // to its own width. An int of -5 becomes 0xFFFFFFFB, which "%u" shows as 4294967291. For
        // "%d" it is above `mask / 2`, hence negative, and negating it under the mask gives 5.
        const std::uint64_t mask = argument.is_wide ? UINT64_MAX : UINT32_MAX;
        std::uint64_t magnitude = argument.integer & mask;
        std::string_view prefix;
        int base = 10;
        if (how.letter == 'd' || how.letter == 'i') {
            const bool negative = magnitude > mask / 2;
            prefix = negative ? "-" : how.has_flag('+') ? "+" : how.has_flag(' ') ? " " : "";
            if (negative)
                magnitude = -magnitude & mask;
        } else if (how.letter == 'o') {
            base = 8;
        } else if (how.letter != 'u') {
            base = 16;
            if (how.letter == 'p' || (how.has_flag('#') && magnitude != 0))
                prefix = how.letter == 'X' ? "0X" : "0x";
        }

        std::array<char, 22> buffer; // 64 bits in octal
        char* end = buffer.data();
        // Zero with an explicit precision of 0 has no digits at all. Without a precision the
        // comparison with 0 is true, and "0" is written.
        if (magnitude != 0 || how.precision != 0)
            end = std::to_chars(end, end + buffer.size(), magnitude, base).ptr;
        if (how.letter == 'X')
            std::transform(buffer.data(), end, buffer.data(), to_upper);
        const std::string_view digits(buffer.data(), end);

        std::size_t least_digits = how.precision.value_or(0);
        // The "0" flag fills the width with digits after the sign: "%06d" with -42 has 5 places
        // left and gives "-00042". A precision or left alignment overrides it.
        if (!how.precision && !how.left_aligned && how.has_flag('0'))
            least_digits = how.width - std::min(how.width, prefix.size());
        // The octal "#" asks for one leading zero, unless there is one already: 8 gives "010", and
        // 0 stays "0".
        if (base == 8 && how.has_flag('#') && !digits.starts_with('0'))
            least_digits = std::max(least_digits, digits.size() + 1);
        put_field(how, prefix, least_digits - std::min(least_digits, digits.size()), digits);
    }

    // The host's library rounds correctly, and the numeric locale is never changed from "C".
    void put_floating(const conversion& how, const format_argument& argument)
    {
        // The width is passed as an absolute value, so left alignment must be put back as a flag.
        // A precision of -1 tells `snprintf` that none was given.
        const std::string format = "%" + std::string(how.flags) + (how.left_aligned ? "-*.*" : "*.*") + how.letter;
        const int width = static_cast<int>(how.width);
        const int precision = how.precision ? static_cast<int>(*how.precision) : -1;
        // The first call only measures, so that the string can grow to the exact size. The second
        // writes in place, and its terminating null falls on the string's own.
        const int length = std::snprintf(nullptr, 0, format.c_str(), width, precision, argument.floating);
        if (length <= 0)
            return;
        const std::size_t start = out_.size(), size = static_cast<std::size_t>(length);
        out_.resize(start + size);
        std::snprintf(out_.data() + start, size + 1, format.c_str(), width, precision, argument.floating);
    }

    std::string& out_;
    const format_argument* next_;
    const format_argument* end_;
};

} // namespace

// Text arguments are views, so none may point into `out`, which can move its contents as it grows.
void append_formatted(std::string& out, std::string_view format, std::initializer_list<format_argument> arguments)
{
    formatter(out, arguments).run(format);
}

std::string format_arguments(std::string_view format, std::initializer_list<format_argument> arguments)
{
    std::string text;
    append_formatted(text, format, arguments);
    return text;
}

} // namespace kiv

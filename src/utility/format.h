// printf-style formatting that knows the types of its arguments.
//
// A format is checked against its arguments when it is compiled. "%s" takes any string type (a null pointer is the
// empty text). "%d", "%i", "%u", "%o", "%x", "%X" and "%c" take any integer or enumeration: the conversion says whether
// it is read as signed, the argument says how wide it is (at least an int), and length modifiers are ignored. So a
// format means the same on every host. Flags, widths, precisions and "*" are as usual.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

namespace kiv {

enum class format_kind : std::uint8_t { integer, floating, text, pointer };

template <class T>
consteval format_kind format_kind_of()
{
    if constexpr (std::is_integral_v<T> || std::is_enum_v<T>)
        return format_kind::integer;
    else if constexpr (std::is_floating_point_v<T>)
        return format_kind::floating;
    else if constexpr (std::is_convertible_v<const T&, std::string_view>)
        return format_kind::text;
    else {
        static_assert(std::is_pointer_v<T>, "this type cannot be formatted");
        return format_kind::pointer;
    }
}

struct format_argument {
    template <class T>
    format_argument(const T& argument) : kind(format_kind_of<T>()), is_wide(sizeof(T) > 4)
    {
        if constexpr (format_kind_of<T>() == format_kind::integer)
            integer = static_cast<std::uint64_t>(argument);
        else if constexpr (format_kind_of<T>() == format_kind::floating)
            floating = static_cast<double>(argument);
        else if constexpr (format_kind_of<T>() == format_kind::pointer)
            integer = reinterpret_cast<std::uintptr_t>(argument);
        else if constexpr (std::is_pointer_v<T>)
            text = argument ? argument : "";
        else
            text = argument;
    }

    format_kind kind;
    bool is_wide;
    std::uint64_t integer = 0;
    double floating = 0;
    std::string_view text;
};

// A format that is only known at run time. A conversion without a fitting argument is copied as it stands.
struct runtime_format {
    std::string_view text;
};

// Never defined: the compiler names it in its complaint about a call.
void format_does_not_match_its_arguments();

consteval void check_format(const char* format, std::initializer_list<format_kind> kinds)
{
    const format_kind* next = kinds.begin();
    const auto expect = [&](format_kind kind) {
        if (next == kinds.end() || *next++ != kind)
            format_does_not_match_its_arguments();
    };
    while (*format) {
        if (*format++ != '%')
            continue;
        for (; *format && __builtin_strchr("-+ #0123456789.*hlLz", *format); ++format)
            if (*format == '*')
                expect(format_kind::integer);
        const char conversion = *format++;
        if (conversion == 's')
            expect(format_kind::text);
        else if (conversion == 'p')
            expect(format_kind::pointer);
        else if (__builtin_strchr("eEfgG", conversion))
            expect(format_kind::floating);
        else if (__builtin_strchr("diuoxXc", conversion))
            expect(format_kind::integer);
        else if (conversion != '%')
            format_does_not_match_its_arguments();
    }
    if (next != kinds.end())
        format_does_not_match_its_arguments();
}

template <class... Args>
struct checked_format {
    consteval checked_format(const char* format) : text(format) { check_format(format, {format_kind_of<Args>()...}); }
    checked_format(runtime_format format) : text(format.text) {}

    std::string_view text;
};

// The parameter type of a formatting function: `void f(format_text<Args...> format, const Args&... args)`.
template <class... Args>
using format_text = std::type_identity_t<checked_format<Args...>>;

void append_formatted(std::string& out, std::string_view format, std::initializer_list<format_argument> arguments);
std::string format_arguments(std::string_view format, std::initializer_list<format_argument> arguments);

template <class... Args>
std::string string_printf(format_text<Args...> format, const Args&... args)
{
    return format_arguments(format.text, {format_argument(args)...});
}

template <class... Args>
void string_appendf(std::string& out, format_text<Args...> format, const Args&... args)
{
    append_formatted(out, format.text, {format_argument(args)...});
}

} // namespace kiv

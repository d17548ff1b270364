// How symbol readers report oddities that they can read past. Each call site is counted, and speaks only as often as
// the "complaints" setting allows, which by default is never.
#pragma once

#include "utility/format.h"

#include <source_location>
#include <string_view>
#include <type_traits>

namespace kiv {

// A format that remembers where it was written.
template <typename... Args>
struct complaint_format {
    consteval complaint_format(const char* format, std::source_location where = std::source_location::current())
        : text(format), site(where)
    {}

    format_text<Args...> text;
    std::source_location site;
};

// For a check that is not worth its cost when nobody would hear of the result.
bool complaints_are_shown();
// Whether a complaint counted now would leave no trace: none is shown, and symbols are being loaded, after which the
// counts start afresh. A reader may then pass over work that serves only its complaints.
bool complaints_go_unheard();

// Counts one report; true when it is to be printed.
bool count_complaint(const std::source_location& site);
void print_complaint(std::string_view message);

template <typename... Args>
void complaint(complaint_format<std::type_identity_t<Args>...> format, const Args&... args)
{
    if (count_complaint(format.site))
        print_complaint(string_printf(format.text, args...));
}

// Starts the counts afresh. With `less_verbose` the next complaints run together on one line, which `noisy` says has
// been opened by a progress message.
void reset_complaints(bool less_verbose, bool noisy);

} // namespace kiv

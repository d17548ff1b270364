// Yes-or-no questions. With confirmation off, or with nobody at a terminal, each takes its default answer.
#pragma once

#include "utility/format.h"

namespace kiv {

// What an empty line answers. A question without a default counts as answered yes when nobody can be asked.
enum class query_default { none, yes, no };

// A front end's way of asking.
inline bool (*query_hook)(std::string_view question) = nullptr;

bool query_user_with_default(std::string_view question, query_default answer);

template <class... Args>
bool query_user(format_text<Args...> format, const Args&... args)
{
    return query_user_with_default(string_printf(format, args...), query_default::none);
}

template <class... Args>
bool query_user_default_no(format_text<Args...> format, const Args&... args)
{
    return query_user_with_default(string_printf(format, args...), query_default::no);
}

} // namespace kiv

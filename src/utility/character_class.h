// The named classes of bracket expressions, such as "[:alpha:]", in ASCII.
#pragma once

#include "utility/ascii.h"

#include <string_view>
#include <utility>

namespace kiv {

using character_test = bool (*)(int c);

// Null for a name that is no class's.
constexpr character_test character_class_named(std::string_view name)
{
    constexpr std::pair<std::string_view, character_test> classes[] = {
        {"alnum", is_alnum},   {"alpha", is_alpha}, {"blank", is_blank},
        {"cntrl", is_control}, {"digit", is_digit}, {"graph", [](int c) { return is_print(c) && c != ' '; }},
        {"lower", is_lower},   {"print", is_print}, {"punct", is_punct},
        {"space", is_space},   {"upper", is_upper}, {"xdigit", is_hex_digit},
    };
    for (const auto& [class_name, test] : classes)
        if (class_name == name)
            return test;
    return nullptr;
}

} // namespace kiv

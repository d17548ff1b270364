// The optional regular expression by which a command picks libraries, scripts or symtabs by name.
#pragma once

#include "common/errors.h"
#include "common/pattern_match.h"
#include "utility/regex/regex.h"

#include <optional>
#include <string_view>

namespace kiv {

class name_filter {
public:
    // An empty pattern accepts every name.
    explicit name_filter(std::string_view pattern)
    {
        if (pattern.empty())
            return;
        if (const char* problem = regex_compile_pattern(pattern, compiled_.emplace()))
            throw_formatted_error("Invalid regexp: %s", problem);
    }

    bool accepts(std::string_view name) const
    {
        return !compiled_ || pattern_search(*compiled_, name) >= 0;
    }

private:
    std::optional<regex_pattern> compiled_;
};

} // namespace kiv

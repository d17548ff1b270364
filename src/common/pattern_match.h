// Regular-expression searches on behalf of a command, which fails when the matcher cannot decide.
#pragma once

#include "utility/regex/regex.h"

#include <span>
#include <string_view>

namespace kiv {

// "Could not decide whether PATTERN matches: ...".
[[noreturn]] void error_undecided_match(std::string_view pattern_text);

// Whether the answer is a match; the error above for the pattern's text when it is undecided.
bool answer_is_match(regex_answer answer, std::string_view pattern_text);

// Whether the subject holds a match of the pattern.
bool pattern_matches(const regex_pattern& pattern, std::string_view subject, std::span<regex_span> matches = {},
                     unsigned flags = 0);

// Where the first match in the subject begins, or -1.
int pattern_search(const regex_pattern& pattern, std::string_view subject, regex_registers* registers = nullptr);

// Whether the subject holds a match of the pattern that `re_comp` remembers.
bool remembered_pattern_matches(std::string_view subject);

} // namespace kiv

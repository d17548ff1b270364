#include "common/pattern_match.h"

#include "common/errors.h"

namespace kiv {

void error_undecided_match(std::string_view pattern_text)
{
    throw_formatted_error("Could not decide whether %s matches: the search backtracks too much", pattern_text);
}

bool answer_is_match(regex_answer answer, std::string_view pattern_text)
{
    if (answer == regex_answer::undecided)
        error_undecided_match(pattern_text);
    return answer == regex_answer::match;
}

bool pattern_matches(const regex_pattern& pattern, std::string_view subject, std::span<regex_span> matches,
                     unsigned flags)
{
    return answer_is_match(regexec(pattern, subject, matches, flags), pattern.source);
}

int pattern_search(const regex_pattern& pattern, std::string_view subject, regex_registers* registers)
{
    const int found = regex_search(pattern, subject, 0, static_cast<int>(subject.size()), registers);
    if (found == regex_gave_up)
        error_undecided_match(pattern.source);
    return found;
}

bool remembered_pattern_matches(std::string_view subject)
{
    return answer_is_match(re_exec(subject), re_text());
}

} // namespace kiv

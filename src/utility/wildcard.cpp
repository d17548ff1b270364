// The small wildcard matcher. Unlike `fnmatch`, its "*" matches a "/" even in a file name.
#include "utility/patterns.h"

#include "utility/text.h"

#include <optional>

namespace kiv {
namespace {

class wildcard_matcher {
public:
    wildcard_matcher(std::string_view text, fnmatch_flags flags) : text_(text), flags_(flags) {}

    // When something fails, only the last "*" needs to take more: whatever an earlier one could take, it can too.
    bool match(std::string_view pattern)
    {
        std::optional<std::string_view> after_star;
        std::size_t star_end = 0;
        for (std::size_t at = 0;;) {
            if (pattern.starts_with('*') && take_star(pattern, at)) {
                if (pattern.empty())
                    return true;
                after_star = pattern;
                star_end = at;
                flags_ &= ~fnm_period;
            } else if (pattern.empty() && (at == text_.size() || (has(fnm_leading_dir) && text_[at] == '/'))) {
                return true;
            } else if (!pattern.empty() && !pattern.starts_with('*') && at < text_.size() && take_single(pattern, at)) {
                ++at;
            } else if (after_star && star_end < text_.size()) {
                pattern = *after_star;
                at = ++star_end;
            } else {
                return false;
            }
        }
    }

private:
    bool has(fnmatch_flags flag) const { return flags_ & flag; }
    char folded(char c) const { return has(fnm_casefold) ? to_lower(c) : c; }
    bool is_separator(std::size_t at) const { return has(fnm_file_name) && char_at(text_, at) == '/'; }

    bool is_leading_period(std::size_t at) const
    {
        return has(fnm_period) && char_at(text_, at) == '.' && (at == 0 || is_separator(at - 1));
    }

    // Consumes a "*" with the wildcards that follow it, and the text that each "?" among them stands for.
    bool take_star(std::string_view& pattern, std::size_t& at) const
    {
        if (is_leading_period(at))
            return false;
        const std::string_view run = pattern.substr(0, pattern.find_first_not_of("*?"));
        for (const char wildcard : run.substr(1))
            if (is_separator(at) || (wildcard == '?' && at++ == text_.size()))
                return false;
        pattern.remove_prefix(run.size());
        return true;
    }

    std::optional<char> take_character(std::string_view& pattern) const
    {
        if (!has(fnm_noescape))
            consume_prefix(pattern, "\\");
        return pattern.empty() ? std::nullopt : std::optional(folded(take_front(pattern, 1)[0]));
    }

    bool take_single(std::string_view& pattern, std::size_t at) const
    {
        if (consume_prefix(pattern, "?"))
            return !is_separator(at) && !is_leading_period(at);
        if (consume_prefix(pattern, "["))
            return !is_leading_period(at) && take_brackets(pattern, folded(text_[at]));
        return take_character(pattern) == folded(text_[at]);
    }

    bool take_brackets(std::string_view& pattern, char c) const
    {
        const bool negated = consume_prefix(pattern, "!") || consume_prefix(pattern, "^");
        bool found = false;
        do {
            const std::optional<char> low = take_character(pattern);
            if (!found && has(fnm_file_name) && pattern.starts_with('/'))
                return false;
            const std::optional<char> high =
                char_at(pattern, 1) != ']' && consume_prefix(pattern, "-") ? take_character(pattern) : low;
            if (!high)
                return false;
            found |= c >= low && c <= high;
        } while (!consume_prefix(pattern, "]"));
        return found != negated;
    }

    std::string_view text_;
    fnmatch_flags flags_;
};

} // namespace

bool wildcard_match(std::string_view pattern, std::string_view text, fnmatch_flags flags)
{
    return wildcard_matcher(text, flags).match(pattern);
}

} // namespace kiv

// The full file-name matcher. It works on wide characters, so that in a multibyte locale "?" is one character.
#include "utility/patterns.h"

#include "utility/ascii.h"

#include <cstdlib>
#include <cwchar>
#include <cwctype>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <vector>

namespace kiv {
namespace {

using wide_text = std::wstring_view;
constexpr std::size_t npos = wide_text::npos;

// None when the bytes are not valid in the locale's encoding or contain a null character.
std::optional<std::wstring> decoded(std::string_view text)
{
    std::wstring result;
    std::mbstate_t state{};
    while (!text.empty()) {
        wchar_t c;
        const std::size_t length = std::mbrtowc(&c, text.data(), text.size(), &state);
        // `mbrtowc` reports an invalid or cut-off sequence as -1 or -2 converted to `size_t`. Both
        // exceed the size of the remaining text, so one comparison catches them. A length of 0
        // means a null character.
        if (length == 0 || length > text.size())
            return std::nullopt;
        result += c;
        text.remove_prefix(length);
    }
    return result;
}

// Allows lookahead past the end: a missing character reads as null, which is none of the
// characters the callers test for.
wchar_t at(wide_text text, std::size_t index)
{
    return index < text.size() ? text[index] : L'\0';
}

bool is_negation(wchar_t c)
{
    // Read once, at the first call; a later change to the environment has no effect.
    static const bool strictly_posix = std::getenv("POSIXLY_CORRECT") != nullptr;
    return c == L'!' || (c == L'^' && !strictly_posix);
}

// What a "[:" at the start of the pattern begins: a class name when the letters after it end in ":]", an ordinary "["
// when anything else follows them, and a failed match when there are too many of them to be any class's name.
struct class_name {
    enum { ordinary, name, too_long } kind;
    wide_text letters;
};

class_name class_name_at(wide_text pattern)
{
    constexpr std::size_t longest_class_name = 256;
    if (!pattern.starts_with(L"[:"))
        return {class_name::ordinary};
    // For "[:alpha:]" the scan stops at offset 7, which leaves 5 letters. When the letters run to
    // the end of the pattern, `min` replaces `npos`, so that `end - 2` is still their number.
    const std::size_t end = std::min(pattern.find_first_not_of(L"abcdefghijklmnopqrstuvwxy", 2), pattern.size());
    if (end - 2 > longest_class_name)
        return {class_name::too_long};
    if (!pattern.substr(end).starts_with(L":]"))
        return {class_name::ordinary};
    return {class_name::name, pattern.substr(2, end - 2)};
}

// "?(a|b)", "*(a|b)", "+(a|b)", "@(a|b)" or "!(a|b)", and what follows it.
struct extended_pattern {
    wchar_t op;
    std::vector<wide_text> alternatives;
    wide_text rest;
};

// The "(" is tested first: finding it at offset 1 proves that `pattern[0]` exists, so the pattern
// may be empty.
bool begins_extended(wide_text pattern)
{
    return at(pattern, 1) == L'(' && wide_text(L"?*+@!").find(pattern[0]) != npos;
}

// None when the list is not closed, which makes the operator an ordinary character.
std::optional<extended_pattern> extended_pattern_at(wide_text pattern)
{
    if (!begins_extended(pattern))
        return std::nullopt;
    extended_pattern result{pattern[0]};
    // The number of nested lists still open. Only at depth 0 do "|" and ")" belong to this list:
    // "@(a|+(b|c))d" has the alternatives "a" and "+(b|c)" and the rest "d".
    int depth = 0;
    for (std::size_t start = 2, i = 2; i < pattern.size(); ++i) {
        // Brackets are jumped over whole, since a "|" or ")" inside them is an ordinary character.
        if (pattern[i] == L'[') {
            // The first item may be "]".
            if ((i = pattern.find(L']', i + 2 + is_negation(at(pattern, i + 1)))) == npos)
                break;
        } else if (begins_extended(pattern.substr(i))) {
            // Only a "(" that follows an operator nests; a plain one is an ordinary character and
            // needs no partner.
            ++depth;
        } else if (pattern[i] == L')' && depth > 0) {
            --depth;
        } else if (depth == 0 && (pattern[i] == L'|' || pattern[i] == L')')) {
            result.alternatives.push_back(pattern.substr(start, i - start));
            start = i + 1;
            result.rest = pattern.substr(start);
            if (pattern[i] == L')')
                return result;
        }
    }
    return std::nullopt;
}

// Matches recursively, with views of one pattern and offsets into one text. Offsets, rather than
// substrings, let the period test see the character before a piece. The pattern must stay where it
// is while the matcher is in use, because failures are remembered by its address.
class name_matcher {
public:
    name_matcher(wide_text text, fnmatch_flags flags, bool is_wide) : text_(text), flags_(flags), is_wide_(is_wide) {}

    // Whether the pattern matches the text between the two offsets.
    bool match(wide_text pattern, std::size_t from, std::size_t to);

private:
    enum class bracket_outcome { matches, differs, not_closed };

    bool has(fnmatch_flags flag) const { return flags_ & flag; }
    // The index must be inside the text, so callers compare it with the end first.
    bool is_separator(std::size_t index) const { return has(fnm_file_name) && text_[index] == L'/'; }
    // A period after a "/" counts only with `fnm_file_name`, since `is_separator` depends on that
    // flag.
    bool is_leading_period(std::size_t index) const
    {
        return has(fnm_period) && at(text_, index) == L'.' && (index == 0 || is_separator(index - 1));
    }
    wchar_t folded(wchar_t c) const;
    std::optional<bool> is_in_class(wchar_t c, wide_text name) const; // none for an unknown class

    bool retry(wide_text pattern, std::size_t from, std::size_t to);
    bool match_star(wide_text rest, std::size_t from, std::size_t to);
    bool match_extended(wide_text whole, const extended_pattern& parts, std::size_t from, std::size_t to);
    bool take_single(wide_text& pattern, std::size_t index) const;
    std::optional<wchar_t> take_character(wide_text& pattern) const;
    bracket_outcome take_brackets(wide_text& pattern, wchar_t c) const;
    bool skip_brackets(wide_text& pattern) const;

    wide_text text_;
    fnmatch_flags flags_;
    bool is_wide_; // else each character is a byte
    // Questions already answered with no. They stay valid because the text and flags do not
    // change.
    std::set<std::tuple<const wchar_t*, std::size_t, std::size_t>> failures_;
};

wchar_t name_matcher::folded(wchar_t c) const
{
    if (!has(fnm_casefold))
        return c;
    return is_wide_ ? static_cast<wchar_t>(std::towlower(static_cast<std::wint_t>(c))) : to_lower(static_cast<char>(c));
}

std::optional<bool> name_matcher::is_in_class(wchar_t c, wide_text name) const
{
    const std::wctype_t kind = std::wctype(std::string(name.begin(), name.end()).c_str());
    if (kind == 0)
        return std::nullopt;
    return (is_wide_ || c < 128) && std::iswctype(static_cast<std::wint_t>(c), kind);
}

// Pattern and text advance together while each item stands for one character. A star or an
// extended operator can cover various lengths, so it takes over the whole remaining pattern and
// its answer is final.
bool name_matcher::match(wide_text pattern, std::size_t from, std::size_t to)
{
    for (; !pattern.empty(); ++from) {
        // Must come before the other tests, because "*(" and "?(" begin with characters that are
        // wildcards by themselves.
        if (const auto extended = has(fnm_extmatch) ? extended_pattern_at(pattern) : std::nullopt)
            return match_extended(pattern, *extended, from, to);
        if (pattern[0] == L'*')
            return match_star(pattern.substr(1), from, to);
        if (from == to || !take_single(pattern, from))
            return false;
    }
    // With `fnm_leading_dir`, "src" also matches "src/utility", since the pattern ends just before
    // a "/".
    return from == to || (has(fnm_leading_dir) && text_[from] == L'/');
}

// Several wildcards can ask the same question exponentially often.
bool name_matcher::retry(wide_text pattern, std::size_t from, std::size_t to)
{
    const auto question = std::tuple(pattern.data(), from, to);
    if (failures_.contains(question))
        return false;
    const bool matched = match(pattern, from, to);
    if (!matched)
        failures_.insert(question);
    return matched;
}

bool name_matcher::match_star(wide_text rest, std::size_t from, std::size_t to)
{
    // Refused even if the star would cover nothing: with `fnm_period`, "*.c" does not match ".c".
    if (from < to && is_leading_period(from))
        return false;
    // Adjacent stars mean the same as one. A star that begins an extended operator is kept, as it
    // belongs to that operator.
    while (rest.starts_with(L'*') && !(has(fnm_extmatch) && begins_extended(rest)))
        rest.remove_prefix(1);
    // Lets the star cover nothing at first, then one character more after each failure. For "*.c"
    // and "a.c", the rest ".c" fails at 0 and matches at 1. The star may stop before a separator
    // but never covers one.
    for (; !retry(rest, from, to); ++from)
        if (from == to || is_separator(from))
            return false;
    return true;
}

bool name_matcher::match_extended(wide_text whole, const extended_pattern& parts, std::size_t from, std::size_t to)
{
    // These two operators may occur zero times, so the rest is first tried with nothing consumed.
    if ((parts.op == L'?' || parts.op == L'*') && retry(parts.rest, from, to))
        return true;
    const bool repeats = parts.op == L'*' || parts.op == L'+';
    // Tries every division of the text into a head for the alternatives and a tail for the rest,
    // including an empty head and an empty tail.
    for (std::size_t split = from; split <= to; ++split) {
        bool head_matches = false;
        for (const wide_text alternative : parts.alternatives)
            head_matches = head_matches || retry(alternative, from, split);
        // For "!" the head must match no alternative; for the others, at least one. A repeating
        // operator may then apply the whole pattern again to the tail: "+(a|b)" takes "ab" as "a",
        // then "b". Requiring `split > from` makes each repetition consume something; otherwise an
        // alternative that matches the empty text would recurse forever.
        if (head_matches != (parts.op == L'!') &&
            (retry(parts.rest, split, to) || (repeats && split > from && retry(whole, split, to))))
            return true;
    }
    return false;
}

// Consumes the part of the pattern that stands for one character, and tells whether the text has such a one.
bool name_matcher::take_single(wide_text& pattern, std::size_t index) const
{
    if (pattern[0] == L'?' || pattern[0] == L'[') {
        if (is_separator(index) || is_leading_period(index))
            return false;
        // Brackets are read from a copy, so that if they turn out not to be closed, `pattern`
        // still begins with "[" and is compared as an ordinary character below.
        wide_text rest = pattern.substr(1);
        const bracket_outcome outcome =
            pattern[0] == L'?' ? bracket_outcome::matches : take_brackets(rest, text_[index]);
        if (outcome != bracket_outcome::not_closed) {
            pattern = rest;
            return outcome == bracket_outcome::matches;
        }
    }
    return take_character(pattern) == folded(text_[index]);
}

std::optional<wchar_t> name_matcher::take_character(wide_text& pattern) const
{
    // A backslash at the very end has nothing to escape and gives none, which equals no character
    // of the text.
    const std::size_t length = pattern.starts_with(L'\\') && !has(fnm_noescape) ? 2 : 1;
    if (pattern.size() < length)
        return std::nullopt;
    const wchar_t c = folded(pattern[length - 1]);
    pattern.remove_prefix(length);
    return c;
}

name_matcher::bracket_outcome name_matcher::take_brackets(wide_text& pattern, wchar_t c) const
{
    const bool negated = is_negation(at(pattern, 0));
    pattern.remove_prefix(negated);
    // The first item may be "]".
    do {
        // No item has matched and no "]" was found, so the "[" is ordinary: "[ab" matches the text
        // "[ab". It does not match "a", because there an item matches first and `skip_brackets`
        // then fails.
        if (pattern.empty())
            return bracket_outcome::not_closed;
        bool found;
        if (const class_name name = class_name_at(pattern); name.kind != class_name::ordinary) {
            const std::optional<bool> is_member =
                name.kind == class_name::name ? is_in_class(c, name.letters) : std::nullopt;
            // An unknown class fails the match whether or not the brackets are negated.
            if (!is_member)
                return bracket_outcome::differs;
            found = *is_member;
            // The 4 characters are the "[:" and ":]" around the letters.
            pattern.remove_prefix(name.letters.size() + 4);
        } else {
            const std::optional<wchar_t> low = take_character(pattern);
            std::optional<wchar_t> high = low;
            // A "-" just before the "]" is not a range but an item of its own, as in "[a-]".
            if (low && pattern.size() > 1 && pattern[0] == L'-' && pattern[1] != L']') {
                pattern.remove_prefix(1);
                high = take_character(pattern);
            }
            if (!high)
                return bracket_outcome::differs;
            // Both ends were folded by `take_character`, so the text's character must be too. A
            // class, by contrast, is asked about the character as it stands.
            found = folded(c) >= low && folded(c) <= high;
        }
        if (found)
            return skip_brackets(pattern) && !negated ? bracket_outcome::matches : bracket_outcome::differs;
    } while (!pattern.starts_with(L']'));
    pattern.remove_prefix(1);
    return negated ? bracket_outcome::matches : bracket_outcome::differs;
}

// Passes over the items that follow one that matched, and the "]" that ends them. Here a class name, an equivalence
// class of one character and a collating symbol are each taken whole, so that their "]" ends nothing; a pattern that
// ends first, or an equivalence class of anything but one character, matches nothing.
bool name_matcher::skip_brackets(wide_text& pattern) const
{
    while (!pattern.starts_with(L']')) {
        if (pattern.empty())
            return false;
        if (const class_name name = class_name_at(pattern); name.kind != class_name::ordinary) {
            if (name.kind == class_name::too_long)
                return false;
            pattern.remove_prefix(name.letters.size() + 4);
        } else if (pattern.starts_with(L"[=")) {
            // The shape is exactly "[=a=]": 5 characters, with "=]" at offset 3.
            if (pattern.size() < 5 || pattern.substr(3, 2) != L"=]")
                return false;
            pattern.remove_prefix(5);
        } else if (pattern.starts_with(L"[.")) {
            const std::size_t end = pattern.find(L".]", 2);
            if (end == npos)
                return false;
            pattern.remove_prefix(end + 2);
        } else if (!take_character(pattern)) {
            return false;
        }
    }
    pattern.remove_prefix(1);
    return true;
}

} // namespace

bool fnmatch(std::string_view pattern, std::string_view text, fnmatch_flags flags)
{
    std::optional<std::wstring> wide_pattern = MB_CUR_MAX > 1 ? decoded(pattern) : std::nullopt;
    std::optional<std::wstring> wide_name = wide_pattern ? decoded(text) : std::nullopt;
    const bool is_wide = wide_name.has_value();
    // If either string cannot be decoded, both are taken byte by byte, replacing a pattern that
    // was already decoded, so that the two sides are compared in the same units.
    if (!is_wide) {
        wide_pattern.emplace(pattern.begin(), pattern.end());
        wide_name.emplace(text.begin(), text.end());
    }
    return name_matcher(*wide_name, flags, is_wide).match(*wide_pattern, 0, wide_name->size());
}

} // namespace kiv

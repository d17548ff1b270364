// The three interfaces to the regular-expression engine.
#include "utility/regex/regex.h"

#include "utility/ascii.h"
#include "utility/regex/automaton.h"

#include <algorithm>
#include <utility>

namespace kiv {
namespace {

// By regex_error.
constexpr const char* error_messages[] = {
    "Success",
    "No match",
    "Invalid regular expression",
    "Invalid collation character",
    "Invalid character class name",
    "Trailing backslash",
    "Invalid back reference",
    "Unmatched [ or [^",
    "Unmatched ( or \\(",
    "Unmatched \\{",
    "Invalid content of \\{\\}",
    "Invalid range end",
    "Memory exhausted",
    "Invalid preceding regular expression",
    "Premature end of regular expression",
    "Regular expression too big",
    "Unmatched ) or \\)",
};

// Read by regex_compile_pattern, and so by re_comp. regcomp builds its syntax from its flags and
// ignores this.
regex_syntax global_syntax = regex_syntax_default;
// Empty until a re_comp succeeds. re_comp, re_exec and re_text all work on this one pattern.
std::optional<regex_pattern> remembered_pattern;

regex_byte_table lower_case_table()
{
    regex_byte_table table;
    // The counter is wider than a byte so that it can reach 256 and end the loop.
    for (std::size_t c = 0; c < table.size(); ++c)
        table[c] = to_lower(static_cast<char>(c));
    return table;
}

int length_of(std::string_view subject)
{
    return static_cast<int>(subject.size());
}

// The bytes of a pattern that is one run of ordinary characters, the commonest kind of pattern that a symbol search
// is given. It matches where the run first occurs, and a plain search finds that far faster than the matcher.
std::optional<std::span<const unsigned char>> sole_literal(const regex_pattern& pattern)
{
    const regex_program program(pattern);
    // The size is tested first because op(0) reads the first byte of the program.
    if (program.size() == 0 || program.op(0) != op_exact)
        return std::nullopt;
    const int after = program.next(0);
    // The run must be the whole program, save for one closing op_succeed. For a run of three bytes
    // `after` is 0 + 2 + 3 = 5, so the program may be 5 bytes long, or 6 with op_succeed at 5.
    if (after != program.size() && !(after + 1 == program.size() && program.op(after) == op_succeed))
        return std::nullopt;
    // The span points into the pattern's own program, so it is good only while that pattern lives
    // unchanged.
    return program.counted_bytes(0);
}

// Where the literal first occurs in the subject, read through the pattern's translation; none when it does not.
std::optional<int> find_literal(const regex_pattern& pattern, std::span<const unsigned char> literal,
                                std::string_view subject)
{
    if (!pattern.translate) {
        const std::size_t found =
            subject.find(std::string_view(reinterpret_cast<const char*>(literal.data()), literal.size()));
        return found == subject.npos ? std::nullopt : std::optional(static_cast<int>(found));
    }
    const regex_byte_table& translate = *pattern.translate;
    // The subtraction is unsigned but can't wrap, because the loop ends once fewer bytes are left
    // than the literal has. Three bytes in a subject of five are tried at 0, 1 and 2; at 3 only
    // two are left.
    for (std::size_t start = 0; literal.size() <= subject.size() - start; ++start) {
        std::size_t matched = 0;
        // Only the subject is translated here, as the literal was translated when it was compiled.
        while (matched < literal.size() &&
               translate[static_cast<unsigned char>(subject[start + matched])] == literal[matched])
            ++matched;
        if (matched == literal.size())
            return static_cast<int>(start);
    }
    return std::nullopt;
}

} // namespace

const char* regerror(regex_error code)
{
    // The code is the index, so the table must keep the order of regex_error and gain an entry
    // with each new code.
    return error_messages[static_cast<std::size_t>(code)];
}

bool regex_may_match_in_tail(const regex_pattern& pattern, std::string_view tail)
{
    return !pattern.automaton || regex_recognize_in_tail(pattern, tail);
}

regex_error regcomp(regex_pattern& pattern, std::string_view text, unsigned flags)
{
    regex_syntax syntax = flags & reg_extended ? regex_syntax_posix_extended : regex_syntax_posix_basic;
    if (flags & reg_newline)
        syntax = (syntax & ~SYN_DOT_MATCHES_NEWLINE) | SYN_NEGATED_LIST_NOT_NEWLINE;
    // Assigning a whole new record drops whatever an earlier compilation left in it. It has to
    // come before the translation is set, which regex_compile reads.
    pattern = {.no_sub = (flags & reg_nosub) != 0, .newline_anchor = (flags & reg_newline) != 0};
    if (flags & reg_icase)
        pattern.translate = lower_case_table();

    const regex_error error = regex_compile(text, syntax, pattern);
    if (error == regex_error::none)
        regex_compile_fastmap(pattern);
    // POSIX has one code for both directions.
    return error == regex_error::unmatched_close_paren ? regex_error::unmatched_paren : error;
}

regex_answer regexec(const regex_pattern& pattern, std::string_view subject, std::span<regex_span> matches,
                     unsigned flags)
{
    if (flags != 0) {
        // The pattern is const, so the flags go into a copy, which shares the automaton and the
        // step pool with the original. The inner call passes no flags and so does not come back
        // here.
        regex_pattern adjusted = pattern;
        adjusted.not_bol = flags & reg_notbol;
        adjusted.not_eol = flags & reg_noteol;
        return regexec(adjusted, subject, matches);
    }
    const bool wants_positions = !pattern.no_sub && !matches.empty();
    // A lone literal holds no anchors or groups, so it can be answered here without the automaton
    // or any steps from the pool.
    if (const auto literal = sole_literal(pattern)) {
        const std::optional<int> start = find_literal(pattern, *literal, subject);
        if (start && wants_positions) {
            // Every entry past the first is reset to -1, since such a pattern has no groups to
            // report.
            std::ranges::fill(matches, regex_span());
            matches[0] = {*start, *start + static_cast<int>(literal->size())};
        }
        return start ? regex_answer::match : regex_answer::no_match;
    }
    regex_registers registers;
    const int found = wants_positions ? regex_find_first(pattern, subject, registers, matches.size() > 1)
                                      : regex_find_any(pattern, subject);
    // Tested before the general negative case, because regex_gave_up is -2 and would otherwise
    // pass for no match.
    if (found == regex_gave_up)
        return regex_answer::undecided;
    if (found < 0)
        return regex_answer::no_match;
    if (wants_positions) {
        // Cuts the registers to the caller's room or pads them with -1 entries, so the copy
        // neither overruns `matches` nor leaves old values in it. Three registers for five entries
        // gain two of -1.
        registers.resize(matches.size());
        std::ranges::copy(registers, matches.begin());
    }
    return regex_answer::match;
}

regex_syntax regex_set_syntax(regex_syntax syntax)
{
    return std::exchange(global_syntax, syntax);
}

const char* regex_compile_pattern(std::string_view text, regex_pattern& pattern)
{
    // Only these two fields are set here, so a `translate` table that the caller put in the record
    // beforehand takes effect.
    pattern.no_sub = false;
    pattern.newline_anchor = true;
    const regex_error error = regex_compile(text, global_syntax, pattern);
    return error == regex_error::none ? nullptr : regerror(error);
}

int regex_search(const regex_pattern& pattern, std::string_view subject, int start, int range,
                 regex_registers* registers)
{
    // An empty second string and a stop at the subject's full length turn the two-string search
    // into one over a single string.
    return regex_search_2(pattern, subject, {}, start, range, registers, length_of(subject));
}

int regex_match(const regex_pattern& pattern, std::string_view subject, int offset, regex_registers* registers)
{
    return regex_match_2(pattern, subject, {}, offset, registers, length_of(subject));
}

const char* re_comp(std::optional<std::string_view> text)
{
    if (!text) {
        if (!remembered_pattern)
            return "No previous regular expression";
        // The kept pattern may have spent steps in earlier searches, so reusing it starts with a
        // full pool, as a fresh compilation would.
        regex_renew_step_pool(*remembered_pattern);
        return nullptr;
    }
    // Compiled into a local, so that a failure returns with the remembered pattern untouched.
    regex_pattern compiled;
    if (const char* message = regex_compile_pattern(*text, compiled))
        return message;
    regex_compile_fastmap(compiled);
    remembered_pattern = std::move(compiled);
    return nullptr;
}

regex_answer re_exec(std::string_view subject)
{
    return remembered_pattern ? regexec(*remembered_pattern, subject) : regex_answer::no_match;
}

std::string_view re_text()
{
    // The view points into the remembered pattern, so the next successful re_comp makes it
    // invalid.
    return remembered_pattern ? std::string_view(remembered_pattern->source) : std::string_view();
}

} // namespace kiv

// Regular expressions, through their three interfaces.
#include "utility/regex/regex.h"

#include "utility/regex/automaton.h"

#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <utility>

#include <unistd.h>

namespace kiv {
namespace {

constexpr unsigned basic = 0;

// The spans of the match and its groups, "-" for no match, or the compiler's message.
std::string outcome(std::string_view text, unsigned flags, std::string_view subject, unsigned match_flags = 0)
{
    regex_pattern pattern;
    if (const regex_error error = regcomp(pattern, text, flags); error != regex_error::none)
        return regerror(error);
    regex_registers spans(pattern.re_nsub + 1);
    if (regexec(pattern, subject, spans, match_flags) != regex_answer::match)
        return "-";
    std::string result;
    for (const auto [start, end] : spans)
        result += "(" + std::to_string(start) + "," + std::to_string(end) + ")";
    return result;
}

TEST(regex, posix_patterns)
{
    const struct {
        const char* pattern;
        unsigned flags;
        const char* subject;
        const char* expected;
    } cases[] = {
        {"a*ab", basic, "aaab", "(0,4)"},
        {"x*", basic, "abc", "(0,0)"},
        {"*a", basic, "b*a", "(1,3)"},
        {"a^b$c", basic, "a^b$c", "(0,5)"},
        // A "^" that is no anchor ends a run of literal bytes, and the "*" repeats from the byte before it.
        {"za^\\'*b", basic, "b", "-"},
        {"za^\\'*b", basic, "zb", "(0,2)"},
        {"a\\{2\\}*", basic, "aaaaa", "(0,4)"},
        {"\\(a\\1\\)", basic, "a1", "(0,2)(0,2)"},
        {"\\([ab]*\\)-\\1", basic, "ba-aab-ab", "(1,4)(1,2)"},
        {"\\<b\\w*\\>", basic, "ab b_1 c", "(3,6)"},
        {"a|ab|abc|x", reg_extended, "abcd", "(0,3)"},
        {"(a|ab)(c|bcd)", reg_extended, "abcd", "(0,4)(0,1)(1,4)"},
        {"(a*)*b", reg_extended, "b", "(0,1)(0,0)"},
        {"(a*)+b", reg_extended, "aab", "(0,3)(0,2)"},
        {"(ab){2,3}", reg_extended, "ab ababababab", "(3,9)(7,9)"},
        {"ab{0}c", reg_extended, "ac", "(0,2)"},
        {"(a)|\\1", reg_extended, "x", "-"},
        {"(a?)(^|b\\1){2,}", reg_extended, "b", "(0,1)(0,0)(0,1)"},
        {"(a)|b)", reg_extended, "b)", "(0,2)(-1,-1)"},
        {"[]a]+[^]a][a-]", reg_extended, "a]x-", "(0,4)"},
        {"[[:upper:]][b-d][[.-.]]", reg_icase, "xaC-", "(1,4)"},
        {"^b.$", reg_newline, "a\nb\nbc\n", "(4,6)"},
        {"^b", basic, "a\nb", "-"},
        {"[\xe0-\xff]", basic, "a\xe9", "(1,2)"},
        {"*a", reg_extended, "", "Invalid preceding regular expression"},
        {"[z-a]", basic, "", "Invalid range end"},
        {"[[:alpha:]-z]", basic, "", "Invalid range end"},
        {"[[:foo:]]", basic, "", "Invalid character class name"},
        {"[[.ab.]]", basic, "", "Invalid collation character"},
        {"[[:alpha", basic, "", "Unmatched [ or [^"},
        {"\\(a\\)\\2", basic, "", "Invalid back reference"},
        {"a\\)", basic, "", "Unmatched ( or \\("},
        {"a\\", basic, "", "Trailing backslash"},
        {"a{2", reg_extended, "", "Unmatched \\{"},
        {"a{,3}", reg_extended, "", "Invalid content of \\{\\}"},
        {"a{40000}", reg_extended, "", "Invalid content of \\{\\}"},
    };
    for (const auto& [pattern, flags, subject, expected] : cases)
        EXPECT_EQ(outcome(pattern, flags, subject), expected) << pattern;
    EXPECT_EQ(outcome("^a", basic, "abc", reg_notbol), "-");
}

// What a repetition or an alternative covers stays optional, whatever comes after it.
TEST(regex, later_repetitions_leave_earlier_parts_optional)
{
    const struct {
        const char* pattern;
        unsigned flags;
        const char* subject;
        const char* expected;
    } cases[] = {
        {"1*a\\+", basic, "a", "(0,1)"},
        {"a\\|b\\+", basic, "b", "(0,1)"},
        {"a*.\\{2\\}", basic, "11", "(0,2)"},
        {"a|.{3}", reg_extended, "111", "(0,3)"},
        {"^x*zeta\\+_fn", basic, "zeta_fn", "(0,7)"},
        {"^main\\|^zeta_f\\+n", basic, "zeta_fn", "(0,7)"},
        {"(a*)+b", reg_extended, "b", "(0,1)(0,0)"},
        {"x*(ab|c{2})+", reg_extended, "ccab", "(0,4)(2,4)"},
    };
    for (const auto& [pattern, flags, subject, expected] : cases) {
        EXPECT_EQ(outcome(pattern, flags, subject), expected) << pattern;
        EXPECT_NE(outcome(pattern, flags | reg_nosub, subject), "-") << pattern;
    }
}

// The automaton and the backtracking matcher, each alone, find the same match with the same groups: the first that
// the backtracking order comes to, of the longest at the leftmost place.
TEST(regex, the_automaton_finds_what_backtracking_finds)
{
    const struct {
        const char* pattern;
        const char* subject;
        const char* expected;
    } cases[] = {
        {"(a*){2,3}b", "ab", "(0,2)(1,1)"},
        {"(|a)+", "a", "(0,1)(0,1)"},
        {"(|a){2}", "a", "(0,1)(0,1)"},
        {"((a)|b)*", "ab", "(0,2)(1,2)(0,1)"},
        {"(a|ab)(c|bcd)(d*)", "abcd", "(0,4)(0,1)(1,4)(4,4)"},
        {"(()|a)+b", "ab", "(0,2)(0,1)(-1,-1)"},
        {"(a?){0,3}b", "aab", "(0,3)(1,2)"},
        {"(a*)*(x)", "x", "(0,1)(0,0)(0,1)"},
        {"((a*)*b)*", "abb", "(0,3)(2,3)(2,2)"},
        {"(.a|.b).*|.*(.a|.b)", "xxa", "(0,3)(-1,-1)(1,3)"},
        {"(.*){1,8}!", "operator!=", "(0,9)(0,8)"},
        {"x(a|b)*y|x.*", "xaby xz", "(0,7)(-1,-1)"},
        {"\\<(a|ab)\\>", "ab aab a", "(0,2)(0,2)"},
        // A needed iteration that matches only an anchor or a boundary counts, and the next takes the bytes.
        {"(^|z){2,}", "z", "(0,1)(0,1)"},
        {"(.|^){2,}", "a", "(0,1)(0,1)"},
        {"(^|.){2,}\\<", "^v", "(0,1)(0,1)"},
        {"(\\<_?){2}", "_", "(0,1)(0,1)"},
        {"(\\B.?){2}", "]`", "(1,2)(1,2)"},
        {"(^a*){2,4}", "aa", "(0,2)(0,2)"},
        {"((^a*){1,}){2,3}", "aa", "(0,2)(0,2)(0,2)"},
        {"(^|zz){2,3}x", "zzx", "(0,3)(0,2)"},
    };
    const std::size_t kept = regex_backtracking_trial;
    for (const std::size_t trial : {std::size_t{0}, std::numeric_limits<std::size_t>::max() / 1024}) {
        regex_backtracking_trial = trial;
        for (const auto& [pattern, subject, expected] : cases)
            EXPECT_EQ(outcome(pattern, reg_extended, subject), expected) << pattern << (trial ? " backtracking" : "");
    }
    regex_backtracking_trial = kept;

    // A pattern that accepts its first match takes the first that the backtracking order comes to.
    regex_set_syntax(regex_syntax_posix_extended | SYN_FIRST_MATCH_ONLY);
    regex_pattern pattern;
    ASSERT_EQ(regex_compile_pattern("(|(a)|.a?{2})*", pattern), nullptr);
    regex_registers registers;
    for (const std::size_t trial : {std::size_t{0}, std::size_t{1000}}) {
        regex_backtracking_trial = trial;
        EXPECT_EQ(regex_match(pattern, "\nb", 0, &registers), 0);
        EXPECT_EQ(registers[1].end, 0);
    }
    regex_backtracking_trial = kept;
    regex_set_syntax(regex_syntax_default);
}

TEST(regex, a_jump_that_does_not_fit_is_an_error)
{
    const std::string long_run(40000, 'a');
    EXPECT_EQ(outcome(long_run, basic, long_run), "(0,40000)");
    EXPECT_EQ(outcome(long_run + "|b", reg_extended, "b"), "Regular expression too big");
    EXPECT_EQ(outcome(long_run + long_run, basic, ""), "Regular expression too big");
}

// A pattern of ordinary characters alone is searched for as it stands; a group around it takes the matcher's way.
TEST(regex, a_literal_matches_as_the_matcher_would)
{
    const struct {
        const char* literal;
        unsigned flags;
        const char* subject;
    } cases[] = {
        {"Matcher", basic, "testing::internal::MatcherBase<int>"},
        {"Matcher", basic, "testing::internal::matcherbase"},
        {"MATCHER", reg_icase, "a matcher and a Matcher"},
        {"abc", basic, "ab"},
        {"abc", basic, "abababc"},
        {"a", reg_extended, ""},
        {"x.y", reg_nosub, "x.y"},
        {"\\.", basic, "a.b"},
        {"aab", reg_icase, "AAaAAB"},
    };
    for (const auto& [literal, flags, subject] : cases) {
        const std::string grouped =
            flags & reg_extended ? std::string("(") + literal + ")" : std::string("\\(") + literal + "\\)";
        const std::string with_group = outcome(grouped, flags, subject);
        const std::string expected = with_group == "-" ? with_group : with_group.substr(0, with_group.find(')') + 1);
        EXPECT_EQ(outcome(literal, flags, subject), expected) << literal;
    }
}

TEST(regex, nested_repetition_ends)
{
    EXPECT_EQ(outcome("(a*)*b", reg_extended, std::string(200, 'a') + " ab"), "(201,203)(201,202)");
    regex_pattern pattern;
    regcomp(pattern, "(a|b)*c", reg_extended);
    const std::string long_run(100000, 'a');
    regex_registers registers;
    EXPECT_EQ(regex_search(pattern, long_run + "c", 0, 0, &registers), 0);
    EXPECT_EQ(registers[1].start, 99999);
    EXPECT_EQ(regex_search(pattern, long_run, 0, 100000), regex_no_match);
}

// A loop without an upper bound allows 32767 iterations in all, which the automaton counts where a subject is as long
// as that: every pattern without back-references is decided, however long the subject.
TEST(regex, long_subjects_of_unbounded_intervals_are_decided)
{
    regex_pattern pattern;
    ASSERT_EQ(regcomp(pattern, "(a|ab|b){1,}(x|y)", reg_extended), regex_error::none);
    for (const std::size_t length : {32766, 32767, 32768, 100000}) {
        std::string subject;
        while (subject.size() < length)
            subject += "ab";
        subject.resize(length);
        regex_span match[3];
        EXPECT_EQ(regexec(pattern, subject), regex_answer::no_match) << length;
        EXPECT_EQ(regexec(pattern, subject, match), regex_answer::no_match) << length;
        EXPECT_EQ(regexec(pattern, subject + "cabx", match), regex_answer::match) << length;
        // The last iteration takes the "b" alone: "a" is tried before "ab".
        EXPECT_EQ(match[0].start, static_cast<int>(length) + 1);
        EXPECT_EQ(match[1].start, static_cast<int>(length) + 2);
        EXPECT_EQ(match[2].end, static_cast<int>(length) + 4);
    }
}

// Counts too large for an automaton are decided all the same, with where the whole match lies: a pass that can match
// nothing only makes the passes before it optional, and no more passes can take bytes than the subject has. A loop
// without an upper bound still allows 32767 passes in all.
TEST(regex, large_counts_are_decided)
{
    const auto twice = [](std::string_view text, int count) {
        std::string joined;
        for (int i = 0; i < count; ++i)
            joined += text;
        return joined;
    };
    const struct {
        const char* pattern;
        unsigned flags;
        std::string subject;
        const char* expected;
    } cases[] = {
        {"e\\(.\\?\\)\\{32767\\}x", basic, "exit", "(0,2)"},
        {"e\\(.\\?\\)\\{32767\\}x", basic, "xeie", "-"},
        {"\\(.\\{0,3000\\}\\)\\{3000\\}x", basic, "step_count", "-"},
        {"\\(.\\{0,3000\\}\\)\\{3000\\}x", basic, "xstep_count", "(0,1)"},
        {"^(ab|a){20000,}$", reg_extended, twice("ab", 20000), "(0,40000)"},
        {"^(ab|a){20000,}$", reg_extended, twice("ab", 19999), "-"},
        {"^(ab|a){20000,}$", reg_extended, twice("ab", 19999) + "a", "(0,39999)"},
        {"\\<\\(\\w\\)\\{3,30000\\}\\>", basic, "to be or not", "(9,12)"},
        {"(a|b){20000,}c", reg_extended, std::string(40000, 'a') + "c", "(7233,40001)"},
        {"(a|b){20000,}c", reg_extended, std::string(19999, 'a') + "c", "-"},
    };
    for (const auto& [text, flags, subject, expected] : cases) {
        regex_pattern pattern;
        ASSERT_EQ(regcomp(pattern, text, flags), regex_error::none) << text;
        EXPECT_FALSE(pattern.automaton) << text;
        regex_span match[1];
        const regex_answer found = regexec(pattern, subject, match);
        const std::string whole = "(" + std::to_string(match[0].start) + "," + std::to_string(match[0].end) + ")";
        EXPECT_EQ(found == regex_answer::match      ? whole
                  : found == regex_answer::no_match ? "-"
                                                    : "undecided",
                  expected)
            << text;
        EXPECT_EQ(regexec(pattern, subject), *expected == '(' ? regex_answer::match : regex_answer::no_match) << text;
    }
    // Searching backwards finds the last start; a match at one offset is the longest from there; the groups are found
    // along the match.
    regex_pattern pattern;
    ASSERT_EQ(regcomp(pattern, "\\(a\\|b\\)\\{1,30000\\}", 0), regex_error::none);
    EXPECT_EQ(regex_search(pattern, "xxabxab", 7, -7), 6);
    EXPECT_EQ(regex_match(pattern, "xxabxab", 2), 2);
    EXPECT_EQ(regex_match(pattern, "xxabxab", 1), regex_no_match);
    EXPECT_EQ(outcome("\\(.\\{0,3000\\}\\)\\{3000\\}x", basic, "xstep_count"), "(0,1)(0,0)");
    EXPECT_EQ(outcome("\\(a\\|b\\)\\{1,30000\\}", basic, "xxabxab"), "(2,4)(3,4)");
}

// Only a pattern with back-references is searched by backtracking, which can run out of room or time; then the
// search says so, rather than that there is no match.
TEST(regex, backtracking_gives_up_out_loud)
{
    regex_pattern pattern;
    ASSERT_EQ(regcomp(pattern, "(a|b)*\\1c", reg_extended), regex_error::none);
    const std::string long_run(100000, 'a');
    EXPECT_EQ(regex_search(pattern, long_run + "c", 0, 0), regex_gave_up);
    EXPECT_EQ(regexec(pattern, long_run + "c"), regex_answer::undecided);
    EXPECT_EQ(regexec(pattern, "abbc"), regex_answer::match);
    // Remembering the states it has been in, which include what the groups hold, the search decides where the groups
    // are few, and not where they are many.
    EXPECT_EQ(outcome("\\(.*\\)*\\1!", basic, std::string(40, 'x') + "=!"), "(41,42)(41,41)");
    ASSERT_EQ(regcomp(pattern, "\\(.*\\)*\\(.*\\)*\\(.*\\)*\\1\\2\\3!", 0), regex_error::none);
    EXPECT_EQ(regexec(pattern, std::string(40, 'x') + "=!"), regex_answer::undecided);
    // Whether there is a match at all is settled by the first one found, though the search for a longer one, which
    // positions need, gives up.
    for (const unsigned flags : {0u, reg_nosub}) {
        ASSERT_EQ(regcomp(pattern, "x\\|\\(.*\\)*\\(.*\\)*\\(.*\\)*\\1\\2\\3!", flags), regex_error::none);
        regex_span match[1];
        EXPECT_EQ(regexec(pattern, std::string(40, 'x') + "=!", match),
                  flags ? regex_answer::match : regex_answer::undecided);
        regex_renew_step_pool(pattern);
        EXPECT_EQ(regexec(pattern, std::string(40, 'x') + "=!"), regex_answer::match);
    }
    // A match as long as any could be is the answer when the search gives up looking for a longer one; the second
    // alternative can take 271 bytes at most.
    const std::string groups = "\\(.\\{0,9\\}\\)\\{0,9\\}\\(.\\{0,9\\}\\)\\{0,9\\}\\(.\\{0,9\\}\\)\\{0,9\\}\\1\\2\\3!";
    const std::string subject = std::string(300, 'x') + "=!";
    EXPECT_EQ(outcome(".\\{271\\}\\|" + groups, basic, subject), "(0,271)(-1,-1)(-1,-1)(-1,-1)");
    ASSERT_EQ(regcomp(pattern, ".\\{270\\}\\|" + groups, 0), regex_error::none);
    regex_span match[1];
    EXPECT_EQ(regexec(pattern, subject, match), regex_answer::undecided);
}

// The searches of one pattern that backtrack beyond a short trial take every step from one pool, which compiling the
// pattern fills: a command that tries a hard pattern on many subjects ends within the pool, however many subjects
// there are, and still decides every subject that the trial decides.
TEST(regex, searches_of_one_pattern_share_a_pool_of_steps)
{
    const std::size_t kept = std::exchange(regex_pooled_steps, 2'000'000);
    regex_pattern pattern;
    ASSERT_EQ(regcomp(pattern, "\\(..*\\)*\\(..*\\)*\\1\\2=!", 0), regex_error::none);
    const std::string hard = "abcdefghijklmnopqrstuvwx=!";
    int decided = 0;
    while (decided < 1000 && regexec(pattern, hard) == regex_answer::no_match)
        ++decided;
    EXPECT_GT(decided, 0);
    EXPECT_LT(decided, 1000);
    EXPECT_EQ(regexec(pattern, hard), regex_answer::undecided);
    // Once the pool is spent, a subject that takes few steps is still decided, and so is one that could hold no match
    // whatever the back-references matched; one that takes more is not.
    EXPECT_EQ(regexec(pattern, "ab=!"), regex_answer::no_match);
    EXPECT_EQ(regexec(pattern, "abab="), regex_answer::no_match);
    EXPECT_EQ(regexec(pattern, "abab=!"), regex_answer::undecided);
    // A copy that a search makes shares the pool; renewing fills it again.
    EXPECT_EQ(regexec(pattern, hard, {}, reg_notbol), regex_answer::undecided);
    regex_renew_step_pool(pattern);
    EXPECT_EQ(regexec(pattern, hard), regex_answer::no_match);
    EXPECT_EQ(regexec(pattern, "abab=!"), regex_answer::match);
    // Compiling again fills it too.
    ASSERT_EQ(regcomp(pattern, "\\(..*\\)*\\(..*\\)*\\1\\2=!", 0), regex_error::none);
    EXPECT_EQ(regexec(pattern, hard), regex_answer::no_match);

    // Subjects that each take a few steps leave the pool as it was, however many there are.
    regex_pooled_steps = 20'000;
    ASSERT_EQ(regcomp(pattern, "\\(a.\\)\\1", 0), regex_error::none);
    int easy = 0;
    while (easy < 100'000 && regexec(pattern, "abacadaeafagahaiajakal") == regex_answer::no_match)
        ++easy;
    EXPECT_EQ(easy, 100'000);
    EXPECT_EQ(pattern.step_pool->steps, 20'000u);
    regex_pooled_steps = kept;
}

// Patterns whose choices multiply find what they always found, in time that grows with the pattern and the subject.
TEST(regex, backtracking_patterns_answer)
{
    std::string many_runs, many_classes;
    for (int i = 0; i < 200; ++i)
        many_runs += ".*";
    for (int i = 0; i < 8; ++i)
        many_classes += "[[:alpha:]]*";
    const struct {
        std::string pattern;
        const char* subject;
        const char* expected;
    } cases[] = {
        {"(.*.*)*=", "operator=", "(0,9)(0,8)"},
        {"(.*.*)*=", "a=b=c!", "(0,4)(0,3)"},
        {"(.*.*)*=", "no equals here", "-"},
        {"(.*.*)*=!", "testing::Matcher<int>::operator!=", "-"},
        {many_runs + "!", "testing::Matcher<int>::operator!=", "(0,32)"},
        {many_runs + "!", "operator=", "-"},
        {many_runs + "=", "x!=y", "(0,3)"},
        {many_classes + "!", "testing::Matcher<int>::operator!=", "(23,32)"},
        {many_classes + "=", "x!=y", "(2,3)"},
        {many_classes + "!", "==", "-"},
        {"(a|.)*=", "a=b=c!", "(0,4)(2,3)"},
        {"((.*)*)*!", "a=b=c!", "(0,6)(0,5)(0,5)"},
        {"([a-z]*[a-z]*)*r=", "operator=", "(0,9)(0,7)"},
        {"([a-z]*[a-z]*)*r=", "testing::Matcher<int>::operator!=", "-"},
        {"(.*)(.*)=(.*)", "a=b=c!", "(0,6)(0,3)(3,3)(4,6)"},
    };
    for (const auto& [pattern, subject, expected] : cases)
        EXPECT_EQ(outcome(pattern, reg_extended, subject), expected) << pattern.substr(0, 40) << " in " << subject;

    // Each of many subjects that hold every byte the pattern needs, and still do not match.
    regex_pattern pattern;
    ASSERT_EQ(regcomp(pattern, many_classes + "=!", reg_extended | reg_nosub), regex_error::none);
    for (int i = 0; i < 2000; ++i) {
        const std::string name = "testing::Matcher" + std::to_string(i) + "<int>::operator!=";
        ASSERT_EQ(regex_search(pattern, name, 0, static_cast<int>(name.size())), regex_no_match) << name;
    }
}

std::size_t resident_bytes()
{
    std::ifstream statm("/proc/self/statm");
    std::size_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
}

// Iterations that can match nothing, nested deep, make many states for each count of those that began at one place;
// a search through them does not keep a table of them all, nor what it grew, after it.
TEST(regex, a_search_gives_its_memory_back)
{
    std::string text = std::string(490, '(') + "(a?){1,12300}b";
    for (int i = 0; i < 490; ++i)
        text += ")?";
    regex_pattern pattern;
    ASSERT_EQ(regcomp(pattern, text, reg_extended), regex_error::none);
    const std::size_t before = resident_bytes();
    regex_span match[1];
    EXPECT_EQ(regexec(pattern, "c" + std::string(50, 'a') + "b", match), regex_answer::match);
    EXPECT_EQ(match[0].end, 0);
    EXPECT_EQ(regexec(pattern, std::string(50, 'a') + "b", match), regex_answer::match);
    EXPECT_EQ(match[0].end, 51);
    EXPECT_LT(resident_bytes(), before + (std::size_t{32} << 20));
}

TEST(regex, two_strings_are_one_subject)
{
    regex_pattern pattern;
    ASSERT_EQ(regex_compile_pattern("b+\\(c\\|d\\)", pattern), nullptr);
    regex_registers registers;
    EXPECT_EQ(regex_search_2(pattern, "abb", "bcbd", 0, 7, &registers, 7), 1);
    EXPECT_EQ(registers[1].start, 4);
    EXPECT_EQ(regex_search_2(pattern, "abb", "bcbd", 7, -7, nullptr, 7), 5);
    EXPECT_EQ(regex_match_2(pattern, "abb", "bcbd", 1, nullptr, 4), regex_no_match);
}

TEST(regex, a_failed_compilation_keeps_the_remembered_pattern)
{
    EXPECT_STREQ(re_comp(std::string_view("[")), "Unmatched [ or [^");
    EXPECT_STREQ(re_comp(std::nullopt), "No previous regular expression");
    EXPECT_EQ(re_comp("^ma.n$"), nullptr);
    EXPECT_STREQ(re_comp("x\\("), "Unmatched ( or \\(");
    EXPECT_EQ(re_exec("main"), regex_answer::match);
    EXPECT_EQ(re_exec("x"), regex_answer::no_match);
    // It only asks whether there is a match, so the first one found settles it.
    EXPECT_EQ(re_comp("x\\|\\(.*\\)*\\(.*\\)*\\(.*\\)*\\1\\2\\3!"), nullptr);
    EXPECT_EQ(re_exec(std::string(40, 'x') + "=!"), regex_answer::match);
}

} // namespace
} // namespace kiv

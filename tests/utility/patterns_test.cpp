// The two wildcard matchers, side by side.
#include "utility/patterns.h"

#include <gtest/gtest.h>

#include <string>

namespace kiv {
namespace {

TEST(patterns, both_matchers)
{
    // A class name may be 256 letters long: a longer one is none, and no match.
    const std::string longest_class = "[a[:" + std::string(256, 'a') + ":]]";
    const std::string too_long_class = "[a[:" + std::string(257, 'a') + ":]]";
    const struct {
        const char* pattern;
        const char* text;
        fnmatch_flags flags;
        bool small_matches;
        bool full_matches;
    } cases[] = {
        {"powerpc-*-aix5.[01]", "powerpc-ibm-aix5.1", 0, true, true},
        {"powerpc-*-aix5.[01]", "powerpc-ibm-aix5.2", 0, false, false},
        {"/usr/*", "/usr/lib/x", fnm_file_name, true, false},
        {"/usr/*", "/usr/lib/x", fnm_file_name | fnm_leading_dir, true, true},
        {"a?b", "a/b", fnm_file_name, false, false},
        {"*", ".profile", fnm_period, false, false},
        {".*", ".profile", fnm_period, true, true},
        {"a/?b", "a/.b", fnm_period | fnm_file_name, false, false},
        {"F[N-P]*?", "foo", fnm_casefold, true, true},
        {"[!]a][]a-]", "b-", 0, true, true},
        {"\\*\\", "*\\", 0, false, false},
        {"\\*", "\\x", fnm_noescape, true, true},
        {"[a", "[a", 0, false, true},
        {"[[:alpha:]]", "x", 0, false, true},
        {"[[:nosuch:]]", "x", 0, false, false},
        // Once an item has matched, the rest of the expression is passed over, and with it the "]" of an equivalence
        // class or a collating symbol; before, those are ordinary characters.
        {"[a[=b=]]x", "ax", 0, false, true},
        {"[a[=b=]]x", "bx", 0, false, false},
        {"[a[.].]]x", "ax", 0, false, true},
        {"[a[:alpha:]]", "a", 0, false, true},
        {longest_class.c_str(), "a", 0, false, true},
        {too_long_class.c_str(), "a", 0, false, false},
        {"[a[=bc=]]", "a", 0, false, false},
        {"[a[.b", "a", 0, false, false},
        {"[!a[.b", "a", 0, false, false},
        {"[[", "[[", 0, false, false},
        {"@(foo|b[a|]r).c", "bar.c", fnm_extmatch, false, true},
        {"!(foo).c", "foo.c", fnm_extmatch, false, false},
        {"!(foo).c", "baz.c", fnm_extmatch, false, true},
        {"+(a?(b))*(c)", "abaab", fnm_extmatch, false, true},
        {"*a*a*a*a*a*a*a*a*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", 0, false, false},
    };
    for (const auto& [pattern, text, flags, small_matches, full_matches] : cases) {
        EXPECT_EQ(wildcard_match(pattern, text, flags), small_matches) << pattern << " " << text;
        EXPECT_EQ(fnmatch(pattern, text, flags), full_matches) << pattern << " " << text;
    }
}

} // namespace
} // namespace kiv

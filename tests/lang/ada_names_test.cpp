// Matching encoded Ada names against the names that users look up.
#include "lang/ada/names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace kiv {
namespace {

// One row of the tables below, with a name or suffix and whether it should be accepted.
struct match_case {
    const char* symbol_name;
    bool matches;
};

TEST(ada_names, wild_matching_finds_the_last_components)
{
    // "proc" must be the whole last component, after "__", "_ada_" or nothing, so "pkg_proc" and
    // "xproc" are other names. An overload number, "TKB", ".3" or "$4" may follow it, but not
    // "___XVE". A capital in the qualifying part, as in "Pkg__proc", also rules a name out.
    const match_case cases[] = {
        {"proc", true},         {"pkg__proc", true},    {"pkg__inner__proc", true}, {"_ada_proc", true},
        {"pkg__proc__2", true}, {"pkg__procTKB", true}, {"pkg__proc.3", true},      {"pkg__proc$4", true},
        {"pkg__procx", false},  {"pkg_proc", false},    {"Pkg__proc", false},       {"pkg__proc___XVE", false},
        {"pkg__Oadd", false},   {"xproc", false},       {"pkg__pr", false},         {"pkg.proc", false},
    };
    // The comparison returns 0 for a match, as strcmp does.
    for (const auto& [symbol_name, matches] : cases)
        EXPECT_EQ(ada_wild_name_compare(symbol_name, "proc") == 0, matches) << symbol_name;
}

TEST(ada_names, decoding_for_display)
{
    // "_ada_" is dropped first, then "__" becomes a dot, an operator gets its quoted symbol and
    // suffixes go. What cannot be an encoded name, because of a capital, a blank or a leading
    // underscore, is put in angle brackets: "_ada__tmp" is cut to "_tmp" and shown as "<_tmp>". A
    // name already in brackets gets no second pair.
    const std::pair<const char*, const char*> cases[] = {
        {"_ada_main", "main"},
        {"_ada_", ""},
        {"", ""},
        {"pkg__proc__2", "pkg.proc"},
        {"pkg__Oadd", "pkg.\"+\""},
        {"pkg__tTKB", "pkg.t"},
        {"_tmp", "<_tmp>"},
        {"_ada__tmp", "<_tmp>"},
        {"<anything>", "<anything>"},
        {"Foo", "<Foo>"},
        {"a b", "<a b>"},
    };
    for (const auto& [encoded, decoded] : cases)
        EXPECT_EQ(ada_decode(encoded), decoded) << encoded;
}

TEST(ada_names, full_matching_allows_only_informational_suffixes)
{
    // Near misses stand beside accepted forms: "___JM" needs three underscores, "_E12s" needs its
    // final letter, and "Xb" may be followed by "n" but "Xq" is not a suffix.
    const match_case cases[] = {
        {"pkg__proc", true},
        {"_ada_pkg__proc", true},
        {"pkg__proc__2", true},
        {"pkg__proc___XB", true},
        {"pkg__proc___XF", true},
        {"pkg__proc___JM", true},
        {"pkg__proc___LJM", true},
        {"pkg__procTKB", true},
        {"pkg__proc_E12s", true},
        {"pkg__procXb", true},
        {"pkg__procXbn__2", true},
        {"pkg__proc___XRT", false},
        {"pkg__proc___XVE", false},
        {"pkg__proc__JM", false},
        {"pkg__procx", false},
        {"pkg__procXq", false},
        {"pkg__proc_E12", false},
        {"pkg__proc__inner", false},
        {"pkg", false},
    };
    for (const auto& [symbol_name, matches] : cases) {
        EXPECT_EQ(ada_full_name_matches(symbol_name, "pkg__proc"), matches) << symbol_name;
        // A mismatch gives 1 whichever name is greater, so this result cannot be used for sorting;
        // ada_order_names serves for that.
        EXPECT_EQ(ada_full_name_compare(symbol_name, "pkg__proc"), matches ? 0 : 1) << symbol_name;
    }
}

TEST(ada_names, ignorable_suffixes)
{
    // The empty suffix counts as ignorable, so an exact match needs no case of its own. Digits
    // must run to the end: "__12" passes and "__3a" does not.
    const match_case cases[] = {
        {"", true},          {".3", true},  {"$12", true},  {"___7", true},  {"TKB", true},   {"_E3b", true},
        {"__12", true},      {"X", true},   {"Xbn", true},  {"$1_2", true},  {"___XD", true}, {"___XR_", true},
        {"__12___XU", true}, {"_", false},  {"_E3", false}, {"__", false},   {"___", false},  {"___XA", false},
        {"Xc", false},       {"TK", false}, {"x", false},   {"__3a", false},
    };
    for (const auto& [suffix, ignorable] : cases)
        EXPECT_EQ(is_ignorable_name_suffix(suffix), ignorable) << '"' << suffix << '"';
}

// The order keeps together what one full lookup accepts, so that a sorted table can be searched by halving.
TEST(ada_names, order_keeps_overloads_beside_their_name)
{
    EXPECT_EQ(ada_order_names("pkg__proc__2", "pkg__proc"), 0);
    EXPECT_EQ(ada_order_names("pkg__proc", "pkg__proc"), 0);
    EXPECT_GT(ada_order_names("pkg__procx", "pkg__proc"), 0);
    // A suffix that full matching refuses makes the name greater, so it sorts after the accepted
    // ones.
    EXPECT_GT(ada_order_names("pkg__proc___XVE", "pkg__proc"), 0);
    EXPECT_LT(ada_order_names("pkg__abc", "pkg__proc"), 0);
    // Blanks do not count in the order.
    EXPECT_EQ(ada_order_names("f (int)", "f(int)"), 0);

    std::vector<std::string> names = {"pkg__zeta", "pkg__proc__2", "pkg__alpha", "pkg__proc", "pkg__procx"};
    std::ranges::sort(names, [](const std::string& a, const std::string& b) { return ada_order_names(a, b) < 0; });
    // The first name that is not less is where a search by halving would arrive. Only "pkg__alpha"
    // comes before it, and the two accepted names follow side by side in either order, since they
    // compare equal.
    const auto first =
        std::ranges::find_if(names, [](const std::string& n) { return ada_order_names(n, "pkg__proc") >= 0; });
    EXPECT_EQ(ada_full_name_compare(*first, "pkg__proc"), 0);
    EXPECT_EQ(ada_full_name_compare(*(first + 1), "pkg__proc"), 0);
}

TEST(ada_names, comparison_follows_the_form_of_the_lookup_name)
{
    // A name without "__" may stand in any package and is matched by its last component; a
    // qualified one is matched in full.
    EXPECT_EQ(ada_name_comparator_for("proc"), ada_wild_name_compare);
    EXPECT_EQ(ada_name_comparator_for("pkg__proc"), ada_order_names);
    EXPECT_TRUE(ada_wild_lookup("proc"));
    EXPECT_FALSE(ada_wild_lookup("standard__integer"));
}

TEST(ada_names, fields_and_prefixes)
{
    EXPECT_TRUE(ada_field_name_matches("f", "f"));
    EXPECT_TRUE(ada_field_name_matches("f___XVL", "f"));
    EXPECT_FALSE(ada_field_name_matches("f___XVN", "f"));
    EXPECT_FALSE(ada_field_name_matches("fx", "f"));
    // The prefix ends before the "___" that starts a suffix, or at the end of the name when there
    // is none; "pkg__t" is 6 characters.
    EXPECT_EQ(ada_name_prefix_len("pkg__t___XVE"), 6u);
    EXPECT_EQ(ada_name_prefix_len("pkg__t"), 6u);
    EXPECT_EQ(ada_name_prefix_len(""), 0u);
    const std::string_view breaks = ada_word_break_chars();
    // These characters occur inside the words that a user types for Ada, such as "pkg.t" or
    // "<Foo>", so they must not split a word.
    for (char kept : {'\'', '<', '>', '.'})
        EXPECT_EQ(breaks.find(kept), std::string_view::npos) << kept;
    EXPECT_NE(breaks.find('-'), std::string_view::npos);
}

} // namespace
} // namespace kiv

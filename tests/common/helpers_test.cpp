/*
 * Checks small shared helpers for numbers, names, paths, buffers, observers and scope guards,
 * mostly at the edges of their input. The largest part concerns symbol names, where the order of
 * the arguments counts: first the name of a symbol, then the name asked for, and 0 means that the
 * symbol answers. The head of a name and the sorted order have to agree with that comparison, so a
 * change to one of the three needs a look at the other two.
 */
#include "common/byte_buffer.h"
#include "common/errors.h"
#include "common/names.h"
#include "common/number_format.h"
#include "common/observers.h"
#include "common/paths.h"
#include "common/scope_guard.h"

#include <climits>
#include <gtest/gtest.h>

namespace kiv {
namespace {

TEST(number_format, formats)
{
    // The width is in bytes, two digits each, and higher digits are cut off: 0x51234 in 2 bytes is
    // 1234.
    EXPECT_EQ(hex_fixed_width(0x51234, 2) + " " + hex_fixed_width(1, 8), "1234 0000000000000001");
    // The magnitude of INT64_MIN does not fit a signed 64-bit integer, so a plain negation before
    // printing would overflow.
    EXPECT_EQ(integer_to_string(INT64_MIN, 10, true, 0, true), "-9223372036854775808");
    // The width counts digits and not the sign, so 3 gives -005.
    EXPECT_EQ(integer_to_string(-5, 10, true, 3, true), "-005");
    // The last argument asks for the prefix of the base. In octal that is a leading 0, which zero
    // itself does not get a second time.
    EXPECT_EQ(integer_to_string(8, 8, false, 0, true) + " " + integer_to_string(0, 8, false, 0, true), "010 0");
    EXPECT_EQ(integer_to_string(0x1f, 16, false, 4, false), "001f");
}

TEST(number_format, parses_all_of_64_bits)
{
    std::string_view text = "  -0x10g";
    // Base 0 lets the prefix choose the base. Blanks and the sign are taken first, the negative
    // value wraps to 2^64 - 16, and the text is moved on to the first character that is no digit.
    EXPECT_EQ(parse_unsigned_with_base(text, 0), ulongest(-16));
    EXPECT_EQ(text, "g");
    EXPECT_EQ(parse_unsigned_with_base(text = "18446744073709551615", 10), UINT64_MAX);
    // One more than the largest 64-bit value is refused and does not wrap to 0.
    EXPECT_EQ(parse_unsigned_with_base(text = "18446744073709551616", 10), std::nullopt);
    // Digits and letters together serve bases up to 36 only.
    EXPECT_EQ(parse_unsigned_with_base(text = "1", 37), std::nullopt);
    // The whole text has to be a number: here a letter follows the digits, and below there is no
    // digit after the prefix.
    EXPECT_THROW(parse_address_string("12a"), error_exception);
    EXPECT_THROW(parse_process_id("0x"), error_exception);
}

// Each case runs in a process of its own, so the numbering starts afresh here.
TEST(number_format, host_objects_are_named_in_the_order_first_printed)
{
    // The names are numbers given out on first use, not real addresses, so output is the same on
    // every run. Null is 0x0 and uses up no number, and an object seen again keeps its own.
    const int first = 0, second = 0;
    EXPECT_EQ(host_address_string(nullptr), "0x0");
    EXPECT_EQ(host_address_string(&second), "0x1");
    EXPECT_EQ(host_address_string(&first), "0x2");
    EXPECT_EQ(host_address_string(&second), "0x1");
}

TEST(names, the_tags_of_an_abi_and_class_keys_are_optional)
{
    struct spelling_case {
        const char* symbol_name;
        const char* wanted;
        bool answers;
    };
    // The cases are not symmetric: a default argument's scope in the symbol may be left out of the
    // wanted name, but one in the wanted name has to be in the symbol, with the same number.
    const spelling_case cases[] = {
        {"app::spelt[abi:cxx11](app::Word, app::Colour)", "app::spelt(app::Word, app::Colour)", true},
        {"app::spelt[abi:cxx11](app::Word, app::Colour)", "app::spelt", true},
        {"app::spelt(app::Word, app::Colour)", "app::spelt[abi:cxx11](app::Word, app::Colour)", true},
        {"app::spelt[abi:cxx11][abi:v2](int)", "app::spelt[abi:cxx11]", true},
        // Where the tags begin alike and then differ, and where a name ends in the middle of one.
        {"f[abi:cxx11](int)", "f[abi:other](int)", true},
        {"f[abi:cxx11", "f", false},
        {"A[abi:x]::g()", "A::g", true},
        {"A[abi:x]::g()", "A::h", false},
        {"app::spelt(union app::Word, app::Colour)", "app::spelt(app::Word, app::Colour)", true},
        {"app::spelt(app::Word, app::Colour)", "app::spelt(union app::Word, enum app::Colour)", true},
        {"f(union u)", "f(u)", true},
        {"g<struct S, class C>(int)", "g<S, C>(int)", true},
        {"f(int, struct  S const&)", "f(int,S const&)", true},
        // Only where a type starts, and only the whole word.
        {"f(unions)", "f(s)", false},
        {"f(structure)", "f(ure)", false},
        {"union_find(int)", "_find(int)", false},
        {"f(x::union y)", "f(x::y)", false},
        {"f(S)", "f(struct T)", false},
        // The scope of a default argument, which some write and others leave out.
        {"f(int)::{default arg#1}::{lambda()#1}::operator()() const", "f(int)::{lambda()#1}::operator()() const", true},
        {"f(int)::{default arg#2}::{lambda()#1}::operator()() const", "f(int)::{default arg#2}::{lambda()#1}::operator()() const", true},
        {"f(int)::{default arg#1}::{lambda()#1}::operator()() const", "f(int)::{default arg#2}::{lambda()#1}::operator()() const", false},
        {"f(int)::{lambda()#1}::operator()() const", "f(int)::{default arg#1}::{lambda()#1}::operator()() const", false},
        {"f(int)::{default arg#1}::{lambda()#1}::operator()() const", "f(int)::{lambda()#2}::operator()() const", false},
        {"f(int)::{default arg#1}", "f(int)::", false},
    };
    for (const spelling_case& c : cases) {
        EXPECT_EQ(compare_names_ignoring_space(c.symbol_name, c.wanted) == 0, c.answers)
            << c.symbol_name << " / " << c.wanted;
        // Names are grouped by what the comparison reads of them up to a parameter list: two that answer share it.
        if (c.answers) {
            EXPECT_EQ(compared_name_head(c.symbol_name), compared_name_head(c.wanted))
                << c.symbol_name << " / " << c.wanted;
        }
    }
    EXPECT_EQ(without_optional_words("a::f[abi:cxx11](union a::W, enum E)"), "a::f(a::W, E)");
    EXPECT_EQ(without_optional_words("f(unions, int)"), "f(unions, int)");
    EXPECT_EQ(without_optional_words("C::f(int) const::{default arg#1}::{lambda()#1}"), "C::f(int) const::{lambda()#1}");
    // The order knows no optional word either, so the names that answer to one search lie together.
    EXPECT_EQ(compare_names_ordered("f[abi:cxx11](union U)", "f(U)"), 0);
    // With the tag skipped, f is compared with g, and the bracket plays no part.
    EXPECT_LT(compare_names_ordered("f[abi:cxx11](int)", "g(int)"), 0);
}

TEST(names, a_parameter_list_and_white_space_do_not_count)
{
    // Blanks within a name are skipped, and the symbol's parameter list is passed over because the
    // wanted name has none.
    EXPECT_EQ(compare_names_ignoring_space("f o o (int)", "foo"), 0);
    EXPECT_EQ(compared_name_head("f o o (int)"), "foo");
    // Heads are folded to one case and lose their blanks, so names that differ only in these share
    // a group.
    EXPECT_EQ(compared_name_head("A<B>  ::C(int)"), compared_name_head("a<b> ::c"));
    // The head ends at the first parenthesis, so a name that begins with one has an empty head.
    EXPECT_EQ(compared_name_head("(anonymous namespace)::f(int)"), "");
    EXPECT_NE(compared_name_head("food"), compared_name_head("foo"));
    // A wanted parameter list has to be there: a symbol without one does not answer to it.
    EXPECT_NE(compare_names_ignoring_space("foo", "foo(int)"), 0);
    EXPECT_NE(compare_names_ignoring_space("food", "foo"), 0);
    // The same text up to a run of blanks of different lengths.
    EXPECT_EQ(compare_names_ignoring_space("A<B>  ::c(int)", "A<B> ::c"), 0);
    EXPECT_NE(compare_names_ignoring_space("x  y", "x z"), 0);
    // What is declared inside a function is not the function.
    EXPECT_EQ(compare_names_ignoring_space("f(void (*)(int)) const", "f"), 0);
    // After the parameter list a qualifier such as const may follow, but a further scope means
    // another entity, so this must not answer to f.
    EXPECT_NE(compare_names_ignoring_space("f(int)::$_0::operator()(int) const", "f"), 0);
    EXPECT_NE(compare_names_ignoring_space("f(void (*)(int))::local", "f"), 0);
    EXPECT_EQ(compare_names_ignoring_space("f(int)::local", "f(int)::local"), 0);
    // Long names that begin alike, which differ, or go on with blanks, or end at a zero byte, after many characters.
    const std::string_view scope = "testing::internal::MatcherBase<int>::";
    const std::string method = std::string(scope) + "MatchAndExplain(int) const";
    EXPECT_EQ(compare_names_ignoring_space(method, std::string(scope) + "MatchAndExplain"), 0);
    EXPECT_NE(compare_names_ignoring_space(method, std::string(scope) + "MatchAndExplaim"), 0);
    EXPECT_NE(compare_names_ignoring_space(method, std::string(scope) + "MatchAndExplainX"), 0);
    EXPECT_EQ(
        compare_names_ignoring_space(std::string(scope) + "Match And Explain", std::string(scope) + "MatchAndExplain"),
        0);
    using namespace std::string_view_literals;
    // A zero byte ends a name even inside a string_view, so int and long are never compared. In
    // the next case the difference, e against f, comes before the zero byte and counts.
    EXPECT_EQ(
        compare_names_ignoring_space("testing::internal::MatcherBase\0int"sv, "testing::internal::MatcherBase\0long"sv),
        0);
    EXPECT_NE(compare_names_ignoring_space("testing::internal::MatcherBase\0int"sv, "testing::internal::MatcherBasf"sv),
              0);

    // Letters are compared without case first, so ABD comes after every abc, and case only settles
    // a tie, as between Abc and abc. A parenthesis sorts before other characters, even $, whose
    // code is lower.
    const char* in_order[] = {"Abc", "abc", "abc(char)", "abc(int)", "abc$", "ABD"};
    // Each pair is tried both ways round, and the result must be exactly -1, 0 or 1, not just of
    // the right sign.
    for (int i = 0; i < std::ssize(in_order); ++i)
        for (int j = 0; j < std::ssize(in_order); ++j)
            EXPECT_EQ(compare_names_ordered(in_order[i], in_order[j]), (i > j) - (i < j)) << i << " " << j;

    // For major version 4 the answer is the minor number. An older major gives -1 and a newer one
    // INT_MAX, so one comparison with a minor number orders them all.
    EXPECT_EQ(producer_compiler_version("Zelk C 4.6.3"), 6);
    EXPECT_EQ(producer_compiler_version("Zelk C 3.4"), -1);
    EXPECT_EQ(producer_compiler_version("Zelk C 12.2"), INT_MAX);
}

TEST(paths, parts_and_substitution)
{
    // The whole run of slashes before the last part goes, and a name without a slash has no
    // directory part at all.
    EXPECT_EQ(directory_part_copy("/usr/lib//x"), "/usr/lib");
    EXPECT_EQ(directory_part_copy("x"), std::nullopt);
    // Only a whole path component is replaced: $dx stays, while $d after a slash or a colon or at
    // the end changes. The replacement contains $d itself, so the search has to go on behind the
    // inserted text or it would never end.
    std::string list = "$d/a:$dx:b/$d:$d";
    substitute_path_prefix(list, "$d", "/$d");
    EXPECT_EQ(list, "/$d/a:$dx:b//$d:/$d");
}

TEST(byte_buffer, escapes_arguments_but_not_markup)
{
    byte_buffer buffer;
    // The markup of the format goes in as it is, and only the text put in for %s is escaped.
    byte_buffer_xml_printf(buffer, "<a n='%d'>%s</a>", -1, "x<y");
    EXPECT_EQ(buffer, "<a n='-1'>x&lt;y</a>");
}

TEST(observers, the_newest_is_called_first)
{
    // Static storage lets the lambdas use the string without a capture.
    static std::string calls;
    const auto first = [](int) { calls += "first "; };
    observer_attach_test_notification(first);
    observer_attach_test_notification([](int) { calls += "second "; });
    observer_notify_test_notification(0);
    // Only the first observer goes, so the second round adds "second " alone.
    observer_detach_test_notification(first);
    observer_notify_test_notification(0);
    EXPECT_EQ(calls, "second first second ");
}

TEST(scope_exit, a_failing_action_does_not_hide_the_first_error)
{
    const auto message_of = [](bool fail_first) -> std::string {
        try {
            // When work has failed, this action throws while the stack unwinds, and an exception
            // that left the destructor then would end the process. The guard has to hold it back
            // in that case, and let it out when no other error is under way.
            scope_exit undo([] { throw_formatted_error("undo"); });
            if (fail_first)
                throw_formatted_error("work");
        } catch (const exception& caught) {
            return caught.message;
        }
        return "";
    };
    EXPECT_EQ(message_of(true), "work");
    EXPECT_EQ(message_of(false), "undo");
}

} // namespace
} // namespace kiv

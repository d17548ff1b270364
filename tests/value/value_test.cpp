// What no command reaches yet: unavailable bytes, the chain, computed values and the debugger's own variables.

#include "expr/evaluate.h"
#include "value/arithmetic.h"
#include "value/charset.h"
#include "value/convenience.h"
#include "value/debugger_fixture.h"
#include "value/scalars.h"
#include "value/type_builders.h"

namespace kiv {

using values = debugger_fixture;

TEST_F(values, unavailable_bytes_merge_travel_and_print)
{
    // Four ints give 16 bytes. The marks cover bytes 4-5 and 10-11, and the last one, 6-9, closes
    // the gap, so the unavailable range becomes 4-11.
    value* array = allocate_value(lookup_array_range_type(builtin.builtin_int, 0, 3));
    mark_value_bytes_unavailable(array, 4, 2);
    mark_value_bytes_unavailable(array, 10, 2);
    mark_value_bytes_unavailable(array, 6, 4);
    // Bytes 11-12 straddle the end of that range, and one unavailable byte is enough to fail. An
    // empty range passes even at offset 5, inside it.
    EXPECT_FALSE(value_bytes_available(array, 11, 2));
    EXPECT_TRUE(value_bytes_available(array, 12, 4));
    EXPECT_TRUE(value_bytes_available(array, 5, 0));

    // Writing under an unavailable byte makes the raw contents of elements 1 and 2 differ. They
    // still compare equal because both are wholly unavailable, while element 0 is available and so
    // cannot match element 2.
    value_contents_raw(array)[5] = 0xff;
    EXPECT_TRUE(value_available_contents_eq(array, 4, array, 8, 4));
    EXPECT_FALSE(value_available_contents_eq(array, 0, array, 8, 4));

    value* shifted = allocate_value(value_type(array));
    // Source bytes 8-11 are unavailable and 12-15 are zero, so the marks move with the copy to
    // bytes 0-3 of the target. Its last two elements keep their initial zeros.
    value_contents_copy(shifted, 0, array, 8, 8);
    EXPECT_EQ(shown([&] { return shifted; }), "{<unavailable>, 0, 0, 0}");
    // Unlike value_contents_raw, this accessor refuses a value that has unavailable bytes.
    EXPECT_THROW(value_contents(shifted), error_exception);
}

TEST_F(values, the_chain_gives_up_what_was_made_since_a_mark_newest_first)
{
    value* older = allocate_value(builtin.builtin_int);
    value_mark mark = value_chain_mark();
    value_ref kept = release_value(older); // the mark must not depend on it
    // Only these two are newer than the mark. The first release takes them off the chain, which
    // leaves nothing for the second.
    value* first = allocate_value(builtin.builtin_int);
    value* second = allocate_value_lazy(builtin.builtin_int);
    EXPECT_EQ(value_release_to_mark(mark), (std::vector{value_ref(second), value_ref(first)}));
    EXPECT_TRUE(value_release_to_mark(mark).empty());
}

namespace {

// A pair of ints of which only the second was kept.
struct half_optimized_out : computed_value_ops {
    void read(value* v) override
    {
        // The last byte is the low one of b in big-endian order, and it is the last byte whether
        // the whole pair or b alone is read.
        value_contents_raw(v).back() = 7;
        // Offset 0 is both the whole pair and a alone, so the whole is flagged too and the two
        // checks below must tell which part is still good.
        set_value_optimized_out(v, value_offset(v) == 0);
    }
    // Bits count from the start of the pair: b begins at bit 32, reached as offset 0 plus bit 32
    // or, for b alone, as offset 4 plus bit 0.
    bool check_validity(const value* v, int bit_offset, int) override { return 8 * value_offset(v) + bit_offset >= 32; }
    // Length 8 means the whole pair, which still has b. With a alone, of length 4, nothing is
    // left.
    bool check_any_valid(const value* v) override { return value_type(v)->length == 8; }
};

} // namespace

TEST_F(values, a_partly_optimized_out_value_keeps_its_valid_members)
{
    type* pair = arch_composite_type(arch, "pair", TYPE_CODE_STRUCT);
    append_composite_type_field(pair, "a", builtin.builtin_int);
    append_composite_type_field(pair, "b", builtin.builtin_int);
    set_internalvar(lookup_internalvar("v"), allocate_computed_value(pair, std::make_shared<half_optimized_out>()));

    EXPECT_EQ(shown([] { return parse_and_eval("$v"); }), "{a = <optimized out>, b = 7}");
    EXPECT_EQ(shown([] { return parse_and_eval("$v.b + 1"); }), "8");
    EXPECT_EQ(shown([] { return parse_and_eval("$v.a + 1"); }), "value has been optimized out");
    EXPECT_EQ(shown([] { return parse_and_eval("$v = 3"); }), "3"); // the variable, not where its value came from
}

// Only the code and length of the types count, never what the bytes mean under them.
TEST_F(values, same_type_and_bytes_asks_for_one_code_one_length_and_equal_contents)
{
    struct pair {
        value* a;
        value* b;
        bool same;
    };
    const pair cases[] = {
        {value_from_longest(builtin.builtin_int, 5), value_from_longest(builtin.builtin_int, 5), true},
        {value_from_longest(builtin.builtin_int, 5), value_from_longest(builtin.builtin_int, 6), false},
        {value_from_longest(builtin.builtin_int, 5), value_from_longest(builtin.builtin_unsigned_int, 5), true},
        {value_from_longest(builtin.builtin_short, 5), value_from_longest(builtin.builtin_int, 5), false},
        // 2.0 has the bytes 0x40000000.
        {value_from_longest(builtin.builtin_int, 0x40000000), value_from_double(builtin.builtin_float, 2.0), false},
        {value_from_double(builtin.builtin_float, 2.0), value_from_double(builtin.builtin_float, 2.0), true},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(value_same_type_and_bytes(cases[i].a, cases[i].b), cases[i].same);
        // The answer must not depend on the order of the operands.
        EXPECT_EQ(value_same_type_and_bytes(cases[i].b, cases[i].a), cases[i].same);
    }
    // Index 4 is the int and float row, so keep it in place when adding cases.
    EXPECT_TRUE(value_contents_identical(cases[4].a, cases[4].b)); // the bytes alone would not tell them apart
}

TEST_F(values, variables_set_by_the_debugger)
{
    set_internalvar_string(lookup_internalvar("text"), "abc");
    // The element assignment has to reach the variable's own contents, not a temporary copy, for
    // the second read to show it.
    EXPECT_EQ(shown([] { return parse_and_eval("$text[1] = 'X', $text"); }), "\"aXc\"");

    // The cookie, 40, is handed back on each call, so an argument of 2 gives 42 in the argument's
    // type.
    add_internal_function(
        "add", "Adds its cookie.",
        [](kivarch*, const language_record*, int cookie, std::span<value* const> arguments) {
            return value_from_longest(value_type(arguments[0]), value_as_long(arguments[0]) + cookie);
        },
        40);
    EXPECT_EQ(shown([] { return parse_and_eval("$alias = $add, $alias(2)"); }), "42");
    // The alias holds the function itself, which prints under the name it was registered with.
    EXPECT_EQ(shown([] { return parse_and_eval("$alias"); }), "<internal function add>");
    EXPECT_EQ(shown([] { return parse_and_eval("$add = 1"); }), "Cannot overwrite convenience function add");
}

TEST_F(values, character_set_conversion)
{
    auto converted = [](encoding from, encoding to, std::vector<byte> bytes, transliteration mode = TRANSLIT_ESCAPE) {
        std::string text;
        convert_between_encodings(from, to, bytes, text, mode);
        return text;
    };
    // U+0100 does not fit the one-byte output, so its four source bytes appear as octal escapes.
    // The two bytes left over are too few for a UTF-32 unit and add nothing.
    EXPECT_EQ(converted({"UTF-32BE"}, {"wchar_t"}, {0, 0, 0, 'A', 0, 0, 1, 0, 0, 0}), "A\\000\\000\\001\\000");
    // The explicit length keeps the zero high byte, at which a plain literal would end.
    EXPECT_EQ(converted({"ISO-8859-1"}, {"UTF-16LE"}, {'A'}), std::string("A\0", 2));
    // The same U+0100, with escaping turned off, is an error.
    EXPECT_THROW(converted({"UTF-16BE"}, {"wchar_t"}, {1, 0}, TRANSLIT_NONE), error_exception);
    // Escaping is on here by default, but it does not help with an encoding that cannot be
    // converted from at all.
    EXPECT_THROW(converted({"EBCDIC"}, {"wchar_t"}, {1}), error_exception);
}

} // namespace kiv

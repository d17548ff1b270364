// Pascal's string records and literals, and Modula-2's open arrays, on types made by hand.
#include "support/debugger.h"

#include "arch/kivarch.h"
#include "lang/language.h"
#include "lang/m2/m2_language.h"
#include "lang/pascal/pascal_language.h"
#include "ui/ui_file.h"
#include "value/builtin_types.h"
#include "value/memory.h"
#include "value/print.h"
#include "value/type_builders.h"

namespace kiv {
namespace {

// Makes Pascal string records and Modula-2 open arrays out of plain composite types, and checks
// how they are recognised and printed. The record helper supplies layouts that differ only in
// field names and count, and printed_in prints a value under a chosen language and returns the
// text. Values are big-endian bytes laid out to match those records, with lengths and bounds that
// go beyond the data as well as ordinary ones.
class pascal_types : public debugger_test {
protected:
    void SetUp() override
    {
        debugger_test::SetUp();
        const builtin_type_set& types = arch_builtin_types(target_kivarch);
        integer = types.builtin_int;
        // Both bounds are included, so 0 to 3 makes four characters.
        characters = lookup_array_range_type(types.builtin_char, 0, 3);
    }

    // A record of those fields, each an integer but the last, which holds four characters.
    type* record(std::initializer_list<std::string_view> names)
    {
        type* made = arch_composite_type(target_kivarch, "", TYPE_CODE_STRUCT);
        std::size_t i = 0;
        // The counter is raised before it is compared, so the last name gets the character array.
        // With four-byte integers, two names put the characters at offset 4 and three put them at
        // offset 8.
        for (std::string_view name : names)
            append_composite_type_field(made, name, ++i == names.size() ? characters : integer);
        return made;
    }

    std::string printed_in(language_number language, value* v)
    {
        // Puts the previous language back on return, so a check that follows does not inherit the
        // one selected here.
        const scoped_restore_current_language restore;
        language_select(language);
        mem_file text;
        value_print(v, text, get_user_print_options());
        return text.text();
    }

    type* integer;
    type* characters;
};

TEST_F(pascal_types, knows_the_two_string_records)
{
    int length_offset = -1, characters_offset = -1;
    const char* name = nullptr;
    // The result is the number of fields in the recognised record, or 0 for any type that is no
    // string. Offsets are in bytes, and each output may be null when it is not wanted, as in the
    // calls further down.
    EXPECT_EQ(is_pascal_string_type(record({"length", "st"}), &length_offset, nullptr, &characters_offset, nullptr,
                                    &name),
              2);
    EXPECT_EQ(length_offset, 0);
    EXPECT_EQ(characters_offset, 4);
    EXPECT_STREQ(name, "st");
    EXPECT_EQ(is_pascal_string_type(record({"Capacity", "length", "text"}), &length_offset, nullptr,
                                    &characters_offset, nullptr, &name),
              3);
    EXPECT_EQ(length_offset, 4);
    EXPECT_EQ(characters_offset, 8);
    // The first two names match, but the extra field makes it a different record.
    EXPECT_EQ(is_pascal_string_type(record({"length", "st", "more"}), nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(is_pascal_string_type(integer, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(is_pascal_string_type(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
}

TEST_F(pascal_types, a_string_record_shows_no_more_than_its_characters)
{
    type* string = record({"Capacity", "length", "text"});
    const auto with_length = [&](byte length) {
        // The length field is four bytes wide, so 0xff is spread over all of them to give -1,
        // while 200 keeps zero high bytes and stays positive. The 200 is then cut to the four
        // characters the array holds.
        const byte high = length == 0xff ? 0xff : 0;
        const byte bytes[] = {0, 0, 0, 255, high, high, high, length, 'a', 'b', 'c', 'd'};
        return printed_in(language_number::pascal, value_from_contents_and_address(string, bytes, 0x1000));
    };
    EXPECT_EQ(with_length(3), "'abc'");
    EXPECT_EQ(with_length(200), "'abcd'");
    EXPECT_EQ(with_length(0xff), "''"); // a length of -1
}

TEST_F(pascal_types, prints_characters_as_literals)
{
    // A quote is doubled inside its quotes, a control character is written as # and its number,
    // and 200 comes out as the single raw byte, octal 310.
    const struct {
        int character;
        const char* text;
    } cases[] = {{'\'', "''''"}, {7, "#7"}, {'a', "'a'"}, {200, "'\310'"}};
    for (const auto& [character, text] : cases) {
        mem_file printed;
        pascal_print_char_literal(character, integer, printed);
        EXPECT_EQ(printed.text(), text);
    }
    mem_file empty;
    // A string of nothing but a null character prints as an empty literal.
    const byte only_null[] = {0};
    pascal_print_string_literal(empty, arch_builtin_types(target_kivarch).builtin_char, only_null, {}, false,
                                get_user_print_options());
    EXPECT_EQ(empty.text(), "''");
}

TEST_F(pascal_types, an_open_array_with_a_wild_bound_reads_no_more_than_it_shows)
{
    type* open = arch_composite_type(target_kivarch, "", TYPE_CODE_STRUCT);
    append_composite_type_field(open, "_m2_contents", lookup_pointer_type(integer));
    append_composite_type_field(open, "_m2_high", integer);
    // The record has no type name, so it is recognised by its fields.
    EXPECT_TRUE(m2_is_unbounded_array(open));
    // Nothing lies at address 0, so a read of any element fails; none is read when the bound is negative.
    const byte negative[] = {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xfb};
    // The bound 0xfffffffb is -5. HIGH is the last index, so the element count would be -4, and
    // the braces stay empty.
    EXPECT_EQ(printed_in(language_number::modula2, value_from_contents_and_address(open, negative, 0x1000)),
              "{{}, HIGH = -5}");
}

} // namespace
} // namespace kiv

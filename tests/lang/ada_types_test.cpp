// Ada's encoded types on types made by hand: packed elements, variant parts, record templates with dynamic
// components, dynamic ranges and fixed-point scales, and how the Ada printers show them.
#include "support/debugger.h"

#include "arch/kivarch.h"
#include "lang/ada/ada_language.h"
#include "lang/ada/descriptors.h"
#include "lang/ada/fixing.h"
#include "lang/ada/printers.h"
#include "lang/language.h"
#include "ui/ui_file.h"
#include "value/builtin_types.h"
#include "value/print.h"
#include "value/print_settings.h"
#include "value/scalars.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"

#include <limits>
#include <tuple>
#include <utility>
#include <vector>

namespace kiv {
namespace {

// Builds Ada types by hand, with the encodings in their names, lays big-endian target bytes under
// them and checks what the Ada support makes of the two. A test makes types through the record,
// range and array helpers, then either fixes or decodes them and looks at the layout that results,
// or compares the printed text. SetUp must have run first, since range builds on the shared
// integer type and printed_value names no language, so the one selected there decides the form.
// The expected texts contain the names given to the shared types.
class ada_types : public debugger_test {
protected:
    void SetUp() override
    {
        // The base fixture goes first, so that the language is selected and the types are made on
        // the state that it has set up.
        debugger_test::SetUp();
        language_select(language_number::ada);
        integer = arch_integer_type(target_kivarch, 32, false, "integer");
        byte_type = arch_integer_type(target_kivarch, 8, false, "byte");
    }

    // Components are appended in the order of the list, and the position of each follows from
    // those before it. In rec below, n, the variant part and z land at bytes 0, 4 and 8, so three
    // words fill it. With TYPE_CODE_UNION the members lie over one another instead.
    type* record(std::string_view name, std::initializer_list<std::pair<std::string_view, type*>> components,
                 type_code code = TYPE_CODE_STRUCT)
    {
        type* made = arch_composite_type(target_kivarch, name, code);
        for (const auto& [component, component_type] : components)
            append_composite_type_field(made, component, component_type);
        return made;
    }

    // Takes its base from integer. A high bound below the low one makes an empty range, as
    // range(1, 0) does. The name pointer is stored as it is given, and the callers pass literals,
    // which outlive the type; null leaves the range without a name.
    type* range(longest low, longest high, const char* name = nullptr)
    {
        type* made = create_range_type(nullptr, integer, low, high);
        made->main_type->name = name;
        return made;
    }

    // The name is set afterwards because the builder takes none. It matters to the tests: suffixes
    // such as ___XP3 or ___XUA are what the Ada code reads.
    type* array(type* element, type* index, const char* name = nullptr)
    {
        type* made = create_array_type(nullptr, element, index);
        made->main_type->name = name;
        return made;
    }

    // Big-endian 32-bit integers.
    static std::vector<byte> words(std::initializer_list<std::uint32_t> numbers)
    {
        // The shifts 24, 16, 8 and 0 put the high byte first whatever the host's own order, so 3
        // becomes 00 00 00 03. A negative number is cast by the caller: -5 arrives as 0xfffffffb.
        std::vector<byte> bytes;
        for (std::uint32_t number : numbers)
            for (int shift = 24; shift >= 0; shift -= 8)
                bytes.push_back(static_cast<byte>(number >> shift));
        return bytes;
    }

    std::string printed_value(value* v)
    {
        mem_file text;
        value_print(v, text, get_user_print_options());
        return text.text();
    }

    // Goes straight to the Ada type printer, unlike printed_value, which goes through the general
    // value printer.
    std::string printed_type(type* t)
    {
        mem_file text;
        ada_print_type(t, "", text, 1, 0);
        return text.text();
    }

    // Signed, 32 bits wide, and the base of every range that the range helper makes. A range's
    // bounds and an index type therefore lead back to this very object, which one test compares by
    // address.
    type* integer;
    type* byte_type;
};

TEST_F(ada_types, extracts_packed_fields_in_big_endian_bit_order)
{
    const std::vector<byte> high_bits = {0xa0};
    type* unsigned_byte = arch_integer_type(target_kivarch, 8, true, "");
    // A 3-bit field whose first bit is set extends its sign only in a signed type.
    EXPECT_EQ(value_as_long(ada_value_primitive_packed_val(nullptr, high_bits, 0, 0, 3, byte_type)), -3);
    // 0xa0 is 1010 0000, so the first three bits are 101: 5 as an unsigned number, and 5 - 8 = -3
    // where the first bit is a sign.
    EXPECT_EQ(value_as_long(ada_value_primitive_packed_val(nullptr, high_bits, 0, 0, 3, unsigned_byte)), 5);

    // Twelve bits from bit 6 span three bytes, and no more are read.
    const std::vector<byte> spanning = {0x03, 0xff, 0xc0};
    type* halfword = arch_integer_type(target_kivarch, 16, true, "");
    // Bits 6 to 17 are the last two of 0x03, all eight of 0xff and the first two of 0xc0, twelve
    // ones in all. The vector ends with the third byte, so a fourth would be read out of range.
    EXPECT_EQ(value_as_long(ada_value_primitive_packed_val(nullptr, spanning, 0, 6, 12, halfword)), 0xfff);
    // Bit 7 is the last of 0x01 and bit 8 the first of 0x80. The two lie side by side only if bits
    // are numbered from the most significant end of each byte.
    EXPECT_EQ(value_as_long(ada_value_primitive_packed_val(nullptr, std::vector<byte>{0x01, 0x80}, 0, 7, 2, halfword)),
              3);
}

TEST_F(ada_types, decodes_a_packed_array_through_its_shadow_type)
{
    // The packed type itself says little: its four signed bytes are only storage. The real index
    // range and element type come from the shadow, and the element width from the 3 that ends the
    // name.
    type* element = arch_integer_type(target_kivarch, 8, true, "element");
    type* shadow = array(element, range(1, 10), "pkg__t");
    type* packed = array(byte_type, range(0, 3), "pkg__t___XP3");
    // This link is how the packed type gets to its shadow; the bounds 1 .. 10 stand nowhere in the
    // packed type itself.
    allocate_kelda_aux_type(packed).descriptive_type = shadow;

    ASSERT_TRUE(ada_is_constrained_packed_array_type(packed));
    EXPECT_EQ(decode_packed_array_bitsize(packed), 3);
    type* decoded = decode_constrained_packed_array_type(packed);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->length, 4u); // 30 bits
    EXPECT_EQ(decoded->fields()[0].bitsize, 3u);

    // Elements 1 .. 10 hold 0 .. 7, 0, 1, most significant bit first.
    std::vector<byte> bytes(4);
    // Bit 0 of an element is its most significant, hence the shift by 2 - bit. Element i = 3 is
    // 011 and starts at bit 9, so bits 10 and 11 are set, which adds 0x20 and 0x10 to byte 1. The
    // remainder binds tighter than the shift, so the mask is 0x80 moved by the bit's place within
    // its byte.
    for (int i = 0; i < 10; ++i)
        for (int bit = 0; bit < 3; ++bit)
            if ((i % 8) >> (2 - bit) & 1)
                bytes[static_cast<std::size_t>((3 * i + bit) / 8)] |= static_cast<byte>(0x80 >> (3 * i + bit) % 8);
    value* packed_value = value_from_bytes(packed, bytes);
    EXPECT_EQ(printed_value(packed_value), "(0, 1, 2, 3, 4, 5, 6, 7, 0, 1)");

    value* fourth = value_from_longest(integer, 4); // at bit 9: byte 1, bit 1
    // The subscript counts from the shadow's lower bound 1 and not from the 0 of the storage: (4 -
    // 1) * 3 gives bit 9.
    EXPECT_EQ(value_as_long(ada_value_subscript(packed_value, std::span<value* const>(&fourth, 1))), 3);
    EXPECT_EQ(printed_type(packed), "array (1 .. 10) of element <packed: 3-bit elements>");
}

TEST_F(ada_types, fixes_the_variant_that_the_discriminant_chooses)
{
    // The member names are the choices: S1 is the single value 1, R2T5 the range 2 to 5, S5m the
    // value -5 and O all others. What stands before ___XVN in the union's name is the
    // discriminant, n.
    type* variants = record("rec___n___XVN",
                            {{"S1", record("", {{"a", integer}})},
                             {"R2T5", record("", {{"b", integer}})},
                             {"S5m", record("", {{"minus", integer}})},
                             {"O", record("", {{"c", integer}})}},
                            TYPE_CODE_UNION);
    type* rec = record("rec", {{"n", integer}, {"n___XVN", variants}, {"z", integer}});
    const struct {
        std::int32_t discriminant;
        const char* printed;
    } cases[] = {
        {1, "(n => 1, a => 5, z => 7)"},
        {4, "(n => 4, b => 5, z => 7)"},
        {-5, "(n => -5, minus => 5, z => 7)"},
        {9, "(n => 9, c => 5, z => 7)"},
    };
    for (const auto& one : cases) {
        // The second word is 5 in each row, so only the component name that is printed tells which
        // variant was taken. Discriminant 4 falls in 2 .. 5 and gives b; 9 matches no choice and
        // gives c.
        const std::vector<byte> bytes = words({static_cast<std::uint32_t>(one.discriminant), 5, 7});
        EXPECT_EQ(printed_value(value_from_bytes(rec, bytes)), one.printed) << one.discriminant;
        type* fixed = ada_to_fixed_type(rec, bytes, 0, nullptr, false);
        EXPECT_TRUE(fixed->has(TYPE_FIXED_INSTANCE));
        // The chosen variant replaces the union as one component, named S, so the count stays at
        // three. The printer then shows what is inside it as if it belonged to the record itself.
        EXPECT_EQ(fixed->nfields(), 3);
        EXPECT_STREQ(fixed->fields()[1].name, "S");
    }

    // Without an "others" member a discriminant that no choice names leaves no variant at all.
    type* closed = record("closed___n___XVN", {{"S1", record("", {{"a", integer}})}}, TYPE_CODE_UNION);
    // Here z stands before the variant part, at byte 4, so it reads 5 and keeps its place when the
    // variant part is dropped. The third word, 7, then belongs to no component.
    type* rec2 = record("rec2", {{"n", integer}, {"z", integer}, {"n___XVN", closed}});
    const std::vector<byte> nine = words({9, 5, 7});
    type* fixed = ada_to_fixed_type(rec2, nine, 0, nullptr, false);
    EXPECT_EQ(fixed->nfields(), 2);
    EXPECT_EQ(printed_value(value_from_bytes(rec2, nine)), "(n => 9, z => 5)");
    // The unfixed type is printed with its choices, as no discriminant value is at hand to choose
    // by.
    EXPECT_EQ(printed_type(rec2), "record\n"
                                  "    n: integer;\n"
                                  "    z: integer;\n"
                                  "    case n is\n"
                                  "        when 1 =>\n"
                                  "            a: integer;\n"
                                  "    end case;\n"
                                  "end record");
}

TEST_F(ada_types, fixes_a_template_whose_array_is_as_long_as_a_discriminant)
{
    // The name carries the bounds: the lower is the literal 1, the upper the component n. The
    // static bounds 1 .. 1 are only placeholders, which the fixed array of three elements shows.
    type* bounds = range(1, 1, "r__T1s___XDLU_1__n");
    type* data = array(integer, bounds, "r__T1s");
    // The index description is a record whose one field bears the range's name. It hangs on the
    // array as its descriptive type.
    allocate_kelda_aux_type(data).descriptive_type = record("r__T1s___XA", {{"r__T1s___XDLU_1__n", bounds}});
    // The ___XVL component is declared as a pointer to the array, yet the array's elements lie in
    // the record itself. Fixing replaces the pointer type by the array sized for this value.
    type* template_type = record("r___XVE", {{"n", integer}, {"data___XVL", lookup_pointer_type(data)}});
    template_type->fields()[1].set_bitpos(0); // a template's positions count from the end of the one before

    const std::vector<byte> bytes = words({3, 10, 20, 30});
    type* fixed = ada_to_fixed_type(template_type, bytes, 0, nullptr, false);
    ASSERT_EQ(fixed->nfields(), 2);
    // Position 0 counts from the end of n, hence bit 32. With n = 3 the array takes 3 * 4 = 12
    // bytes, and the record 4 + 12 = 16.
    EXPECT_EQ(fixed->fields()[1].bitpos(), 32);
    EXPECT_EQ(check_typedef(fixed->fields()[1].type)->length, 12u);
    EXPECT_EQ(fixed->length, 16u);
    EXPECT_EQ(printed_value(value_from_bytes(fixed, bytes)), "(n => 3, data => (10, 20, 30))");
    // Without a value the upper bound cannot be worked out, so its name is printed.
    EXPECT_EQ(printed_type(data), "array (1 .. n) of integer");
}

TEST_F(ada_types, falls_back_to_one_for_bounds_that_nothing_gives)
{
    // The ___XD suffix marks the bounds as dynamic but names neither, so the static 4 and 8 must
    // not be used in their place.
    type* unknown = range(4, 8, "t___XD");
    // Takes away the output so far, so that the text read after the call holds only the warnings
    // that fixing gave.
    printed();
    type* fixed = to_fixed_range_type(unknown, nullptr);
    EXPECT_EQ(fixed->bounds()->low, 1);
    EXPECT_EQ(fixed->bounds()->high, 1);
    const std::string warnings = printed();
    EXPECT_NE(warnings.find("Unknown lower bound, using 1."), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("Unknown upper bound, using 1."), std::string::npos) << warnings;
}

TEST_F(ada_types, scales_fixed_point_numbers)
{
    type* tenths = arch_integer_type(target_kivarch, 32, false, "t___XF_1_10");
    // The first pair of numbers is the delta, 1/10, and the second the small, 1/16. The stored 5
    // therefore means 5/16 = 0.3125, while the delta stays 0.1. With one pair, as in tenths, it
    // serves as both.
    type* sixteenths = arch_integer_type(target_kivarch, 32, false, "t___XF_1_10_1_16");
    EXPECT_DOUBLE_EQ(ada_delta(tenths), 0.1);
    EXPECT_DOUBLE_EQ(ada_fixed_to_float(tenths, 1), 0.1);
    EXPECT_DOUBLE_EQ(ada_delta(sixteenths), 0.1);
    EXPECT_DOUBLE_EQ(ada_fixed_to_float(sixteenths, 5), 0.3125);
    EXPECT_EQ(ada_float_to_fixed(sixteenths, -0.09375), -2); // halves away from zero
    // A value converted to a fixed-point type takes the nearest multiple of its small, below zero as above it.
    type* real = arch_builtin_types(target_kivarch).builtin_double;
    // -0.16 is -1.6 smalls and -0.14 is -1.4. Cutting the fraction off would give -1 for the
    // first, and rounding down -2 for the second, so only rounding to the nearest passes both.
    for (const auto& [number, smalls] :
         {std::pair(-1.2, -12), std::pair(1.2, 12), std::pair(-0.16, -2), std::pair(-0.14, -1)})
        EXPECT_EQ(value_as_long(value_to_fixed(tenths, value_from_double(real, number))), smalls) << number;
    EXPECT_EQ(printed_type(sixteenths), "delta 0.1 <'small = 0.0625>");
    EXPECT_EQ(printed_type(arch_integer_type(target_kivarch, 32, false, "t___XF_")), "delta ??");

    // Short fixed-point types print with fewer digits.
    EXPECT_EQ(printed_value(value_from_longest(arch_integer_type(target_kivarch, 16, false, "s___XF_1_3"), 1)),
              "0.33333333333");
    // The 32-bit type gets 17 significant digits, enough to tell any two doubles apart, where the
    // 16-bit one above gets 11.
    EXPECT_EQ(printed_value(value_from_longest(arch_integer_type(target_kivarch, 32, false, "l___XF_1_3"), 1)),
              "0.33333333333333331");

    // A decimal small gives the exact decimal, which a double may not hold.
    type* cents = arch_integer_type(target_kivarch, 32, false, "c___XF_1_100");
    type* wide_cents = arch_integer_type(target_kivarch, 64, false, "w___XF_1_100");
    // Trailing zeros go, and the point with them if nothing follows it: 120 is 1.2 and -200 is -2.
    // For -5 the whole part is 0, so the sign has to be written separately from it.
    for (const auto& [t, integer, shown] :
         {std::tuple(cents, 123456, "1234.56"), std::tuple(cents, -5, "-0.05"), std::tuple(cents, 120, "1.2"),
          std::tuple(cents, -200, "-2"), std::tuple(cents, 0, "0")})
        EXPECT_EQ(printed_value(value_from_longest(t, integer)), shown) << integer;
    // Nineteen digits are more than a double holds, and the magnitude of the lowest number does
    // not fit in longest, so simply negating it would overflow.
    EXPECT_EQ(printed_value(value_from_longest(wide_cents, std::numeric_limits<longest>::min())),
              "-92233720368547758.08");
}

// A small that the debugging information states is read only where it is a positive number: zero would make every
// value zero, and a value converted to the type a division by it.
TEST_F(ada_types, reads_only_a_positive_stated_small)
{
    type* third = arch_integer_type(target_kivarch, 8, false, "third");
    allocate_kelda_aux_type(third).stated_small = fixed_point_small{1, 3};
    EXPECT_DOUBLE_EQ(fixed_point_scale(third), 1.0 / 3);
    for (const fixed_point_small small : {fixed_point_small{1, 0}, fixed_point_small{0, 3}, fixed_point_small{-1, 3}}) {
        type* damaged = arch_integer_type(target_kivarch, 8, false, "damaged");
        allocate_kelda_aux_type(damaged).stated_small = small;
        // A call that returns reaches ADD_FAILURE, which records the failure and lets the loop go
        // on to the next small. The message must name the type.
        try {
            fixed_point_scale(damaged);
            ADD_FAILURE() << small.numerator << "/" << small.denominator;
        } catch (const error_exception& failure) {
            EXPECT_EQ(failure.message, "Cannot read the scale of the fixed-point type damaged.");
        }
    }
}

TEST_F(ada_types, reads_the_numbers_and_names_of_encodings)
{
    // The scan starts behind the letter, at index 1, and reports where it stopped: index 3, the T
    // from which a range's second number is read. A trailing m makes the number negative. No
    // digits, or more than the number can hold, give no result.
    EXPECT_EQ(ada_scan_number("R12T5", 1)->number, 12);
    EXPECT_EQ(ada_scan_number("R12T5", 1)->next, 3u);
    EXPECT_EQ(ada_scan_number("S5m", 1)->number, -5);
    EXPECT_FALSE(ada_scan_number("Sx", 1));
    EXPECT_FALSE(ada_scan_number("S99999999999999999999", 1));

    // The qualification before the last separator goes, but the digits of blue__2 are a suffix and
    // not a name. QU and QW carry a character code in hexadecimal: 41 prints as 'A', while 0a and
    // 263a stay in the bracket form. Qother fits neither and is left alone.
    const struct {
        const char* encoded;
        const char* shown;
    } literals[] = {
        {"pkg__red", "red"}, {"pkg.inner.green", "green"}, {"blue__2", "blue"},      {"x$1", "x"},
        {"QU41", "'A'"},     {"QU0a", "[\"0a\"]"},         {"QW263a", "[\"263a\"]"}, {"Qother", "Qother"},
    };
    for (const auto& one : literals)
        EXPECT_EQ(ada_enum_name(one.encoded), one.shown) << one.encoded;

    // The word none stands for an empty result, which the capital letter in pkg__T brings about.
    // An encoding suffix such as ___XVE is dropped before the name is decoded.
    EXPECT_EQ(decoded_type_name(record("pkg__t", {})).value_or("none"), "pkg.t");
    EXPECT_EQ(decoded_type_name(record("pkg__T", {})).value_or("none"), "none");
    EXPECT_EQ(decoded_type_name(record("pkg__rec___XVE", {})).value_or("none"), "pkg.rec");
    EXPECT_EQ(decoded_type_name(record("integer", {})).value_or("none"), "integer");
    EXPECT_EQ(ada_variant_discrim_name(record("pkg__r___kind___XVN", {}, TYPE_CODE_UNION)), "kind");
    EXPECT_EQ(ada_variant_discrim_name(record("plain", {}, TYPE_CODE_UNION)), "");
}

TEST_F(ada_types, prints_characters_strings_and_reals_as_ada_does)
{
    type* character = arch_character_type(target_kivarch, 8, true, "character");
    auto string_of = [&](std::string_view text) {
        mem_file out;
        ada_printstr(out, character, std::span(reinterpret_cast<const byte*>(text.data()), text.size()), "", false,
                     get_user_print_options());
        return out.text();
    };
    EXPECT_EQ(string_of(""), "\"\"");
    EXPECT_EQ(string_of("say \"hi\""), "\"say \"\"hi\"\"\"");
    EXPECT_EQ(string_of(std::string(15, ' ')), "' ' <repeats 15 times>");
    // A long run breaks the string into parts joined by commas: the text before it, the repeated
    // character with its count, and the text after it.
    EXPECT_EQ(string_of("ab" + std::string(12, 'x') + "c"), "\"ab\", 'x' <repeats 12 times>, \"c\"");

    mem_file out;
    ada_printchar(10, character, out);
    EXPECT_EQ(out.text(), "'[\"0a\"]'");

    type* real = arch_builtin_types(target_kivarch).builtin_double;
    // A whole number gets .0, also ahead of an exponent, so that it reads as a real and not as an
    // integer.
    const struct {
        double number;
        const char* printed;
    } reals[] = {
        {1.0, "1.0"},
        {1e22, "1.0e+22"},
        {0.5, "0.5"},
        {-std::numeric_limits<double>::infinity(), "-Inf"},
    };
    for (const auto& one : reals)
        EXPECT_EQ(printed_value(value_from_double(real, one.number)), one.printed) << one.number;
    // The sign of a NaN is not shown, though that of an infinity is. Only the start is compared,
    // since more text may follow.
    EXPECT_TRUE(printed_value(value_from_double(real, -std::numeric_limits<double>::quiet_NaN())).starts_with("NaN"));
}

TEST_F(ada_types, refuses_dimensions_that_an_array_does_not_have)
{
    type* vector = array(integer, range(1, 3));
    EXPECT_EQ(ada_index_type(vector, 1, "first"), integer);
    // Dimensions count from 1, so for a vector 0 and -1 are too low and 2 is one too many.
    for (int dimension : {0, 2, -1}) {
        try {
            ada_index_type(vector, dimension, "first");
            ADD_FAILURE() << dimension;
        } catch (const error_exception& failure) {
            EXPECT_EQ(failure.message, "invalid dimension number to 'first");
        }
    }
    EXPECT_EQ(ada_array_arity(array(vector, range(1, 2))), 2);
}

TEST_F(ada_types, finds_no_bounds_behind_a_null_fat_pointer)
{
    type* characters = arch_character_type(target_kivarch, 8, true, "character");
    // The empty range is no statement about the string: the true bounds lie in the record that
    // P_BOUNDS points to.
    type* data = array(characters, range(1, 0), "string___XUA");
    type* bounds = record("string___XUB", {{"LB0", integer}, {"UB0", integer}});
    type* fat =
        record("string___XUP", {{"P_ARRAY", lookup_pointer_type(data)}, {"P_BOUNDS", lookup_pointer_type(bounds)}});
    ASSERT_TRUE(ada_is_array_descriptor_type(fat));
    EXPECT_EQ(ada_array_arity(fat), 1);
    EXPECT_EQ(printed_type(fat), "array (<>) of character");

    // Two zero words fill both pointers, each 32 bits wide on this target. With no bounds to read,
    // asking for the type gives null, whereas coercing the value raises an error.
    value* null_pointer = value_from_bytes(fat, words({0, 0}));
    EXPECT_EQ(ada_type_of_array(null_pointer, true), nullptr);
    try {
        ada_coerce_to_simple_array(null_pointer);
        ADD_FAILURE() << "coerced";
    } catch (const error_exception& failure) {
        EXPECT_EQ(failure.message, "Bounds unavailable for null array pointer.");
    }

    // A record with only one of the two pointers is a malformed descriptor.
    type* bogus = record("half___XUP", {{"P_ARRAY", lookup_pointer_type(data)}});
    EXPECT_TRUE(ada_is_bogus_array_descriptor(bogus));
    EXPECT_EQ(printed_type(bogus), "array (?) of ? (<mal-formed descriptor>)");
    EXPECT_EQ(printed_value(value_from_bytes(bogus, words({0}))), "(half) (...?)");
}

TEST_F(ada_types, prints_an_unchecked_union_and_a_subprogram)
{
    // A union outside a variant part has no discriminant, so each member becomes a variant whose
    // choice is printed as a question mark.
    type* either = record("", {{"a", integer}, {"b", byte_type}}, TYPE_CODE_UNION);
    EXPECT_EQ(printed_type(either), "record (?) is\n"
                                    "    case ? is\n"
                                    "        when ? =>\n"
                                    "            a: integer;\n"
                                    "        when ? =>\n"
                                    "            b: byte;\n"
                                    "    end case;\n"
                                    "end record");
    // The function type holds only the parameter types, so the printer makes up the names a1 and
    // a2. A void result turns the function into a procedure.
    type* parameters[] = {integer, byte_type};
    EXPECT_EQ(printed_type(lookup_function_type_with_arguments(integer, parameters)),
              "function (a1: integer; a2: byte) return integer");
    EXPECT_EQ(printed_type(lookup_function_type(arch_builtin_types(target_kivarch).builtin_void)), "procedure");
}

} // namespace
} // namespace kiv

// What the published cases do not reach: contexts, integers, packed BCD and canonical encodings.
#include "decimal/interchange.h"
#include "decimal/number.h"

#include <gtest/gtest.h>

#include <csignal>

namespace kiv {
namespace {

dec_context context_of(int kind)
{
    dec_context context;
    // The call returns the context it was given, here copied out to the caller.
    return dec_context_default(context, kind);
}

TEST(context, a_trapped_condition_raises_the_signal)
{
    // A sanitizer takes the signal over to report it; the library must see the default action.
    auto raise_trap = [](auto operation) {
        std::signal(SIGFPE, SIG_DFL);
        operation();
    };
    dec_context base = context_of(0);
    // The statement runs in a child process, so the signal ends that one and the test goes on.
    // Kind 0 leaves traps on, which the division by zero sets off.
    EXPECT_EXIT(raise_trap([&] { dec_number_divide(dec_number_from_int32(1), dec_number_zero(), base); }),
                testing::KilledBySignal(SIGFPE), "");
    // 7 is not a kind of context that can be set up, and asking for it raises the signal by
    // itself, without any arithmetic.
    EXPECT_EXIT(raise_trap([] { context_of(7); }), testing::KilledBySignal(SIGFPE), "");
}

TEST(context, names_its_status)
{
    dec_context context = context_of(64);
    EXPECT_STREQ(dec_context_status_to_string(context), "No status");
    // Zero by zero has a condition of its own, apart from the division of another number by zero.
    dec_number_divide(dec_number_zero(), dec_number_zero(), context);
    EXPECT_STREQ(dec_context_status_to_string(context), "Division undefined");
    EXPECT_TRUE(dec_context_set_status_from_string(context, "Inexact"));
    // Names are matched with their case, so this sets nothing. The Inexact set before it joins the
    // condition of the division, and two conditions together have no name of their own.
    EXPECT_FALSE(dec_context_set_status_from_string(context, "inexact"));
    EXPECT_STREQ(dec_context_status_to_string(context), "Multiple status");
}

TEST(context, saves_clears_and_restores_parts_of_its_status)
{
    dec_context context = context_of(64);
    dec_context_set_status(context, dec_inexact | dec_rounded | dec_overflow);
    // Only what is both set and in the mask is saved: underflow is not set yet, and rounded and
    // overflow are not asked for.
    const dec_status saved = dec_context_save_status(context, dec_inexact | dec_underflow);
    EXPECT_EQ(saved, dec_inexact);
    EXPECT_TRUE(dec_context_test_saved_status(saved, dec_inexact | dec_clamped));
    EXPECT_FALSE(dec_context_test_saved_status(saved, dec_rounded));

    dec_context_clear_status(context, dec_inexact | dec_rounded);
    EXPECT_EQ(dec_context_get_status(context), dec_overflow);
    EXPECT_FALSE(dec_context_test_status(context, dec_inexact));
    dec_context_set_status(context, dec_underflow);
    // Only the masked conditions take the saved value: underflow goes, inexact comes back, overflow stays.
    dec_context_restore_status(context, saved, dec_inexact | dec_underflow);
    EXPECT_EQ(dec_context_get_status(context), dec_inexact | dec_overflow);
    EXPECT_TRUE(dec_context_test_status(context, dec_overflow));
    EXPECT_EQ(dec_context_get_status(dec_context_zero_status(context)), 0u);

    EXPECT_EQ(dec_context_get_rounding(context), dec_rounding::half_even);
    EXPECT_EQ(dec_context_get_rounding(dec_context_set_rounding(context, dec_rounding::floor)), dec_rounding::floor);
    EXPECT_EQ(dec_context_test_endian(false), 0);
}

TEST(rounding, the_first_dropped_digit_decides_even_when_it_is_the_leading_one)
{
    dec_context context = context_of(32);
    // The smallest step of this format is 1E-101. 9E-102 is 0.9 of it and rounds up to one step,
    // while 9E-103 is 0.09 of it and rounds to zero, though its only digit is a 9 as well.
    EXPECT_EQ(dec_number_to_string(dec_number_from_string("9E-102", context)), "1E-101");
    EXPECT_EQ(dec_number_to_string(dec_number_from_string("9E-103", context)), "0E-101");
}

TEST(integers, convert_only_when_they_fit)
{
    dec_context context = context_of(64);
    // The ends of both ranges have to pass. INT32_MIN is the delicate one, as its magnitude is one
    // more than INT32_MAX.
    EXPECT_EQ(dec_number_to_int32(dec_number_from_int32(INT32_MIN), context), INT32_MIN);
    EXPECT_EQ(dec_number_to_uint32(dec_number_from_uint32(UINT32_MAX), context), UINT32_MAX);
    EXPECT_EQ(context.status, 0u);
    // The first is one too large. 1.0 and 1E+1 are whole in value, but only a number with exponent
    // 0 is taken as an integer.
    for (const char* text : {"2147483648", "1.0", "1E+1", "NaN", "Inf"}) {
        // Conditions add up in a context, so without this a text could pass on what the one before
        // it left.
        context.status = 0;
        EXPECT_EQ(dec_number_to_int32(dec_number_from_string(text, context), context), 0) << text;
        EXPECT_EQ(context.status, dec_invalid_operation) << text;
    }
}

TEST(packed_bcd, round_trips)
{
    dec_context context = context_of(64);
    const dec_number number = dec_number_from_string("-12.34", context);
    // Three bytes hold five digits and a sign in the last half byte: 01 23 4d is 01234 with d for
    // minus. The scale of 2, kept beside the bytes, puts the point back.
    const auto packed = dec_number_to_packed_bcd(number, 3);
    ASSERT_TRUE(packed);
    EXPECT_EQ(packed->bytes, (std::vector<unsigned char>{0x01, 0x23, 0x4d}));
    EXPECT_EQ(dec_number_to_string(dec_number_from_packed_bcd(packed->bytes, packed->scale).value()), "-12.34");
    // Two bytes have room for three digits and the sign, one digit too few for 1234.
    EXPECT_FALSE(dec_number_to_packed_bcd(number, 2));
    // The half byte a stands where a digit has to be, so the whole is refused even though c is a
    // valid sign.
    EXPECT_FALSE(dec_number_from_packed_bcd(std::vector<unsigned char>{0x1a, 0x2c}, 0));
}

TEST(encodings, a_redundant_declet_is_not_canonical)
{
    // The last ten bits are the declet. With all of them set it reads as 999, as does 0x0ff,
    // because the top two bits do not count when all three digits are 8 or 9. The form with those
    // bits clear is the canonical one.
    std::vector<unsigned char> encoding = {0x22, 0x50, 0x03, 0xff};
    EXPECT_EQ(decimal_encoding_to_string(encoding), "999");
    EXPECT_FALSE(decimal_encoding_is_canonical(encoding));
    decimal_encoding_make_canonical(encoding);
    EXPECT_EQ(encoding, (std::vector<unsigned char>{0x22, 0x50, 0x00, 0xff}));
}

} // namespace
} // namespace kiv

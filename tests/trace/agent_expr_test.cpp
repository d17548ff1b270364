// The bytecode buffer: the shortest constants, the limits of the emitters, the listing and the analysis.
#include "common/errors.h"
#include "trace/agent_expr.h"
#include "ui/ui_file.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace kiv {
namespace {

// Builds bytecode with the ax_ emitters or by hand and compares the bytes, the flaws found, the
// stack heights and the printed listing. Code written by hand goes into an expression without
// passing an emitter, so it can be malformed, which the analysis and listing tests need. The
// analysis stores its results in the expression itself, so agent_expr_analyse must run before a
// test looks at the flaw or the heights.
std::vector<byte> bytes(std::initializer_list<int> values)
{
    std::vector<byte> result;
    for (int value : values)
        result.push_back(static_cast<byte>(value));
    return result;
}

agent_expr code(std::initializer_list<int> values)
{
    agent_expr x;
    x.bytes = bytes(values);
    return x;
}

std::string listing(const agent_expr& x)
{
    mem_file out;
    agent_expr_print(out, x);
    return out.take();
}

TEST(agent_expr, constants_take_the_shortest_form)
{
    // Operands take one, two, four or eight bytes, highest first. A negative value is followed by
    // 0x16 and the width to extend from, as in -1: 22 ff, 16 8. A positive one needs a form whose
    // top bit stays clear, so 128 takes two bytes and 0xffffffff takes eight.
    const struct {
        longest value;
        std::vector<byte> expected;
    } cases[] = {
        {127, bytes({0x22, 0x7f})},
        {128, bytes({0x23, 0x00, 0x80})},
        {-1, bytes({0x22, 0xff, 0x16, 8})},
        {-32768, bytes({0x23, 0x80, 0x00, 0x16, 16})},
        {-32769, bytes({0x24, 0xff, 0xff, 0x7f, 0xff, 0x16, 32})},
        {longest{1} << 31, bytes({0x25, 0, 0, 0, 0, 0x80, 0, 0, 0})},
        {0xffffffff, bytes({0x25, 0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff})},
    };
    for (const auto& c : cases) {
        agent_expr x;
        ax_const_l(x, c.value);
        EXPECT_EQ(x.bytes, c.expected) << c.value;
    }
}

TEST(agent_expr, emitters_refuse_what_does_not_fit_and_write_nothing)
{
    agent_expr x;
    EXPECT_THROW(ax_pick(x, 256), error_exception);
    EXPECT_THROW(ax_ext(x, 300), error_exception);
    EXPECT_THROW(ax_trace_quick(x, 256), error_exception);
    EXPECT_THROW(ax_reg(x, 0x10000), error_exception);
    EXPECT_THROW(ax_const_d(x, 1.5), error_exception);
    // A refused call must not leave its opcode behind, or the operand's place would be read from
    // whatever comes next.
    EXPECT_TRUE(x.bytes.empty());
    // The result is 1, the offset of the two operand bytes behind the opcode, which ax_label fills
    // in once the destination is known.
    const int patch = ax_jump(x, aop_goto);
    EXPECT_THROW(ax_label(x, patch, 0xffff), error_exception);
    ax_label(x, patch, 0x1234);
    EXPECT_EQ(x.bytes, bytes({0x21, 0x12, 0x34}));
    EXPECT_EQ(read_const(x, 1, 2), 0x1234u);
    // Two bytes from offset 2 would run one past the end of the three.
    EXPECT_THROW(read_const(x, 2, 2), error_exception);
}

TEST(agent_expr, register_mask_grows_as_far_as_needed)
{
    agent_expr x;
    // Register 17 is bit 1 of byte 2, as 17 = 2 * 8 + 1; the bytes before it are filled with
    // zeros.
    agent_expr_mark_register(x, 17);
    EXPECT_EQ(x.reg_mask, bytes({0, 0, 2}));
    agent_expr_mark_register(x, 0);
    EXPECT_EQ(x.reg_mask, bytes({1, 0, 2}));
}

TEST(agent_expr, analysis_finds_the_flaws)
{
    // In the case with the hole the goto at offset 2 leads to 6, so no path reaches the
    // instruction at offset 5.
    const struct {
        agent_expr x;
        ax_flaw flaw;
    } cases[] = {
        {code({}), ax_flaw::none},
        {code({0x22, 1, 0x21, 0, 6, 0x27, 0x27}), ax_flaw::hole},
        {code({0x21, 0, 0}), ax_flaw::none},                    // a goto at the end leaves no hole
        {code({0x22, 1, 0x20, 0, 1, 0x27}), ax_flaw::bad_jump}, // into the middle of the constant
        {code({0x22, 1, 0x20, 0, 6, 0x27}), ax_flaw::bad_jump}, // to the length
        {code({0x35}), ax_flaw::bad_instruction},
        {code({0x00}), ax_flaw::bad_instruction},
        {code({0x23, 1}), ax_flaw::incomplete_instruction},
        // One way reaches the end with a value on the stack, the other without.
        {code({0x22, 1, 0x20, 0, 8, 0x22, 2, 0x27, 0x27}), ax_flaw::height_mismatch},
    };
    // Taken by copy, because the analysis writes into the expression and the cases are constant.
    for (auto c : cases) {
        agent_expr_analyse(c.x);
        EXPECT_EQ(c.x.flaw, c.flaw) << listing(c.x);
    }
}

TEST(agent_expr, analysis_measures_the_stack)
{
    // The height goes 1, 2, then 1 after the addition and 0 after the pop.
    agent_expr x = code({0x22, 1, 0x22, 2, 0x02, 0x29, 0x27});
    agent_expr_analyse(x);
    EXPECT_EQ(x.flaw, ax_flaw::none);
    EXPECT_EQ(x.max_height, 2);
    EXPECT_EQ(x.min_height, 0);
    EXPECT_EQ(x.final_height, 0);
    EXPECT_EQ(x.max_data_size, 8);

    // A trace state variable: "setv" gives back the value it stores, and "tracev" leaves the stack alone.
    agent_expr assignment = code({0x2c, 0, 1, 0x2e, 0, 1, 0x22, 1, 0x02, 0x2d, 0, 1, 0x2e, 0, 1, 0x29, 0x27});
    // The height runs 1, 1, 2, 1, 1, 1, 0 and so never drops below where it began.
    agent_expr_analyse(assignment);
    EXPECT_EQ(assignment.flaw, ax_flaw::none);
    EXPECT_EQ(assignment.min_height, 0);
    EXPECT_EQ(assignment.final_height, 0);

    agent_expr reading = code({0x26, 0, 17, 0x29, 0x27});
    agent_expr_analyse(reading);
    EXPECT_EQ(reading.reg_mask, bytes({0, 0, 2}));
}

TEST(agent_expr, printf_operands_are_no_instructions)
{
    agent_expr x;
    ax_const_l(x, 0);
    ax_const_l(x, 0);
    ax_simple(x, aop_printf);
    ax_raw_byte(x, 0);
    // The escape is the character 5, whose byte 0x35 is a bad opcode in the tests above. The
    // analysis and the listing must therefore step over the string: printf starts at 4 and the
    // next instruction at 12.
    ax_string(x, "hi\x35");
    ax_simple(x, aop_end);
    agent_expr_analyse(x);
    EXPECT_EQ(x.flaw, ax_flaw::none);
    EXPECT_EQ(listing(x), "Scope: 0x0\nReg mask: 00\n  0  const8 0\n  2  const8 0\n  4  printf \"hi5\", 0 args\n"
                          " 12  end\n");
}

TEST(agent_expr, listing_shows_bad_and_incomplete_instructions)
{
    // A bad opcode is stepped over as one byte and the listing goes on, while const32 with two of
    // its four operand bytes ends it.
    agent_expr x = code({0x22, 0xfb, 0x16, 8, 0x35, 0x24, 1, 2});
    x.scope = 0x10000;
    EXPECT_EQ(listing(x), "Scope: 0x10000\nReg mask: 00\n  0  const8 251\n  2  ext 8\n  4  <bad opcode 35>\n"
                          "  5  <incomplete opcode const32>\n");
}

} // namespace
} // namespace kiv

// The arguments and semaphores of SystemTap probes, on an architecture with an assembler's syntax that PowerPC
// programs do not use.

#include "arch/user_registers.h"
#include "expr/evaluate.h"
#include "support/bare_machine.h"
#include "symread/stap_probe.h"
#include "value/scalars.h"
#include "value/type.h"

namespace kiv {
namespace {

using stap_probes = bare_machine_test;

// Registers are "%r1", memory operands "DISPLACEMENT(REGISTER)".
kivarch* assembler_syntax()
{
    // The changes are made to target_kivarch itself, which is also what parsed() uses, so the
    // tests can ignore the returned pointer.
    kivarch* arch = target_kivarch;
    set_kivarch_stap_register_prefix(arch, "%");
    set_kivarch_stap_register_indirection_prefix(arch, "(");
    set_kivarch_stap_register_indirection_suffix(arch, ")");
    set_kivarch_stap_is_single_operand(arch, [](kivarch*, std::string_view text) { return text.starts_with('%'); });
    return arch;
}

// The expected type is null for an argument without a size, and the expression then determines its
// own type. The position is advanced by the evaluation and has to start at 0.
longest evaluated(stap_probe_arg& arg)
{
    int position = 0;
    return value_as_long(evaluate_subexp(arg.expected_type, *arg.exp, position, eval_normal));
}

std::vector<stap_probe_arg> parsed(std::string_view text)
{
    std::vector<stap_probe_arg> args;
    stap_parse_argument_text(text, target_kivarch, "test", args);
    return args;
}

TEST_F(stap_probes, arguments_read_registers_and_memory_with_their_sizes)
{
    start_machine();
    assembler_syntax();
    // With r1 at 0x2000, -8(%r1) reads 0x1ff8, where 0xfffffffe is -2 as a signed 32-bit number,
    // and 8(%r1) reads the 7 at 0x2008.
    regcache_cooked_write_unsigned(get_current_regcache(), user_reg_map_name_to_regnum(target_kivarch, "r1"), 0x2000);
    regcache_cooked_write_unsigned(get_current_regcache(), user_reg_map_name_to_regnum(target_kivarch, "r2"), 0x1234);
    store_words(0x1ff8, {0xfffffffe});
    store_words(0x2008, {0x00000007});

    std::vector<stap_probe_arg> args = parsed("-4@-8(%r1) 8@%r2 8(%r1) 42");
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[0].size, stap_arg_size::s32);
    EXPECT_STREQ(args[0].expected_type->name(), "int32_t");
    EXPECT_EQ(evaluated(args[0]), -2);
    EXPECT_EQ(args[1].size, stap_arg_size::u64);
    EXPECT_STREQ(args[1].expected_type->name(), "uint64_t");
    EXPECT_EQ(evaluated(args[1]), 0x1234);
    // Without a size, "8" and "42" are no prefixes: the first reads a long at r1 + 8.
    EXPECT_EQ(args[2].size, stap_arg_size::undefined);
    EXPECT_EQ(args[2].expected_type, nullptr);
    EXPECT_EQ(evaluated(args[2]), 7);
    EXPECT_EQ(evaluated(args[3]), 42);
}

TEST_F(stap_probes, operators_group_by_precedence_and_then_to_the_left)
{
    start_machine();
    assembler_syntax();
    // The precedence is the assembler's and not that of C: a shift binds more tightly than a sum,
    // so 1<<2+1 is (1<<2)+1 = 5 where C would give 8. Equal operators group to the left, so 8-2-1
    // is 5 and not 7. The unsigned size in 4@-1 turns -1 into 0xffffffff.
    const struct {
        std::string_view text;
        longest value;
    } cases[] = {
        {"-4@2+3*4", 14},   {"-4@8-2-1", 5},   {"-4@2*3+4", 10},   {"-4@(8-2)*3", 18}, {"-4@1<<2+1", 5},
        {"-4@2+3*4-1", 13}, {"-4@7&&0||1", 1}, {"-4@-5", -5},      {"-4@~0", -1},      {"-4@( 1 + 2 )", 3},
        {"-4@9/2%3", 1},    {"-4@3>2==1", 1},  {"-4@6&3|8^1", 11}, {"-4@2<>2", 0},     {"4@-1", 0xffffffff},
    };
    for (const auto& c : cases) {
        std::vector<stap_probe_arg> args = parsed(c.text);
        ASSERT_EQ(args.size(), 1u) << c.text;
        EXPECT_EQ(evaluated(args[0]), c.value) << c.text;
    }
}

TEST_F(stap_probes, malformed_arguments_keep_those_before_them)
{
    start_machine();
    assembler_syntax();
    // The error text quotes the expression without its size prefix. In the second case the first
    // argument was complete before the bad operator was met, so it is kept.
    const struct {
        std::string_view text;
        std::string_view error;
        std::size_t kept = 0;
    } cases[] = {
        {"-4@(1+2", "Missign close-paren on expression `(1+2'."},
        {"-4@1 -4@1!2", "Invalid operator `!' on expression `1!2'.", 1},
        {"-4@1=2", "Invalid operator `=' on expression `1=2'."},
        {"-4@%r99", "Invalid register name `r99' on expression `%r99'."},
        {"-4@~8(%r1)", "Invalid operator `~' for register displacement on expression `~8(%r1)'."},
        {"-4@8(%r1", "Missing indirection suffix `)' on expression `8(%r1'."},
        {"-4@#", "Cannot parse expression `#'."},
        {"-4@)", "Cannot parse expression `)'."},
    };
    for (const auto& c : cases) {
        // The vector is declared outside the try block so that it can still be examined after the
        // exception. Calling parsed() would lose the arguments it had gathered.
        std::vector<stap_probe_arg> args;
        try {
            stap_parse_argument_text(c.text, target_kivarch, "test", args);
            ADD_FAILURE() << c.text << " parsed";
        } catch (const error_exception& failure) {
            EXPECT_EQ(failure.message, c.error);
        }
        EXPECT_EQ(args.size(), c.kept) << c.text;
    }
}

TEST_F(stap_probes, sizes_that_are_not_known_end_the_arguments)
{
    start_machine();
    assembler_syntax();
    command("set complaints 10");
    EXPECT_EQ(parsed(":").size(), 0u);
    EXPECT_EQ(parsed("").size(), 0u);
    // Parsing stops at the size 2, so the valid third argument is dropped too and one remains.
    EXPECT_EQ(parsed("4@%r1 2@%r1 4@%r2").size(), 1u);
    EXPECT_EQ(parsed("-2@%r1").size(), 0u);
    EXPECT_EQ(parsed("-").size(), 0u);
    // An unknown size is a complaint and not an exception. The sign is left out of the message, so
    // 2 and -2 read alike. The empty text and the lone colon produce no complaint.
    EXPECT_EQ(printed(), "During symbol reading, unrecognized bitness `2' for probe `test'.\n"
                         "During symbol reading, unrecognized bitness `2' for probe `test'.\n"
                         "During symbol reading, unrecognized bitness `-' for probe `test'.\n");
}

TEST_F(stap_probes, on_powerpc_a_number_alone_is_no_operand)
{
    start_machine();
    std::vector<stap_probe_arg> args;
    // The assembler syntax is not set up here, so the architecture's own rules decide what an
    // operand is, and they reject a bare 8.
    EXPECT_THROW(stap_parse_argument_text("-4@8", target_kivarch, "test", args), error_exception);
    EXPECT_TRUE(args.empty());
}

TEST_F(stap_probes, a_semaphore_counts_listeners_in_two_bytes)
{
    start_machine();
    // Clearing a whole word also sets the two bytes behind the semaphore to a known value, which
    // the check at 0x3002 relies on.
    store_words(0x3000, {0x00000000});
    auto semaphore = [] { return read_memory_unsigned_integer(0x3000, 2, byte_order::big); };
    stap_adjust_semaphore(0x3000, true, target_kivarch);
    EXPECT_EQ(semaphore(), 1u);
    stap_adjust_semaphore(0x3000, false, target_kivarch);
    EXPECT_EQ(semaphore(), 0u);
    // One decrement too many wraps from 0 to 0xffff within the two bytes. The neighbour at 0x3002
    // stays 0, so no borrow or wider write reaches it.
    stap_adjust_semaphore(0x3000, false, target_kivarch);
    EXPECT_EQ(semaphore(), 0xffffu);
    EXPECT_EQ(read_memory_unsigned_integer(0x3002, 2, byte_order::big), 0u);
    // In a probe's note, address 0 means that the probe has no semaphore. Output up to here is
    // then discarded, so the warning below must come from the unreadable address 0x10.
    stap_adjust_semaphore(0, true, target_kivarch);
    printed();
    stap_adjust_semaphore(0x10, true, target_kivarch);
    EXPECT_NE(printed().find("warning: Could not read the value of a SystemTap semaphore.\n"), std::string::npos);
}

} // namespace
} // namespace kiv

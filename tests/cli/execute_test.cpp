// Running a command line with what it prints collected.
#include "cli/execute.h"
#include "common/options.h"
#include "support/debugger.h"

namespace kiv {
namespace {

using captured_commands = debugger_test;

bool streams_are(const output_streams& expected)
{
    const output_streams now = output_streams::current();
    return now.out == expected.out && now.err == expected.err && now.log == expected.log &&
           now.target_out == expected.target_out && now.target_err == expected.target_err;
}

// Whatever the command prints, on any stream, is in the text and nowhere else, and everything is put back after it,
// also when it fails.
TEST_F(captured_commands, output_is_collected_and_the_streams_come_back)
{
    const output_streams before = output_streams::current();
    const std::string help = execute_command_to_string("help", false);
    EXPECT_TRUE(help.starts_with("List of classes of commands:\n\n")) << help;
    EXPECT_EQ(printed(), "");
    EXPECT_TRUE(streams_are(before));

    EXPECT_EQ(execute_command_to_string("echo out\\n", false), "out\n");
    EXPECT_EQ(execute_command_to_string("print 6 * 7", false), "$1 = 42\n");
    try {
        execute_command_to_string("no-such-command", false);
        ADD_FAILURE() << "no error";
    } catch (const exception& failure) {
        EXPECT_EQ(failure.message, "Undefined command: \"no-such-command\".  Try \"help\".");
    }
    EXPECT_TRUE(streams_are(before));
    EXPECT_FALSE(batch_mode);
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(command("echo shown\\n"), "shown\n");
}

// In batch mode a question takes its default answer at once, and the question is part of the text.
TEST_F(captured_commands, a_question_is_answered_and_collected)
{
    command("set confirm on");
    command("display 1");
    EXPECT_EQ(printed(), "");
    EXPECT_EQ(execute_command_to_string("undisplay", true),
              "Delete all auto-display expressions? (y or n) [answered Y; input not from terminal]\n");
    EXPECT_EQ(command("info display"), "There are no auto-display expressions now.\n");
}

} // namespace
} // namespace kiv

// The in-process agent: finding its variables, reading its capabilities and handing it a command.
#include "target/agent.h"

#include "support/debugger.h"
#include "symtab/objfile.h"

namespace kiv {
namespace {

using in_process_agent = debugger_test;

TEST_F(in_process_agent, is_found_by_its_variables_and_read_from_the_program)
{
    command("file " KIV_TEST_PROGRAMS "/agent_symbols.clang-O0");
    ASSERT_TRUE(agent_look_up_symbols(symfile_objfile()));
    EXPECT_TRUE(agent_loaded());
    // The capability word holds 5.
    EXPECT_EQ(agent_capability_check(4), 4u);
    EXPECT_EQ(agent_capability_check(2), 0u);
    EXPECT_EQ(agent_capability_check(1), 1u);
    printed();

    // The program's file may not be written, so the command cannot reach the buffer.
    const byte request[] = {'q', 'x', 0};
    EXPECT_EQ(agent_run_command(1, request), -1);
    EXPECT_TRUE(printed().ends_with("warning: unable to write\n"));
}

TEST_F(in_process_agent, is_not_found_without_all_of_its_variables)
{
    command("file " KIV_TEST_PROGRAMS "/counting.clang-O0");
    printed();
    debug_agent = true;
    EXPECT_FALSE(agent_look_up_symbols(symfile_objfile()));
    EXPECT_FALSE(agent_loaded());
    EXPECT_EQ(printed(), "symbol `kiv_agent_helper_thread_id' not found\n");
    // Without the agent nothing can be read.
    EXPECT_EQ(agent_capability_check(1), 0u);
    EXPECT_TRUE(printed().ends_with("warning: Error reading capability of agent\n"));
}

} // namespace
} // namespace kiv

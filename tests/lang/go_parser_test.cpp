// What the Go grammar says where its own wording differs from the other grammars'.
#include "support/debugger.h"

#include <string>

namespace kiv {
namespace {

using go_parser = debugger_test;

TEST_F(go_parser, calls_running_out_of_stack_an_overflow)
{
    const std::string nested = std::string(10100, '(') + "1" + std::string(10100, ')');
    command("set language go");
    EXPECT_TRUE(command("output " + nested).starts_with("A parser stack overflow in expression, near `((("));
    EXPECT_EQ(command("output ((1))"), "1");
    command("set language c");
    EXPECT_TRUE(command("output " + nested).starts_with("A memory exhausted in expression, near `((("));
}

} // namespace
} // namespace kiv

// A terminal of its own for a program that runs as a process of the host.
#include "top/terminal.h"

#include "support/debugger.h"

#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace kiv {
namespace {

using terminal_of_its_own = debugger_test;

// Runs the set-up of a new process in one, with its error stream going to ERRORS, and gives its exit status.
int status_of_child_setup(const std::string& errors)
{
    const pid_t child = fork();
    if (child == 0) {
        const int error_file = ::open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2(error_file, 2);
        open_inferior_terminal_in_child();
        [[maybe_unused]] ssize_t written = ::write(1, "out ", 4);
        written = ::write(2, "err ", 4);
        ::_exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string contents(const std::string& name)
{
    std::ostringstream text;
    text << std::ifstream(name).rdbuf();
    return text.str();
}

TEST_F(terminal_of_its_own, the_new_process_gets_the_named_terminal_or_ends)
{
    const std::string folder = testing::TempDir(), terminal = folder + "terminal", errors = folder + "errors";
    std::ofstream(terminal).flush();

    // Nothing named: the process keeps the streams it has.
    EXPECT_EQ(status_of_child_setup(errors), 0);
    EXPECT_EQ(contents(errors), "err ");

    remember_inferior_tty_name(terminal);
    EXPECT_EQ(status_of_child_setup(errors), 0);
    EXPECT_EQ(contents(terminal), "out err ");

    remember_inferior_tty_name(folder + "no/such/terminal");
    EXPECT_EQ(status_of_child_setup(errors), 1);
    EXPECT_EQ(contents(errors), folder + "no/such/terminal: No such file or directory.\n");
    std::filesystem::remove(terminal);
    std::filesystem::remove(errors);
}

// Only a program on a terminal of its own has interrupts passed on to it; the name is its inferior's from the run on.
TEST_F(terminal_of_its_own, interrupts_go_on_only_to_a_program_on_a_terminal_of_its_own)
{
    const auto interrupt_action = [] {
        struct sigaction action {};
        sigaction(SIGINT, nullptr, &action);
        return action.sa_handler;
    };
    const auto ours = interrupt_action();
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t child = fork();
    if (child == 0) {
        std::signal(SIGINT, SIG_DFL);
        [[maybe_unused]] const ssize_t written = ::write(ready[1], "r", 1);
        pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);

    install_interrupt_passthrough(child);
    EXPECT_EQ(interrupt_action(), ours);
    remember_inferior_tty_name("/dev/null");
    record_inferior_terminal_name();
    install_interrupt_passthrough(child);
    EXPECT_NE(interrupt_action(), ours);
    raise(SIGINT);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGINT);
    remove_interrupt_passthrough();
    EXPECT_EQ(interrupt_action(), ours);
}

} // namespace
} // namespace kiv

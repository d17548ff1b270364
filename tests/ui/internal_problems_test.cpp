// An internal problem that ends the session, however the user answers, first gives up the files being written, as
// every other way out of the debugger does.
#include "support/debugger.h"
#include "ui/console.h"
#include "ui/query.h"
#include "utility/file_replacement.h"

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

namespace kiv {
namespace {

namespace fs = std::filesystem;

// Checks that files half written are as they were after an internal problem has ended the process.
// Each way of answering the questions is tried in a forked child, which opens two replacements,
// writes to them and raises the problem. The parent waits for it, compares how it ended with the
// table and then looks at the folder they share.
struct ending {
    const char* name;
    bool (*answer)(std::string_view question);
    int signal_number; // 0 for an exit
    int status;
};

bool quit_and_dump_core(std::string_view)
{
    return true;
}

// Says yes to the question about quitting and no to others, such as one about a core file, so the
// session ends by an exit.
bool quit_without_core(std::string_view question)
{
    return question.ends_with("Quit this debugging session? ");
}

// A fault found while the first one is being reported.
bool fail_again(std::string_view)
{
    KIV_INTERNAL_ERROR("a second problem");
}

const ending endings[] = {
    {"a core file", quit_and_dump_core, SIGABRT, 0},
    {"an exit", quit_without_core, 0, 1},
    {"a problem within the report", fail_again, SIGABRT, 0},
};

class internal_problem_test : public debugger_test {
protected:
    std::string at(const std::string& name) const { return (folder_ / name).string(); }

    std::string contents(const std::string& name) const
    {
        std::ostringstream text;
        text << std::ifstream(at(name)).rdbuf();
        return text.str();
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> found;
        for (const fs::directory_entry& entry : fs::directory_iterator(folder_))
            found.push_back(entry.path().filename().string());
        // A directory is listed in no particular order, so the names are sorted for the
        // comparison.
        std::ranges::sort(found);
        return found;
    }

    // Fixed before the fork, so parent and child use the same folder although their process ids
    // differ.
    fs::path folder_ = fs::path(testing::TempDir()) / ("internal_problem" + std::to_string(getpid()));
};

TEST_F(internal_problem_test, an_end_of_the_session_gives_up_the_writes_under_way)
{
    for (const ending& way : endings) {
        SCOPED_TRACE(way.name);
        fs::remove_all(folder_);
        fs::create_directory(folder_);
        std::ofstream(at("in_place")) << "old text";
        fs::create_hard_link(at("in_place"), at("other_name")); // so that it is written in place
        std::ofstream(at("beside")) << "old text";

        const pid_t child = ::fork();
        if (child == 0) {
            // The child is meant to abort, and this keeps it from leaving a core file.
            const rlimit no_core{0, 0};
            ::setrlimit(RLIMIT_CORE, &no_core);
            console.input_from_terminal = [] { return true; };
            query_hook = way.answer;
            file_replacement in_place, beside;
            // Exit codes 10 and 11 occur in no entry of the table, so a failed preparation or a
            // session that went on cannot pass for an expected ending.
            if (!in_place.open(at("in_place")) || !in_place.write("new text") || !beside.open(at("beside")) ||
                !beside.write("new text"))
                ::_exit(10);
            try {
                KIV_INTERNAL_ERROR("the problem");
            } catch (...) {
            }
            ::_exit(11); // the session went on
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (way.signal_number != 0) {
            EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == way.signal_number) << status;
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == way.status) << status;
        }
        EXPECT_EQ(contents("in_place"), "old text");
        EXPECT_EQ(contents("other_name"), "old text");
        EXPECT_EQ(contents("beside"), "old text");
        // No temporary file may be left beside the three names.
        EXPECT_EQ(names(), (std::vector<std::string>{"beside", "in_place", "other_name"}));
    }
    fs::remove_all(folder_);
}

} // namespace
} // namespace kiv

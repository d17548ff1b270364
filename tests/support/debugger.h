// A whole debugger inside a test, for what needs a target or an architecture that only the test supplies.
#pragma once

#include "cli/execute.h"
#include "common/errors.h"
#include "target/target.h"
#include "top/interpreter.h"
#include "top/startup.h"
#include "ui/ui_file.h"
#include "ui/ui_out.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <utility>

namespace kiv {

// The debugger cannot be started twice, so each case needs a process of its own, as CTest gives it.
class debugger_test : public testing::Test {
protected:
    void SetUp() override
    {
        static bool started = false;
        if (std::exchange(started, true))
            GTEST_FAIL() << "the debugger is already started in this process: run one case a process, as CTest does";
        targetdebug = 0;
        // The page is as large as the line editor makes it where nothing gives a terminal's size, whatever the
        // environment that the tests run in: COLUMNS=40 would wrap what each case prints.
        ::unsetenv("COLUMNS");
        ::unsetenv("LINES");
        output_streams::all(output_).install();
        initialize_debugger();
        interp_set(*interp_lookup("console"), true);
        output_streams::all(output_).install();
        current_uiout->redirect(&output_);
        output_.rewind();
    }

    // What has been printed since the last call.
    std::string printed() { return output_.take(); }

    // What the command prints, with the message of its error if it fails.
    std::string command(std::string_view line)
    {
        try {
            execute_command_line(line, false);
        } catch (const exception& failure) {
            output_.write(failure.message);
        }
        return printed();
    }

private:
    mem_file output_;
};

} // namespace kiv

// The table of system-call names: loaded at the first lookup, from the data directory.
#include "common/options.h"
#include "support/debugger.h"
#include "target/system_calls.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace kiv {
namespace {

// Checks lookups of system calls by number and by name against a small XML file written afresh for
// each test. SetUp puts the file below "syscalls" in a temporary directory, a test names it and
// points the data directory there or leaves the name unset, and TearDown deletes the tree. Loading
// happens inside a lookup, so that is where warnings appear; reading printed() after it shows
// whether a later lookup stayed quiet.
class system_calls_test : public debugger_test {
protected:
    // The process id keeps test processes that run at the same time out of each other's files.
    std::filesystem::path directory =
        std::filesystem::temp_directory_path() / ("kiv-syscalls-" + std::to_string(::getpid()));

    void SetUp() override
    {
        debugger_test::SetUp();
        std::filesystem::create_directories(directory / "syscalls");
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before a lookup can read it.
        std::ofstream(directory / "syscalls/test.xml") << R"(<?xml version="1.0"?>
<syscalls_info>
  <syscall name="exit" number="1"/>
  <syscall name="write" number="4"/>
  <syscall name="again" number="4"/>
</syscalls_info>
)";
    }
    void TearDown() override { std::filesystem::remove_all(directory); }
};

TEST_F(system_calls_test, without_a_file_name_the_first_lookup_warns_once)
{
    EXPECT_EQ(get_syscall_by_number(4).name, "");
    const std::string warnings = printed();
    EXPECT_NE(warnings.find("warning: There is no XML file to open.\n"), std::string::npos) << warnings;
    EXPECT_NE(warnings.find("warning: KIV will not be able to display syscall names nor to verify if\n"
                            "any provided syscall numbers are valid.\n"),
              std::string::npos)
        << warnings;
    // The failed load is remembered: later lookups find nothing, and the empty output below shows
    // that they do not warn again.
    EXPECT_EQ(get_syscall_by_name("write").number, -1);
    EXPECT_TRUE(get_syscall_names().empty());
    EXPECT_EQ(printed(), "");
}

TEST_F(system_calls_test, a_table_resolves_both_ways)
{
    // The file name is relative to the data directory, so both must be set before the first
    // lookup.
    set_xml_syscall_file_name("syscalls/test.xml");
    data_directory = directory.string();
    EXPECT_EQ(get_syscall_by_number(4).name, "write"); // the first of two with that number
    EXPECT_EQ(get_syscall_by_number(1).name, "exit");
    EXPECT_EQ(get_syscall_by_number(-1).name, "");
    EXPECT_EQ(get_syscall_by_name("exit").number, 1);
    // An unknown name comes back with number -1 but keeps the name asked for, whereas an unknown
    // number comes back with an empty name.
    const system_call unknown = get_syscall_by_name("fork");
    EXPECT_EQ(unknown.number, -1);
    EXPECT_EQ(unknown.name, "fork");
    EXPECT_EQ(get_syscall_names(), (std::vector<std::string>{"exit", "write", "again"}));
    EXPECT_EQ(printed(), "");

    // Another data directory is another table, which here is missing.
    data_directory = (directory / "elsewhere").string();
    EXPECT_EQ(get_syscall_by_number(4).name, "");
    EXPECT_NE(printed().find("Could not load the syscall XML file `" + data_directory + "/syscalls/test.xml'."),
              std::string::npos);
}

} // namespace
} // namespace kiv

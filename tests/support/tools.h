// Running the outside tools that give tests their independent answers.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace kiv {

// What the shell command prints on its standard output.
inline std::string run_tool(const std::string& command)
{
    std::string output;
    std::FILE* pipe = popen(command.c_str(), "r");
    for (int c; (c = std::fgetc(pipe)) != EOF;)
        output += static_cast<char>(c);
    pclose(pipe);
    return output;
}

inline std::vector<std::string> lines_of(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

inline void write_file(const std::string& name, std::string_view contents)
{
    std::ofstream(name, std::ios::binary) << contents;
}

inline std::string read_file(const std::string& name)
{
    std::ostringstream contents;
    contents << std::ifstream(name, std::ios::binary).rdbuf();
    return contents.str();
}

// Runs each case in an empty directory of its own.
class scratch_test : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(mkdtemp(directory.data()));
        std::filesystem::current_path(directory);
    }

    void TearDown() override
    {
        std::filesystem::current_path(original);
        std::filesystem::remove_all(directory);
    }

private:
    std::filesystem::path original = std::filesystem::current_path();
    std::string directory = std::filesystem::temp_directory_path() / "kiv-test-XXXXXX";
};

} // namespace kiv

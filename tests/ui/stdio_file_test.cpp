// The session's writes to a C stream: what they add to its buffer, and when it goes out.
#include "ui/ui_file.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <ostream>
#include <string>

namespace kiv {
namespace {

constexpr std::size_t buffer_size = 64;
constexpr char guard = '#';

struct stream_case {
    const char* name;
    int mode;
};

void PrintTo(const stream_case& each, std::ostream* out)
{
    *out << each.name;
}

class stdio_file_test : public testing::TestWithParam<stream_case> {
protected:
    void SetUp() override
    {
        file_ = std::tmpfile();
        ASSERT_NE(file_, nullptr);
        buffer_.fill(guard);
        std::setvbuf(file_, buffer_.data(), GetParam().mode, buffer_size);
    }
    void TearDown() override
    {
        if (file_)
            std::fclose(file_);
    }

    std::string written()
    {
        std::string text;
        const long at = std::ftell(file_);
        std::rewind(file_);
        for (int c; (c = std::fgetc(file_)) != EOF;)
            text += static_cast<char>(c);
        std::fseek(file_, at, SEEK_SET);
        return text;
    }
    bool guard_holds() const
    {
        for (std::size_t i = buffer_size; i < buffer_.size(); ++i)
            if (buffer_[i] != guard)
                return false;
        return true;
    }

    std::FILE* file_ = nullptr;
    std::array<char, buffer_size * 4> buffer_{}; // the stream may use the first part only
};

// Many short writes, in one line and then in several, never go past the stream's buffer, and a stream that flushes at
// each new line has sent every whole line once a write ends one.
TEST_P(stdio_file_test, short_writes_stay_in_the_buffer_and_lines_go_out)
{
    stdio_file out(file_);
    std::string expected;
    for (int i = 0; i < 40; ++i) {
        const std::string piece = "piece " + std::to_string(i) + ' ';
        out.write(piece);
        expected += piece;
    }
    out.write("end\n");
    expected += "end\n";
    EXPECT_TRUE(guard_holds());
    if (GetParam().mode != _IOFBF) {
        EXPECT_EQ(written(), expected);
    }
    out.write("half");
    out.write(" a line");
    EXPECT_TRUE(guard_holds());
    out.flush();
    EXPECT_EQ(written(), expected + "half a line");
    EXPECT_TRUE(guard_holds());
}

INSTANTIATE_TEST_SUITE_P(buffering, stdio_file_test,
                         testing::Values(stream_case{"full", _IOFBF}, stream_case{"line", _IOLBF},
                                         stream_case{"none", _IONBF}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace kiv

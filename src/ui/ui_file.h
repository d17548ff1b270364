// Output streams. Everything the debugger prints goes through one, so redirecting is swapping a pointer.
#pragma once

#include "utility/file_replacement.h"

#include <cstdio>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

namespace kiv {

struct ui_file {
    ui_file() = default;
    ui_file(const ui_file&) = delete;
    ui_file& operator=(const ui_file&) = delete;
    virtual ~ui_file() = default;

    virtual void write(std::string_view text) = 0;
    virtual void flush() {}
    virtual bool isatty() const { return false; }

    // What was written last is a prompt, so the line on the screen is ended by the input typed after it.
    virtual void prompt_shown() {}

    // Past any buffer; safe in a signal handler.
    virtual void write_raw(std::string_view) {}

    // The number of bytes read, or -1.
    virtual std::ptrdiff_t read(std::span<char> buffer);
};

// Discards everything.
class null_file final : public ui_file {
public:
    void write(std::string_view) override {}
};

// Collects text.
class mem_file final : public ui_file {
public:
    void write(std::string_view text) override { text_ += text; }

    const std::string& text() const { return text_; }
    std::string take() { return std::exchange(text_, {}); }
    void rewind() { text_.clear(); }

private:
    std::string text_;
};

class stdio_file final : public ui_file {
public:
    explicit stdio_file(std::FILE* file, bool owns_file = false);
    ~stdio_file() override;

    void write(std::string_view text) override;
    void flush() override;
    bool isatty() const override;
    void write_raw(std::string_view text) override;
    std::ptrdiff_t read(std::span<char> buffer) override;

    // Whether a write or flush has failed; errno then tells why.
    bool has_failed() const { return std::ferror(file_) != 0; }

private:
    friend std::unique_ptr<stdio_file> stdio_file_open(std::string_view name, const char* mode);

    // Whether writing the text may hand bytes to the system, rather than only add them to the stream's buffer.
    bool may_reach_the_system(std::string_view text);

    std::FILE* file_;
    int descriptor_;
    bool owns_file_;
    bool is_standard_; // the session's own output, whose writes hold off interrupts while the system takes them
    std::size_t buffer_size_ = 0; // of the stream's buffer, once it has one
    bool line_buffered_ = false;
    std::optional<broken_pipe_tolerance> broken_pipe_; // while a FIFO is written
};

// Null, with errno set, if the file cannot be opened. A file opened to be written may be a character device, or a
// FIFO while another reads it, whose going away fails the writes; a FIFO that nobody reads is refused at once.
std::unique_ptr<stdio_file> stdio_file_open(std::string_view name, const char* mode);

// Output that becomes the whole of a file, by the rule of `file_replacement`: the name takes it only when `finish`
// succeeds, and a stream dropped before that leaves the name as it was.
class replacing_file final : public ui_file {
public:
    // Null, with errno set, if the new file cannot be made.
    static std::unique_ptr<replacing_file> open(const std::string& name);
    ~replacing_file() override;

    void write(std::string_view text) override;
    void flush() override;

    // Writes what is buffered and puts the file in place. False, with errno set, if any write failed or the file
    // could not take its name; the name then holds what it did.
    bool finish();

private:
    replacing_file(file_replacement output, std::FILE* file) : output_(std::move(output)), file_(file) {}

    void note_failure(bool failed);
    bool may_write();

    file_replacement output_;
    std::FILE* file_;
    int first_error_ = 0; // errno of the first write that failed, which the C library does not keep
};

// Copies everything to two borrowed streams.
class tee_file final : public ui_file {
public:
    tee_file(ui_file& first, ui_file& second) : first_(first), second_(second) {}

    void write(std::string_view text) override;
    void flush() override;
    bool isatty() const override { return first_.isatty(); }

private:
    ui_file& first_;
    ui_file& second_;
};

// Never null. They start on the process's own streams, the log and the target's output on its standard error.
extern ui_file* std_out_stream; // the only one that is paged
extern ui_file* std_err_stream;
extern ui_file* std_log_stream; // the traces of "set debug"
extern ui_file* target_out_stream;
extern ui_file* target_err_stream;
extern ui_file* std_in_stream;
extern ui_file* target_in_stream;

// The five output streams as one value, for saving and redirecting.
struct output_streams {
    ui_file* out;
    ui_file* err;
    ui_file* log;
    ui_file* target_out;
    ui_file* target_err;

    static output_streams standard(); // those of the process
    static output_streams current();
    static output_streams all(ui_file& stream) { return {&stream, &stream, &stream, &stream, &stream}; }
    void install() const;
};

} // namespace kiv

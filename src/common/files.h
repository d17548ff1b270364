// Reading host files.
#pragma once

#include "common/basic_types.h"
#include "utility/file_name.h"

#include <span>
#include <string>
#include <utility>

namespace kiv {

// An open file descriptor, or -1.
class file_descriptor {
public:
    file_descriptor() = default;
    explicit file_descriptor(int descriptor) : descriptor_(descriptor) {}
    file_descriptor(file_descriptor&& other) noexcept : descriptor_(other.release()) {}
    ~file_descriptor();

    file_descriptor& operator=(file_descriptor other) noexcept
    {
        std::swap(descriptor_, other.descriptor_);
        return *this;
    }

    explicit operator bool() const { return descriptor_ >= 0; }
    int get() const { return descriptor_; }
    int release() { return std::exchange(descriptor_, -1); }

private:
    int descriptor_ = -1;
};

// `may_open_as_file`, as the error "NAME: the system's words." when it may not.
void check_may_open_as_file(const std::string& name);

// Opens a pipe or FIFO to read it. The open of a FIFO waits for a writer, which may never come: the wait ends when a
// writer has it open or has left it, after a few seconds with `fifo_without_writer_error`, or at Ctrl-C. A failure
// leaves errno set.
file_descriptor open_pipe_for_reading(const std::string& name);

// Fills the buffer unless the file ends first. Returns the count, or a negative number on failure.
std::ptrdiff_t read_fully(int descriptor, std::span<byte> buffer);

// The standard CRC-32, as a link to a separate debug file holds it. Start with 0.
std::uint32_t crc32_update(std::uint32_t crc, std::span<const byte> bytes);

} // namespace kiv

// The host process: its time, its error texts and its end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <sys/time.h>

namespace kiv {

// User plus system processor time.
std::int64_t run_time_microseconds();

// Sums and differences of times held as seconds and microseconds, which carry at a whole second and borrow below
// zero, so that the microseconds of a result stay in 0 to 999999 when those of both operands do.
timeval timeval_add(const timeval& a, const timeval& b);
timeval timeval_subtract(const timeval& a, const timeval& b);

// The bytes of host files that the process's memory holds mapped in, its own program and libraries with them; null
// where the host does not say.
std::optional<std::int64_t> resident_file_bytes();

// An error number of the debugger's own, above every one that the host's kernel gives, for a FIFO that a writer finds
// nobody reading: the host would say only that there is no such device, or the writer that the file is invalid.
constexpr int fifo_without_reader_error = 4096;
// And for a reader: a FIFO that no writer opened while the reader waited, and one given to a reader of regular files
// alone, for which the host has no words but "invalid argument".
constexpr int fifo_without_writer_error = 4097;
constexpr int fifo_not_read_error = 4098;

// The host's words for an error number, untranslated, or the debugger's for its own. Where there are none, the first
// gives null and the second the number.
const char* known_error_text(int error_number);
std::string strerror_checked(int error_number); // "undocumented error #N" where the host has no words

// Opens "/dev/null" on each of descriptors 0, 1 and 2 that is closed, before anything else opens a file that would take
// its number and be read as the standard input or written as an output.
void open_closed_standard_descriptors();

// Lets the allocator's heap grow in steps of many large pages and asks the kernel to back it with them, so that the
// first touch of each 2 MiB costs one fault rather than 512. The first call, at startup, sets the step and takes the
// first one; later calls advise what the heap has grown by since. Without large pages this changes nothing.
void advise_heap_large_pages();

inline void (*exit_hook)() = nullptr;
[[noreturn]] void exit_with_hook(int status);

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

using file_ptr = std::unique_ptr<std::FILE, file_closer>;

} // namespace kiv

// The host process: its time, its error texts and its end.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace kiv {

// User plus system processor time.
std::int64_t run_time_microseconds();

// The host's words for an error number, untranslated. Where it has none, the first gives null and the second the number.
const char* known_error_text(int error_number);

inline void (*exit_hook)() = nullptr;
[[noreturn]] void exit_with_hook(int status);

struct file_closer {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

using file_ptr = std::unique_ptr<std::FILE, file_closer>;

} // namespace kiv

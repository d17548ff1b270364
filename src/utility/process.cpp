#include "utility/process.h"

#include "utility/format.h"

#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

namespace kiv {

std::int64_t run_time_microseconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const std::int64_t seconds = usage.ru_utime.tv_sec + usage.ru_stime.tv_sec;
    return seconds * 1'000'000 + usage.ru_utime.tv_usec + usage.ru_stime.tv_usec;
}

const char* known_error_text(int error_number)
{
    return strerrordesc_np(error_number);
}

void exit_with_hook(int status)
{
    if (exit_hook)
        exit_hook();
    // Taking the symbol tables apart would only keep the user waiting, so no destructors run.
    std::fflush(nullptr);
    std::quick_exit(status);
}

} // namespace kiv

#include "utility/process.h"

#include "utility/format.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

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

void advise_heap_large_pages()
{
#if defined(MADV_HUGEPAGE) && defined(M_TOP_PAD)
    // Untouched heap costs nothing but address space, so the step is large: a large program's symbols fit in one.
    constexpr int heap_step = 256 << 20;
    // Blocks up to this size come from the heap, and so from large pages, rather than from a mapping of their own.
    constexpr int largest_heap_block = 32 << 20;
    static std::uintptr_t advised_end = 0;

    const auto brk_now = [] { return reinterpret_cast<std::uintptr_t>(::sbrk(0)); };
    if (advised_end == 0) {
        if (::mallopt(M_TOP_PAD, heap_step) == 0 || ::mallopt(M_MMAP_THRESHOLD, largest_heap_block) == 0)
            return;
        advised_end = brk_now() - std::min<std::uintptr_t>(::mallinfo2().arena, brk_now()); // where the heap starts
        std::free(std::malloc(largest_heap_block / 2)); // takes the first step; the freed top is kept as padding
    }
    const std::uintptr_t end = brk_now();
    const auto page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    if (end < advised_end) { // the heap was trimmed: what grows again is a new mapping
        advised_end = end;
        return;
    }
    const std::uintptr_t start = advised_end / page * page;
    if (end > start && ::madvise(reinterpret_cast<void*>(start), end - start, MADV_HUGEPAGE) == 0)
        advised_end = end;
#endif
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

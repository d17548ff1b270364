// The name of a process, of one of its lightweight processes, or of one of its threads.
#pragma once

#include <cstdint>

namespace kiv {

struct ptid {
    std::int32_t pid = 0;
    std::int32_t lwp = 0;
    std::int32_t tid = 0;

    friend constexpr bool operator==(const ptid&, const ptid&) = default;
};

inline constexpr ptid null_ptid{0, 0, 0};      // no process
inline constexpr ptid wildcard_ptid{-1, 0, 0}; // every process

constexpr ptid ptid_from_parts(std::int32_t pid, std::int32_t lwp, std::int32_t tid)
{
    return {pid, lwp, tid};
}
constexpr ptid ptid_from_pid(std::int32_t pid)
{
    return {pid, 0, 0};
}

constexpr bool ptid_is_process_only(ptid id)
{
    return id != wildcard_ptid && id != null_ptid && id.lwp == 0 && id.tid == 0;
}

} // namespace kiv

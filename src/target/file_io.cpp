// The entry points for files on the target's own file system.
#include "target/file_io.h"

#include "common/errors.h"
#include "common/scope_guard.h"
#include "target/internal.h"

#include <algorithm>

namespace kiv {

namespace {

// Nothing when no target implements the operation.
template <typename Result, typename... Args>
std::optional<Result> ask_target(Result (*target_vector::*slot)(Args...), std::type_identity_t<Args>... args)
{
    const target_vector* target = first_target_with(slot, top_or_default_run_target(process_stratum, "file I/O"));
    return target ? std::optional((target->*slot)(args...)) : std::nullopt;
}

template <typename... Args>
fileio_result traced(std::optional<fileio_result> result, format_text<Args...> call, const Args&... args)
{
    if (!result)
        return {.error = FILEIO_ENOSYS};
    if (targetdebug)
        log_printf("%s = %d (%d)\n", string_printf(call, args...), result->value,
                   result->value == -1 ? result->error : 0);
    return *result;
}

} // namespace

fileio_result target_fileio_open(std::string_view name, int flags, int mode)
{
    return traced(ask_target(&target_vector::to_fileio_open, name, flags, mode), "target_fileio_open (%s,0x%x,0%o)",
                  name, flags, mode);
}

fileio_result target_fileio_pwrite(int descriptor, std::span<const byte> bytes, ulongest offset)
{
    return traced(ask_target(&target_vector::to_fileio_pwrite, descriptor, bytes, offset),
                  "target_fileio_pwrite (%d,...,%d,%u)", descriptor, bytes.size(), offset);
}

fileio_result target_fileio_pread(int descriptor, std::span<byte> buffer, ulongest offset)
{
    return traced(ask_target(&target_vector::to_fileio_pread, descriptor, buffer, offset),
                  "target_fileio_pread (%d,...,%d,%u)", descriptor, buffer.size(), offset);
}

fileio_result target_fileio_close(int descriptor)
{
    return traced(ask_target(&target_vector::to_fileio_close, descriptor), "target_fileio_close (%d)", descriptor);
}

fileio_result target_fileio_unlink(std::string_view name)
{
    return traced(ask_target(&target_vector::to_fileio_unlink, name), "target_fileio_unlink (%s)", name);
}

std::optional<std::vector<byte>> target_fileio_read_alloc(std::string_view name)
{
    const int descriptor = target_fileio_open(name, FILEIO_O_RDONLY, 0700).value;
    if (descriptor == -1)
        return std::nullopt;
    scope_exit close_file([&] { target_fileio_close(descriptor); });
    return read_to_end(
        [&](std::span<byte> buffer, ulongest offset) { return target_fileio_pread(descriptor, buffer, offset).value; });
}

} // namespace kiv

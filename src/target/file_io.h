// Files on the target's own file system.
#pragma once

#include "common/basic_types.h"
#include "utility/byte_order.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// Open flags and error codes, which are the same whatever the host.
enum fileio_open_flag {
    FILEIO_O_RDONLY = 0,
    FILEIO_O_WRONLY = 1,
    FILEIO_O_RDWR = 2,
    FILEIO_O_APPEND = 0x8,
    FILEIO_O_CREAT = 0x200,
    FILEIO_O_TRUNC = 0x400,
    FILEIO_O_EXCL = 0x800,
};
enum fileio_error { FILEIO_EINVAL = 22, FILEIO_ENOSYS = 88, FILEIO_EUNKNOWN = 9999 };

struct fileio_result {
    int value = -1; // a descriptor or a count of bytes; -1 on failure
    int error = 0;
};

struct fileio_link {
    std::optional<std::string> text{};
    int error = 0;
};

fileio_result target_fileio_open(std::string_view name, int flags, int mode);
fileio_result target_fileio_pwrite(int descriptor, std::span<const byte> bytes, ulongest offset);
fileio_result target_fileio_pread(int descriptor, std::span<byte> buffer, ulongest offset);
fileio_result target_fileio_close(int descriptor);
fileio_result target_fileio_unlink(std::string_view name);

// A whole file; nothing on failure.
std::optional<std::vector<byte>> target_fileio_read_alloc(std::string_view name);

} // namespace kiv

#include "common/files.h"

#include "common/errors.h"

#include <unistd.h>
#include <zlib.h>

namespace kiv {

void check_may_open_as_file(const std::string& name, bool devices_too)
{
    if (!may_open_as_file(name, devices_too))
        raise_error_with_errno(name);
}

file_descriptor::~file_descriptor()
{
    if (descriptor_ >= 0)
        close(descriptor_);
}

std::ptrdiff_t read_fully(int descriptor, std::span<byte> buffer)
{
    std::size_t filled = 0;
    while (filled < buffer.size()) {
        const ssize_t count = read(descriptor, buffer.data() + filled, buffer.size() - filled);
        if (count < 0)
            return count;
        if (count == 0)
            break;
        filled += static_cast<std::size_t>(count);
    }
    return static_cast<std::ptrdiff_t>(filled);
}

std::uint32_t crc32_update(std::uint32_t crc, std::span<const byte> bytes)
{
    return bytes.empty() ? crc : static_cast<std::uint32_t>(crc32_z(crc, bytes.data(), bytes.size()));
}

} // namespace kiv

// The streams that are not host files: a buffer in memory, and a caller's callbacks.
#include "ruk/streams.h"

#include "ruk/file.h"
#include "ruk/report.h"

#include <algorithm>
#include <cerrno>

namespace kiv {

namespace {

class memory_stream final : public ruk_io_vector {
public:
    memory_stream(const ruk_file* file, std::vector<byte> bytes) : file(file), bytes(std::move(bytes)) {}

    int64_t read(std::span<byte> buffer) override
    {
        const size_t count = std::min(buffer.size(), bytes.size() - position);
        if (count < buffer.size())
            ruk_set_error(ruk_error_type::file_truncated);
        std::copy_n(bytes.begin() + position, count, buffer.begin());
        position += count;
        return static_cast<int64_t>(count);
    }

    int64_t write(std::span<const byte> data) override
    {
        bytes.resize(std::max(bytes.size(), position + data.size()));
        std::ranges::copy(data, bytes.begin() + position);
        position += data.size();
        return static_cast<int64_t>(data.size());
    }

    bool seek(ruk_position to) override
    {
        if (file->writable() && to > std::ssize(bytes))
            bytes.resize(to);
        position = std::clamp<ruk_position>(to, 0, std::ssize(bytes));
        if (tell() == to)
            return true;
        errno = EINVAL;
        return false;
    }

    ruk_position tell() override { return static_cast<ruk_position>(position); }
    bool close() override { return true; }
    std::optional<ruk_file_status> stat() override { return ruk_file_status{.size = std::ssize(bytes)}; }

private:
    const ruk_file* file;
    std::vector<byte> bytes;
    size_t position = 0;
};

class callback_stream final : public ruk_io_vector {
public:
    explicit callback_stream(std::unique_ptr<ruk_open_callbacks> callbacks) : callbacks(std::move(callbacks)) {}

    int64_t read(std::span<byte> buffer) override
    {
        const int64_t count = callbacks->pread(buffer, position);
        if (count >= 0)
            position += count;
        return count;
    }

    bool seek(ruk_position to) override
    {
        position = to;
        return true;
    }

    int64_t write(std::span<const byte>) override { return -1; }
    ruk_position tell() override { return position; }
    bool close() override { return callbacks->close(); }
    std::optional<ruk_file_status> stat() override { return callbacks->stat(); }

private:
    std::unique_ptr<ruk_open_callbacks> callbacks;
    ruk_position position = 0;
};

} // namespace

std::unique_ptr<ruk_io_vector> ruk_make_memory_stream(const ruk_file* file, std::vector<byte> bytes)
{
    return std::make_unique<memory_stream>(file, std::move(bytes));
}

std::unique_ptr<ruk_io_vector> ruk_make_callback_stream(std::unique_ptr<ruk_open_callbacks> callbacks)
{
    return std::make_unique<callback_stream>(std::move(callbacks));
}

} // namespace kiv

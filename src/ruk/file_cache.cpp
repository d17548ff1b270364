// Files on disk. A session may have more object files open than the host has descriptors, so only the most recently
// used keep theirs; the others are reopened by name when they are next touched.
#include "ruk/file.h"
#include "ruk/report.h"
#include "ruk/streams.h"
#include "utility/file_replacement.h"

#include <algorithm>
#include <fcntl.h>
#include <sys/stat.h>

namespace kiv {

namespace {

constexpr size_t max_open_files = 10;
constexpr size_t max_read_chunk = 8 << 20; // some network file systems fail larger reads

class cached_stream final : public ruk_io_vector {
public:
    explicit cached_stream(ruk_file* file) : file(file) {}
    ~cached_stream() override { close(); }

    bool adopt(file_ptr opened);
    bool open();
    bool cacheable() const { return file->cacheable; }

    int64_t read(std::span<byte> buffer) override;
    int64_t write(std::span<const byte> bytes) override;
    ruk_position tell() override { return position; }
    bool seek(ruk_position to) override;
    bool close() override;
    bool commit() override;
    bool flush() override;
    std::optional<ruk_file_status> stat() override;
    std::optional<ruk_mapping> map(ruk_position at, uint64_t size) override;

private:
    enum class transfer { none, read, write };

    file_ptr open_host_file();
    std::FILE* lookup(bool report = true); // REPORT a host file that cannot be reopened
    std::FILE* lookup_for(transfer next);

    ruk_file* file;
    file_replacement output; // where a file that is written goes until it is complete
    file_ptr stream;
    ruk_position position = 0;
    transfer last = transfer::none;
};

// Those with a host stream, the most recently used last. Files may be closed while the program exits, so the list
// is never destroyed.
std::vector<cached_stream*>& open_streams()
{
    static auto& streams = *new std::vector<cached_stream*>;
    return streams;
}

bool make_room()
{
    if (open_streams().size() < max_open_files)
        return true;
    auto victim = std::ranges::find_if(open_streams(), &cached_stream::cacheable);
    return victim == open_streams().end() || (*victim)->close();
}

bool cached_stream::adopt(file_ptr opened)
{
    if (!make_room())
        return false;
    stream = std::move(opened);
    last = transfer::none;
    open_streams().push_back(this);
    return true;
}

// A file that is made takes the place of the one of its name as a copy over it would: the old file's other names,
// owner, permissions and access list stay. It is written beside its name and takes it when it is closed, where that
// keeps all of them, and in place elsewhere, keeping what it held until then; either way a writer that fails changes
// nothing. The formats seek and read back what they wrote, so a FIFO or another device that cannot seek gets its
// bytes through a temporary file, at the close. After the first opening the file is reopened through the
// replacement's descriptor, never by its name, which another may have taken meanwhile; a file opened for update is
// changed where it is.
file_ptr cached_stream::open_host_file()
{
    if (!file->writable())
        return ruk_real_fopen(file->filename, "r");
    if (file->opened_once)
        return output.is_open() ? output.open_stream("r+") : ruk_real_fopen(file->filename, "r+");
    if (!output.open(file->filename, write_order::any))
        return nullptr;
    file->opened_once = true;
    return output.open_stream("w+");
}

bool cached_stream::open()
{
    file->cacheable = true;
    if (!make_room())
        return false;
    file_ptr opened = open_host_file();
    return opened ? adopt(std::move(opened)) : ruk_fail(ruk_error_type::system_call);
}

std::FILE* cached_stream::lookup(bool report)
{
    if (stream) {
        auto place = std::ranges::find(open_streams(), this);
        std::rotate(place, place + 1, open_streams().end());
        return stream.get();
    }
    if (open()) {
        if (::fseeko(stream.get(), position, SEEK_SET) == 0)
            return stream.get();
        ruk_set_error(ruk_error_type::system_call);
    }
    if (report)
        ruk_error_handler("reopening %s: %s\n", ruk_display_name(file), ruk_error_message());
    return nullptr;
}

// The C library needs a seek between a read and a write.
std::FILE* cached_stream::lookup_for(transfer next)
{
    std::FILE* host = lookup();
    if (host && last != next && last != transfer::none && ::fseeko(host, position, SEEK_SET) != 0)
        return ruk_fail_null(ruk_error_type::system_call);
    last = next;
    return host;
}

int64_t cached_stream::read(std::span<byte> buffer)
{
    size_t done = 0;
    while (done < buffer.size()) {
        std::FILE* host = lookup_for(transfer::read);
        if (!host)
            break;
        const size_t wanted = std::min(buffer.size() - done, max_read_chunk);
        const size_t got = std::fread(buffer.data() + done, 1, wanted, host);
        done += got;
        position += got;
        if (got < wanted) {
            const bool failed = std::ferror(host);
            ruk_set_error(failed ? ruk_error_type::system_call : ruk_error_type::file_truncated);
            std::clearerr(host);
            return failed ? -1 : static_cast<int64_t>(done);
        }
    }
    return static_cast<int64_t>(done);
}

int64_t cached_stream::write(std::span<const byte> bytes)
{
    std::FILE* host = lookup_for(transfer::write);
    if (!host || bytes.empty())
        return 0;
    const size_t written = std::fwrite(bytes.data(), 1, bytes.size(), host);
    position += written;
    if (written < bytes.size() && std::ferror(host)) {
        ruk_set_error(ruk_error_type::system_call);
        return -1;
    }
    return static_cast<int64_t>(written);
}

bool cached_stream::seek(ruk_position to)
{
    std::FILE* host = lookup();
    if (!host || ::fseeko(host, to, SEEK_SET) != 0)
        return false;
    position = to;
    last = transfer::none;
    return true;
}

bool cached_stream::close()
{
    if (!stream)
        return true;
    std::erase(open_streams(), this);
    return std::fclose(stream.release()) == 0 || ruk_fail(ruk_error_type::system_call);
}

bool cached_stream::commit()
{
    if (!output.is_open())
        return close();
    return close() && (output.commit() || ruk_fail(ruk_error_type::system_call));
}

bool cached_stream::flush()
{
    return !stream || std::fflush(stream.get()) == 0 || ruk_fail(ruk_error_type::system_call);
}

std::optional<ruk_file_status> cached_stream::stat()
{
    struct stat status;
    std::FILE* host = lookup();
    if (!host || (last == transfer::write && !flush()) || ::fstat(::fileno(host), &status) != 0)
        return std::nullopt;
    return ruk_file_status{
        .size = status.st_size, .mtime = ruk_mtime_of(status), .device = status.st_dev, .inode = status.st_ino};
}

// Only a file that is read, for one that is written changes under the mapping. The host file must hold every byte,
// as touching a page beyond its end is fatal. A host file that cannot be reopened is reported by the reading that
// takes over.
std::optional<ruk_mapping> cached_stream::map(ruk_position at, uint64_t size)
{
    struct stat status;
    std::FILE* host = file->writable() || size == 0 ? nullptr : lookup(false);
    if (!host || ::fstat(::fileno(host), &status) != 0 || !S_ISREG(status.st_mode) || at < 0 || at > status.st_size ||
        size > static_cast<uint64_t>(status.st_size - at))
        return std::nullopt;
    return ruk_mapping::map_file(::fileno(host), at, static_cast<size_t>(size));
}

} // namespace

file_ptr ruk_real_fopen(const std::string& name, const std::string& mode)
{
    file_ptr stream(std::fopen(name.c_str(), mode.c_str()));
    if (stream)
        if (int flags = ::fcntl(::fileno(stream.get()), F_GETFD); flags >= 0)
            ::fcntl(::fileno(stream.get()), F_SETFD, flags | FD_CLOEXEC);
    return stream;
}

std::unique_ptr<ruk_io_vector> ruk_cache_init(ruk_file* file, file_ptr stream)
{
    // A stream that was handed over may stand anywhere.
    ::fseeko(stream.get(), 0, SEEK_SET);
    auto io = std::make_unique<cached_stream>(file);
    return io->adopt(std::move(stream)) ? std::move(io) : nullptr;
}

std::unique_ptr<ruk_io_vector> ruk_open_file(ruk_file* file)
{
    auto io = std::make_unique<cached_stream>(file);
    return io->open() ? std::move(io) : nullptr;
}

size_t ruk_cache_open_count()
{
    return open_streams().size();
}

bool ruk_cache_close_all()
{
    bool all_closed = true;
    while (!open_streams().empty())
        all_closed &= open_streams().back()->close();
    return all_closed;
}

} // namespace kiv

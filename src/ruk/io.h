// Reading and writing the bytes of an open file, wherever they are.
#pragma once

#include "ruk/mapping.h"
#include "ruk/types.h"

#include <sys/stat.h>

#include <optional>
#include <span>
#include <string_view>
#include <vector>

namespace kiv {

// Fields that the source of the bytes does not know are 0, or -1 for the owner and mode of an archive member, which
// only its header tells.
struct ruk_file_status {
    int64_t size = 0;
    ruk_file_time mtime = 0;
    uint64_t device = 0;
    uint64_t inode = 0;
    int64_t uid = -1;
    int64_t gid = -1;
    int64_t mode = -1;
};

// The source of a file opened with ruk_openr_iovec. A failing operation may set the library's error code.
class ruk_open_callbacks {
public:
    virtual ~ruk_open_callbacks() = default;

    // The number of bytes read, or -1.
    virtual int64_t pread(std::span<byte> buffer, ruk_position offset) = 0;
    virtual bool close() { return true; }
    virtual std::optional<ruk_file_status> stat() { return ruk_file_status{}; }
};

// A stream of bytes with a position: a host file, a buffer in memory, or a caller's callbacks.
class ruk_io_vector {
public:
    virtual ~ruk_io_vector() = default;

    virtual int64_t read(std::span<byte> buffer) = 0;
    virtual int64_t write(std::span<const byte> bytes) = 0;
    virtual ruk_position tell() = 0;
    virtual bool seek(ruk_position position) = 0; // leaves errno set on failure
    virtual bool close() = 0;
    // Puts a file that was written in place of what its name held; until then the name holds what it did.
    virtual bool commit() { return close(); }
    virtual bool flush() { return true; }
    virtual std::optional<ruk_file_status> stat() = 0;
    // SIZE bytes from POSITION, mapped read-only; nothing where the stream is not a plain host file that holds them.
    virtual std::optional<ruk_mapping> map(ruk_position /*position*/, uint64_t /*size*/) { return std::nullopt; }
};

enum class ruk_whence { start, current };

// Both return the number of bytes transferred, or -1.
int64_t ruk_read(ruk_file* file, std::span<byte> buffer);
int64_t ruk_write(ruk_file* file, std::span<const byte> bytes);

bool ruk_seek(ruk_file* file, ruk_position position, ruk_whence whence = ruk_whence::start);
ruk_position ruk_tell(ruk_file* file);
bool ruk_flush(ruk_file* file);

// All of it or failure.
bool ruk_read_at(ruk_file* file, ruk_position position, std::span<byte> buffer);
bool ruk_write_all(ruk_file* file, std::span<const byte> bytes);
bool ruk_write_text(ruk_file* file, std::string_view text);
bool ruk_write_bigendian_4byte_int(ruk_file* file, uint32_t value);

bool ruk_holds_block(ruk_file* file, ruk_position position, uint64_t size);
// Makes sure that the file holds the block before allocating room for it, so SIZE may come straight from the file.
std::optional<std::vector<byte>> ruk_read_block(ruk_file* file, ruk_position position, uint64_t size);

// A block of the file mapped read-only, where its stream can map it; the caller reads it some other way when this
// gives nothing, which leaves the error code as it was.
std::optional<ruk_mapping> ruk_mmap(ruk_file* file, ruk_position position, uint64_t size);

std::optional<ruk_file_status> ruk_stat(ruk_file* file);
ruk_file_time ruk_get_mtime(ruk_file* file);           // 0 when unknown
ruk_file_time ruk_mtime_of(const struct stat& status); // of a host file, to the nanosecond
int64_t ruk_get_size(ruk_file* file);                  // 0 when unknown

// Closes host files behind the scenes; each reopens, at the same position, when it is next used.
bool ruk_cache_close_all();

} // namespace kiv

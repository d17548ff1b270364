// Input and output at the level of a file: keeps its position, and confines a member of an archive to its own bytes.
#include "ruk/io.h"

#include "ruk/file.h"
#include "ruk/report.h"
#include "utility/byte_cursor.h"

#include <algorithm>
#include <cerrno>

namespace kiv {

namespace {

// The stream that holds a file's bytes, and where in it they start.
struct placement {
    ruk_io_vector* stream;
    ruk_position origin;
};

// Climbs until it meets a stream, adding up where each member starts: a member at 100 in an
// archive that is itself at 1000 in another yields 1100. A file with a stream of its own keeps
// origin 0; with none anywhere, stream is null.
placement locate(const ruk_file* file)
{
    ruk_position origin = 0;
    for (; !file->io && file->my_archive; file = file->my_archive)
        origin += file->origin;
    return {file->io.get(), origin};
}

bool move_stream(placement place, ruk_position position)
{
    // The seek is left out when the stream is there already. EINVAL is taken to mean a position
    // that the file cannot have.
    if (place.stream->tell() == place.origin + position || place.stream->seek(place.origin + position))
        return true;
    return ruk_fail(errno == EINVAL ? ruk_error_type::file_truncated : ruk_error_type::system_call);
}

} // namespace

// The members of an archive share its stream, so each transfer first brings that back to the file's own position.
int64_t ruk_read(ruk_file* file, std::span<byte> buffer)
{
    const placement place = locate(file);
    if (!place.stream)
        return 0;
    if (file->member_data) {
        // At 90 in a member of 100 bytes, a buffer of 32 is cut to 10. The lower bound of 0
        // matters after a seek past the end, where the difference is negative.
        const int64_t left = std::max<int64_t>(static_cast<int64_t>(file->member_data->parsed_size) - file->where, 0);
        buffer = buffer.first(std::min<uint64_t>(buffer.size(), left));
    }
    if (buffer.empty())
        return 0;
    const int64_t count = move_stream(place, file->where) ? place.stream->read(buffer) : -1;
    if (count > 0)
        file->where += count;
    return count;
}

int64_t ruk_write(ruk_file* file, std::span<const byte> bytes)
{
    const placement place = locate(file);
    if (!place.stream)
        return 0;
    const int64_t count = move_stream(place, file->where) ? place.stream->write(bytes) : -1;
    if (count > 0)
        file->where += count;
    // A short count brings no errno of its own, so a full device is reported; on -1 errno stays as
    // it was left.
    if (count != std::ssize(bytes)) {
        if (count >= 0)
            errno = ENOSPC;
        ruk_set_error(ruk_error_type::system_call);
    }
    return count;
}

bool ruk_seek(ruk_file* file, ruk_position position, ruk_whence whence)
{
    if (whence == ruk_whence::current)
        position += file->where;
    if (position == file->where)
        return true;
    const placement place = locate(file);
    if (!place.stream)
        return ruk_fail(ruk_error_type::invalid_operation);
    if (position < 0)
        return ruk_fail(ruk_error_type::file_truncated);
    if (!move_stream(place, position))
        return false;
    // Changed last, so a failed seek leaves the position as it was.
    file->where = position;
    return true;
}

ruk_position ruk_tell(ruk_file* file)
{
    return file->where;
}

bool ruk_flush(ruk_file* file)
{
    ruk_io_vector* stream = locate(file).stream;
    return !stream || stream->flush();
}

bool ruk_read_at(ruk_file* file, ruk_position position, std::span<byte> buffer)
{
    if (!ruk_seek(file, position))
        return false;
    // The loop sets file_truncated ahead of every read, so the error from before is put back once
    // all has arrived.
    const ruk_error_type earlier_error = ruk_get_error();
    // Callbacks may deliver in pieces.
    while (!buffer.empty()) {
        ruk_set_error(ruk_error_type::file_truncated); // unless the stream knows better
        const int64_t count = ruk_read(file, buffer);
        if (count <= 0)
            return false;
        buffer = buffer.subspan(count);
    }
    ruk_set_error(earlier_error);
    return true;
}

bool ruk_write_all(ruk_file* file, std::span<const byte> bytes)
{
    return ruk_write(file, bytes) == std::ssize(bytes);
}

bool ruk_write_text(ruk_file* file, std::string_view text)
{
    return ruk_write_all(file, bytes_of(text));
}

bool ruk_write_bigendian_4byte_int(ruk_file* file, uint32_t value)
{
    byte bytes[4];
    store_u32(bytes, byte_order::big, value);
    return ruk_write_all(file, bytes);
}

bool ruk_holds_block(ruk_file* file, ruk_position position, uint64_t size)
{
    // Reading the last byte stands for the rest: for 50 bytes at 100 that is byte 149. The file's
    // position moves behind it.
    byte last[1];
    return size == 0 || ruk_read_at(file, position + static_cast<ruk_position>(size) - 1, last);
}

std::optional<std::vector<byte>> ruk_read_block(ruk_file* file, ruk_position position, uint64_t size)
{
    // Up to 64 KiB is allocated unchecked; the read then fails by itself if the file is too short.
    constexpr uint64_t harmless_size = 1 << 16;
    if (size > harmless_size && !ruk_holds_block(file, position, size))
        return std::nullopt;
    std::vector<byte> bytes(size);
    if (!ruk_read_at(file, position, bytes))
        return std::nullopt;
    return bytes;
}

std::optional<ruk_mapping> ruk_mmap(ruk_file* file, ruk_position position, uint64_t size)
{
    const placement place = locate(file);
    // The size is compared with what is left, not added to the position, so a huge one cannot wrap
    // round: in a member of 100 bytes, 20 at position 90 exceed the 10 left.
    const bool inside_member =
        !file->member_data || (position >= 0 && static_cast<uint64_t>(position) <= file->member_data->parsed_size &&
                               size <= file->member_data->parsed_size - position);
    if (!place.stream || position < 0 || !inside_member)
        return std::nullopt;
    const ruk_error_type earlier_error = ruk_get_error();
    std::optional<ruk_mapping> mapped = place.stream->map(place.origin + position, size);
    ruk_set_error(earlier_error);
    return mapped;
}

std::optional<ruk_file_status> ruk_stat(ruk_file* file)
{
    ruk_io_vector* stream = locate(file).stream;
    std::optional<ruk_file_status> status = stream ? stream->stat() : std::nullopt;
    if (!status)
        ruk_set_error(ruk_error_type::system_call);
    return status;
}

ruk_file_time ruk_get_mtime(ruk_file* file)
{
    // mtime_set is not changed here, so the stream is asked again on each call until something
    // else sets it.
    if (!file->mtime_set)
        file->mtime = ruk_stat(file).value_or(ruk_file_status{}).mtime;
    return file->mtime;
}

ruk_file_time ruk_mtime_of(const struct stat& status)
{
    // Widened before multiplying, since even 3 seconds, 3000000000 nanoseconds, overflow a signed
    // 32-bit number.
    return int64_t{status.st_mtim.tv_sec} * 1'000'000'000 + status.st_mtim.tv_nsec;
}

// A member without a stream of its own gets the size of the whole stream that holds it, not its
// own.
int64_t ruk_get_size(ruk_file* file)
{
    return ruk_stat(file).value_or(ruk_file_status{}).size;
}

} // namespace kiv

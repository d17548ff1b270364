// Files on the stub's side, through the "vFile" requests: the target's file operations, the "remote put", "get"
// and "delete" commands, and object files named "remote:NAME".
#include "remote/remote_file.h"

#include "cli/command.h"
#include "cli/help.h"
#include "common/errors.h"
#include "common/files.h"
#include "remote/remote_internal.h"
#include "ruk/error.h"
#include "ruk/file.h"
#include "ruk/io.h"
#include "symtab/open_file.h"
#include "ui/output.h"
#include "ui/ui_file.h"
#include "utility/argument_vector.h"
#include "utility/ascii.h"
#include "utility/file_replacement.h"
#include "utility/process.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <optional>
#include <utility>

namespace kiv {
namespace {

// A negative `result` means failure. `error` is then a number of the protocol, not a host errno;
// host_error_of translates it.
struct hostio_reply {
    int result = -1;
    int error = 0;
    std::string attachment;
};

// Sends one request and reads the "F" reply: the result, the protocol's error number, and any attachment.
hostio_reply hostio_request(std::string_view body, packet_row_index row, bool attachment_wanted)
{
    // Nothing is sent without a connection or with the packet disabled. The caller sees the same
    // error as from a stub that does not know the request, so one error path serves both.
    if (!remote_state.desc || packet_disabled(row))
        return {-1, FILEIO_ENOSYS};
    // A request that is too long throws instead of returning an error, so callers that must not
    // let exceptions out, such as remote_ruk_source, need a handler.
    if (body.size() > static_cast<std::size_t>(get_remote_packet_size()))
        throw_formatted_error("Packet too long for target.");
    if (remote_exchange(body) < 0)
        return {-1, FILEIO_EINVAL};
    switch (packet_ok(remote_state.buf, row)) {
    case packet_result::error: return {-1, FILEIO_EINVAL};
    case packet_result::unknown: return {-1, FILEIO_ENOSYS};
    case packet_result::ok: break;
    }
    std::string_view reply = remote_state.buf;
    // Takes one signed hex number off the front of `reply` and leaves the rest for the next step:
    // "-1,2" yields -1 and leaves ",2". It fails when no digit follows the optional sign.
    auto signed_number = [&](longest& value) {
        bool negative = false;
        if (reply.starts_with('-') || reply.starts_with('+')) {
            negative = reply[0] == '-';
            reply.remove_prefix(1);
        }
        if (reply.empty() || !is_hex_digit(reply[0]))
            return false;
        ulongest magnitude = 0;
        std::size_t digits = 0;
        while (digits < reply.size() && is_hex_digit(reply[digits]))
            digits++;
        // More than eight digits are refused, which keeps the magnitude within 32 bits.
        if (digits > 8)
            return false;
        unpack_hex_number(reply.substr(0, digits), magnitude);
        reply.remove_prefix(digits);
        value = negative ? -static_cast<longest>(magnitude) : static_cast<longest>(magnitude);
        return true;
    };
    // Two replies traced: "F-1,2" gives result -1, error 2 and no attachment; "F5;hello" gives
    // result 5, error 0 and the attachment "hello".
    hostio_reply parsed;
    longest result = 0, error = 0;
    if (!reply.starts_with('F'))
        return {-1, FILEIO_EINVAL};
    reply.remove_prefix(1);
    if (!signed_number(result))
        return {-1, FILEIO_EINVAL};
    if (reply.starts_with(',')) {
        reply.remove_prefix(1);
        if (!signed_number(error))
            return {-1, FILEIO_EINVAL};
    }
    const bool has_attachment = reply.starts_with(';');
    // What is left must be nothing or an attachment, and the attachment must be there exactly when
    // the caller wants one. A reply that breaks this is FILEIO_EINVAL, whatever its numbers say.
    if ((!reply.empty() && !has_attachment) || has_attachment != attachment_wanted)
        return {-1, FILEIO_EINVAL};
    parsed.result = static_cast<int>(result);
    parsed.error = static_cast<int>(error);
    // `reply` is a view of the shared reply buffer, which the next exchange overwrites, so the
    // attachment is copied out.
    if (has_attachment)
        parsed.attachment = reply.substr(1);
    return parsed;
}

fileio_result hostio_open(std::string_view name, int flags, int mode)
{
    const hostio_reply reply = hostio_request(string_printf("vFile:open:%s,%x,%x", text_to_hex(name), flags, mode),
                                              PACKET_vFile_open, false);
    return {reply.result, reply.error};
}

// A write may be short: only as many bytes go out as fit one packet once escaped, and the stub may
// take fewer still. Callers must go on from the returned count, as remote_file_put does.
fileio_result hostio_pwrite(int fd, std::span<const byte> bytes, ulongest offset)
{
    std::string body = string_printf("vFile:pwrite:%x,%llx,", fd, static_cast<unsigned long long>(offset));
    // The header's size is capped at the packet size before the subtraction, which would otherwise
    // wrap round to a huge room.
    const auto room = static_cast<std::size_t>(get_remote_packet_size()) - std::min<std::size_t>(
                                                                              body.size(), get_remote_packet_size());
    std::size_t consumed = 0;
    body += escape_binary(bytes, room, consumed);
    const hostio_reply reply = hostio_request(body, PACKET_vFile_pwrite, false);
    // A stub that claims more than it was sent would have the rest of the data taken as written.
    if (reply.result > 0 && static_cast<std::size_t>(reply.result) > consumed)
        return {-1, FILEIO_EINVAL};
    return {reply.result, reply.error};
}

fileio_result hostio_pread(int fd, std::span<byte> buffer, ulongest offset)
{
    const hostio_reply reply = hostio_request(
        string_printf("vFile:pread:%x,%x,%llx", fd, static_cast<unsigned>(buffer.size()),
                      static_cast<unsigned long long>(offset)),
        PACKET_vFile_pread, true);
    if (reply.result < 0)
        return {reply.result, reply.error};
    const std::vector<byte> data = unescape_binary(reply.attachment, buffer.size());
    // The stub's count has to agree with the bytes it attached: a claim of 3 with 2 bytes throws.
    // The value returned is therefore the number of bytes copied, and 0 marks the end of the file.
    if (static_cast<std::size_t>(reply.result) != data.size())
        throw_formatted_error("Read returned %d, but %d bytes.", reply.result, static_cast<int>(data.size()));
    std::copy(data.begin(), data.end(), buffer.begin());
    return {reply.result, 0};
}

fileio_result hostio_close(int fd)
{
    const hostio_reply reply = hostio_request(string_printf("vFile:close:%x", fd), PACKET_vFile_close, false);
    return {reply.result, reply.error};
}

fileio_result hostio_unlink(std::string_view name)
{
    const hostio_reply reply = hostio_request("vFile:unlink:" + text_to_hex(name), PACKET_vFile_unlink, false);
    return {reply.result, reply.error};
}

fileio_link hostio_readlink(std::string_view name)
{
    const hostio_reply reply = hostio_request("vFile:readlink:" + text_to_hex(name), PACKET_vFile_readlink, true);
    if (reply.result < 0)
        return {std::nullopt, reply.error};
    // One byte more than claimed is allowed for, so that a target one byte too long shows up as a
    // mismatch below.
    const std::vector<byte> data = unescape_binary(reply.attachment, static_cast<std::size_t>(reply.result) + 1);
    if (static_cast<std::size_t>(reply.result) != data.size())
        throw_formatted_error("Readlink returned %d, but %d bytes.", reply.result, static_cast<int>(data.size()));
    return {std::string(data.begin(), data.end()), 0};
}

// The protocol's error numbers, by the host's.
constexpr std::pair<int, int> protocol_errors[] = {
    {1, EPERM},   {2, ENOENT},  {4, EINTR},   {5, EIO},     {9, EBADF},   {13, EACCES}, {14, EFAULT},
    {16, EBUSY},  {17, EEXIST}, {19, ENODEV}, {20, ENOTDIR}, {21, EISDIR}, {22, EINVAL}, {23, ENFILE},
    {24, EMFILE}, {27, EFBIG},  {28, ENOSPC}, {29, ESPIPE}, {30, EROFS},  {88, ENOSYS}, {91, ENAMETOOLONG},
};

// Numbers that the table lacks give nothing, and the caller decides: hostio_error prints the raw
// number, open_remote_object_file sets errno to -1.
std::optional<int> host_error_of(int error)
{
    for (const auto& [protocol, host] : protocol_errors)
        if (protocol == error)
            return host;
    return std::nullopt;
}

[[noreturn]] void hostio_error(int error)
{
    if (const std::optional<int> host = host_error_of(error))
        throw_formatted_error("Remote I/O error: %s", system_error_text(*host));
    throw_formatted_error("Unknown remote I/O error %d", error);
}

// Closes the remote file on every way out.
class remote_descriptor {
public:
    explicit remote_descriptor(int fd) : fd_(fd) {}
    // The object owns the descriptor; a copy would close it a second time.
    remote_descriptor(const remote_descriptor&) = delete;
    remote_descriptor& operator=(const remote_descriptor&) = delete;
    ~remote_descriptor()
    {
        if (fd_ >= 0)
            try {
                // hostio_close can throw, and the destructor may be running because of another
                // error, so the failure is dropped here. Code that has to know of it calls close()
                // first.
                hostio_close(fd_);
            } catch (const error_exception&) {
            }
    }
    int get() const { return fd_; }
    // The member becomes -1 before the request goes out, so the destructor does not close again,
    // even if this call throws.
    fileio_result close() { return hostio_close(std::exchange(fd_, -1)); }

private:
    int fd_;
};

class remote_ruk_source final : public ruk_open_callbacks {
public:
    explicit remote_ruk_source(int fd) : fd_(fd) {}

    int64_t pread(std::span<byte> buffer, ruk_position offset) override
    {
        // One request may bring less than was asked for, so the loop goes on until the buffer is
        // full or the file ends. For 10000 bytes the steps might be 4000, 4000 and 2000; a short
        // total means the end of the file.
        std::size_t done = 0;
        while (done < buffer.size()) {
            fileio_result step;
            try {
                step = hostio_pread(fd_, buffer.subspan(done), static_cast<ulongest>(offset) + done);
            } catch (const error_exception&) {
                step = {-1, EIO};
            }
            if (step.value < 0) {
                // A failure at any step discards the count so far and is reported as EIO, whatever
                // error number the stub gave.
                errno = EIO;
                ruk_set_error(ruk_error_type::system_call);
                return -1;
            }
            if (step.value == 0)
                break;
            done += static_cast<std::size_t>(step.value);
        }
        return static_cast<int64_t>(done);
    }

    // A close is a success whatever the stub says: nothing of the file is lost by it.
    bool close() override
    {
        try {
            hostio_close(fd_);
        } catch (const error_exception&) {
        }
        return true;
    }

    // No request is made: the size is a fixed upper bound, the largest signed 32-bit value, not
    // the file's length. The real end shows only when pread comes back short.
    std::optional<ruk_file_status> stat() override { return ruk_file_status{.size = 2147483647}; }

private:
    int fd_;
};

// Splits a command's arguments and insists on the exact number of words, so the callers may index
// the result without a check. "remote put a b c" has three words and fails.
std::vector<std::string> words_of(std::string_view args, std::string_view what, std::size_t count,
                                  std::string_view command)
{
    if (args.empty())
        error_missing_argument(what);
    std::vector<std::string> words = argv_build(args);
    if (words.size() != count)
        throw_formatted_error("Invalid parameters to remote %s", command);
    return words;
}

ruk_file_ptr open_remote_object_file(std::string_view name, std::string_view format)
{
    KIV_ASSERT(remote_filename_p(name));
    fileio_result opened;
    try {
        // The assertion guarantees the prefix, and the seven characters of "remote:" are dropped:
        // "remote:a.out" opens "a.out". Exceptions become a null result with errno set, like any
        // failed open.
        opened = hostio_open(name.substr(7), FILEIO_O_RDONLY, 0);
    } catch (const error_exception&) {
        opened = {-1, EIO};
    }
    if (opened.value < 0) {
        errno = host_error_of(opened.error).value_or(-1);
        ruk_set_error(ruk_error_type::system_call);
        return nullptr;
    }
    return ruk_openr_iovec(name, format, std::make_unique<remote_ruk_source>(opened.value));
}

} // namespace

void remote_file_put(std::string_view local_name, std::string_view remote_name, bool from_tty)
{
    require_remote_connection();
    const std::string local(local_name);
    check_may_open_as_file(local);
    const file_ptr file(std::fopen(local.c_str(), "rb"));
    if (!file)
        raise_error_with_errno(local);
    // The remote file is truncated by this open, so it comes after the local file has been opened:
    // a missing local file leaves the remote one as it was.
    const fileio_result opened = hostio_open(remote_name, FILEIO_O_WRONLY | FILEIO_O_CREAT | FILEIO_O_TRUNC, 0700);
    if (opened.value < 0)
        hostio_error(opened.error);
    remote_descriptor remote(opened.value);

    std::vector<byte> buffer(static_cast<std::size_t>(get_remote_packet_size()));
    // The first `held` bytes of the buffer have been read but not yet sent, and `offset` is the
    // place in the remote file where they belong.
    std::size_t held = 0;
    ulongest offset = 0;
    bool at_end = false;
    while (!at_end || held > 0) {
        check_quit();
        if (!at_end) {
            const std::size_t got = std::fread(buffer.data() + held, 1, buffer.size() - held, file.get());
            if (std::ferror(file.get()))
                throw_formatted_error("Error reading %s.", local);
            // A short read without an error is the end of the file. The test needs the old value
            // of `held`, so it comes before the addition.
            at_end = got < buffer.size() - held;
            held += got;
        }
        // Reached with nothing held when the file is empty, or when the previous round sent
        // exactly its last byte.
        if (held == 0)
            break;
        const fileio_result written = hostio_pwrite(remote.get(), std::span(buffer).first(held), offset);
        if (written.value < 0)
            hostio_error(written.error);
        // Without this a stub that takes nothing would keep the loop going for ever.
        if (written.value == 0)
            throw_formatted_error("Remote write of %d bytes returned 0!", static_cast<int>(held));
        const auto count = std::min(static_cast<std::size_t>(written.value), held);
        // The unsent tail moves to the front: with 100 bytes held and 60 written, 40 move down,
        // and `offset` grows by 60.
        std::copy(buffer.begin() + static_cast<std::ptrdiff_t>(count), buffer.begin() + static_cast<std::ptrdiff_t>(held),
                  buffer.begin());
        held -= count;
        offset += count;
    }
    // Closed by hand so that a failure is reported; the destructor would swallow it.
    const fileio_result closed = remote.close();
    if (closed.value < 0)
        hostio_error(closed.error);
    if (from_tty)
        filtered_printf("Successfully sent file \"%s\".\n", local_name);
}

void remote_file_get(std::string_view remote_name, std::string_view local_name, bool from_tty)
{
    require_remote_connection();
    // The remote file is opened first, so a name that the stub refuses ends the command before the
    // local side is touched.
    const fileio_result opened = hostio_open(remote_name, FILEIO_O_RDONLY, 0);
    if (opened.value < 0)
        hostio_error(opened.error);
    remote_descriptor remote(opened.value);
    const std::string local(local_name);
    // The copy takes the local name only once it is whole.
    file_replacement file;
    if (!file.open(local))
        raise_error_with_errno(local);

    std::vector<byte> buffer(static_cast<std::size_t>(get_remote_packet_size()));
    // A stub may send a file that never ends: Ctrl-C ends the copy.
    for (ulongest offset = 0;;) {
        check_quit();
        const fileio_result got = hostio_pread(remote.get(), buffer, offset);
        if (got.value < 0)
            hostio_error(got.error);
        if (got.value == 0)
            break;
        if (!file.write(std::span(buffer).first(static_cast<std::size_t>(got.value))))
            raise_error_with_errno(local);
        offset += static_cast<ulongest>(got.value);
    }
    if (!file.commit())
        raise_error_with_errno(local);
    // The local copy is already committed, so a failure to close is reported but does not take the
    // copy back.
    const fileio_result closed = remote.close();
    if (closed.value < 0)
        hostio_error(closed.error);
    if (from_tty)
        filtered_printf("Successfully fetched file \"%s\".\n", remote_name);
}

void remote_file_delete(std::string_view remote_name, bool from_tty)
{
    require_remote_connection();
    const fileio_result removed = hostio_unlink(remote_name);
    if (removed.value < 0)
        hostio_error(removed.error);
    if (from_tty)
        filtered_printf("Successfully deleted file \"%s\".\n", remote_name);
}

void _initialize_remote_files()
{
    remote_ruk_open = open_remote_object_file;
    // Static because the command table and the help callback go on using the list after this
    // function has returned.
    static command_list remote_list;
    add_prefix_cmd(
        "remote", command_class::files, [](std::string_view, bool) { help_list(remote_list, "remote ", command_class::none, *std_out_stream); },
        "Manipulate files on the remote system\nTransfer files to and from the remote target system.", remote_list,
        "remote ", false, cmdlist);
    add_cmd(
        "put", command_class::files,
        [](std::string_view args, bool from_tty) {
            const auto words = words_of(args, "file to put", 2, "put");
            remote_file_put(words[0], words[1], from_tty);
        },
        "Copy a local file to the remote system.", remote_list);
    add_cmd(
        "get", command_class::files,
        [](std::string_view args, bool from_tty) {
            const auto words = words_of(args, "file to get", 2, "get");
            remote_file_get(words[0], words[1], from_tty);
        },
        "Copy a remote file to the local system.", remote_list);
    add_cmd(
        "delete", command_class::files,
        [](std::string_view args, bool from_tty) {
            const auto words = words_of(args, "file to delete", 1, "delete");
            remote_file_delete(words[0], from_tty);
        },
        "Delete a remote file.", remote_list);

    // Both targets get the same functions, which work on the one shared `remote_state`, whichever
    // of the two is connected.
    for (target_vector* ops : {&remote_ops, &extended_remote_ops}) {
        ops->to_fileio_open = hostio_open;
        ops->to_fileio_pwrite = hostio_pwrite;
        ops->to_fileio_pread = hostio_pread;
        ops->to_fileio_close = hostio_close;
        ops->to_fileio_unlink = hostio_unlink;
        ops->to_fileio_readlink = hostio_readlink;
    }
}

} // namespace kiv

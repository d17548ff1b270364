// The program behind the stub asks the debugger's host to do its file and console I/O with "F" requests; each is
// answered with exactly one "F" reply. Numbers on the wire are the protocol's own, never the host's.
#include "remote/remote_internal.h"

#include "cli/command.h"
#include "common/errors.h"
#include "target/transfer.h"
#include "ui/output.h"
#include "ui/ui_file.h"
#include "utility/ascii.h"
#include "utility/byte_order.h"
#include "utility/text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace kiv {
namespace {

constexpr int FD_CONSOLE_IN = -2, FD_CONSOLE_OUT = -3, FD_SLOT_FREE = -1;
// The protocol's error numbers.
enum : int {
    FIO_EPERM = 1,
    FIO_ENOENT = 2,
    FIO_EINTR = 4,
    FIO_EIO = 5,
    FIO_EBADF = 9,
    FIO_EACCES = 13,
    FIO_EFAULT = 14,
    FIO_EBUSY = 16,
    FIO_EEXIST = 17,
    FIO_ENODEV = 19,
    FIO_ENOTDIR = 20,
    FIO_EISDIR = 21,
    FIO_EINVAL = 22,
    FIO_ENFILE = 23,
    FIO_EMFILE = 24,
    FIO_EFBIG = 27,
    FIO_ENOSPC = 28,
    FIO_ESPIPE = 29,
    FIO_EROFS = 30,
    FIO_ENOSYS = 88,
    FIO_ENAMETOOLONG = 91,
    FIO_EUNKNOWN = 9999,
};

constexpr std::pair<int, int> error_numbers[] = {
    {EPERM, FIO_EPERM},   {ENOENT, FIO_ENOENT}, {EINTR, FIO_EINTR},   {EIO, FIO_EIO},
    {EBADF, FIO_EBADF},   {EACCES, FIO_EACCES}, {EFAULT, FIO_EFAULT}, {EBUSY, FIO_EBUSY},
    {EEXIST, FIO_EEXIST}, {ENODEV, FIO_ENODEV}, {ENOTDIR, FIO_ENOTDIR}, {EISDIR, FIO_EISDIR},
    {EINVAL, FIO_EINVAL}, {ENFILE, FIO_ENFILE}, {EMFILE, FIO_EMFILE}, {EFBIG, FIO_EFBIG},
    {ENOSPC, FIO_ENOSPC}, {ESPIPE, FIO_ESPIPE}, {EROFS, FIO_EROFS},   {ENOSYS, FIO_ENOSYS},
    {ENAMETOOLONG, FIO_ENAMETOOLONG},
};

int protocol_error(int host)
{
    for (const auto& [from, to] : error_numbers)
        if (from == host)
            return to;
    return FIO_EUNKNOWN;
}

// A request ends in one of these, carried as an exception so that every path replies once.
struct fileio_answer {
    longest result;
    int error;
};

[[noreturn]] void answer_error(int error)
{
    throw fileio_answer{-1, error};
}

[[noreturn]] void answer_host_error()
{
    answer_error(protocol_error(errno));
}

std::vector<int> fd_map;
std::string console_carry_over;
bool system_call_allowed = false;
bool ctrl_c_seen = false;

// The longest path, and the most moved by one read or write: the program's lengths are bounded by these.
constexpr longest max_path_length = 4096;
constexpr longest max_transfer = 1 << 20;

void ensure_map()
{
    if (fd_map.empty())
        fd_map = {FD_CONSOLE_IN, FD_CONSOLE_OUT, FD_CONSOLE_OUT, FD_SLOT_FREE, FD_SLOT_FREE, FD_SLOT_FREE,
                  FD_SLOT_FREE,  FD_SLOT_FREE,   FD_SLOT_FREE,   FD_SLOT_FREE};
}

int map_fd(longest target_fd)
{
    ensure_map();
    if (target_fd < 0 || target_fd >= static_cast<longest>(fd_map.size()))
        return FD_SLOT_FREE;
    return fd_map[static_cast<std::size_t>(target_fd)];
}

int host_fd_or_ebadf(longest target_fd)
{
    const int fd = map_fd(target_fd);
    if (fd == FD_SLOT_FREE)
        answer_error(FIO_EBADF);
    return fd;
}

// Parameters of one request.
class parameters {
public:
    explicit parameters(std::string_view text) : rest_(text) {}

    longest number()
    {
        if (rest_.empty())
            answer_error(FIO_EIO);
        const auto end = std::min(rest_.find(','), rest_.size());
        std::string_view field = rest_.substr(0, end);
        rest_.remove_prefix(std::min(end + 1, rest_.size()));
        return parse_number(field);
    }

    // A pointer and a length, "ptr/len".
    std::pair<core_addr, longest> buffer()
    {
        if (rest_.empty())
            answer_error(FIO_EIO);
        const auto end = std::min(rest_.find(','), rest_.size());
        const std::string_view field = rest_.substr(0, end);
        rest_.remove_prefix(std::min(end + 1, rest_.size()));
        const auto slash = field.find('/');
        if (slash == std::string_view::npos)
            answer_error(FIO_EIO);
        return {static_cast<core_addr>(parse_number(field.substr(0, slash))), parse_number(field.substr(slash + 1))};
    }

    // Before a host file is created, renamed or removed: a request with more than its call takes is malformed.
    // The other calls pass over what follows their parameters.
    void end() const
    {
        if (!rest_.empty())
            answer_error(FIO_EIO);
    }

private:
    static longest parse_number(std::string_view field)
    {
        bool negative = false;
        while (!field.empty() && (field[0] == '+' || field[0] == '-')) {
            negative ^= field[0] == '-';
            field.remove_prefix(1);
        }
        if (field.empty())
            answer_error(FIO_EIO);
        ulongest value = 0;
        for (const char c : field) {
            if (!is_hex_digit(c) || value > (~ulongest(0) >> 4))
                answer_error(FIO_EIO);
            value = (value << 4) | static_cast<ulongest>(hex_digit_value(c));
        }
        return negative ? -static_cast<longest>(value) : static_cast<longest>(value);
    }

    std::string_view rest_;
};

std::vector<byte> read_target(core_addr address, longest length)
{
    std::vector<byte> bytes(static_cast<std::size_t>(length));
    if (length > 0 && target_read_memory(address, bytes) != 0)
        answer_error(FIO_EIO);
    return bytes;
}

void write_target(core_addr address, std::span<const byte> bytes)
{
    if (!bytes.empty() && target_write_memory(address, bytes) != 0)
        answer_error(FIO_EIO);
}

// A path of the given length, its NUL included.
std::string read_path(std::pair<core_addr, longest> where)
{
    if (where.second < 0)
        answer_error(FIO_EINVAL);
    if (where.second > max_path_length)
        answer_error(FIO_ENAMETOOLONG);
    const std::vector<byte> bytes = read_target(where.first, where.second);
    std::string path(bytes.begin(), bytes.end());
    // The length counts the terminating NUL: a name that ends elsewhere is not the one the request gave.
    if (path.empty() || path.find('\0') != path.size() - 1)
        answer_error(FIO_EINVAL);
    path.pop_back();
    return path;
}

bool is_special(const std::string& path)
{
    struct stat status{};
    return stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode);
}

int host_open_flags(longest flags)
{
    int host = (flags & 0x2) ? O_RDWR : (flags & 0x1) ? O_WRONLY : O_RDONLY;
    if (flags & 0x8)
        host |= O_APPEND;
    if (flags & 0x200)
        host |= O_CREAT;
    if (flags & 0x400)
        host |= O_TRUNC;
    if (flags & 0x800)
        host |= O_EXCL;
    return host;
}

mode_t host_permissions(longest mode)
{
    return static_cast<mode_t>(mode & 0777);
}

longest call_open(parameters& in)
{
    const std::string path = read_path(in.buffer());
    const longest flags = in.number();
    const longest mode = in.number();
    in.end();
    struct stat status{};
    if (stat(path.c_str(), &status) == 0) {
        if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
            answer_error(FIO_ENODEV);
        if (S_ISDIR(status.st_mode) && (flags & 0x3))
            answer_error(FIO_EISDIR);
    }
    const int fd = ::open(path.c_str(), host_open_flags(flags) | O_CLOEXEC, host_permissions(mode));
    if (fd < 0)
        answer_host_error();
    ensure_map();
    std::size_t slot = 3;
    while (slot < fd_map.size() && fd_map[slot] != FD_SLOT_FREE)
        slot++;
    if (slot == fd_map.size())
        fd_map.resize(fd_map.size() + 10, FD_SLOT_FREE);
    fd_map[slot] = fd;
    return static_cast<longest>(slot);
}

longest call_close(parameters& in)
{
    const longest target_fd = in.number();
    const int fd = host_fd_or_ebadf(target_fd);
    if (fd >= 0 && ::close(fd) != 0)
        answer_host_error();
    fd_map[static_cast<std::size_t>(target_fd)] = FD_SLOT_FREE;
    return 0;
}

longest call_read(parameters& in)
{
    const int fd = host_fd_or_ebadf(in.number());
    const auto address = static_cast<core_addr>(in.number());
    const longest count = in.number();
    if (fd == FD_CONSOLE_OUT)
        answer_error(FIO_EBADF);
    if (count < 0)
        answer_error(FIO_EINVAL);
    const auto wanted = static_cast<std::size_t>(std::min(count, max_transfer));
    std::vector<byte> bytes;
    if (fd == FD_CONSOLE_IN) {
        if (console_carry_over.empty()) {
            std::array<char, 16384> input;
            const std::ptrdiff_t got = target_in_stream->read(std::span(input).first(16383));
            if (got < 0)
                answer_host_error();
            console_carry_over.assign(input.data(), static_cast<std::size_t>(got));
        }
        const std::size_t taken = std::min(wanted, console_carry_over.size());
        bytes.assign(console_carry_over.begin(), console_carry_over.begin() + static_cast<std::ptrdiff_t>(taken));
        console_carry_over.erase(0, taken);
    } else {
        bytes.resize(wanted);
        const off_t before = lseek(fd, 0, SEEK_CUR);
        ssize_t got = ::read(fd, bytes.data(), bytes.size());
        if (got < 0 && errno == EINTR && before >= 0) {
            const off_t after = lseek(fd, 0, SEEK_CUR);
            got = after > before ? after - before : -1;
            errno = EINTR;
        }
        if (got < 0)
            answer_host_error();
        bytes.resize(static_cast<std::size_t>(got));
    }
    write_target(address, bytes);
    return static_cast<longest>(bytes.size());
}

longest call_write(parameters& in)
{
    const longest target_fd = in.number();
    const int fd = host_fd_or_ebadf(target_fd);
    const auto address = static_cast<core_addr>(in.number());
    const longest count = in.number();
    if (count < 0)
        answer_error(FIO_EINVAL);
    if (count > max_transfer)
        answer_error(FIO_EFBIG);
    const std::vector<byte> bytes = read_target(address, count);
    if (fd == FD_CONSOLE_IN)
        answer_error(FIO_EBADF);
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (fd == FD_CONSOLE_OUT) {
        ui_file& stream = target_fd == 1 ? *target_out_stream : *target_err_stream;
        stream.write(text);
        stream.flush();
        return count;
    }
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0)
        answer_error(errno == EACCES ? FIO_EBADF : protocol_error(errno));
    return written;
}

longest call_lseek(parameters& in)
{
    const int fd = host_fd_or_ebadf(in.number());
    const longest offset = in.number();
    const longest origin = in.number();
    if (fd == FD_CONSOLE_IN || fd == FD_CONSOLE_OUT)
        answer_error(FIO_ESPIPE);
    if (origin < 0 || origin > 2)
        answer_error(FIO_EINVAL);
    const off_t position = lseek(fd, static_cast<off_t>(offset),
                                 origin == 0   ? SEEK_SET
                                 : origin == 1 ? SEEK_CUR
                                               : SEEK_END);
    if (position < 0)
        answer_host_error();
    return position;
}

longest call_rename(parameters& in)
{
    const std::string from = read_path(in.buffer());
    const std::string to = read_path(in.buffer());
    in.end();
    if (is_special(from) || is_special(to))
        answer_error(FIO_EACCES);
    if (::rename(from.c_str(), to.c_str()) != 0)
        answer_error(errno == ENOTEMPTY ? FIO_EEXIST : protocol_error(errno));
    return 0;
}

longest call_unlink(parameters& in)
{
    const std::string path = read_path(in.buffer());
    in.end();
    if (is_special(path))
        answer_error(FIO_ENODEV);
    if (::unlink(path.c_str()) != 0)
        answer_host_error();
    return 0;
}

std::uint32_t protocol_mode(mode_t mode)
{
    std::uint32_t result = static_cast<std::uint32_t>(mode & 0777);
    if (S_ISREG(mode))
        result |= 0100000;
    else if (S_ISDIR(mode))
        result |= 040000;
    else if (S_ISCHR(mode))
        result |= 020000;
    return result;
}

void write_stat_record(core_addr address, const struct stat& status, std::uint32_t device)
{
    if (address == 0)
        return;
    std::array<byte, 64> record{};
    auto u32 = [&](std::size_t at, ulongest v) { store_u32(&record[at], byte_order::big, static_cast<std::uint32_t>(v)); };
    auto u64 = [&](std::size_t at, ulongest v) {
        store_u32(&record[at], byte_order::big, static_cast<std::uint32_t>(v >> 32));
        store_u32(&record[at + 4], byte_order::big, static_cast<std::uint32_t>(v));
    };
    u32(0, device);
    u32(4, status.st_ino);
    u32(8, protocol_mode(status.st_mode));
    u32(12, status.st_nlink);
    u32(16, status.st_uid);
    u32(20, status.st_gid);
    u32(24, status.st_rdev);
    u64(28, static_cast<ulongest>(status.st_size));
    u64(36, static_cast<ulongest>(status.st_blksize));
    u64(44, static_cast<ulongest>(status.st_blocks));
    u32(52, static_cast<ulongest>(status.st_atime));
    u32(56, static_cast<ulongest>(status.st_mtime));
    u32(60, static_cast<ulongest>(status.st_ctime));
    write_target(address, record);
}

longest call_stat(parameters& in)
{
    const std::string path = read_path(in.buffer());
    const auto address = static_cast<core_addr>(in.number());
    struct stat status{};
    if (stat(path.c_str(), &status) != 0)
        answer_host_error();
    if (!S_ISREG(status.st_mode) && !S_ISDIR(status.st_mode))
        answer_error(FIO_EACCES);
    write_stat_record(address, status, 0);
    return 0;
}

longest call_fstat(parameters& in)
{
    const int fd = host_fd_or_ebadf(in.number());
    const auto address = static_cast<core_addr>(in.number());
    struct stat status{};
    std::uint32_t device = 0;
    if (fd == FD_CONSOLE_IN || fd == FD_CONSOLE_OUT) {
        device = 1;
        status.st_mode = S_IFCHR | (fd == FD_CONSOLE_IN ? S_IRUSR : S_IWUSR);
        status.st_nlink = 1;
        status.st_uid = getuid();
        status.st_gid = getgid();
        status.st_blksize = 512;
        const std::time_t now = std::time(nullptr);
        status.st_atime = status.st_mtime = status.st_ctime = now == -1 ? 0 : now;
    } else if (fstat(fd, &status) != 0)
        answer_host_error();
    write_stat_record(address, status, device);
    return 0;
}

longest call_gettimeofday(parameters& in)
{
    const auto address = static_cast<core_addr>(in.number());
    const longest zone = in.number();
    if (zone != 0)
        answer_error(FIO_EINVAL);
    struct timeval now{};
    if (gettimeofday(&now, nullptr) != 0)
        answer_host_error();
    if (address != 0) {
        std::array<byte, 12> record{};
        store_u32(&record[0], byte_order::big, static_cast<std::uint32_t>(now.tv_sec));
        const auto microseconds = static_cast<std::int64_t>(now.tv_usec);
        store_u32(&record[4], byte_order::big, static_cast<std::uint32_t>(static_cast<std::uint64_t>(microseconds) >> 32));
        store_u32(&record[8], byte_order::big, static_cast<std::uint32_t>(microseconds));
        write_target(address, record);
    }
    return 0;
}

longest call_isatty(parameters& in)
{
    const int fd = map_fd(in.number());
    return fd == FD_CONSOLE_IN || fd == FD_CONSOLE_OUT ? 1 : 0;
}

longest call_system(parameters& in)
{
    const auto [address, length] = in.buffer();
    std::string command;
    if (length != 0) {
        if (length < 0)
            answer_error(FIO_EINVAL);
        if (length > max_path_length)
            answer_error(FIO_ENAMETOOLONG);
        const std::vector<byte> bytes = read_target(address, length);
        command.assign(bytes.begin(), std::find(bytes.begin(), bytes.end(), byte{0}));
    }
    if (!system_call_allowed) {
        if (length == 0)
            return 0;
        answer_error(FIO_EPERM);
    }
    const int result = std::system(length == 0 ? nullptr : command.c_str());
    if (length == 0)
        return result;
    if (result == -1)
        answer_host_error();
    return (result >> 8) & 0xff;
}

struct host_call {
    std::string_view name;
    longest (*handler)(parameters&);
};

constexpr host_call host_calls[] = {
    {"open", call_open},       {"close", call_close},   {"read", call_read},   {"write", call_write},
    {"lseek", call_lseek},     {"rename", call_rename}, {"unlink", call_unlink}, {"stat", call_stat},
    {"fstat", call_fstat},     {"gettimeofday", call_gettimeofday}, {"isatty", call_isatty},
    {"system", call_system},
};

void send_reply(longest result, int error)
{
    std::string reply = result < 0 ? "F-" + hex_number(static_cast<ulongest>(-result)) : "F" + hex_number(result);
    if (error != 0 || ctrl_c_seen) {
        if (error != 0 && ctrl_c_seen)
            error = FIO_EINTR;
        reply += "," + hex_number(static_cast<ulongest>(error));
        if (ctrl_c_seen)
            reply += ",C";
    }
    putpkt(reply);
}

} // namespace

void fileio_handle_request(std::string_view request, bool interrupted)
{
    if (interrupted) {
        ctrl_c_seen = true;
        send_reply(-1, FIO_EINTR);
        return;
    }
    ctrl_c_seen = false;
    request.remove_prefix(1); // the "F"
    const auto comma = request.find(',');
    const std::string_view name = request.substr(0, comma);
    parameters in(comma == std::string_view::npos ? std::string_view() : request.substr(comma + 1));
    fileio_answer answer{-1, FIO_ENOSYS};
    try {
        for (const host_call& call : host_calls)
            if (call.name == name) {
                answer = {call.handler(in), 0};
                break;
            }
    } catch (const fileio_answer& given) {
        answer = given;
    } catch (const error_exception&) {
        answer = {-1, FIO_ENOSYS};
    } catch (const quit_exception&) {
        ctrl_c_seen = true;
        answer = {-1, FIO_EINTR};
    }
    // A Ctrl-C during the host's call does not undo it; the reply tells the stub, which then stops the program.
    if (quit_flag) {
        quit_flag = 0;
        ctrl_c_seen = true;
    }
    send_reply(answer.result, answer.error);
}

void fileio_reset()
{
    for (const int fd : fd_map)
        if (fd >= 0)
            ::close(fd);
    fd_map.clear();
}

void fileio_register_settings()
{
    add_cmd(
        "system-call-allowed", command_class::none,
        [](std::string_view args, bool) {
            args = skip_spaces(args);
            if (args.empty() || !std::ranges::all_of(args, [](char c) { return c >= '0' && c <= '9'; }))
                throw_formatted_error("Illegal argument for \"set remote system-call-allowed\" command");
            system_call_allowed = args.find_first_not_of('0') != std::string_view::npos;
        },
        "Set if the host system(3) call is allowed for the target.", remote_set_list);
    add_cmd(
        "system-call-allowed", command_class::none,
        [](std::string_view args, bool) {
            if (!skip_spaces(args).empty())
                throw_formatted_error("Garbage after \"show remote system-call-allowed\" command: `%s'", args);
            filtered_printf("Calling host system(3) call from target is %sallowed\n",
                            system_call_allowed ? "" : "not ");
        },
        "Show if the host system(3) call is allowed for the target.", remote_show_list);
}

} // namespace kiv

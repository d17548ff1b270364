#include "utility/file_replacement.h"
#include "utility/process.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <linux/magic.h>
#include <new>
#include <optional>
#include <sys/mman.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/sysmacros.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>

namespace kiv {
namespace {

constexpr int max_links_followed = 40; // as many as the system itself follows
constexpr std::size_t copy_chunk = 1 << 20;
constexpr const char* access_list_attribute = "system.posix_acl_access";
constexpr const char* capability_attribute = "security.capability";
constexpr mode_t set_id_bits = S_ISUID | S_ISGID;

// Keeps errno across the work of a clean-up.
class errno_kept {
public:
    ~errno_kept() { errno = saved_; }

private:
    int saved_ = errno;
};

// The records that are writing, so that an end of the process that runs no destructor can still give them up.
std::vector<file_replacement*>& writes_in_progress()
{
    static auto& writes = *new std::vector<file_replacement*>;
    return writes;
}

std::string folder_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string base_of(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A link of the process file system leads to an open file, which what the link reads may no longer name, or may name
// only with a mark that anyone may give to a name of his own.
bool leads_to_open_file(const std::string& link)
{
    struct statfs folder;
    return ::statfs(folder_of(link).c_str(), &folder) == 0 && folder.f_type == PROC_SUPER_MAGIC;
}

// A destination that takes a stream of bytes as a file does: a regular file, a character device or a FIFO. Otherwise
// false, with errno EISDIR for a folder and EINVAL for anything else (a socket, a block device).
bool takes_bytes(const struct stat& status)
{
    if (S_ISREG(status.st_mode) || S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode))
        return true;
    errno = S_ISDIR(status.st_mode) ? EISDIR : EINVAL;
    return false;
}

} // namespace

// A dangling link comes to lead to the new file. A link to an open file ends the chain, for the system to follow.
std::optional<std::string> follow_links(std::string name)
{
    for (int followed = 0; followed <= max_links_followed; ++followed) {
        struct stat status;
        if (::lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode) || leads_to_open_file(name))
            return name; // what is wrong with a missing folder is told when the new file cannot be made in it
        std::error_code failure;
        const std::filesystem::path target = std::filesystem::read_symlink(name, failure);
        if (failure && failure.value() == EINVAL)
            continue; // no longer a link: what is there now is looked at again
        if (failure) {
            errno = failure.value();
            return std::nullopt;
        }
        if (target.is_relative())
            name = (std::filesystem::path(name).parent_path() / target).string();
        else
            name = target.string();
    }
    errno = ELOOP;
    return std::nullopt;
}

namespace {

// Beside the destination, under its name and a random suffix, which a name that is already as long as a name may be
// is cut to make room for.
std::string new_file_name(const std::string& destination)
{
    constexpr std::string_view suffix = ".XXXXXX";
    const std::size_t slash = destination.rfind('/');
    const std::size_t base_start = slash == std::string::npos ? 0 : slash + 1;
    const std::size_t longest_base = NAME_MAX - suffix.size();
    std::string name = destination.substr(0, base_start + std::min(destination.size() - base_start, longest_base));
    return name.append(suffix);
}

mode_t creation_mask()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return mask;
}

// NAME opened with FLAGS as the system would open it, but without waiting, so that a FIFO or device that is there, or
// is put there meanwhile, does not keep the writer waiting for a reader; the descriptor is left non-blocking. A file
// with a lease on it, such as the debugger holds on those that it maps, makes such an opening answer at once, having
// asked the holder to give the lease up. That is no FIFO's answer: the name is opened again, in the same way, until
// the lease is gone (the system takes it from a holder that does not give it up in time), so that whatever has come
// to stand under the name by then is opened by the same rule as the first. An interrupt ends the wait with EINTR.
int open_without_waiting(const std::string& name, int flags, mode_t mode)
{
    constexpr int always = O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    // At once the first time, for the debugger gives up a lease of its own as it is asked, before the opening returns.
    constexpr long first_pause = 1'000'000, longest_pause = 50'000'000; // nanoseconds
    for (long pause = 0;; pause = std::clamp(pause * 2, first_pause, longest_pause)) {
        const int descriptor = ::open(name.c_str(), flags | always, mode);
        if (descriptor >= 0 || errno != EWOULDBLOCK)
            return descriptor;
        if (writes_interrupted && writes_interrupted()) {
            errno = EINTR;
            return -1;
        }
        const timespec wait{.tv_sec = 0, .tv_nsec = pause};
        ::nanosleep(&wait, nullptr);
    }
}

// A file that the user may write but not read. Its owner lends himself the permission to read it for as long as it
// takes to open it again for both, so that what it held can be kept; for anyone else it stays open for writing
// alone, which keeps only an empty file.
int open_write_only_file(const std::string& path)
{
    const int writing = open_without_waiting(path, O_WRONLY, 0666);
    struct stat status;
    if (writing < 0 || ::fstat(writing, &status) != 0 || !S_ISREG(status.st_mode) || status.st_uid != ::geteuid() ||
        ::fchmod(writing, (status.st_mode & 07777) | S_IRUSR) != 0)
        return writing;
    const int both = open_without_waiting("/proc/self/fd/" + std::to_string(writing), O_RDWR, 0);
    ::fchmod(writing, status.st_mode & 07777);
    if (both < 0)
        return writing;
    ::close(writing);
    return both;
}

// All of BYTES to DESCRIPTOR: at AT, or where the descriptor stands without it. A write that the user may cut short
// ends with EINTR wherever `writes_interrupted` says so before a call: a signal ends a call that waits with EINTR or,
// once some bytes have gone, with fewer bytes written, and an interrupt that came before the first call would
// otherwise be seen only once the reader of a FIFO has made room. What puts back a file's earlier contents is never
// cut short.
bool write_whole(int descriptor, std::span<const byte> bytes, std::optional<off_t> at, bool interruptible)
{
    while (!bytes.empty()) {
        if (interruptible && writes_interrupted && writes_interrupted()) {
            errno = EINTR;
            return false;
        }
        const ssize_t written = at ? ::pwrite(descriptor, bytes.data(), bytes.size(), *at)
                                   : ::write(descriptor, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
        if (at)
            *at += written;
    }
    return true;
}

// A file that nobody else can reach and that vanishes with its last descriptor: among the temporary files, or in
// memory where none can be made there.
int anonymous_file()
{
    const char* folder = std::getenv("TMPDIR");
    const int file = ::open(folder && *folder ? folder : "/tmp", O_TMPFILE | O_RDWR | O_EXCL | O_CLOEXEC, 0600);
    return file >= 0 ? file : ::memfd_create("kiv", MFD_CLOEXEC);
}

// What FROM holds from AT on, chunk by chunk, to the same places in TO: up to END, a file that ends sooner failing with
// EIO, or without it to FROM's end. A device that cannot seek is written where it stands instead, in order, and the
// user may cut that copy short, while one between files, which puts back what a file held, is never cut short.
bool copy_by_chunks(int from, int to, off_t at, std::optional<off_t> end, bool to_device)
{
    std::vector<byte> buffer(copy_chunk);
    while (!end || at < *end) {
        const std::size_t wanted = end ? static_cast<std::size_t>(std::min<off_t>(*end - at, copy_chunk)) : copy_chunk;
        const ssize_t got = ::pread(from, buffer.data(), wanted, at);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0) {
            if (!end)
                return true;
            errno = EIO;
            return false;
        }
        const std::span<const byte> chunk = std::span(buffer).first(static_cast<std::size_t>(got));
        if (!write_whole(to, chunk, to_device ? std::nullopt : std::optional(at), to_device))
            return false;
        at += got;
    }
    return true;
}

// SIZE bytes from the start of one file to the start of another, or false with errno set. Within one file system the
// kernel may share the blocks rather than copy them.
bool copy_contents(int from, int to, off_t size)
{
    off_t done = 0;
    while (done < size) {
        loff_t in = done, out = done;
        const ssize_t copied =
            ::copy_file_range(from, &in, to, &out, static_cast<std::size_t>(std::min<off_t>(size - done, 1 << 30)), 0);
        if (copied < 0 && errno == EINTR)
            continue;
        if (copied > 0) {
            done += copied;
            continue;
        }
        if (copied == 0) { // the source is shorter than it was
            errno = EIO;
            return false;
        }
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP)
            return false;
        // A pair of files that the kernel cannot copy between: by hand.
        return copy_by_chunks(from, to, done, size, false);
    }
    return true;
}

// A copy that can grow again to the size of what it copies back, whatever limit to the size of files the process
// was given, up to the limit that it may raise its own to.
class file_size_limit_lifted {
public:
    file_size_limit_lifted()
    {
        if (::getrlimit(RLIMIT_FSIZE, &saved_) == 0 && saved_.rlim_cur != saved_.rlim_max) {
            const rlimit lifted{.rlim_cur = saved_.rlim_max, .rlim_max = saved_.rlim_max};
            lifted_ = ::setrlimit(RLIMIT_FSIZE, &lifted) == 0;
        }
    }
    ~file_size_limit_lifted()
    {
        if (lifted_)
            ::setrlimit(RLIMIT_FSIZE, &saved_);
    }
    file_size_limit_lifted(const file_size_limit_lifted&) = delete;
    file_size_limit_lifted& operator=(const file_size_limit_lifted&) = delete;

private:
    rlimit saved_{};
    bool lifted_ = false;
};

// Why the file opened could not be written in place: EINVAL for anything but a regular file, and EFBIG for one that
// holds more than the process may write, however far it raises its limit on the size of files, so that a write
// that failed could not put back all that it held.
int reason_not_to_write_in_place(const struct stat& status)
{
    if (!S_ISREG(status.st_mode))
        return EINVAL;
    rlimit limit;
    if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_max != RLIM_INFINITY &&
        static_cast<rlim_t>(status.st_size) > limit.rlim_max)
        return EFBIG;
    return 0;
}

// What a call that fills a buffer answers, where the call given no buffer says how large one must be. What it answers
// may grow between the two calls, and then it is asked again.
template <class Reader>
std::optional<std::vector<char>> read_sized(const Reader& read)
{
    for (;;) {
        const ssize_t size = read(nullptr, 0);
        if (size < 0)
            return std::nullopt;
        std::vector<char> bytes(static_cast<std::size_t>(size));
        const ssize_t got = read(bytes.data(), bytes.size());
        if (got >= 0) {
            bytes.resize(static_cast<std::size_t>(got));
            return bytes;
        }
        if (errno != ERANGE)
            return std::nullopt;
    }
}

// The value of one extended attribute, of a file by its path or by a descriptor.
std::optional<std::vector<char>> attribute_value(const std::string& path, const char* name)
{
    return read_sized([&](char* value, std::size_t size) { return ::lgetxattr(path.c_str(), name, value, size); });
}

std::optional<std::vector<char>> attribute_value(int descriptor, const char* name)
{
    return read_sized([&](char* value, std::size_t size) { return ::fgetxattr(descriptor, name, value, size); });
}

// The names of the extended attributes of a file, by its path or by a descriptor, each ended by a null; none where
// the file system keeps none.
template <class Lister>
std::optional<std::vector<char>> attribute_names(const Lister& list)
{
    std::optional<std::vector<char>> names = read_sized(list);
    if (!names && errno == ENOTSUP)
        names.emplace();
    return names;
}

// Each name of such a list.
std::vector<const char*> each_name(const std::vector<char>& names)
{
    std::vector<const char*> each;
    for (const char* name = names.data(); name < names.data() + names.size(); name += std::strlen(name) + 1)
        each.push_back(name);
    return each;
}

bool names_hold(const std::vector<char>& names, const char* name)
{
    return std::ranges::any_of(each_name(names), [&](const char* held) { return std::strcmp(held, name) == 0; });
}

struct attributes_copied {
    bool access_list = true;
    bool others = true;

    void failed(const char* name) { (std::strcmp(name, access_list_attribute) == 0 ? access_list : others) = false; }
};

// Every extended attribute of the file at PATH, the access list among them, onto the file made. One that the made
// file already holds as it is counts as copied.
attributes_copied copy_attributes(const std::string& path, int made)
{
    attributes_copied copied;
    const std::optional<std::vector<char>> names =
        attribute_names([&](char* list, std::size_t size) { return ::llistxattr(path.c_str(), list, size); });
    const std::optional<std::vector<char>> made_names =
        attribute_names([&](char* list, std::size_t size) { return ::flistxattr(made, list, size); });
    if (!names || !made_names) {
        copied.access_list = copied.others = false;
        return copied;
    }
    // What the new file took from its folder (a default access list, say) and the old one lacks goes.
    for (const char* name : each_name(*made_names))
        if (!names_hold(*names, name) && ::fremovexattr(made, name) != 0 && errno != ENODATA)
            copied.failed(name);
    for (const char* name : each_name(*names)) {
        const std::optional<std::vector<char>> value = attribute_value(path, name);
        bool done = false;
        if (value) {
            done = ::fsetxattr(made, name, value->data(), value->size(), 0) == 0;
            if (!done) {
                std::vector<char> present(value->size() + 1);
                const ssize_t got = ::fgetxattr(made, name, present.data(), present.size());
                done = got >= 0 && static_cast<std::size_t>(got) == value->size() &&
                       std::equal(value->begin(), value->end(), present.begin());
            }
        } else {
            done = errno == ENODATA; // gone since it was listed
        }
        if (!done)
            copied.failed(name);
    }
    return copied;
}

// Whether a file of the user's own, made in FOLDER, could take the name of OLD from it.
bool may_rename_in(int folder, const struct stat& old)
{
    struct stat status;
    if (::fstat(folder, &status) != 0 || ::faccessat(folder, "", W_OK | X_OK, AT_EACCESS | AT_EMPTY_PATH) != 0)
        return false;
    // A sticky folder lets only the owners of a file and of the folder, and the administrator, take a file's name.
    const uid_t user = ::geteuid();
    return !(status.st_mode & S_ISVTX) || user == 0 || user == old.st_uid || user == status.st_uid;
}

// Another file mounted over the name cannot be renamed over, nor would the file under it be the one replaced.
bool is_mount_point(int folder, const std::string& name)
{
    struct statx status;
    if (::statx(folder, name.c_str(), AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS, &status) != 0)
        return false;
    if (status.stx_attributes_mask & STATX_ATTR_MOUNT_ROOT)
        return (status.stx_attributes & STATX_ATTR_MOUNT_ROOT) != 0;
    struct stat folder_status;
    return ::fstat(folder, &folder_status) == 0 &&
           folder_status.st_dev != ::makedev(status.stx_dev_major, status.stx_dev_minor);
}

// Whether PATH, itself and not a link, is the file of STATUS.
bool names_file(const std::string& path, const struct stat& status)
{
    struct stat present;
    return ::lstat(path.c_str(), &present) == 0 && S_ISREG(present.st_mode) && present.st_dev == status.st_dev &&
           present.st_ino == status.st_ino;
}

// NAME in a folder held open, by a path that reaches it however the folder's own path changes meanwhile.
std::string path_in_folder(int folder, const std::string& name)
{
    return "/proc/self/fd/" + std::to_string(folder) + "/" + name;
}

// NAME with its last six letters chosen anew, at random.
bool choose_name_ending(std::string& name)
{
    constexpr std::string_view letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    constexpr std::size_t chosen = 6;
    unsigned char random[chosen];
    if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        return false;
    for (std::size_t n = 0; n < chosen; ++n)
        name[name.size() - chosen + n] = letters[random[n] % letters.size()];
    return true;
}

// A new file of the user's alone in FOLDER, under NAME with its last six letters chosen anew until no other file has
// that name; NAME becomes the name given.
int make_new_file(int folder, std::string& name)
{
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!choose_name_ending(name))
            return -1;
        const int descriptor = ::openat(folder, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (descriptor >= 0 || errno != EEXIST)
            return descriptor;
    }
    errno = EEXIST;
    return -1;
}

// A new file of the user's alone in FOLDER that has no name, where the file system can make one and the process
// file system is there to name it by later: nobody else can reach it, and it vanishes with its last descriptor
// however the process ends. Negative otherwise.
int make_nameless_file(int folder)
{
    if (::access("/proc/self/fd", X_OK) != 0)
        return -1;
    return ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
}

// The nameless file of DESCRIPTOR, named in FOLDER as NAME with its last six letters chosen anew until no other file
// has that name; NAME becomes the name given. Through the process file system, by which any user may name such a file.
bool name_nameless_file(int folder, int descriptor, std::string& name)
{
    const std::string open_file = "/proc/self/fd/" + std::to_string(descriptor);
    for (int attempt = 0; attempt < 100; ++attempt) {
        if (!choose_name_ending(name))
            return false;
        if (::linkat(AT_FDCWD, open_file.c_str(), folder, name.c_str(), AT_SYMLINK_FOLLOW) == 0)
            return true;
        if (errno != EEXIST)
            return false;
    }
    errno = EEXIST;
    return false;
}

// A write takes from a file its capabilities, and its set-ID bits unless the writer may keep them: what stays of
// them is for a write in place to find out.
bool write_takes_privileges(const std::string& path, const struct stat& old)
{
    return (old.st_mode & set_id_bits) != 0 || ::lgetxattr(path.c_str(), capability_attribute, nullptr, 0) >= 0;
}

// The old file's owner and group, permissions, access list and attributes, onto the file made for it. False where
// they cannot all be given.
bool give_identity(int made, const struct stat& made_status, const std::string& old_path, const struct stat& old)
{
    if ((made_status.st_uid != old.st_uid || made_status.st_gid != old.st_gid) &&
        ::fchown(made, old.st_uid, old.st_gid) != 0)
        return false;
    const mode_t permissions = old.st_mode & 01777;
    if (::fchmod(made, permissions) != 0)
        return false;
    const attributes_copied copied = copy_attributes(old_path, made);
    return copied.access_list && copied.others && ::fchmod(made, permissions) == 0;
}

// While a FIFO is written, a reader that goes away makes the writes fail, as they then tell, rather than end the
// session; what a broken pipe did before comes back once the last such write is over. A handler that does nothing
// has the same effect on the writes as ignoring the signal, but unlike it is not handed on to the programs started
// meanwhile, which a pipe of their own should still end.
int fifo_writers = 0;
struct sigaction broken_pipe_before {};

void broken_pipe_caught(int) {}

void start_writing_fifo()
{
    if (fifo_writers++ > 0)
        return;
    struct sigaction caught {};
    caught.sa_handler = broken_pipe_caught;
    caught.sa_flags = SA_RESTART;
    sigemptyset(&caught.sa_mask);
    ::sigaction(SIGPIPE, &caught, &broken_pipe_before);
}

void stop_writing_fifo()
{
    if (--fifo_writers == 0)
        ::sigaction(SIGPIPE, &broken_pipe_before, nullptr);
}

} // namespace

file_replacement::file_replacement(file_replacement&& other) noexcept : state_(std::exchange(other.state_, {}))
{
    if (state_.writing)
        std::ranges::replace(writes_in_progress(), &other, this);
}

file_replacement& file_replacement::operator=(file_replacement&& other) noexcept
{
    if (this != &other) {
        abandon();
        state_ = std::exchange(other.state_, {});
        if (state_.writing)
            std::ranges::replace(writes_in_progress(), &other, this);
    }
    return *this;
}

bool file_replacement::open(const std::string& name, write_order order)
{
    abandon();
    struct stat status;
    const bool exists = ::stat(name.c_str(), &status) == 0;
    if (exists) {
        if (!takes_bytes(status))
            return false;
        if (S_ISCHR(status.st_mode) || S_ISFIFO(status.st_mode))
            return open_device(name, status, order);
        // Replacing needs only the folder's permission, but a file that the user may not write stays his to keep.
        if (::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0)
            return false;
    } else if (errno != ENOENT) {
        return false;
    }

    std::optional<std::string> end = follow_links(name);
    if (!end)
        return false;
    const struct stat* old = exists ? &status : nullptr;
    // Where the chain followed here does not end at the file that the system found (it ends at an open file, or a link
    // came or went meanwhile), the file is written in place as the system opens the name.
    if (old && !names_file(*end, *old))
        return open_in_place(name, old);
    return open_beside(*end, old) || open_in_place(*end, old);
}

// A device is opened for reading and writing, as a writer may read back what it wrote, unless it allows writing alone.
// A FIFO only ever takes writing, and only while another reads it: one that nobody reads would keep the writer waiting
// for ever, and is refused at once. A writer that goes back over its bytes writes those for a device that cannot seek
// to a temporary file, which the device is given whole at the commit.
bool file_replacement::open_device(const std::string& name, const struct stat& status, write_order order)
{
    int descriptor = -1;
    if (S_ISFIFO(status.st_mode)) {
        descriptor = open_without_waiting(name, O_WRONLY, 0);
        if (descriptor < 0 && errno == ENXIO)
            errno = fifo_without_reader_error;
    } else {
        descriptor = open_without_waiting(name, O_RDWR, 0);
        if (descriptor < 0 && errno == EACCES)
            descriptor = open_without_waiting(name, O_WRONLY, 0);
    }
    if (descriptor < 0)
        return false;
    // What was opened must be what was looked at: a file put in its place meanwhile would be written over unawares.
    struct stat opened;
    if (::fstat(descriptor, &opened) != 0 || opened.st_dev != status.st_dev || opened.st_ino != status.st_ino ||
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
        ::close(descriptor);
        errno = EAGAIN;
        return false;
    }
    std::optional<broken_pipe_tolerance> broken_pipe = broken_pipe_tolerance_for(descriptor);
    int spooled_for = -1;
    if (order == write_order::any && ::lseek(descriptor, 0, SEEK_CUR) < 0 && errno == ESPIPE) {
        spooled_for = std::exchange(descriptor, anonymous_file());
        if (descriptor < 0) {
            const errno_kept kept;
            ::close(spooled_for);
            return false;
        }
    }
    state_.how = way::device;
    state_.descriptor = descriptor;
    state_.spooled_for = spooled_for;
    state_.destination = state_.writing_name = name;
    state_.broken_pipe = std::move(broken_pipe);
    start_writing();
    return true;
}

// False, whatever errno then says, where the new file cannot be made or could not keep what the old one has: the
// file is then written in place, whose opening tells what is wrong.
// The folder is held open from the first look into it to the rename, so that the old file that is looked at, the new
// file made and the name taken are all in the one folder, whatever its path comes to lead to meanwhile; the new file
// is given the identity of the file that it replaces, as that is found there.
bool file_replacement::open_beside(const std::string& destination, const struct stat* old)
{
    std::string writing_name = new_file_name(destination);
    if (writing_name.size() >= PATH_MAX)
        return false;
    const int folder = ::open(folder_of(destination).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return false;
    const std::string destination_base = base_of(destination);
    const std::string held = path_in_folder(folder, destination_base);
    struct stat present;
    if (old &&
        (::fstatat(folder, destination_base.c_str(), &present, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(present.st_mode) ||
         present.st_dev != old->st_dev || present.st_ino != old->st_ino || !may_rename_in(folder, present) ||
         is_mount_point(folder, destination_base) || present.st_nlink != 1 || write_takes_privileges(held, present))) {
        ::close(folder);
        return false;
    }
    // Without a name, where the file system allows it, until the commit names it: nobody can take the file away or
    // put another in its place while it is written, and nothing is left of it however the process ends. Elsewhere it
    // has its name beside the destination from the start.
    std::string writing_base;
    int descriptor = make_nameless_file(folder);
    const bool nameless = descriptor >= 0;
    if (!nameless) {
        writing_base = base_of(writing_name);
        descriptor = make_new_file(folder, writing_base);
    }
    if (descriptor < 0) {
        ::close(folder);
        return false;
    }
    if (nameless)
        writing_name.clear();
    else
        writing_name.replace(writing_name.size() - writing_base.size(), writing_base.size(), writing_base);
    struct stat made;
    const bool ready = ::fstat(descriptor, &made) == 0 && (old ? give_identity(descriptor, made, held, present)
                                                               : ::fchmod(descriptor, 0666 & ~creation_mask()) == 0);
    if (!ready) {
        ::close(descriptor);
        if (!nameless)
            ::unlinkat(folder, writing_base.c_str(), 0);
        ::close(folder);
        return false;
    }
    state_.how = way::beside;
    state_.descriptor = descriptor;
    state_.folder = folder;
    state_.device = made.st_dev;
    state_.inode = made.st_ino;
    state_.destination = destination;
    state_.destination_base = destination_base;
    state_.writing_name = std::move(writing_name);
    state_.writing_base = std::move(writing_base);
    state_.nameless = nameless;
    start_writing();
    return true;
}

// Opened as a writer's opening would open it, but for reading as well, to keep what it holds; a file that the user
// may write but not read, and does not own, can be written in place only while it is empty.
bool file_replacement::open_in_place(const std::string& destination, const struct stat* old)
{
    int descriptor = open_without_waiting(destination, O_RDWR | (old ? 0 : O_CREAT | O_EXCL), 0666);
    if (descriptor < 0 && errno == EACCES && old)
        descriptor = open_write_only_file(destination);
    if (descriptor < 0)
        return false;
    struct stat status;
    if (::fstat(descriptor, &status) != 0) {
        const errno_kept kept;
        ::close(descriptor);
        return false;
    }
    state_.how = way::in_place;
    state_.descriptor = descriptor;
    state_.device = status.st_dev;
    state_.inode = status.st_ino;
    state_.destination = state_.writing_name = destination;
    state_.made = !old;
    state_.kept_modified = status.st_mtim;
    state_.kept_mode = status.st_mode & 07777;
    state_.kept_capability = attribute_value(descriptor, capability_attribute);
    const int unwritable = reason_not_to_write_in_place(status);
    if (unwritable != 0)
        errno = unwritable;
    // Nothing has been changed yet, should any of this fail, but a file that was made goes again.
    if (unwritable != 0 || ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0 ||
        !keep_earlier_contents(status.st_size) || ::ftruncate(descriptor, 0) != 0) {
        const errno_kept kept;
        close_descriptor();
        release_earlier_contents();
        remove_made_file();
        state_ = {};
        return false;
    }
    start_writing();
    return true;
}

// In an anonymous file among the temporary files, which nobody else can reach and which vanishes with the process,
// or in memory where none can be made or hold it.
bool file_replacement::keep_earlier_contents(off_t size)
{
    state_.kept_size = size;
    if (size == 0)
        return true;
    if ((::fcntl(state_.descriptor, F_GETFL) & O_ACCMODE) == O_WRONLY) {
        errno = EACCES;
        return false;
    }
    const int copy = anonymous_file();
    if (copy >= 0 && copy_contents(state_.descriptor, copy, size)) {
        state_.kept_descriptor = copy;
        return true;
    }
    if (copy >= 0)
        ::close(copy);
    try {
        state_.kept_bytes.resize(static_cast<std::size_t>(size));
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
        return false;
    }
    for (off_t done = 0; done < size;) {
        const ssize_t got =
            ::pread(state_.descriptor, state_.kept_bytes.data() + done, static_cast<std::size_t>(size - done), done);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return false;
        if (got == 0) { // shorter than it was a moment ago: what it holds now is what there is to keep
            state_.kept_size = done;
            state_.kept_bytes.resize(static_cast<std::size_t>(done));
            break;
        }
        done += got;
    }
    return true;
}

// What the file held, over what was written, then cut back to its length; its time of change goes back as well.
bool file_replacement::put_earlier_contents_back()
{
    const errno_kept kept;
    const int descriptor = state_.descriptor;
    if (descriptor < 0)
        return false;
    const file_size_limit_lifted lifted;
    const bool restored =
        (state_.kept_descriptor >= 0 ? copy_contents(state_.kept_descriptor, descriptor, state_.kept_size)
                                     : write_whole(descriptor, state_.kept_bytes, 0, false)) &&
        ::ftruncate(descriptor, state_.kept_size) == 0;
    if (restored) {
        // What the writes took away goes back after the last of them, where the user may give it.
        struct stat status;
        if (::fstat(descriptor, &status) == 0 && (status.st_mode & 07777) != state_.kept_mode)
            ::fchmod(descriptor, state_.kept_mode);
        if (state_.kept_capability && ::fgetxattr(descriptor, capability_attribute, nullptr, 0) < 0)
            ::fsetxattr(descriptor, capability_attribute, state_.kept_capability->data(),
                        state_.kept_capability->size(), 0);
        const timespec times[2] = {{.tv_sec = 0, .tv_nsec = UTIME_OMIT}, state_.kept_modified};
        ::futimens(descriptor, times);
        ::fsync(descriptor);
    }
    return restored;
}

void file_replacement::release_earlier_contents()
{
    if (state_.kept_descriptor >= 0)
        ::close(std::exchange(state_.kept_descriptor, -1));
    state_.kept_bytes = {};
}

file_ptr file_replacement::open_stream(const char* mode) const
{
    if (state_.descriptor < 0) {
        errno = EBADF;
        return nullptr;
    }
    // A device that allows writing alone was opened for writing alone, and a stream that also reads could not be
    // made on it: its stream only writes, and a writer that reads back what it wrote there learns that it cannot.
    const int descriptor = ::fcntl(state_.descriptor, F_DUPFD_CLOEXEC, 0);
    if (descriptor >= 0 && (::fcntl(descriptor, F_GETFL) & O_ACCMODE) == O_WRONLY)
        mode = "w";
    file_ptr stream(descriptor < 0 ? nullptr : ::fdopen(descriptor, mode));
    if (!stream && descriptor >= 0) {
        const errno_kept kept;
        ::close(descriptor);
    }
    return stream;
}

bool file_replacement::write(std::span<const byte> bytes)
{
    return write_all(state_.descriptor, bytes);
}

bool write_all(int descriptor, std::span<const byte> bytes)
{
    return write_whole(descriptor, bytes, std::nullopt, true);
}

bool file_replacement::commit()
{
    if (!state_.writing) {
        errno = EBADF;
        return false;
    }
    // The bytes reach the disk before the name does, so that a crash leaves the old file or the whole new one. A
    // stream that wrote through a descriptor of its own has closed it by now; this one reaches the same file.
    const bool synced = state_.how == way::device || ::fsync(state_.descriptor) == 0 || errno == EINVAL;
    if (!synced || !deliver_spool()) {
        const int error_number = errno;
        abandon();
        errno = error_number;
        return false;
    }
    if (state_.how == way::in_place) {
        // Every byte is on the disk: what the close may still say changes nothing of that.
        close_descriptor();
        release_earlier_contents();
        stop_writing();
        return true;
    }
    // A nameless new file is named beside the destination just before it takes the destination's name, for as short a
    // while as can be.
    if (state_.nameless && !name_new_file()) {
        const int error_number = errno;
        abandon();
        errno = error_number;
        return false;
    }
    const bool closed = close_descriptor();
    // Whatever has come to stand under the new file's name since it was made is not what was written.
    if (!closed || (state_.how == way::beside && (!name_leads_to_file(state_.writing_base) ||
                                                  ::renameat(state_.folder, state_.writing_base.c_str(), state_.folder,
                                                             state_.destination_base.c_str()) != 0))) {
        const int error_number = errno;
        remove_made_file();
        stop_writing();
        errno = error_number;
        return false;
    }
    // One who may rename files in the folder may still have put another in the new file's place in the instant
    // before the rename: then the destination does not hold what was written, and the write has failed.
    const bool placed = state_.how != way::beside || name_leads_to_file(state_.destination_base);
    const int error_number = errno;
    stop_writing();
    errno = error_number;
    return placed;
}

bool file_replacement::name_new_file()
{
    std::string name = new_file_name(state_.destination), base = base_of(name);
    if (!name_nameless_file(state_.folder, state_.descriptor, base))
        return false;
    name.replace(name.size() - base.size(), base.size(), base);
    state_.writing_name = std::move(name);
    state_.writing_base = std::move(base);
    state_.nameless = false;
    return true;
}

// What went to a temporary file in a device's place goes to the device, which then takes the record's descriptor.
bool file_replacement::deliver_spool()
{
    if (state_.spooled_for < 0)
        return true;
    if (!copy_by_chunks(state_.descriptor, state_.spooled_for, 0, std::nullopt, true))
        return false;
    ::close(std::exchange(state_.descriptor, std::exchange(state_.spooled_for, -1)));
    return true;
}

void file_replacement::abandon()
{
    if (!state_.writing)
        return;
    const errno_kept kept;
    if (state_.how == way::in_place && !state_.made)
        put_earlier_contents_back();
    close_descriptor();
    release_earlier_contents();
    remove_made_file();
    stop_writing();
}

void file_replacement::start_writing()
{
    // An exit from within a writer (memory that ran out, say) runs no destructors, but it runs these.
    [[maybe_unused]] static const bool given_up_at_exit = std::atexit(abandon_writes_in_progress) == 0;
    writes_in_progress().push_back(this);
    state_.writing = true;
}

void file_replacement::stop_writing()
{
    std::erase(writes_in_progress(), this);
    state_.writing = false;
    if (state_.folder >= 0)
        ::close(std::exchange(state_.folder, -1));
    state_.broken_pipe.reset();
}

bool file_replacement::close_descriptor()
{
    if (state_.spooled_for >= 0)
        ::close(std::exchange(state_.spooled_for, -1));
    const int descriptor = std::exchange(state_.descriptor, -1);
    return descriptor < 0 || ::close(descriptor) == 0 || errno == EINTR;
}

// Whether BASE in the folder held open, or the new file's name where no folder is held, leads to the file that was
// made, by its identity. Otherwise errno is ENOENT when nothing is under the name, EEXIST when something else is.
bool file_replacement::name_leads_to_file(const std::string& base) const
{
    struct stat status;
    if (state_.folder >= 0 ? ::fstatat(state_.folder, base.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0
                           : ::lstat(state_.writing_name.c_str(), &status) != 0)
        return false;
    if (S_ISREG(status.st_mode) && status.st_dev == state_.device && status.st_ino == state_.inode)
        return true;
    errno = EEXIST;
    return false;
}

// A new file beside the name, or one that the write in place made. Whatever has come to stand under its name since
// it was made is not ours to remove.
void file_replacement::remove_made_file()
{
    if (state_.how == way::device || (state_.how == way::in_place && !state_.made) || state_.nameless)
        return;
    const errno_kept kept;
    if (!name_leads_to_file(state_.writing_base))
        return;
    if (state_.folder >= 0)
        ::unlinkat(state_.folder, state_.writing_base.c_str(), 0);
    else
        ::unlink(state_.writing_name.c_str());
}

int open_for_output(const std::string& name, int flags, mode_t mode)
{
    struct stat status;
    if (::stat(name.c_str(), &status) == 0 && !takes_bytes(status))
        return -1;
    // The system says that there is no such device for a FIFO that nobody reads, a socket, and a device without a
    // driver: the first is refused for want of a reader, and the second, and a block device, there now or put there
    // meanwhile, as invalid.
    const int descriptor = open_without_waiting(name, flags, mode);
    if (descriptor < 0) {
        if (errno == ENXIO && ::stat(name.c_str(), &status) == 0) {
            if (S_ISFIFO(status.st_mode))
                errno = fifo_without_reader_error;
            else if (S_ISSOCK(status.st_mode) || S_ISBLK(status.st_mode))
                errno = EINVAL;
        }
        return -1;
    }
    // What another put under the name meanwhile is held to the same rule.
    if (::fstat(descriptor, &status) != 0 || !takes_bytes(status) ||
        ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK) != 0) {
        const errno_kept kept;
        ::close(descriptor);
        return -1;
    }
    return descriptor;
}

broken_pipe_tolerance::broken_pipe_tolerance()
{
    start_writing_fifo();
}

broken_pipe_tolerance::~broken_pipe_tolerance()
{
    if (held_)
        stop_writing_fifo();
}

std::optional<broken_pipe_tolerance> broken_pipe_tolerance_for(int descriptor)
{
    struct stat status;
    if (::fstat(descriptor, &status) != 0 || !S_ISFIFO(status.st_mode))
        return std::nullopt;
    return broken_pipe_tolerance();
}

void abandon_writes_in_progress()
{
    std::fflush(nullptr);
    while (!writes_in_progress().empty())
        writes_in_progress().back()->abandon();
}

} // namespace kiv

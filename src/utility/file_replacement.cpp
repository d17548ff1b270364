#include "utility/file_replacement.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace kiv {
namespace {

constexpr int max_links_followed = 40; // as many as the system itself follows

// Keeps errno across the work of a clean-up.
class errno_kept {
public:
    ~errno_kept() { errno = saved_; }

private:
    int saved_ = errno;
};

} // namespace

// A dangling link comes to lead to the new file.
std::optional<std::string> follow_links(std::string name)
{
    for (int followed = 0; followed <= max_links_followed; ++followed) {
        struct stat status;
        if (::lstat(name.c_str(), &status) != 0 || !S_ISLNK(status.st_mode))
            return name; // what is wrong with a missing folder is told when the new file cannot be made in it
        std::error_code failure;
        const std::filesystem::path target = std::filesystem::read_symlink(name, failure);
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

} // namespace

file_replacement::file_replacement(file_replacement&& other) noexcept
    : state_(std::exchange(other.state_, state::closed)), replaces_(other.replaces_),
      descriptor_(std::exchange(other.descriptor_, -1)), device_(other.device_), inode_(other.inode_),
      destination_(std::move(other.destination_)), writing_name_(std::move(other.writing_name_))
{}

file_replacement& file_replacement::operator=(file_replacement&& other) noexcept
{
    if (this != &other) {
        abandon();
        state_ = std::exchange(other.state_, state::closed);
        replaces_ = other.replaces_;
        descriptor_ = std::exchange(other.descriptor_, -1);
        device_ = other.device_;
        inode_ = other.inode_;
        destination_ = std::move(other.destination_);
        writing_name_ = std::move(other.writing_name_);
    }
    return *this;
}

bool file_replacement::open(const std::string& name)
{
    abandon();
    // An old file's permissions go to the new one; a file made from nothing has those the creation mask allows.
    mode_t mode = 0666 & ~creation_mask();
    struct stat status;
    if (::stat(name.c_str(), &status) == 0) {
        if (S_ISDIR(status.st_mode)) {
            errno = EISDIR;
            return false;
        }
        if (S_ISCHR(status.st_mode)) {
            // Read and write, as a writer may read back what it wrote, unless the device allows writing alone.
            descriptor_ = ::open(name.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
            if (descriptor_ < 0 && errno == EACCES)
                descriptor_ = ::open(name.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
            if (descriptor_ < 0)
                return false;
            replaces_ = false;
            destination_ = writing_name_ = name;
            state_ = state::writing;
            return true;
        }
        // A FIFO would keep the writer waiting for a reader, and a socket cannot be opened at all.
        if (!S_ISREG(status.st_mode)) {
            errno = EINVAL;
            return false;
        }
        // Replacing needs only the folder's permission, but a file that the user may not write stays his to keep.
        if (::faccessat(AT_FDCWD, name.c_str(), W_OK, AT_EACCESS) != 0)
            return false;
        mode = status.st_mode & 0777;
    } else if (errno != ENOENT) {
        return false;
    }

    std::optional<std::string> end = follow_links(name);
    if (!end)
        return false;
    std::string writing_name = new_file_name(*end);
    const int descriptor = ::mkostemp(writing_name.data(), O_CLOEXEC);
    if (descriptor < 0)
        return false;
    struct stat made;
    if (::fchmod(descriptor, mode) != 0 || ::fstat(descriptor, &made) != 0) {
        const errno_kept kept;
        ::close(descriptor);
        ::unlink(writing_name.c_str());
        return false;
    }
    replaces_ = true;
    descriptor_ = descriptor;
    device_ = made.st_dev;
    inode_ = made.st_ino;
    destination_ = std::move(*end);
    writing_name_ = std::move(writing_name);
    state_ = state::writing;
    return true;
}

file_ptr file_replacement::open_stream(const char* mode) const
{
    if (descriptor_ < 0) {
        errno = EBADF;
        return nullptr;
    }
    // A device that allows writing alone was opened for writing alone, and a stream that also reads could not be
    // made on it: its stream only writes, and a writer that reads back what it wrote there learns that it cannot.
    const int descriptor = ::fcntl(descriptor_, F_DUPFD_CLOEXEC, 0);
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
    while (!bytes.empty()) {
        const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        bytes = bytes.subspan(static_cast<std::size_t>(written));
    }
    return true;
}

bool file_replacement::commit()
{
    if (state_ != state::writing) {
        errno = EBADF;
        return false;
    }
    // The bytes reach the disk before the name does, so that a crash leaves the old file or the whole new one. A
    // stream that wrote through a descriptor of its own has closed it by now; this one reaches the same file.
    const bool synced = !replaces_ || ::fsync(descriptor_) == 0 || errno == EINVAL;
    const int sync_error = errno;
    const bool closed = close_descriptor();
    // Whatever has come to stand under the new file's name since it was made is not what was written.
    if (!synced || !closed ||
        (replaces_ && (!new_name_leads_to_new_file() || ::rename(writing_name_.c_str(), destination_.c_str()) != 0))) {
        const int error_number = !synced ? sync_error : errno;
        remove_new_file();
        state_ = state::closed;
        errno = error_number;
        return false;
    }
    state_ = state::closed;
    return true;
}

void file_replacement::abandon()
{
    if (state_ != state::writing)
        return;
    const errno_kept kept;
    close_descriptor();
    remove_new_file();
    state_ = state::closed;
}

bool file_replacement::close_descriptor()
{
    const int descriptor = std::exchange(descriptor_, -1);
    return descriptor < 0 || ::close(descriptor) == 0 || errno == EINTR;
}

// By the identity of the file that was made. Otherwise errno is ENOENT when nothing is under the name, EEXIST when
// something else is.
bool file_replacement::new_name_leads_to_new_file() const
{
    struct stat status;
    if (::lstat(writing_name_.c_str(), &status) != 0)
        return false;
    if (S_ISREG(status.st_mode) && status.st_dev == device_ && status.st_ino == inode_)
        return true;
    errno = EEXIST;
    return false;
}

// Whatever has come to stand under the new file's name since it was made is not ours to remove.
void file_replacement::remove_new_file()
{
    if (!replaces_)
        return;
    const errno_kept kept;
    if (new_name_leads_to_new_file())
        ::unlink(writing_name_.c_str());
}

} // namespace kiv

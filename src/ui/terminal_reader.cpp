#include "ui/terminal_reader.h"

#include "common/files.h"
#include "utility/format.h"

#include <cerrno>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace kiv {
namespace {

// The terminal opened again, on a descriptor of its own that does not block.
class terminal_reader {
public:
    ssize_t read(int descriptor, std::span<char> buffer)
    {
        if (const int own = own_descriptor(descriptor); own >= 0)
            return ::read(own, buffer.data(), buffer.size());
        // Where the terminal cannot be opened again, the shared descriptor stops blocking for this one read.
        const int flags = ::fcntl(descriptor, F_GETFL);
        if (flags < 0 || (!(flags & O_NONBLOCK) && ::fcntl(descriptor, F_SETFL, flags | O_NONBLOCK) < 0))
            return ::read(descriptor, buffer.data(), buffer.size());
        const ssize_t got = ::read(descriptor, buffer.data(), buffer.size());
        const int read_errno = errno;
        ::fcntl(descriptor, F_SETFL, flags);
        errno = read_errno;
        return got;
    }

private:
    file_descriptor own_;
    dev_t device_ = 0; // the terminal that own_ reads
    bool tried_ = false;

    int own_descriptor(int descriptor)
    {
        struct stat shared {};
        if (::fstat(descriptor, &shared) != 0)
            return -1;
        if (!tried_ || shared.st_rdev != device_) {
            tried_ = true;
            device_ = shared.st_rdev;
            own_ = open_again(descriptor, shared.st_rdev);
        }
        return own_.get();
    }

    static file_descriptor open_again(int descriptor, dev_t device)
    {
        std::vector<std::string> paths;
        if (char name[256]; ttyname_r(descriptor, name, sizeof name) == 0)
            paths.emplace_back(name);
        paths.push_back(string_printf("/proc/self/fd/%d", descriptor));
        for (const std::string& path : paths) {
            file_descriptor opened(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
            struct stat own {};
            if (opened && ::fstat(opened.get(), &own) == 0 && S_ISCHR(own.st_mode) && own.st_rdev == device)
                return opened;
        }
        return {};
    }
};

terminal_reader the_reader;

} // namespace

ssize_t read_terminal_now(int descriptor, std::span<char> buffer)
{
    return the_reader.read(descriptor, buffer);
}

} // namespace kiv

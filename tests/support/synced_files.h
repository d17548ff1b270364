// Which files the code under test synced, and how long each was then. The test program's own definition of the
// host's sync stands in front of the system's for every call in it, and passes each call on. Include this in one
// file of a test program only.
#pragma once

#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

namespace kiv::synced_files {

struct sync_record {
    dev_t device;
    ino_t inode;
    off_t size;
};

inline std::vector<sync_record> records;

// Whether the file under NAME now was synced while it held all that it holds now.
inline bool synced_whole(const std::string& name)
{
    struct stat status;
    if (::stat(name.c_str(), &status) != 0)
        return false;
    for (const sync_record& record : records)
        if (record.device == status.st_dev && record.inode == status.st_ino && record.size == status.st_size)
            return true;
    return false;
}

} // namespace kiv::synced_files

extern "C" int fsync(int descriptor)
{
    struct stat status;
    if (::fstat(descriptor, &status) == 0)
        kiv::synced_files::records.push_back({status.st_dev, status.st_ino, status.st_size});
    return static_cast<int>(::syscall(SYS_fsync, descriptor));
}

// Writing a whole file so that a failure changes nothing that was there before.
//
// The bytes go to a new file beside the destination, or beside what a symbolic link leads to, so that the link
// survives. That file takes the destination's name only once every byte is written, synced and closed, and only while
// its own name still leads to the file that was written. A failure removes the new file alone, and only while its name
// still leads to the file that was made, so that every earlier file, link and name stays as it was. A destination that
// the user could not open for writing is refused, as opening it would have been. A character device cannot be
// replaced and is written straight through.
#pragma once

#include "utility/byte_order.h"
#include "utility/process.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace kiv {

// Where a chain of symbolic links from NAME ends, whether or not anything is there yet, so that a dangling link comes
// to lead to a file made through it. Nothing, with errno ELOOP, for a chain longer than the system follows.
std::optional<std::string> follow_links(std::string name);

class file_replacement {
public:
    file_replacement() = default;
    file_replacement(file_replacement&& other) noexcept;
    file_replacement& operator=(file_replacement&& other) noexcept;
    ~file_replacement() { abandon(); }

    // Whether the new file is ready. On failure errno says why: EISDIR for a directory, EINVAL for a FIFO or any
    // other kind that is neither a regular file nor a character device, ELOOP for a loop of links, EACCES or EROFS
    // for a file that the user may not write, and what the system said when the new file could not be made.
    bool open(const std::string& name);

    bool is_open() const { return state_ == state::writing; }
    // Negative while closed. The descriptor stays this record's.
    int descriptor() const { return descriptor_; }
    // A stream of the caller's own on the same file, through a descriptor of its own, which the stream closes before
    // `commit`; the record keeps its own, with which the commit syncs what the stream wrote. On a device that allows
    // writing alone the stream only writes, whatever the mode. Null, with errno set, on failure.
    file_ptr open_stream(const char* mode) const;
    // Where the bytes go until the commit: the new file, or the device itself.
    const std::string& writing_name() const { return writing_name_; }
    // The name the finished file takes: the end of the chain of links.
    const std::string& destination() const { return destination_; }

    // All of the bytes, or false with errno set.
    bool write(std::span<const byte> bytes);
    bool write(std::string_view text) { return write({reinterpret_cast<const byte*>(text.data()), text.size()}); }

    // Syncs and closes the new file and puts it in place. On failure the new file is removed, the destination is
    // untouched and errno says why: ENOENT when the new file is no longer under its name, EEXIST when another file
    // has come to stand there, which is left alone.
    bool commit();

    // Removes the new file and gives up. Nothing happens after a commit or when nothing was opened.
    void abandon();

private:
    enum class state { closed, writing };

    bool close_descriptor();
    bool new_name_leads_to_new_file() const;
    void remove_new_file();

    state state_ = state::closed;
    bool replaces_ = false; // false for a device
    int descriptor_ = -1;
    dev_t device_ = 0;
    ino_t inode_ = 0;
    std::string destination_;
    std::string writing_name_;
};

} // namespace kiv

// Writing a whole file so that a failure changes nothing that was there before.
//
// The bytes go to a new file beside the destination, or beside what a symbolic link leads to, so that the link
// survives. That file takes the destination's name only once every byte is written and it is closed. A failure
// removes the new file alone, and only while its name still leads to the file that was made, so that every earlier
// file, link and name stays as it was. A character device cannot be replaced and is written straight through.
#pragma once

#include "utility/byte_order.h"

#include <span>
#include <string>
#include <string_view>
#include <sys/types.h>

namespace kiv {

class file_replacement {
public:
    file_replacement() = default;
    file_replacement(file_replacement&& other) noexcept;
    file_replacement& operator=(file_replacement&& other) noexcept;
    ~file_replacement() { abandon(); }

    // Whether the new file is ready. On failure errno says why: EISDIR for a directory, EINVAL for a FIFO or any
    // other kind that is neither a regular file nor a character device, ELOOP for a loop of links, and what the
    // system said when the new file could not be made.
    bool open(const std::string& name);

    bool is_open() const { return state_ == state::writing; }
    // Null while closed. The descriptor stays this record's until `release_descriptor`.
    int descriptor() const { return descriptor_; }
    // Gives the descriptor to a caller who closes it himself, before `commit`.
    int release_descriptor();
    // Where the bytes go until the commit: the new file, or the device itself.
    const std::string& writing_name() const { return writing_name_; }
    // The name the finished file takes: the end of the chain of links.
    const std::string& destination() const { return destination_; }

    // All of the bytes, or false with errno set.
    bool write(std::span<const byte> bytes);
    bool write(std::string_view text) { return write({reinterpret_cast<const byte*>(text.data()), text.size()}); }

    // Closes the descriptor if it is still held and puts the new file in place. On failure the new file is removed,
    // the destination is untouched and errno says why.
    bool commit();

    // Removes the new file and gives up. Nothing happens after a commit or when nothing was opened.
    void abandon();

private:
    enum class state { closed, writing };

    bool close_descriptor();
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

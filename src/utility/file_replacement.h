// Writing a whole file so that a failure changes nothing that was there before.
//
// Where nothing of the old file would be lost by it, the bytes go to a new file in the destination's folder, or in
// that of what a symbolic link leads to, so that the link survives. Where the file system allows it the new file has
// no name while it is written, so that nobody can take it away or put another in its place, and nothing is left of it
// however the process ends; it is named beside the destination once every byte is written and synced (elsewhere it
// has that name from the start), and takes the destination's name then, only while its own name still leads to the
// file that was written. A failure removes the new file alone, and only while its name still leads to the file that
// was made, so that every earlier file, link and name stays as it was. The folder is held open from the first look at
// the old file to the rename, and the new file is given what the old one is as it is found there, so that a link or
// folder that another puts in the way meanwhile never passes one file's identity to another.
//
// A new file would lose what makes the old one what it is wherever the old one has other names, an owner or group
// that the new one cannot be given, or an access list or extended attribute that cannot be copied to it; it would
// keep what a write takes away wherever the old one has set-ID bits or capabilities; and it cannot take the name at
// all in a folder that the user may not write, in a sticky folder over another's file, over a mount point, or where
// the new file's name would be longer than a path may be. There the same file is written in place, through one
// descriptor opened as opening it for writing would open it, and what it held is kept aside (in an anonymous file, or
// in memory where none can be made) until the commit, so that a failure puts it back, with the bits and capabilities
// that the writes took, where the user may give them.
//
// A destination that the user could not open for writing is refused, as opening it would have been. A character
// device cannot be replaced and is written straight through, and so is a FIFO that another reads (where a broken pipe
// fails the writes rather than ending the process); a FIFO that nobody reads is refused at once rather than waited
// on, and so are a socket and a block device. A writer that goes back over what it wrote gets a temporary file in
// place of a device that cannot seek (a FIFO, a pipe, a terminal), whose bytes reach the device, in order, at the
// commit. A name whose chain of links does not end at the file that the system finds by it (one that leads through
// the process file system to an open file, or one whose links changed while they were followed) is written in place,
// as the system opens it.
#pragma once

#include "utility/byte_order.h"
#include "utility/process.h"

#include <ctime>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>
#include <utility>
#include <vector>

namespace kiv {

// Where a chain of symbolic links from NAME ends, whether or not anything is there yet, so that a dangling link comes
// to lead to a file made through it. A link of the process file system, which leads to an open file rather than to
// the name it reads, ends the chain. Nothing, with errno ELOOP, for a chain longer than the system follows.
std::optional<std::string> follow_links(std::string name);

// While one is held, a write to a FIFO or pipe whose reader has gone away fails with EPIPE rather than ending the
// process; the signal's earlier disposition comes back once the last one goes. The signal is caught and dropped,
// not ignored, so that the programs that the debugger starts meanwhile begin with its default.
class broken_pipe_tolerance {
public:
    broken_pipe_tolerance();
    broken_pipe_tolerance(broken_pipe_tolerance&& other) noexcept : held_(std::exchange(other.held_, false)) {}
    broken_pipe_tolerance& operator=(broken_pipe_tolerance&& other) noexcept
    {
        std::swap(held_, other.held_);
        return *this;
    }
    ~broken_pipe_tolerance();

private:
    bool held_ = true;
};

// What a writer that writes through DESCRIPTOR holds for as long as it does: a tolerance where the descriptor is a
// FIFO or pipe, and nothing for anything else.
std::optional<broken_pipe_tolerance> broken_pipe_tolerance_for(int descriptor);

// How a writer goes through its file: from start to end, or back and forth, reading what it wrote (a format that
// fills in a header or a table once what it describes is written).
enum class write_order { forward, any };

class file_replacement {
public:
    file_replacement() = default;
    file_replacement(file_replacement&& other) noexcept;
    file_replacement& operator=(file_replacement&& other) noexcept;
    ~file_replacement() { abandon(); }

    // Whether the file is ready to be written. On failure errno says why: EISDIR for a directory,
    // `fifo_without_reader_error` for a FIFO that nobody reads, EINVAL for a socket or a block device, EAGAIN for a
    // device or FIFO that another file took the place of, ELOOP for a loop of links, EACCES or EROFS for a file that
    // the user may not write (or another's that he may write but not read, where it must be written in place), EFBIG
    // for one to be written in place that holds more than the process may ever write back, and what the system said
    // when the file could not be made or opened.
    bool open(const std::string& name, write_order order = write_order::forward);

    bool is_open() const { return state_.writing; }
    // Negative while closed. The descriptor stays this record's.
    int descriptor() const { return state_.descriptor; }
    // A stream of the caller's own on the same file, through a descriptor of its own, which the stream closes before
    // `commit`; the record keeps its own, with which the commit syncs what the stream wrote. On a device that allows
    // writing alone the stream only writes, whatever the mode. Null, with errno set, on failure.
    file_ptr open_stream(const char* mode) const;
    // Where the bytes go until the commit: the new file beside the destination, which is empty while that file has
    // no name, or the destination itself when it is written in place or through a temporary file that nothing names.
    const std::string& writing_name() const { return state_.writing_name; }
    // The name the finished file takes: the end of the chain of links.
    const std::string& destination() const { return state_.destination; }
    // Whether the destination itself is written, in place or as a device.
    bool writes_in_place() const { return state_.how != way::beside; }

    // All of the bytes, or false with errno set.
    bool write(std::span<const byte> bytes);
    bool write(std::string_view text) { return write({reinterpret_cast<const byte*>(text.data()), text.size()}); }

    // Syncs and closes the file and, written beside, puts it in place; a temporary file in place of a device is
    // copied to it. On failure the destination is left as it was (but for what reached a device) and errno says why:
    // ENOENT when the new file is no longer under its name, EEXIST when another file has come to stand there, which is
    // left alone, EPIPE when the reader of a FIFO went away. One who may rename files in the folder may yet put his
    // own in the new file's place in the instant before the rename, which the destination then holds: EEXIST too.
    bool commit();

    // Gives up: a new file is removed, and a file written in place gets back what it held. Nothing happens after a
    // commit or when nothing was opened.
    void abandon();

private:
    enum class way { beside, in_place, device };

    bool open_device(const std::string& name, const struct stat& status, write_order order);
    bool deliver_spool();
    bool open_beside(const std::string& destination, const struct stat* old);
    bool open_in_place(const std::string& destination, const struct stat* old);
    bool keep_earlier_contents(off_t size);
    bool put_earlier_contents_back();
    void release_earlier_contents();
    void start_writing();
    void stop_writing();
    bool close_descriptor();
    bool name_new_file();
    bool name_leads_to_file(const std::string& base) const;
    void remove_made_file();

    // Everything that a move hands over.
    struct open_state {
        bool writing = false;
        way how = way::beside;
        int descriptor = -1;
        int folder = -1;      // written beside: the folder of both names, held open
        int spooled_for = -1; // the device that a temporary file in its place is copied to at the commit
        dev_t device = 0;
        ino_t inode = 0;
        std::string destination;
        std::string writing_name;
        // Their names in that folder.
        std::string destination_base, writing_base;
        bool nameless = false; // written beside, to a new file that has no name yet
        bool made = false;     // written in place, and made by this record
        // Written through to a FIFO, its reader's going away fails the writes.
        std::optional<broken_pipe_tolerance> broken_pipe;
        // What a file written in place held: in a file of its own, or in memory.
        int kept_descriptor = -1;
        std::vector<byte> kept_bytes;
        off_t kept_size = 0;
        timespec kept_modified{};
        mode_t kept_mode = 0;
        std::optional<std::vector<char>> kept_capability;
    };
    open_state state_;

    friend void abandon_writes_in_progress();
};

// Whether the user has asked for the command under way to stop. A write that waits, for the reader of a FIFO, say, and
// is interrupted then fails with EINTR rather than waiting on, and so does one that begins once the user has asked;
// unset, it always waits on.
inline bool (*writes_interrupted)() = nullptr;

// All of BYTES to DESCRIPTOR, or false with errno set: EINTR when `writes_interrupted` says so.
bool write_all(int descriptor, std::span<const byte> bytes);

// A descriptor on NAME for a writer that writes as it goes rather than making a whole file (an append, a log), opened
// with FLAGS and MODE as the system's open would open it, by the rule of every writer: a FIFO only while another
// reads it, a directory, a socket or a block device never. Negative on failure, with errno saying why: EISDIR for a
// directory, `fifo_without_reader_error` for a FIFO that nobody reads, EINVAL for a socket or a block device, EINTR
// when `writes_interrupted` ends a wait for another to give up a lease on the file, and what the system said otherwise.
// Its writer holds what `broken_pipe_tolerance_for` gives while it writes.
int open_for_output(const std::string& name, int flags, mode_t mode = 0666);

// Gives up every write that has not been committed, as the process ends where no destructor runs: on a signal that
// ends the session, or at an exit from within a command. An exit through the C library calls it by itself. Buffered
// streams are flushed first, so that nothing they hold reaches a file after it got back what it held.
void abandon_writes_in_progress();

} // namespace kiv

// Host file names: when two are the same, their parts, and their canonical forms.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kiv {

// Names compare byte for byte. The hash is coarser: it ignores letter case and the kind of slash.
inline int file_name_compare(std::string_view a, std::string_view b)
{
    return a.compare(b);
}
inline bool file_name_equal(std::string_view a, std::string_view b)
{
    return a == b;
}
int file_name_compare_n(std::string_view a, std::string_view b, std::size_t count);
std::uint32_t file_name_hash(std::string_view name);

inline bool is_absolute_path(std::string_view path)
{
    return path.starts_with('/');
}

// What follows the last slash.
std::string_view file_base_name(std::string_view path);

// The canonical absolute form, or the path itself when it cannot be resolved.
std::string resolve_real_path(std::string_view path);

// Where `target_directory` lies if the whole installation was moved from `program_directory` to wherever
// `program_name` really is. Nothing if it was not moved, or if the two directories have nothing in common.
std::optional<std::string> make_relative_prefix(std::string_view program_name, std::string_view program_directory,
                                                std::string_view target_directory);
std::optional<std::string> make_relative_prefix_ignore_links(std::string_view program_name,
                                                             std::string_view program_directory,
                                                             std::string_view target_directory);

// What the system says now. On failure errno tells why.
std::optional<std::string> ask_current_directory();

// The directory of the first call, by the name in PWD if that is right. A failure is remembered too, with its errno.
const std::optional<std::string>& get_current_directory();

// Whether both names lead to one existing file.
bool is_same_file(const std::string& a, const std::string& b);

// Whether a file that the user names may be opened: only a regular file, since opening a FIFO can wait for ever, a
// device can feed a reader without end and a directory has no contents. A name that does not exist passes, for the
// open to report. Otherwise errno says why not: EISDIR for a directory, `fifo_not_read_error` for a FIFO, EINVAL for
// anything else, but for a character device where `devices_too`, for a reader that may be given one, such as the
// standard input's. Writers go by the rules of `utility/file_replacement.h` instead.
bool may_open_as_file(const std::string& name, bool devices_too = false);

// Removes the file only when it is a regular file or a symbolic link, which is not followed; gives what the removal
// gave, or 1 without removing anything when the name's status cannot be read or it names anything else.
int unlink_if_ordinary(const std::string& name);

} // namespace kiv

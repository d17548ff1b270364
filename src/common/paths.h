// Paths and lists of directories as commands and settings deal with them.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

// The canonical absolute form, or the path itself when it cannot be resolved.
std::string real_path_copy(std::string_view path);

// The same for the directory part only.
std::string real_path_keep_file_name(std::string_view path);

// The path up to its last component, without trailing slashes; nothing if it has no directory part.
std::optional<std::string> directory_part_copy(std::string_view path);

// A leading "~" or "~user" becomes that home directory.
std::string expand_tilde(std::string_view path);

// The pieces between colons, the empty ones included.
std::vector<std::string> split_directory_list(std::string_view text);
void append_directory_list(std::vector<std::string>& directories, std::string_view text);

// Replaces `from` wherever it is a whole component of a path in the list `text`.
void substitute_path_prefix(std::string& text, std::string_view from, std::string_view to);

// Whether `name` matches the shell pattern, with slashes matched only by slashes and no escapes.
bool kiv_filename_fnmatch(std::string_view pattern, std::string_view name);

// `text` as one literal word of a shell command.
std::string quote_for_shell(std::string_view text);

} // namespace kiv

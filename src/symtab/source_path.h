// Finding files on the host: search paths, the source path and its substitution rules.
#pragma once

#include "common/files.h"

#include <optional>
#include <string>
#include <string_view>

namespace kiv {

struct objfile;
struct symtab;

// An open file with its absolute name, or neither.
struct found_file {
    file_descriptor file;
    std::string full_name;

    explicit operator bool() const { return static_cast<bool>(file); }
    int descriptor() const { return file.get(); }
    int release() { return file.release(); }
};

enum open_path_flag : unsigned {
    OPEN_TRY_CWD_FIRST = 1,  // try the name as it is given first
    OPEN_SEARCH_IN_PATH = 2, // search even for a name that has a directory part
    OPEN_ACCEPT_PIPES = 4,   // read a pipe or FIFO too, waiting a little for its writer (`open_pipe_for_reading`)
};

// Opens a file along a colon-separated path ("." when empty) with the flags of open(2). A failure leaves errno set.
found_file openp(std::string_view path, unsigned flags, std::string_view name, int open_mode);

// Puts directories at the front of a colon-separated path. With `split` the text is a list of them.
void add_directories_to_path(std::string_view text, std::string& path, bool split);
void add_path_list(std::string_view text, std::string& path);

// The source path, as a colon-separated list. Adding moves directories that it has already to the front.
const std::string& source_path_text();
void add_to_source_path(std::string_view text, bool split);
void reset_source_path();
void directory_command(std::string_view args, bool from_tty);
std::optional<std::string> find_in_source_path(std::string_view name);

// The path as the first matching "substitute-path" rule rewrites it.
std::optional<std::string> apply_substitute_path(std::string_view path);
void register_substitute_path_commands();

// `dirname` may be null. `fullname` is a cache: tried first, then set, or cleared on failure.
found_file open_source_by_name(std::string_view filename, const char* dirname, std::string& fullname);
found_file open_symtab_source(symtab* table);
// Null when the file cannot be found.
const char* symtab_to_fullname(symtab* table);

void forget_cached_source_info();
void forget_objfile_source_info(objfile* file);

} // namespace kiv

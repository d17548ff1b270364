// Finding files on the host: search paths, the source path and its substitution rules.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace kiv {

struct objfile;
struct symtab;

// An open file with its absolute name, or neither. It is closed unless the descriptor is released.
class found_file {
public:
    found_file() = default;
    found_file(int descriptor, std::string name) : full_name(std::move(name)), descriptor_(descriptor) {}
    found_file(found_file&& other) noexcept : full_name(std::move(other.full_name)), descriptor_(other.release()) {}
    found_file& operator=(found_file other) noexcept
    {
        full_name.swap(other.full_name);
        std::swap(descriptor_, other.descriptor_);
        return *this;
    }
    ~found_file();

    explicit operator bool() const { return descriptor_ >= 0; }
    int descriptor() const { return descriptor_; }
    int release() { return std::exchange(descriptor_, -1); }

    std::string full_name;

private:
    int descriptor_ = -1;
};

enum open_path_flag : unsigned {
    OPEN_TRY_CWD_FIRST = 1,  // try the name as it is given first
    OPEN_SEARCH_IN_PATH = 2, // search even for a name that has a directory part
};

// Opens a file along a colon-separated path ("." when empty) with the flags of open(2). A failure leaves errno set.
found_file openp(std::string_view path, unsigned flags, std::string_view name, int open_mode);

// Puts directories at the front of a colon-separated path. With `split` the text is a list of them.
void add_directories_to_path(std::string_view text, std::string& path, bool split);
void add_path_list(std::string_view text, std::string& path);

// The source path.
extern std::string source_dirs;
void reset_source_path();
void add_directory_to_source_path(std::string_view directory);
void directory_command(std::string_view args, bool from_tty);
std::optional<std::string> find_in_source_path(std::string_view name);

// The path as the first matching "substitute-path" rule rewrites it.
std::optional<std::string> apply_substitute_path(std::string_view path);

// `dirname` may be null. `fullname` is a cache: tried first, then set, or cleared on failure.
found_file open_source_by_name(std::string_view filename, const char* dirname, std::string& fullname);
found_file open_symtab_source(symtab* table);
// Null when the file cannot be found.
const char* symtab_to_fullname(symtab* table);

void forget_cached_source_info();
void forget_objfile_source_info(objfile* file);

} // namespace kiv

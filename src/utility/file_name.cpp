#include "utility/file_name.h"

#include "utility/hash_table.h"
#include "utility/process.h"
#include "utility/text.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace kiv {
namespace {

using path_components = std::vector<std::string_view>;

// A directory keeps the slashes that follow it.
path_components split_components(std::string_view path)
{
    path_components components;
    while (!path.empty())
        components.push_back(take_front(path, path.find_first_not_of('/', path.find('/'))));
    return components;
}

bool is_executable_file(const std::string& name)
{
    struct stat status;
    return access(name.c_str(), X_OK) == 0 && stat(name.c_str(), &status) == 0 && S_ISREG(status.st_mode);
}

// As the shell found it.
std::string locate_program(std::string_view name)
{
    const char* search_path = std::getenv("PATH");
    if (search_path && name.find('/') == std::string_view::npos)
        for (std::string_view directory : split_text(search_path, ':')) {
            std::string candidate(directory.empty() ? "." : directory);
            candidate.append(candidate.ends_with('/') ? "" : "/").append(name);
            if (is_executable_file(candidate))
                return candidate;
        }
    return std::string(name);
}

std::optional<std::string> relative_prefix(std::string_view program, std::string_view program_directory,
                                           std::string_view target_directory)
{
    program.remove_suffix(file_base_name(program).size());
    const path_components configured = split_components(program_directory);
    if (program.empty() || split_components(program) == configured)
        return std::nullopt;

    const path_components target = split_components(target_directory);
    const auto [up, down] = std::ranges::mismatch(configured, target);
    if (up == configured.begin())
        return std::nullopt;

    std::string result(program);
    std::for_each(up, configured.end(), [&](std::string_view) { result += "../"; });
    std::for_each(down, target.end(), [&](std::string_view component) { result += component; });
    return result;
}

} // namespace

int file_name_compare_n(std::string_view a, std::string_view b, std::size_t count)
{
    return file_name_compare(a.substr(0, count), b.substr(0, count));
}

std::uint32_t file_name_hash(std::string_view name)
{
    std::string folded = lower_cased(name);
    std::ranges::replace(folded, '\\', '/');
    return hash_string(folded);
}

std::string_view file_base_name(std::string_view path)
{
    return path.substr(path.rfind('/') + 1);
}

std::string resolve_real_path(std::string_view path)
{
    std::error_code failure;
    const std::filesystem::path resolved = std::filesystem::canonical(path, failure);
    return failure ? std::string(path) : resolved.string();
}

std::optional<std::string> make_relative_prefix(std::string_view program_name, std::string_view program_directory,
                                                std::string_view target_directory)
{
    return relative_prefix(resolve_real_path(locate_program(program_name)), program_directory, target_directory);
}

std::optional<std::string> make_relative_prefix_ignore_links(std::string_view program_name,
                                                             std::string_view program_directory,
                                                             std::string_view target_directory)
{
    return relative_prefix(locate_program(program_name), program_directory, target_directory);
}

std::optional<std::string> ask_current_directory()
{
    std::error_code failure;
    const std::filesystem::path directory = std::filesystem::current_path(failure);
    if (!failure)
        return directory.string();
    errno = failure.value();
    return std::nullopt;
}

const std::optional<std::string>& get_current_directory()
{
    static const std::optional<std::string> directory = [] {
        const std::string named(text_or_empty(std::getenv("PWD")));
        return is_absolute_path(named) && is_same_file(named, ".") ? named : ask_current_directory();
    }();
    static const int error_number = directory ? 0 : errno;
    errno = error_number;
    return directory;
}

bool is_same_file(const std::string& a, const std::string& b)
{
    struct stat first, second;
    return stat(a.c_str(), &first) == 0 && stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool may_open_as_file(const std::string& name, bool devices_too)
{
    struct stat status;
    if (::stat(name.c_str(), &status) != 0 || S_ISREG(status.st_mode) || (devices_too && S_ISCHR(status.st_mode)))
        return true;
    errno = S_ISDIR(status.st_mode) ? EISDIR : S_ISFIFO(status.st_mode) ? fifo_not_read_error : EINVAL;
    return false;
}

int unlink_if_ordinary(const std::string& name)
{
    struct stat status{};
    if (::lstat(name.c_str(), &status) != 0 || !(S_ISREG(status.st_mode) || S_ISLNK(status.st_mode)))
        return 1;
    return ::unlink(name.c_str());
}

} // namespace kiv

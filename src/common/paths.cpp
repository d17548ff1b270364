#include "common/paths.h"

#include "utility/file_name.h"
#include "utility/patterns.h"
#include "utility/text.h"

#include <cstdlib>
#include <memory>
#include <readline/tilde.h>

namespace kiv {

std::string real_path_copy(std::string_view path)
{
    return resolve_real_path(path);
}

std::string real_path_keep_file_name(std::string_view path)
{
    const std::string_view name = file_base_name(path);
    if (name.size() == path.size())
        return std::string(path);
    std::string result = real_path_copy(path.substr(0, path.size() - name.size()));
    return result.append(result.ends_with('/') ? "" : "/").append(name);
}

std::optional<std::string> directory_part_copy(std::string_view path)
{
    const std::size_t last = path.find_last_not_of('/', path.rfind('/'));
    if (path.find('/') == std::string_view::npos || last == std::string_view::npos)
        return std::nullopt;
    return std::string(path.substr(0, last + 1));
}

std::string expand_tilde(std::string_view path)
{
    const std::unique_ptr<char, void (*)(void*)> expanded(tilde_expand(std::string(path).c_str()), std::free);
    return expanded.get();
}

std::vector<std::string> split_directory_list(std::string_view text)
{
    std::vector<std::string> directories;
    append_directory_list(directories, text);
    return directories;
}

void append_directory_list(std::vector<std::string>& directories, std::string_view text)
{
    for (std::string_view directory : split_text(text, ':'))
        directories.emplace_back(directory);
}

void substitute_path_prefix(std::string& text, std::string_view from, std::string_view to)
{
    const auto is_boundary = [&](std::size_t index) {
        return index >= text.size() || text[index] == '/' || text[index] == ':';
    };
    for (std::size_t at = 0; !from.empty() && (at = text.find(from, at)) != std::string::npos;) {
        if ((at == 0 || is_boundary(at - 1)) && is_boundary(at + from.size())) {
            text.replace(at, from.size(), to);
            at += to.size();
        } else {
            ++at;
        }
    }
}

bool kiv_filename_fnmatch(std::string_view pattern, std::string_view name)
{
    return fnmatch(pattern, name, fnm_file_name | fnm_noescape);
}

std::string quote_for_shell(std::string_view text)
{
    std::string word = "'";
    for (char c : text)
        word += c == '\'' ? "'\\''" : std::string(1, c);
    return word + "'";
}

} // namespace kiv

// The NAME=value entries that a program is started with.
#include "run/environment.h"

#include <algorithm>

// The host process's own environment, an array of C strings that ends with a null pointer.
extern "C" char** environ;

namespace kiv {

namespace {

// Requiring '=' right behind the name keeps PATH from matching PATHEXT=x. As starts_with is tested
// first, substr cannot start past the end of the entry.
auto find_entry(auto& entries, std::string_view name)
{
    return std::ranges::find_if(entries, [name](std::string_view entry) {
        return entry.starts_with(name) && entry.substr(name.size()).starts_with('=');
    });
}

} // namespace

void environment_init_from_host(environment& variables)
{
    variables.entries.clear();
    for (char** entry = environ; entry && *entry; ++entry)
        variables.entries.emplace_back(*entry);
}

std::span<const std::string> environment_vector(const environment& variables)
{
    return variables.entries;
}

// The result is a view into the stored entry, good only until that entry or the vector changes.
// For X= it is an empty view, not nullopt.
std::optional<std::string_view> get_in_environ(const environment& variables, std::string_view name)
{
    const auto entry = find_entry(variables.entries, name);
    if (entry == variables.entries.end())
        return std::nullopt;
    return std::string_view(*entry).substr(name.size() + 1);
}

void environment_set(environment& variables, std::string_view name, std::string_view value)
{
    // Built before any entry is overwritten, because value may itself be a view from
    // get_in_environ.
    std::string text = std::string(name).append("=").append(value);
    if (const auto entry = find_entry(variables.entries, name); entry != variables.entries.end())
        *entry = std::move(text);
    else
        variables.entries.push_back(std::move(text));
}

void environment_unset(environment& variables, std::string_view name)
{
    if (const auto entry = find_entry(variables.entries, name); entry != variables.entries.end())
        variables.entries.erase(entry);
}

} // namespace kiv

// A file is safe when it, or a directory above it, matches an entry of the safe path; both are tried as they are
// written and with their symbolic links resolved.
#include "symtab/safe_path.h"

#include "common/errors.h"
#include "common/options.h"
#include "common/paths.h"
#include "symtab/auto_load.h"
#include "utility/text.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace kiv {

std::string auto_load_safe_path(default_auto_load_directories);
bool debug_auto_load = false;

namespace {

std::vector<std::string> safe_directories;

// An empty entry matches every file, so a variable without a value must leave no entry at all.
std::vector<std::string> substitute_variable(const std::vector<std::string>& entries, std::string_view variable,
                                             std::string_view value)
{
    std::vector<std::string> result;
    for (const std::string& entry : entries) {
        std::string expanded = entry;
        substitute_path_prefix(expanded, variable, value);
        if (expanded == entry)
            result.push_back(entry);
        else
            for (std::string_view directory : split_text(value, ':'))
                if (!directory.empty())
                    substitute_path_prefix(result.emplace_back(entry), variable, directory);
    }
    return result;
}

std::string_view without_trailing_slashes(std::string_view path)
{
    return path.substr(0, path.find_last_not_of('/') + 1);
}

bool file_matches_pattern(std::string_view file, std::string_view pattern)
{
    trace_auto_load("Matching file \"%s\" to pattern \"%s\"", file, pattern);
    pattern = without_trailing_slashes(pattern);
    if (pattern.empty()) {
        trace_auto_load("Matched - empty pattern");
        return true;
    }
    for (; !(file = without_trailing_slashes(file)).empty(); file = file.substr(0, file.rfind('/') + 1))
        if (kiv_filename_fnmatch(pattern, file)) {
            trace_auto_load("Matched - file \"%s\" to pattern \"%s\".", file, pattern);
            return true;
        }
    trace_auto_load("Not matched - pattern \"%s\".", pattern);
    return false;
}

bool is_in_safe_path(std::string_view file)
{
    auto find_directory = [](std::string_view name) {
        return std::ranges::find_if(safe_directories,
                                    [&](const std::string& pattern) { return file_matches_pattern(name, pattern); });
    };
    // A name that climbs out of a directory is not in it, however it begins.
    bool climbs = std::ranges::count(split_text(file, '/'), "..") > 0;
    auto directory = climbs ? safe_directories.end() : find_directory(file);
    if (directory == safe_directories.end())
        if (std::string resolved = real_path_copy(file); resolved != file) {
            trace_auto_load("Resolved file \"%s\" as \"%s\".", file, resolved);
            directory = find_directory(resolved);
        }
    if (directory == safe_directories.end())
        return false;
    trace_auto_load("File \"%s\" matches directory \"%s\".", file, *directory);
    return true;
}

void advise_on_safe_path(std::string_view file)
{
    const char* home = std::getenv("HOME");
    std::string init_file = string_printf("%s/%s", home ? home : "$HOME", init_file_name);
    filtered_printf("To enable execution of this file add\n"
                    "\tadd-auto-load-safe-path %s\n"
                    "line to your configuration file \"%s\".\n"
                    "To completely disable this security protection add\n"
                    "\tset auto-load safe-path /\n"
                    "line to your configuration file \"%s\".\n"
                    "For more information about this security protection see the\n"
                    "\"Auto-loading safe path\" section in the KIV manual.  E.g., run from the shell:\n"
                    "\tinfo \"(kiv)Auto-loading safe path\"\n",
                    file, init_file, init_file);
}

} // namespace

std::vector<std::string> expand_auto_load_directories(std::string_view list)
{
    std::vector<std::string> entries = substitute_variable(split_directory_list(list), "$datadir", data_directory);
    entries = substitute_variable(entries, "$debugdir", debug_file_directory);
    if (std::string expanded = join_texts(entries, ":"); expanded != list)
        trace_auto_load("Expanded $-variables to \"%s\".", expanded);
    return entries;
}

void update_safe_path_directories()
{
    trace_auto_load("Updating directories of \"%s\".", auto_load_safe_path);
    safe_directories = expand_auto_load_directories(auto_load_safe_path);
    for (std::size_t i = 0, count = safe_directories.size(); i < count; ++i) {
        std::string expanded = expand_tilde(safe_directories[i]);
        if (expanded == safe_directories[i])
            trace_auto_load("Using directory \"%s\".", expanded);
        else
            trace_auto_load("Resolved directory \"%s\" as \"%s\".", safe_directories[i], expanded);
        safe_directories[i] = expanded;

        if (std::string canonical = real_path_copy(expanded); canonical != expanded) {
            trace_auto_load("And canonicalized as \"%s\".", canonical);
            safe_directories.push_back(std::move(canonical));
        }
    }
}

bool file_is_auto_load_safe(std::string_view filename, std::string_view debug_message)
{
    if (debug_auto_load)
        log_printf("%s", debug_message);
    if (is_in_safe_path(filename))
        return true;
    // A directory of the path may have been made, or linked elsewhere, since it was resolved.
    update_safe_path_directories();
    if (is_in_safe_path(filename))
        return true;

    std::string resolved = real_path_copy(filename);
    report_warning("File \"%s\" auto-loading has been declined by your `auto-load safe-path' set to \"%s\".", resolved,
                   auto_load_safe_path);
    if (static bool advised = false; !std::exchange(advised, true))
        advise_on_safe_path(resolved);
    return false;
}

} // namespace kiv

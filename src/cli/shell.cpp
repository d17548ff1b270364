/*
 * Reports and changes the debugger's directory, and runs host commands through the system's shell.
 * Two notions of the directory are kept in step: `working_directory` is the path as the user
 * reached it, links included, while the process has its own, which the system resolves.
 * `cd_command` moves the process and then rewrites the text; `pwd_command` prints both when they
 * differ. `make_command` just builds a command line for `shell_escape`.
 */
#include "cli/shell.h"

#include "cli/command.h"
#include "common/errors.h"
#include "common/options.h"
#include "common/paths.h"
#include "symtab/source_path.h"
#include "ui/output.h"
#include "utility/file_name.h"
#include "utility/text.h"

#include <cerrno>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace kiv {
namespace {

// Drops "." and resolves ".." by the text alone, so that the path keeps the links by which the user came.
std::string normalized_directory(std::string_view path)
{
    // "/home/u/../v/." becomes "/home/v". A ".." with nothing before it to remove is kept, so
    // "/../a" stays as it is.
    std::vector<std::string> components;
    for (std::string_view component : split_text(path, '/')) {
        if (component == ".." && !components.empty() && components.back() != "..")
            components.pop_back();
        else if (!component.empty() && component != ".")
            components.emplace_back(component);
    }
    return "/" + join_texts(components, "/");
}

std::string interactive_shell()
{
    const std::string_view chosen = text_or_empty(std::getenv("SHELL"));
    // With "exec" the user's shell takes the place of the one that `std::system` starts.
    return "exec " + quote_for_shell(chosen.empty() ? "/bin/sh" : chosen);
}

} // namespace

void pwd_command(std::string_view args, bool)
{
    if (!args.empty())
        throw_formatted_error("The \"pwd\" command does not take an argument: %s", args);
    const std::optional<std::string> canonical = ask_current_directory();
    if (!canonical)
        throw_formatted_error("Error finding name of working directory: %s", system_error_text(errno));
    if (*canonical != working_directory)
        unfiltered_printf("Working directory %s\n (canonically %s).\n", working_directory, *canonical);
    else
        unfiltered_printf("Working directory %s.\n", working_directory);
}

void cd_command(std::string_view args, bool from_tty)
{
    cancel_command_repeat();
    if (args.empty())
        error_missing_argument("new working directory");
    const std::string directory = expand_tilde(args);
    // The process moves first, so a failure leaves `working_directory` as it was.
    if (chdir(directory.c_str()) != 0)
        raise_error_with_errno(directory);

    // A relative argument is joined to the old text: from "/a/b", "../c" gives "/a/c".
    working_directory =
        normalized_directory(is_absolute_path(directory) ? directory : working_directory + "/" + directory);
    // ".." after a symbolic link leads elsewhere than the text suggests.
    if (!is_same_file(working_directory, "."))
        working_directory = ask_current_directory().value_or(working_directory);
    forget_cached_source_info();
    if (from_tty)
        pwd_command({}, from_tty);
}

void shell_escape(std::string_view args, bool)
{
    // Text still buffered here would otherwise appear after the child's output.
    std_out_stream->flush();
    const std::string command = args.empty() ? interactive_shell() : std::string(args);
    const std::string_view name = args.empty() ? "inferior shell" : args;
    // The result is a wait status, not an exit code. A command killed by signal 9 is reported as
    // 128 + 9 = 137.
    const int result = std::system(command.c_str());
    if (result == -1)
        unfiltered_fprintf(*std_err_stream, "Cannot execute %s: %s\n", name, system_error_text(errno));
    else if (result != 0)
        unfiltered_fprintf(*std_err_stream, "%s exited with status %d\n", name,
                           WIFEXITED(result) ? WEXITSTATUS(result) : 128 + WTERMSIG(result));
    std_err_stream->flush();
}

void make_command(std::string_view args, bool from_tty)
{
    shell_escape(args.empty() ? "make" : string_printf("make %s", args), from_tty);
}

} // namespace kiv

// The commands on directories, search paths, source files, and the target's files and system data.
#include "cli/command.h"
#include "common/errors.h"
#include "mi/commands.h"
#include "mi/output.h"
#include "remote/remote_file.h"
#include "run/inferior.h"
#include "symtab/lazy_symbols.h"
#include "symtab/lookup.h"
#include "symtab/objfile.h"
#include "symtab/source_listing.h"
#include "symtab/source_path.h"
#include "symtab/source_position.h"
#include "target/os_data.h"
#include "utility/file_name.h"
#include "utility/text.h"

#include <cerrno>
#include <cstdlib>
#include <ranges>

namespace kiv {
namespace {

// The first version of the protocol has the console do the work, and answer in its own words.
bool leave_to_console(std::string_view cli_command, const mi_parsed_command& command)
{
    cancel_command_repeat();
    if (mi_version() >= 2)
        return false;
    for (const std::string& directory : std::views::reverse(command.argv))
        mi_execute_cli_command(cli_command, directory);
    return true;
}

// The first directory ends up first.
void prepend_directories(std::span<const std::string> directories, std::string& path)
{
    for (const std::string& directory : std::views::reverse(directories))
        if (!directory.empty())
            add_directories_to_path(directory, path, false);
}

void require_no_arguments(const mi_parsed_command& command)
{
    if (!mi_args_empty(command))
        throw_formatted_error("-%s: Usage: No args", command.name);
}

void print_file_names(const char* name, const char* full_name)
{
    current_uiout->field_string("file", name);
    if (full_name)
        current_uiout->field_string("fullname", full_name);
}

std::span<const std::string> file_operands(const mi_parsed_command& command, std::size_t count, const char* usage)
{
    const mi_arguments given = mi_getopt_long(command);
    if (given.operands.size() != count)
        throw_formatted_error("-%s: Usage: %s", command.name, usage);
    return given.operands;
}

} // namespace

void mi_cmd_environment_pwd(const mi_parsed_command& command)
{
    if (!command.argv.empty())
        throw_formatted_error("-environment-pwd: No arguments allowed");
    if (mi_version() < 2)
        mi_execute_cli_command("pwd");
    else if (const std::optional<std::string> directory = ask_current_directory())
        current_uiout->field_string("cwd", *directory);
    else
        throw_formatted_error("-environment-pwd: error finding name of working directory: %s", system_error_text(errno));
}

void mi_cmd_environment_cd(const mi_parsed_command& command)
{
    if (command.argv.size() != 1)
        throw_formatted_error("-environment-cd: Usage DIRECTORY");
    mi_execute_cli_command("cd", command.argv[0]);
}

void mi_cmd_environment_path(const mi_parsed_command& command)
{
    if (leave_to_console("path", command))
        return;
    const mi_arguments given = mi_getopt_long(command, {"r"});
    environment& variables = current_inferior()->environment;
    // The debugger never changes its own environment, so that still has the path it started with.
    std::string path(given.has("r") ? text_or_empty(std::getenv("PATH")) : get_in_environ(variables, "PATH").value_or(""));
    prepend_directories(given.operands, path);
    environment_set(variables, "PATH", path);
    current_uiout->field_string("path", path);
}

void mi_cmd_environment_directory(const mi_parsed_command& command)
{
    if (leave_to_console("dir", command))
        return;
    const mi_arguments given = mi_getopt_long(command, {"r"});
    if (given.has("r"))
        reset_source_path();
    for (const std::string& directory : std::views::reverse(given.operands))
        if (!directory.empty())
            add_to_source_path(directory, false);
    current_uiout->field_string("source-path", source_path_text());
    forget_cached_source_info();
}

void mi_cmd_inferior_tty_set(const mi_parsed_command& command)
{
    set_inferior_io_terminal(command.argv.empty() ? "" : command.argv[0]);
}

void mi_cmd_inferior_tty_show(const mi_parsed_command& command)
{
    require_no_arguments(command);
    if (!get_inferior_io_terminal().empty())
        current_uiout->field_string("inferior_tty_terminal", get_inferior_io_terminal());
}

void mi_cmd_file_list_exec_source_file(const mi_parsed_command& command)
{
    require_no_arguments(command);
    set_default_source_symtab_and_line();
    const sal_record position = current_source_sal();
    if (!position.symtab)
        throw_formatted_error("-file-list-exec-source-file: No symtab");
    current_uiout->field_int("line", position.line);
    print_file_names(position.symtab->filename, symtab_to_fullname(position.symtab));
    current_uiout->field_int("macro-info", position.symtab->macro_table != nullptr);
}

void mi_cmd_file_list_exec_source_files(const mi_parsed_command& command)
{
    require_no_arguments(command);
    const auto print_entry = [](const char* name, const char* full_name) {
        ui_out_tuple entry(*current_uiout);
        print_file_names(name, full_name);
    };
    ui_out_list files(*current_uiout, "files");
    for (const objfile* file : current_objfiles())
        for (symtab* source : file->all_symtabs())
            print_entry(source->filename, symtab_to_fullname(source));
    map_partial_symbol_filenames(print_entry, true);
}

void mi_cmd_symbol_list_lines(const mi_parsed_command& command)
{
    if (command.argv.size() != 1)
        throw_formatted_error("-symbol-list-lines: Usage: SOURCE_FILENAME");
    const symtab* source = lookup_symtab(command.argv[0]);
    if (!source)
        throw_formatted_error("-symbol-list-lines: Unknown source file name.");

    ui_out& out = *current_uiout;
    ui_out_list lines(out, "lines");
    for (const linetable_entry& row : source->linetable) {
        ui_out_tuple entry(out);
        out.field_address(objfile_arch(source->objfile), "pc", row.pc);
        out.field_int("line", row.line);
    }
}

void mi_cmd_target_file_put(const mi_parsed_command& command)
{
    const auto names = file_operands(command, 2, "LOCAL_FILE REMOTE_FILE");
    remote_file_put(names[0], names[1], false);
}

void mi_cmd_target_file_get(const mi_parsed_command& command)
{
    const auto names = file_operands(command, 2, "REMOTE_FILE LOCAL_FILE");
    remote_file_get(names[0], names[1], false);
}

void mi_cmd_target_file_delete(const mi_parsed_command& command)
{
    remote_file_delete(file_operands(command, 1, "REMOTE_FILE")[0], false);
}

void mi_cmd_info_os(const mi_parsed_command& command)
{
    if (command.argv.size() > 1)
        throw_formatted_error("Usage: -info-os [INFOTYPE]");
    info_os_data_command(command.argv.empty() ? "" : command.argv[0], false);
}

} // namespace kiv

// What an inferior's next process is started with: its arguments, terminal, environment and search path.
#include "cli/completer.h"
#include "cli/help.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "run/internal.h"
#include "symtab/source_path.h"
#include "ui/output.h"
#include "ui/query.h"
#include "utility/text.h"

namespace kiv {

namespace {

// The settings only pass through these: each inferior has values of its own.
std::string args_setting;
std::string terminal_setting;

// Looked up afresh at each call, so the commands below work on the inferior that is current when
// they run.
environment& program_environment()
{
    return current_inferior()->environment;
}

std::string shell_word(std::string_view text)
{
    constexpr std::string_view special = "\"!#$&*()\\|[]{}<>?'`~^; \t";
    // Without the quotes an empty word would vanish when the shell splits the line, and later
    // arguments would move up one place.
    std::string word = text.empty() ? "''" : "";
    for (const char c : text) {
        if (c == '\n') {
            word += "'\n'"; // a backslash would join the lines
            continue;
        }
        if (special.find(c) != std::string_view::npos)
            word += '\\';
        word += c;
    }
    return word;
}

std::string join_shell_arguments(std::span<const std::string> words)
{
    std::vector<std::string> quoted;
    for (const std::string& word : words)
        quoted.push_back(shell_word(word));
    return join_texts(quoted, " ");
}

// With no name, lists the entries as stored. A variable with an empty value is still shown, with
// nothing behind the equals sign; only an absent one is called not defined.
void show_environment_command(std::string_view name, bool)
{
    if (name.empty())
        for (const std::string& entry : environment_vector(program_environment()))
            filtered_printf("%s\n", entry);
    else if (const std::optional<std::string_view> text = get_in_environ(program_environment(), name))
        filtered_printf("%s = %s\n", name, *text);
    else
        filtered_printf("Environment variable \"%s\" not defined.\n", name);
}

// NAME VALUE, NAME=VALUE or NAME = VALUE.
void set_environment_command(std::string_view args, bool)
{
    if (args.empty())
        error_missing_argument("environment variable and value");
    // The name ends at the first equals sign or space. For FOO = a=b it is FOO, and the steps
    // below drop the blanks and that one sign, which leaves a=b as the value.
    const std::string_view name = remove_trailing_blanks(take_while(args, [](char c) { return c != '=' && c != ' '; }));
    if (name.empty())
        error_missing_argument("environment variable to set");
    args = skip_blanks(args);
    consume_prefix(args, "=");
    args = skip_blanks(args);
    // Not an error: the variable is still set below, with an empty value, which differs from
    // unsetting it.
    if (args.empty())
        filtered_printf("Setting environment variable \"%s\" to null value.\n", name);
    environment_set(program_environment(), name, args);
}

// Without a name the whole environment is emptied. The question is asked only when the command
// comes from the terminal; otherwise it goes ahead unasked.
void unset_environment_command(std::string_view name, bool from_tty)
{
    if (!name.empty())
        environment_unset(program_environment(), name);
    else if (!from_tty || query_user("Delete all environment variables? "))
        program_environment() = {};
}

void unset_command(std::string_view, bool)
{
    filtered_printf("\"unset\" must be followed by the name of an unset subcommand.\n");
    help_list(unsetlist, "unset ", command_class::none, *std_out_stream);
}

// A view into the current inferior's PATH entry, or an empty one if PATH is unset. It must not be
// kept across a change to the environment.
std::string_view search_path()
{
    return get_in_environ(program_environment(), "PATH").value_or("");
}

void show_paths_command(std::string_view, bool)
{
    filtered_printf("Executable and object file path: %s\n", search_path());
}

void path_command(std::string_view directories, bool from_tty)
{
    // Repeating the command with an empty line would add the same directories again.
    cancel_command_repeat();
    // A copy, since add_path_list edits a string in place and the entry behind the view is
    // replaced afterwards.
    std::string path(search_path());
    add_path_list(directories, path);
    environment_set(program_environment(), "PATH", path);
    if (from_tty)
        show_paths_command({}, from_tty);
}

void register_run_settings()
{
    // after_set hands the new text to the current inferior, and before_show fetches that
    // inferior's text first, so that a value left over from another inferior is not shown.
    const setting_commands args = add_setshow_optional_filename_cmd(
        args_setting, {.name = "args",
                       .category = command_class::running,
                       .set_doc = "Set argument list to give program being debugged when it is started.",
                       .show_doc = "Show argument list to give program being debugged when it is started.",
                       .help_doc = "Follow this command with any number of args, to be passed to the program.",
                       .after_set = [](bool) { set_inferior_args(args_setting); },
                       .before_show = [] { args_setting = get_inferior_args(); }});
    set_cmd_completer(args.set, filename_completer);
    add_setshow_filename_cmd(terminal_setting,
                             {.name = "inferior-tty",
                              .category = command_class::running,
                              .set_doc = "Set terminal for future runs of program being debugged.",
                              .show_doc = "Show terminal for future runs of program being debugged.",
                              .help_doc = "Usage: set inferior-tty /dev/pts/1",
                              .show_format = "Terminal for future runs of program being debugged is \"%s\".\n",
                              .after_set = [](bool) { set_inferior_io_terminal(terminal_setting); },
                              .before_show = [] { terminal_setting = get_inferior_io_terminal(); }});
    add_top_alias("tty", "set inferior-tty", command_class::aliases, false);
}

} // namespace

void set_inferior_args(std::string_view args)
{
    current_inferior()->args = args;
}

// For arguments that are already split into words. The stored form is one line in shell syntax, so
// the words are quoted and joined first.
void set_inferior_argv(std::span<const std::string> words)
{
    set_inferior_args(join_shell_arguments(words));
}

// A reference into the current inferior, not a copy: it stays with that inferior even if another
// becomes current, and it shows later changes.
const std::string& get_inferior_args()
{
    return current_inferior()->args;
}

void set_inferior_io_terminal(std::string_view name)
{
    current_inferior()->terminal = name;
}

const std::string& get_inferior_io_terminal()
{
    return current_inferior()->terminal;
}

void register_environment_commands()
{
    register_run_settings();
    add_prefix_cmd("unset", command_class::none, unset_command, "Complement to certain \"set\" commands.", unsetlist,
                   "unset ", false, cmdlist);

    const std::string next_run = "This does not affect the program until the next \"run\" command.";
    const std::string path_help = "$cwd in the path means the current working directory.\n"
                                  "This path is equivalent to the $PATH shell variable.  It is a list of\n"
                                  "directories, separated by colons.  These directories are searched to find\n"
                                  "fully linked executable files and separately compiled object files as needed.";
    // The three environment commands share a name and are told apart by the list that each is put
    // in. None of the commands in this loop offers completions, while path below completes file
    // names.
    for (cmd_list_element* command : {
             add_cmd("environment", command_class::none, show_environment_command,
                     "The environment to give the program, or one variable's value.\n"
                     "With an argument VAR, only the value of that variable is shown.",
                     showlist),
             add_cmd("environment", command_class::running, set_environment_command,
                     "Set environment variable value to give the program.\n"
                     "Arguments are VAR VALUE where VAR is variable name and VALUE is value.\n"
                     "VALUES of environment variables are uninterpreted strings.\n" +
                         next_run,
                     setlist),
             add_cmd("environment", command_class::running, unset_environment_command,
                     "Cancel environment variable VAR for the program.\n" + next_run, unsetlist),
             add_cmd("paths", command_class::none, show_paths_command,
                     "Current search path for finding object files.\n" + path_help, showlist),
         })
        set_cmd_completer(command, completer_noop);
    set_cmd_completer(
        add_top_command("path", command_class::files, path_command,
                        "Add directory DIR(s) to beginning of search path for object files.\n" + path_help),
        filename_completer);
}

} // namespace kiv

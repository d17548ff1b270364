// Finding and running the command script that belongs to an object file, and the "auto-load" commands.
#include "symtab/auto_load.h"

#include "cli/command_file.h"
#include "cli/completer.h"
#include "cli/setting.h"
#include "common/catchers.h"
#include "common/observers.h"
#include "common/paths.h"
#include "run/program_space.h"
#include "symtab/name_filter.h"
#include "symtab/objfile.h"
#include "symtab/safe_path.h"
#include "ui/ui_out.h"
#include "utility/file_name.h"
#include "utility/text.h"

#include <algorithm>
#include <cstdio>
#include <map>

namespace kiv {

// Finds the command script named after an object file, runs it if its place is allowed, and keeps
// for each program space a record of what was found. A new object file arrives through an observer
// and passes the global switch, then the switch for scripts, before the search starts. The search
// tries the script beside the program first and then the same path below each scripts directory;
// the first file that opens wins. The safe-path check comes after that and decides only whether
// the script runs, so a refused one still shows in the "info auto-load" list. The set, show and
// info commands share the settings and the record kept here.
bool global_auto_load = true;
bool auto_load_local_kivinit = true;
// While this is empty, "info auto-load local-kivinit" reports that no file was found and does not
// look at the loaded flag.
std::string auto_load_local_kivinit_pathname;
bool auto_load_local_kivinit_loaded = false;

namespace {

// Added to the whole file name, extension included: /usr/bin/prog gives /usr/bin/prog-kiv.kiv.
constexpr std::string_view script_suffix = "-kiv.kiv";

bool auto_load_kiv_scripts = true;
std::string auto_load_dir(default_auto_load_directories);

// The scripts that were found for a program space, and whether each was safe to run.
using loaded_scripts = std::map<std::string, bool>;
// The records hang on the program space, so each one lists and clears its scripts without touching
// those of another.
const data_key<program_space, loaded_scripts> loaded_scripts_key;

// The subcommands of the three "auto-load" prefixes. info_auto_load_command walks the last one, so
// a command added to it also becomes part of the plain "info auto-load" output.
command_list auto_load_setlist, auto_load_showlist, auto_load_infolist;

// Loading

std::optional<open_script> try_script(const std::string& name)
{
    // A name that may not be opened as a file and one that fails to open both give a null stream,
    // and the search moves on to the next place. The "e" in the mode closes the descriptor on
    // exec, so started programs do not inherit it.
    file_ptr stream(may_open_as_file(name) ? std::fopen(name.c_str(), "re") : nullptr);
    trace_auto_load("Attempted file \"%s\" %s.", name, stream ? "exists" : "does not exist");
    if (!stream)
        return std::nullopt;
    // The stream goes along with the name, so the script that is later run is read from the file
    // opened here, and the file is not opened a second time.
    return open_script{std::move(stream), name};
}

// `program` is absolute. Its script is beside it, or at the same path below a scripts directory.
std::optional<open_script> find_script(std::string_view program)
{
    // As the program's path is absolute, this name begins with a slash and can be joined to a
    // directory as it is: /opt/scripts and /usr/bin/prog-kiv.kiv make
    // /opt/scripts/usr/bin/prog-kiv.kiv.
    std::string name = string_printf("%s%s", program, script_suffix);
    if (std::optional<open_script> script = try_script(name))
        return script;
    // Expanded anew for each search that gets this far, so a changed setting counts from the next
    // object file on.
    std::vector<std::string> directories = expand_auto_load_directories(auto_load_dir);
    trace_auto_load("Searching 'set auto-load scripts-directory' path \"%s\".", auto_load_dir);
    for (const std::string& directory : directories)
        if (std::optional<open_script> script = try_script(directory + name))
            return script;
    return std::nullopt;
}

std::optional<open_script> find_script_of(const objfile* file)
{
    constexpr std::string_view executable_suffix = ".exe";
    // find_script relies on an absolute path, both to look beside the program and to join the path
    // to a directory.
    std::string program = real_path_copy(file->name);
    std::optional<open_script> script = find_script(program);
    // The full name has precedence: for /bin/prog.EXE the search is for /bin/prog.EXE-kiv.kiv, and
    // only if that is nowhere for /bin/prog-kiv.kiv. The length test leaves a path that is nothing
    // but the suffix unstripped, as it would become empty.
    if (script || program.size() <= executable_suffix.size() || !lower_cased(program).ends_with(executable_suffix))
        return script;
    program.resize(program.size() - executable_suffix.size());
    trace_auto_load("Stripped .exe suffix, retrying with \"%s\".", program);
    return find_script(program);
}

void source_command_script_for_objfile(const objfile* file, const open_script& script)
{
    bool safe = file_is_auto_load_safe(
        script.full_name,
        string_printf("auto-load: Loading canned sequences of commands script \"%s\" for objfile \"%s\".\n",
                      script.full_name, file->name));
    // Recorded before the run and whatever the verdict, so "Yes" in the list means that the script
    // was allowed to run, not that it ended without error. A name already recorded keeps its first
    // entry; the script itself is run again if another object file leads to it.
    loaded_scripts_key.get_or_create(current_program_space).emplace(script.full_name, safe);
    // Errors from the script are caught here, so that a faulty one does not break off the loading
    // of the object file.
    if (safe)
        catch_errors([&] { script_from_file(script.stream.get(), script.full_name); }, "", catch_mask::all);
}

void auto_load_new_objfile(objfile* file)
{
    // A call without a file drops the records of the current program space, and its list starts
    // empty again.
    if (file)
        load_auto_scripts_for_objfile(file);
    else
        loaded_scripts_key.clear(current_program_space);
}

// "info auto-load"

void list_scripts(std::string_view pattern, bool start_new_line)
{
    cancel_command_repeat();
    name_filter filter(pattern);
    // A copy, since the filter below erases what does not match and must not remove it from the
    // program space's record.
    loaded_scripts scripts = loaded_scripts_key.get_or_create(current_program_space);
    std::erase_if(scripts, [&](const auto& script) { return !filter.accepts(script.first); });

    ui_out& out = *current_uiout;
    if (start_new_line && !scripts.empty())
        out.text("\n");
    {
        // The table wants its row count up front, which is why the filtering is done first. The
        // block around it ends the table before any of the messages below is printed.
        ui_out_table table(out, 2, static_cast<int>(scripts.size()), "AutoLoadedScriptsTable");
        out.table_header(7, ui_align::left, "loaded", "Loaded");
        out.table_header(70, ui_align::left, "script", "Script");
        out.table_body();
        for (const auto& [name, loaded] : scripts) {
            ui_out_tuple row(out);
            out.field_string("loaded", loaded ? "Yes" : "No");
            out.field_string("script", name);
            out.text("\n");
        }
    }
    // With no rows the message depends on the pattern: without one there are no scripts at all,
    // with one there may be others that it did not match.
    if (scripts.empty() && pattern.empty())
        out.message("No auto-load scripts.\n");
    else if (scripts.empty())
        out.message("No auto-load scripts matching %s.\n", pattern);
}

void info_auto_load_scripts_command(std::string_view args, bool)
{
    list_scripts(args, false);
}

void info_auto_load_local_kivinit_command(std::string_view, bool)
{
    if (auto_load_local_kivinit_pathname.empty())
        filtered_printf("Local .kivinit file was not found.\n");
    else
        filtered_printf("Local .kivinit file \"%s\" has %sbeen loaded.\n", auto_load_local_kivinit_pathname,
                        auto_load_local_kivinit_loaded ? "" : "not ");
}

void info_auto_load_command(std::string_view, bool from_tty)
{
    ui_out& out = *current_uiout;
    ui_out_tuple all(out, "infolist");
    for (const auto& command : auto_load_infolist) {
        ui_out_tuple option(out, "option");
        out.field_string("name", command->name);
        out.text(":  ");
        // Called directly and not through cmd_func, to ask for a line break after the "name:  "
        // label. The table then starts on its own line, while "No auto-load scripts." stays on the
        // label's line, because list_scripts breaks the line only when it has rows.
        if (command->handler == info_auto_load_scripts_command)
            list_scripts("", true);
        else
            cmd_func(*command, "", from_tty);
    }
}

// Settings

void set_auto_load_command(std::string_view args, bool)
{
    auto is_abbreviated = [&](std::string_view word) { return word.starts_with(args); };
    // The argument may be any beginning of the four words: "of", "n" and "dis" are accepted, "on"
    // is not. An empty argument begins every word and so has to be turned away first. The error
    // leaves the settings as they were.
    if (args.empty() ||
        std::ranges::none_of(std::initializer_list<std::string_view>{"off", "0", "no", "disable"}, is_abbreviated))
        throw_formatted_error("Valid is only global 'set auto-load no'; otherwise check the auto-load sub-commands.");
    // Switches off the two settings of this prefix; global_auto_load is separate and keeps its
    // value.
    auto_load_kiv_scripts = auto_load_local_kivinit = false;
}

void show_auto_load_command(std::string_view, bool from_tty)
{
    cmd_show_list(auto_load_showlist, from_tty, "");
}

void apply_scripts_directory(bool)
{
    // Runs after the setting has been stored, so setting an empty list brings back the default.
    if (auto_load_dir.empty())
        auto_load_dir = default_auto_load_directories;
}

void apply_safe_path(bool)
{
    if (auto_load_safe_path.empty())
        auto_load_safe_path = default_auto_load_directories;
    // Must follow the reset above, so that the directories are worked out from the default and not
    // from the empty value.
    update_safe_path_directories();
}

void show_safe_path(ui_file& stream, std::string_view path)
{
    // A path made up of nothing but slashes and colons, such as "/" or "/:/", stands for any
    // directory. In "/usr" the "u" is found, and the list is printed as it is.
    if (path.find_first_not_of(":/") == path.npos)
        filtered_fprintf(stream, "Auto-load files are safe to load from any directory.\n");
    else
        filtered_fprintf(stream, "List of directories from which it is safe to auto-load files is %s.\n", path);
}

void add_auto_load_safe_path_command(std::string_view args, bool)
{
    if (args.empty())
        throw_formatted_error("Directory argument required.\n"
                              "Use 'set auto-load safe-path /' for disabling the auto-load safe-path security.");
    // The argument is added as typed: "/b" after "/a" gives "/a:/b", and "/b:/c" adds two entries
    // at once. This does not go through the setting's own hook, hence the explicit update on the
    // next line.
    string_appendf(auto_load_safe_path, ":%s", args);
    update_safe_path_directories();
}

void register_commands()
{
    // The set handler reads its argument, as in "set auto-load no"; the show and info handlers
    // ignore theirs and go through their lists.
    add_prefix_cmd("auto-load", command_class::internals, set_auto_load_command,
                   "Auto-loading specific settings.\n"
                   "Configure various auto-load-specific variables such as\n"
                   "automatic loading of Python scripts.",
                   auto_load_setlist, "set auto-load ", true, setlist);
    add_prefix_cmd("auto-load", command_class::internals, show_auto_load_command,
                   "Show auto-loading specific settings.\n"
                   "Show configuration of various auto-load-specific variables such as\n"
                   "automatic loading of Python scripts.",
                   auto_load_showlist, "show auto-load ", false, showlist);
    add_prefix_cmd("auto-load", command_class::status, info_auto_load_command,
                   "Print current status of auto-loaded files.\n"
                   "Print whether various files like Python scripts or .kivinit files have been\n"
                   "found and/or loaded.",
                   auto_load_infolist, "info auto-load ", false, infolist);

    add_cmd("kiv-scripts", command_class::status, info_auto_load_scripts_command,
            "Print the list of automatically loaded sequences of commands.\nUsage: info auto-load kiv-scripts [REGEXP]",
            auto_load_infolist);
    add_cmd("local-kivinit", command_class::status, info_auto_load_local_kivinit_command,
            "Print whether current directory .kivinit file has been loaded.\nUsage: info auto-load local-kivinit",
            auto_load_infolist);
    set_cmd_completer(
        add_top_command("add-auto-load-safe-path", command_class::support, add_auto_load_safe_path_command,
                        "Add entries to the list of directories from which it is safe to auto-load files.\n"
                        "See the commands 'set auto-load safe-path' and 'show auto-load safe-path' to\n"
                        "access the current full list setting."),
        filename_completer);
}

void register_settings()
{
    // Puts a setting under both "set auto-load" and "show auto-load", whose prefixes
    // register_commands has set up by then.
    constexpr setting_lists auto_load_settings{&auto_load_setlist, &auto_load_showlist};
    add_setshow_boolean_cmd(
        auto_load_kiv_scripts,
        {.name = "kiv-scripts",
         .category = command_class::support,
         .lists = auto_load_settings,
         .set_doc = "Enable or disable auto-loading of canned sequences of commands scripts.",
         .show_doc = "Show whether auto-loading of canned sequences of commands scripts is enabled.",
         .help_doc = "If enabled, canned sequences of commands are loaded when the debugger reads\n"
                     "an executable or shared library.\n"
                     "This options has security implications for untrusted inferiors.",
         .show_format = "Auto-loading of canned sequences of commands scripts is %s.\n"});
    add_setshow_boolean_cmd(auto_load_local_kivinit,
                            {.name = "local-kivinit",
                             .category = command_class::support,
                             .lists = auto_load_settings,
                             .set_doc = "Enable or disable auto-loading of .kivinit script in current directory.",
                             .show_doc = "Show whether auto-loading .kivinit script in current directory is enabled.",
                             .help_doc = "If enabled, canned sequences of commands are loaded when debugger starts\n"
                                         "from .kivinit file in current directory.  Such files are deprecated,\n"
                                         "use a script associated with inferior executable file instead.\n"
                                         "This options has security implications for untrusted inferiors.",
                             .show_format = "Auto-loading of .kivinit script from current directory is %s.\n"});
    add_setshow_optional_filename_cmd(
        auto_load_dir, {.name = "scripts-directory",
                        .category = command_class::support,
                        .lists = auto_load_settings,
                        .set_doc = "Set the list of directories from which to load auto-loaded scripts.",
                        .show_doc = "Show the list of directories from which to load auto-loaded scripts.",
                        .help_doc = "Automatically loaded KIV scripts (named OBJFILE-kiv.kiv) are located in one\n"
                                    "of the directories listed by this option.\n"
                                    "This option is ignored for the kinds of scripts having 'set auto-load ... off'.\n"
                                    "Directories listed here need to be present also in the 'set auto-load safe-path'\n"
                                    "option.",
                        .show_format = "List of directories from which to load auto-loaded scripts is %s.\n",
                        .after_set = apply_scripts_directory});
    // Shown by a function instead of a fixed format, because the wording changes when the path
    // allows any directory. The hook after setting rebuilds the directories, which the scripts
    // directory does not need since find_script expands it on use.
    add_setshow_optional_filename_cmd(
        auto_load_safe_path,
        {.name = "safe-path",
         .category = command_class::support,
         .lists = auto_load_settings,
         .set_doc = "Set the list of files and directories that are safe for auto-loading.",
         .show_doc = "Show the list of files and directories that are safe for auto-loading.",
         .help_doc = "Various files loaded automatically for the 'set auto-load ...' options must\n"
                     "be located in one of the directories listed by this option.  Warning will be\n"
                     "printed and file will not be used otherwise.\n"
                     "You can mix both directory and filename entries.\n"
                     "Setting this parameter to an empty list resets it to its default value.\n"
                     "Setting this parameter to '/' (without the quotes) allows any file\n"
                     "for the 'set auto-load ...' options.  Each path entry can be also shell\n"
                     "wildcard pattern; '*' does not match directory separator.\n"
                     "This option is ignored for the kinds of files having 'set auto-load ... off'.\n"
                     "This options has security implications for untrusted inferiors.",
         .show_function = show_safe_path,
         .after_set = apply_safe_path});
    // Belongs to the debug settings and not to the auto-load lists, so "show auto-load" does not
    // include it.
    add_setshow_boolean_cmd(
        debug_auto_load, {.name = "auto-load",
                          .category = command_class::internals,
                          .lists = debug_settings,
                          .set_doc = "Set auto-load verifications debugging.",
                          .show_doc = "Show auto-load verifications debugging.",
                          .help_doc = "When non-zero, debugging output for files of 'set auto-load ...'\nis displayed.",
                          .show_format = "Debugging output for files of 'set auto-load ...' is %s.\n"});
}

} // namespace

void auto_load_objfile_scripts(objfile* file)
{
    // This is the switch for scripts alone. The global one is tested in
    // load_auto_scripts_for_objfile, so a direct call here goes ahead even when that is off.
    if (!auto_load_kiv_scripts)
        return;
    if (std::optional<open_script> script = find_script_of(file))
        source_command_script_for_objfile(file, *script);
}

void load_auto_scripts_for_objfile(objfile* file)
{
    if (global_auto_load)
        auto_load_objfile_scripts(file);
}

void _initialize_auto_load()
{
    observer_attach_new_objfile(auto_load_new_objfile);
    // The directories are worked out again when the data directory changes, without waiting for
    // the setting to be touched.
    observer_attach_kiv_datadir_changed(update_safe_path_directories);
    register_commands();
    register_settings();
    // Works out the directories for the initial path, so that they are ready before any command
    // changes the setting.
    update_safe_path_directories();
}

} // namespace kiv

#include "top/startup.h"

#include "breakpoint/stop_chain.h"
#include "cli/command.h"
#include "cli/command_file.h"
#include "cli/execute.h"
#include "cli/history.h"
#include "cli/shell.h"
#include "cli/statistics.h"
#include "common/catchers.h"
#include "common/options.h"
#include "common/paths.h"
#include "common/scope_guard.h"
#include "ruk/error.h"
#include "run/execution_commands.h"
#include "run/inferior.h"
#include "symtab/auto_load.h"
#include "symtab/objfile.h"
#include "symtab/source_path.h"
#include "symtab/symbol_file.h"
#include "target/core_file.h"
#include "target/exec.h"
#include "top/command_line_options.h"
#include "top/interpreter.h"
#include "top/notices.h"
#include "top/quit.h"
#include "ui/output.h"
#include "ui/ui_out.h"
#include "utility/file_name.h"
#include "utility/text.h"

#include <cerrno>
#include <clocale>
#include <sys/stat.h>
#include <unistd.h>

namespace kiv {
namespace {

bool is_directory(const std::string& path)
{
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// Follows an installation that was moved as a whole.
std::string relocate_directory(std::string_view configured)
{
    const std::optional<std::string> moved = make_relative_prefix(program_name, "/usr/local/bin", configured);
    return resolve_real_path(moved && is_directory(*moved) ? *moved : configured);
}

void find_directories()
{
    if (std::optional<std::string> directory = ask_current_directory())
        working_directory = std::move(*directory);
    else
        unfiltered_fprintf(*std_err_stream, "%s: warning: error finding working directory: %s\n", program_name,
                           system_error_text(errno));
    debug_file_directory = relocate_directory("/usr/local/lib/debug");
    data_directory = relocate_directory("/usr/local/share/kiv");
}

struct init_files {
    std::optional<std::string> home;
    std::optional<std::string> local;
};

// In the home directory the one file counts as the home file.
init_files find_init_files()
{
    init_files found;
    if (const char* home = std::getenv("HOME"))
        if (std::string path = string_printf("%s/%s", home, init_file_name); access(path.c_str(), F_OK) == 0)
            found.home = std::move(path);
    if (access(init_file_name, F_OK) == 0 && !(found.home && is_same_file(*found.home, init_file_name)))
        found.local = init_file_name;
    return found;
}

// A step whose failure is reported and does not keep the next from being tried.
bool attempt(command_handler command, std::string_view args, bool from_tty = !batch_mode)
{
    return catch_command_errors(command, args, from_tty, catch_mask::all);
}

// A command line given with -ex is a command line like a typed one: a stop that it causes runs the breakpoint's
// commands, or "kiv -batch -ex run" would leave a dynamic printf's program halted at its first hit.
void execute_startup_command_line(std::string_view line, bool from_tty)
{
    execute_command_line(line, from_tty);
    bpstat_run_breakpoint_commands();
}

class startup {
public:
    explicit startup(command_line_options options) : options_(std::move(options)), init_files_(find_init_files()) {}

    void run()
    {
        initialize_debugger();
        if (options_.program_arguments)
            set_inferior_argv(*options_.program_arguments);
        answer_questions_about_usage();
        install_interpreter();

        // Until the program is loaded, a warning may well interrupt a line.
        warning_prefix = "\nwarning: ";
        if (init_files_.home && !options_.no_init_files) {
            const scoped_restore<ui_out*> console(current_uiout, user_command_output());
            attempt(source_script, *init_files_.home, false);
        }
        run_commands(true);
        change_directories();
        load_program_and_its_scripts();
        run_commands(false);
        init_history();
        if (batch_mode && unreadable_command_file_)
            force_quit_with_status(1, false);
        if (batch_mode)
            force_quit({}, false);
    }

private:
    void answer_questions_about_usage() const
    {
        if (options_.print_version)
            print_banner("");
        else if (options_.print_help)
            print_help();
        else
            return;
        exit_with_hook(0);
    }

    static void print_banner(std::string_view ending)
    {
        print_version_banner(*std_out_stream);
        filtered_printf("%s\n", ending);
        std_out_stream->flush();
    }

    void print_help() const
    {
        print_option_help(*std_out_stream);
        unfiltered_puts("\nAt startup, KIV reads the following init files and executes their commands:\n");
        if (init_files_.home)
            unfiltered_printf("   * user-specific init file: %s\n", *init_files_.home);
        if (init_files_.local)
            unfiltered_printf("   * local init file (see also 'set auto-load local-kivinit'): ./%s\n",
                              *init_files_.local);
        unfiltered_puts("\nFor more information, type \"help\" from within KIV, or consult the\n"
                        "KIV manual (available as on-line info or a printed manual).\n");
        unfiltered_printf("Report bugs to \"%s\".\n\n", bug_report_address());
    }

    void install_interpreter() const
    {
        // The oldest front ends expect the banner as plain text, ahead of any record.
        const bool banner_first = interpreter_name == "mi1";
        const std::string_view ending = options_.symbol_file ? ".." : "";
        if (!options_.quiet_startup && banner_first)
            print_banner(ending);
        interp* interpreter = interp_lookup(interpreter_name);
        if (!interpreter)
            throw_formatted_error("Interpreter `%s' unrecognized", interpreter_name);
        interp_set(*interpreter, true);
        if (!options_.quiet_startup && !banner_first)
            print_banner(ending);
    }

    // Under the machine interface, the command lines and files that the user gives are console commands, as one typed
    // at its prompt is: what they print goes out as console text, not into the next result or stop record.
    static ui_out* user_command_output()
    {
        return top_level_is_mi_like() ? &interp_lookup("console")->uiout() : current_uiout;
    }

    void run_commands(bool before_loading)
    {
        const scoped_restore<ui_out*> console(current_uiout, user_command_output());
        for (const startup_command& command : options_.commands) {
            if (command.before_loading != before_loading)
                continue;
            if (command.is_file)
                catch_errors([&] { source_command_file(command.text); }, "", catch_mask::all);
            else
                attempt(execute_startup_command_line, command.text);
        }
    }

    // The user named the file, so one that cannot be read is reported even in batch mode, and fails the session there.
    void source_command_file(const std::string& name)
    {
        const std::optional<open_script> script = find_and_open_script(name, false);
        if (!script) {
            unreadable_command_file_ = true;
            raise_error_with_errno(name);
        }
        source_open_script(script->stream.get(), name);
    }

    void change_directories() const
    {
        if (options_.new_directory)
            attempt(cd_command, *options_.new_directory, false);
        for (const std::string& directory : options_.source_directories)
            attempt(directory_command, directory, false);
    }

    // The local init file comes before the program's scripts, and may say that they are not to be loaded.
    void load_program_and_its_scripts() const
    {
        {
            scoped_restore no_scripts_yet(global_auto_load, false);
            load_program();
            open_core_or_process();
            if (options_.terminal)
                set_inferior_io_terminal(*options_.terminal);
            warning_prefix = "warning: ";
            read_local_init_file();
        }
        const scoped_restore<ui_out*> console(current_uiout, user_command_output());
        for (std::size_t i = 0; i < current_objfiles().size(); ++i)
            catch_errors([&] { load_auto_scripts_for_objfile(current_objfiles()[i]); }, "", catch_mask::all);
    }

    void load_program() const
    {
        // One file that cannot be opened is worth one message, and so is each fault of one that can.
        const ruk_reports_once reports;
        const bool failed = options_.executable && !attempt(exec_file_load, *options_.executable);
        if (options_.symbol_file && !(failed && options_.symbol_file == options_.executable))
            attempt(symbol_file_add_main, *options_.symbol_file);
    }

    void open_core_or_process() const
    {
        const std::optional<std::string>& either = options_.process_or_core;
        if (options_.core_file && options_.process)
            throw_formatted_error("Can't attach to process and specify a core file at the same time.");
        if (options_.core_file)
            attempt(core_file_command, *options_.core_file);
        else if (options_.process)
            attempt(attach_command, *options_.process);
        else if (either && !(is_digit(char_at(*either)) && attempt(attach_command, *either)))
            attempt(core_file_command, *either);
    }

    void read_local_init_file() const
    {
        if (!init_files_.local)
            return;
        const std::string& name = *init_files_.local;
        auto_load_local_kivinit_pathname = real_path_copy(name);
        if (options_.no_init_files || !auto_load_local_kivinit ||
            !file_is_auto_load_safe(name, string_printf("auto-load: Loading .kivinit file \"%s\".\n", name)))
            return;
        auto_load_local_kivinit_loaded = true;
        // By its full name: the check has vouched for this file, not for one of that name along the source path.
        const scoped_restore<ui_out*> console(current_uiout, user_command_output());
        attempt(source_script, auto_load_local_kivinit_pathname, false);
    }

    command_line_options options_;
    init_files init_files_;
    bool unreadable_command_file_ = false;
};

void main_startup(std::vector<std::string> arguments)
{
    scoped_command_stats statistics(scoped_command_stats::subject::startup);
    std::setlocale(LC_CTYPE, ""); // for the line editor
    program_name = arguments.front();
    interpreter_name = "console";
    find_directories();
    startup(parse_command_line(std::move(arguments))).run();
}

// The loop returns when input has ended. If the user then refuses to quit, it is started again.
void main_command_loop()
{
    interp_async_mode = true;
    current_interpreter()->command_loop();
    quit_command({}, true);
}

} // namespace

int kiv_main(std::vector<std::string> arguments)
{
    if (arguments.empty())
        arguments.emplace_back("kiv");
    if (!catch_errors([&] { main_startup(std::move(arguments)); }, "", catch_mask::all))
        return 1;
    while (true)
        catch_errors(main_command_loop, "", catch_mask::all);
}

} // namespace kiv

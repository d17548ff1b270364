#include "cli/builtin_commands.h"

#include "cli/alias.h"
#include "cli/command_file.h"
#include "cli/completer.h"
#include "cli/help.h"
#include "cli/history.h"
#include "cli/input.h"
#include "cli/lookup.h"
#include "cli/script.h"
#include "cli/setting.h"
#include "cli/shell.h"
#include "cli/trace.h"
#include "cli/user_command.h"
#include "common/observers.h"
#include "common/options.h"
#include "top/notices.h"
#include "top/quit.h"
#include "ui/output.h"
#include "utility/text.h"

namespace kiv {
namespace {

using enum command_class;

void echo_command(std::string_view args, bool)
{
    while (true) {
        filtered_puts(take_front(args, args.find('\\')));
        if (!consume_prefix(args, "\\") || args.empty())
            break;
        if (const std::optional<int> c = read_argument_escape(args))
            filtered_putchar(static_cast<char>(*c));
    }
    set_wrap_point("");
    std_out_stream->flush();
}

void info_command(std::string_view, bool)
{
    unfiltered_puts("\"info\" must be followed by the name of an info command.\n");
    help_list(infolist, "info ", none, *std_out_stream);
}

void show_command(std::string_view, bool from_tty)
{
    cmd_show_list(showlist, from_tty, "");
}

void set_debug_command(std::string_view, bool)
{
    unfiltered_puts("\"set debug\" must be followed by the name of a debug subcommand.\n");
    help_list(setdebuglist, "set debug ", none, *std_out_stream);
}

void show_debug_command(std::string_view, bool from_tty)
{
    cmd_show_list(showdebuglist, from_tty, "");
}

void show_version_command(std::string_view, bool)
{
    print_version_banner(*std_out_stream);
    filtered_puts("\n");
}

void dont_repeat_command_handler(std::string_view, bool)
{
    saved_command_line.clear();
}

// The setting's own documentation is verbose when it is on.
void set_verbose(bool)
{
    const char* subject = info_verbose ? "verbose printing of informational messages" : "verbosity";
    for (const auto& [list, verb] : {std::pair(&setlist, "Set"), std::pair(&showlist, "Show")})
        for (const auto& command : *list)
            if (command->name == "verbose")
                command->doc = string_printf("%s %s.", verb, subject);
}

void show_info_verbose(ui_file& stream, std::string_view state)
{
    if (info_verbose)
        filtered_fprintf(stream, "Verbose printing of informational messages is %s.\n", state);
    else
        filtered_fprintf(stream, "Verbosity is %s.\n", state);
}

void register_help_classes()
{
    const auto add_class = [](const char* name, command_class category, const char* doc) {
        add_top_command(name, category, nullptr, doc);
    };
    add_class("internals", internals,
              "Maintenance commands.\nSome kiv commands are provided just for use by kiv maintainers.\n"
              "These commands are subject to frequent change, and may not be as\nwell documented as user commands.");
    add_class("obscure", obscure, "Obscure features.");
    add_class("aliases", aliases, "Aliases of other commands.");
    add_class("user-defined", user_defined,
              "User-defined commands.\nThe commands in this class are those defined by the user.\n"
              "Use the \"define\" command to define a command.");
    add_class("support", support, "Support facilities.");
    if (!dbx_compat)
        add_class("status", status, "Status inquiries.");
    add_class("files", files, "Specifying and examining files.");
    add_class("breakpoints", breakpoints, "Making program stop at certain points.");
    add_class("tracepoints", tracepoints, "Tracing of program execution without stopping the program.");
    add_class("data", data, "Examining data.");
    add_class("stack", stack,
              "Examining the stack.\nThe stack is made up of stack frames.  Kiv assigns numbers to stack frames\n"
              "counting from zero for the innermost (currently executing) frame.\n\n"
              "At any time kiv identifies one frame as the \"selected\" frame.\n"
              "Variable lookups are done with respect to the selected frame.\n"
              "When the program being debugged stops, kiv selects the innermost frame.\n"
              "The commands below can be used to select other frames by number or address.");
    add_class("running", running, "Running the program.");
}

void register_prefixes()
{
    add_prefix_cmd("info", status, info_command, "Generic command for showing things about the program being debugged.",
                   infolist, "info ", false, cmdlist);
    add_top_alias("i", "info", status, true);
    add_top_alias("inf", "info", status, true);
    add_prefix_cmd("show", status, show_command, "Generic command for showing things about the debugger.", showlist,
                   "show ", false, cmdlist);
    add_info_command("set", show_command, "Show all KIV settings.");
    add_prefix_cmd("debug", none, set_debug_command, "Generic command for setting kiv debugging flags", setdebuglist,
                   "set debug ", false, setlist);
    add_prefix_cmd("debug", none, show_debug_command, "Generic command for showing kiv debugging flags", showdebuglist,
                   "show debug ", false, showlist);
}

void register_general_commands()
{
    add_top_command("quit", support, quit_command, "Exit kiv.");
    add_top_alias("q", "quit", support, true);
    add_top_command("help", support, help_command, "Print list of commands.")->completer = command_completer;
    add_top_alias("h", "help", support, true);
    add_top_command("apropos", support, apropos_command,
                    "List the commands whose name or documentation matches a regular expression.\n"
                    "Letter case does not count.");
    add_top_command("complete", obscure, complete_command,
                    "List the completions for the rest of the line as a command.");
    add_cmd("version", not_a_setting, show_version_command, "Show what version of KIV this is.", showlist);
    add_top_command("echo", support, echo_command,
                    "Print a constant string.  Give string as argument.\n"
                    "The escape sequences of C may be used, and no newline is added: end with \"\\n\" for one.\n"
                    "White space at either end of a command is dropped, so put a \"\\\" before\n"
                    "leading blanks or after trailing ones to keep them.");
    add_top_command("alias", support, alias_command,
                    "Define a new command that is an alias of an existing command.\n"
                    "Usage: alias [-a] [--] ALIAS = COMMAND\n"
                    "ALIAS is the new name, and COMMAND what it stands for; both may be several words.\n"
                    "With -a the alias is an abbreviation: help lists and completion leave it out.\n\n"
                    "To have \"spe\" stand for \"set print elements\":\n  alias spe = set print elements\n"
                    "To have \"elms\" abbreviate \"elements\" in \"set print\":\n"
                    "  alias -a set print elms = set print elements");
}

void register_host_commands()
{
    add_top_command("pwd", files, pwd_command, "Print working directory.  This is used for your program as well.");
    add_top_command("cd", files, cd_command,
                    "Set working directory to DIR for debugger and program being debugged.\n"
                    "The change does not take effect for the program being debugged\n"
                    "until the next time it is started.")
        ->completer = filename_completer;
    add_top_command("shell", support, shell_escape,
                    "Execute the rest of the line as a shell command.\nWith no arguments, run an inferior shell.")
        ->completer = filename_completer;
    add_top_alias("!", "shell", support, false);
    add_top_command("make", support, make_command, "Run the ``make'' program using the rest of the line as arguments.")
        ->completer = filename_completer;
}

void register_script_commands()
{
    add_top_command("define", support, define_command,
                    "Define a command of your own.\nUsage: define NAME\n"
                    "The lines that follow, up to one saying just \"end\", are what it does.\n"
                    "In them $arg0 to $arg9 stand for its arguments, and $argc for their number.\n"
                    "A command named hook-NAME runs before the command NAME, and hookpost-NAME after it.");
    add_top_command("document", support, document_command,
                    "Give a command of your own its documentation.\nUsage: document NAME\n"
                    "The lines that follow, up to one saying just \"end\", are what \"help NAME\" prints.");
    add_cmd("user", not_a_setting, show_user,
            "Show what user-defined commands do.\nWith the name of one, show that alone.", showlist);
    add_top_command("while", support, while_command,
                    "Repeat commands for as long as an expression is not zero.\nUsage: while EXPRESSION\n"
                    "The commands follow, up to a line saying just \"end\".  Among them \"loop_break\"\n"
                    "leaves the loop and \"loop_continue\" goes back to the expression.");
    add_top_command("if", support, if_command,
                    "Execute commands if an expression is not zero.\nUsage: if EXPRESSION\n"
                    "The commands follow, up to a line saying just \"end\".  Those after a line\n"
                    "saying \"else\" are executed instead if the expression is zero.");
    add_top_command("source", support, source_command,
                    string_printf("Read commands from a file named FILE.\n\nUsage: source [-s] [-v] FILE\n"
                                  "-s: search for the script in the source search path,\n"
                                  "    even if FILE contains directories.\n"
                                  "-v: each command in FILE is echoed as it is executed.\n\n"
                                  "Note that the file \"%s\" is read automatically in this way\nwhen KIV is started.",
                                  init_file_name))
        ->completer = filename_completer;
    add_top_command("dont-repeat", support, dont_repeat_command_handler,
                    "Don't repeat this command.\n"
                    "Primarily used inside of user-defined commands that should not be repeated when\nhitting return.");
}

void register_script_settings()
{
    static constexpr const char* extension_modes[] = {"off", "soft", "strict"};
    add_setshow_enum_cmd(script_extension, extension_modes,
                         {.name = "script-extension",
                          .category = support,
                          .set_doc = "Set whether a script's file name decides its language.",
                          .show_doc = "Show whether a script's file name decides its language.",
                          .help_doc = "off    == every file holds commands.\n"
                                      "soft   == a file holds commands unless its language is supported.\n"
                                      "strict == a file in a language that is not supported is an error.",
                          .show_format = "Script filename extension recognition is \"%s\".\n"});
    add_setshow_integer_cmd(max_user_call_depth,
                            {.name = "max-user-call-depth",
                             .set_doc = "Set the max call depth for non-python user-defined commands.",
                             .show_doc = "Show the max call depth for non-python user-defined commands.",
                             .show_format = "The max call depth for user-defined commands is %s.\n"});
    add_setshow_boolean_cmd(trace_commands, {.name = "trace-commands",
                                             .set_doc = "Set tracing of KIV CLI commands.",
                                             .show_doc = "Show state of KIV CLI command tracing.",
                                             .help_doc = "When 'on', each command is displayed as it is executed."});
}

void register_remote_settings()
{
    add_setshow_zinteger_cmd(
        baud_rate,
        {.name = "remotebaud",
         .set_doc = "Set the speed of the serial line to a remote target.",
         .show_doc = "Show the speed of the serial line to a remote target.",
         .help_doc = "This value is used to set the speed of the serial port when debugging\nusing remote targets.",
         .show_format = "Baud rate for remote serial I/O is %s.\n"});
    add_setshow_zinteger_cmd(
        remote_debug, {.name = "remote",
                       .lists = debug_settings,
                       .set_doc = "Set tracing of the remote protocol.",
                       .show_doc = "Show tracing of the remote protocol.",
                       .help_doc = "When enabled, each packet sent or received with the remote target\nis displayed.",
                       .show_format = "Debugging of remote protocol is %s.\n"});
    add_setshow_integer_cmd(
        remote_timeout,
        {.name = "remotetimeout",
         .set_doc = "Set how many seconds to wait for a remote target.",
         .show_doc = "Show how many seconds to wait for a remote target.",
         .help_doc = "This value is used to set the time limit for kiv to wait for a response\nfrom the target.",
         .show_format = "Timeout limit to wait for target to respond is %s.\n"});
}

void register_top_level_settings()
{
    add_setshow_string_cmd(top_level_prompt, {.name = "prompt",
                                              .category = support,
                                              .set_doc = "Set kiv's prompt",
                                              .show_doc = "Show kiv's prompt",
                                              .show_format = "Kiv's prompt is \"%s\".\n"});
    add_setshow_boolean_cmd(info_verbose, {.name = "verbose",
                                           .category = support,
                                           .set_doc = "Set verbosity.",
                                           .show_doc = "Show verbosity.",
                                           .show_function = show_info_verbose,
                                           .after_set = set_verbose});
    add_setshow_boolean_cmd(confirm_operations,
                            {.name = "confirm",
                             .category = support,
                             .set_doc = "Set whether to confirm potentially dangerous operations.",
                             .show_doc = "Show whether to confirm potentially dangerous operations.",
                             .show_format = "Whether to confirm potentially dangerous operations is %s.\n"});
    add_setshow_zinteger_cmd(annotation_level,
                             {.name = "annotate",
                              .category = obscure,
                              .set_doc = "Set annotation_level.",
                              .show_doc = "Show annotation_level.",
                              .help_doc = "0 == normal;     1 == fullname (for use when running under orvel)\n"
                                          "2 == output annotated suitably for use by programs that control KIV.",
                              .show_format = "Annotation_level is %s.\n"});
    add_setshow_boolean_cmd(
        exec_done_display, {.name = "exec-done-display",
                            .category = support,
                            .set_doc = "Set notification of completion for asynchronous execution commands.",
                            .show_doc = "Show notification of completion for asynchronous execution commands.",
                            .help_doc = "Use \"on\" to enable the notification, and \"off\" to disable it.",
                            .show_format = "Notification of completion for asynchronous execution commands is %s.\n"});
    add_setshow_filename_cmd(data_directory,
                             {.name = "data-directory",
                              .category = internals,
                              .set_doc = "Set KIV's data directory.",
                              .show_doc = "Show KIV's data directory.",
                              .help_doc = "When set, KIV uses the specified path to search for data files.",
                              .after_set = [](bool) { observer_notify_kiv_datadir_changed(); }});
}

} // namespace

void cli_cmds_init()
{
    register_help_classes();
    register_prefixes();
    register_general_commands();
    register_host_commands();
    register_script_commands();
    register_script_settings();
    register_history_commands();
    register_remote_settings();
    register_top_level_settings();
}

} // namespace kiv

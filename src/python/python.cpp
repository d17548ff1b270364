// The scripting language, which this build does not have: every way into it says so.
#include "cli/help.h"
#include "cli/script.h"
#include "cli/script_language.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "ui/ui_file.h"
#include "utility/text.h"

namespace kiv {
namespace {

constexpr const char* unsupported_message = "Python scripting is not supported in this copy of KIV.";

constexpr const char* stack_printing_modes[] = {"none", "full", "message"};
const char* stack_printing_mode = stack_printing_modes[2];

command_list set_python_list, show_python_list;

// A block is read to its end first, so that its lines are not taken for commands.
void python_command(std::string_view args, bool)
{
    if (skip_spaces(args).empty())
        read_typed_control_command(control_kind::python, {});
    throw_formatted_error("%s", unsupported_message);
}

void set_python_command(std::string_view, bool)
{
    help_list(set_python_list, "set python ", command_class::none, *std_out_stream);
}

void show_python_command(std::string_view, bool from_tty)
{
    cmd_show_list(show_python_list, from_tty, "");
}

void eval_from_control_command(const command_line&)
{
    throw_formatted_error("%s", unsupported_message);
}

void source_script(std::FILE*, std::string_view)
{
    throw_error(error_code::unsupported, "%s", unsupported_message);
}

constexpr script_language_ops python_ops{.eval_from_control_command = eval_from_control_command,
                                         .source_script = source_script};

} // namespace

void _initialize_python()
{
    set_python_language(&python_ops);
    add_top_command(
        "python", command_class::obscure, python_command,
        string_printf("Evaluate a Python command.\n\n%s\nThis command is only a placeholder.", unsupported_message));
    constexpr const char* prefix_doc = "Prefix command for python preference settings.";
    add_prefix_cmd("python", command_class::none, set_python_command, prefix_doc, set_python_list, "set python ", false,
                   setlist);
    add_prefix_cmd("python", command_class::none, show_python_command, prefix_doc, show_python_list, "show python ",
                   false, showlist);
    add_setshow_enum_cmd(stack_printing_mode, stack_printing_modes,
                         {.name = "print-stack",
                          .lists = {&set_python_list, &show_python_list},
                          .set_doc = "Set mode for Python stack dump on error.",
                          .show_doc = "Show the mode of Python stack printing on error.",
                          .help_doc = "none  == no stack or message will be printed.\n"
                                      "full == a message and a stack will be printed.\n"
                                      "message == an error message without a stack will be printed."});
}

} // namespace kiv

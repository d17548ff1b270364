/*
 * Prints the debugger's version banner and registers the commands that show its licence and
 * warranty, taking the wording from the build settings.
 */
#include "top/notices.h"

#include "cli/command.h"
#include "common/options.h"
#include "top/build_settings.h"
#include "ui/output.h"

namespace kiv {

void print_version_banner(ui_file& stream)
{
    filtered_fprintf(stream, "Zelk kiv %s%s\n", "(KIV) ", kiv_version);
    filtered_fprintf(stream, "%s\n%s\n", build_settings::ownership_notice, build_settings::licence_notice);
    filtered_fputs("This KIV was configured as \"", stream);
    // The string_view makes this a comparison of the characters; two plain pointers would be
    // compared by address. Equal names are printed once, different ones as --host and --target.
    if (std::string_view(host_name) == target_name)
        filtered_fputs(host_name, stream);
    else
        filtered_fprintf(stream, "--host=%s --target=%s", host_name, target_name);
    filtered_fprintf(stream, "\".\nFor bug reporting instructions, please see:\n%s.", bug_report_address());
}

const char* bug_report_address()
{
    return build_settings::bug_report_address;
}

void _initialize_copying()
{
    // Registers one handler twice, so that "show copying" and "info copying" print the same text,
    // and likewise for "warranty".
    const auto add_notice = [](const char* name, command_handler handler, const char* doc) {
        add_cmd(name, command_class::not_a_setting, handler, doc, showlist);
        add_info_command(name, handler, doc);
    };
    add_notice(
        "copying", [](std::string_view, bool) { filtered_puts(build_settings::licence_text); },
        "Conditions for redistributing copies of KIV.");
    add_notice(
        "warranty", [](std::string_view, bool) { filtered_puts(build_settings::warranty_text); },
        "Various kinds of warranty you do not have.");
}

} // namespace kiv

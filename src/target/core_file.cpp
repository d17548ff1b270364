// The "core-file" command, the comparison of a core file with the executable, and the "zelktarget" setting.
#include "target/core_file.h"

#include "cli/completer.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "ruk/core_file.h"
#include "ruk/io.h"
#include "run/program_space.h"
#include "target/target.h"

#include <cstdlib>

namespace kiv {

// Keeps the pointer to the open core file and the chosen object-file format, and hands the
// "core-file" command on to core_target, which does the opening and detaching. The format is held
// twice, as the text of the setting and as the pointer zelktarget derived from it, and
// set_zelktarget has to run after each change of the text to keep the two in step.
ruk_file* core_file = nullptr;
const char* zelktarget = nullptr;

namespace {

// zelktarget may point into this string's buffer, which an assignment can move or overwrite.
std::string zelktarget_string;

void set_zelktarget(bool)
{
    // Only the exact word "auto" gives null; other text is passed on without a check that the
    // format exists.
    zelktarget = zelktarget_string == "auto" ? nullptr : zelktarget_string.c_str();
}

} // namespace

void zelktarget_assign(std::string_view format_name)
{
    zelktarget_string = format_name;
    // An assignment from code does not run the setting's hook, so it is called here by hand.
    set_zelktarget(false);
}

std::string ambiguous_format_message(ruk_error_type code, std::span<const char* const> candidates)
{
    std::string message = ruk_error_message(code);
    // Without candidates there is nothing to choose from, so the plain text suffices. With
    // candidates "a" and "b" the message goes on with "Matching formats: a b."
    if (code != ruk_error_type::file_ambiguously_recognized || candidates.empty())
        return message;
    message += ".\nMatching formats:";
    for (const char* name : candidates)
        string_appendf(message, " %s", name);
    return message + ".\nUse \"set zelktarget format-name\" to specify the format.";
}

void core_file_command(std::string_view args, bool from_tty)
{
    // Comes first, so that it holds even when the opening or detaching below throws.
    cancel_command_repeat();
    if (args.empty())
        core_target->to_detach(core_target, {}, from_tty);
    else
        core_target->to_open(args, from_tty);
}

void validate_files()
{
    ruk_file* executable = current_program_space->exec_file;
    if (!executable || !core_file)
        return;
    // The times are compared only if the files match, so there is one warning at most. Equal times
    // give none.
    if (!ruk_core_file_matches_executable_p(core_file, executable))
        report_warning("core file may not match specified executable file.");
    else if (ruk_get_mtime(executable) > ruk_get_mtime(core_file))
        report_warning("exec file is newer than core file.");
}

void _initialize_corefile()
{
    set_cmd_completer(add_top_command("core-file", command_class::files, core_file_command,
                                      "Use FILE as core dump for examining memory and registers.\n"
                                      "No arg means have no core file.  This command has been superseded by the\n"
                                      "`target core' and `detach' commands."),
                      filename_completer);
    add_setshow_string_noescape_cmd(zelktarget_string,
                                    {.name = "zelktarget",
                                     .category = command_class::files,
                                     .set_doc = "Set the current RUK target.",
                                     .show_doc = "Show the current RUK target.",
                                     .help_doc = "Use `set zelktarget auto' to specify automatic detection.",
                                     .show_format = "The current RUK target is \"%s\".\n",
                                     .after_set = set_zelktarget});
    const char* from_environment = std::getenv("ZELKTARGET");
    // Going through zelktarget_assign sets text and pointer together, and without the variable the
    // setting starts as "auto".
    zelktarget_assign(from_environment ? from_environment : "auto");
}

} // namespace kiv

// Saving breakpoints as a script that makes them again.
#include "breakpoint/breakpoint.h"
#include "breakpoint/command_lists.h"
#include "breakpoint/creation.h"
#include "breakpoint/module.h"
#include "breakpoint/tracepoints.h"
#include "breakpoint/watchpoint.h"
#include "cli/command.h"
#include "cli/completer.h"
#include "cli/help.h"
#include "common/errors.h"
#include "common/paths.h"
#include "trace/tracepoint.h"
#include "ui/output.h"
#include "ui/ui_file.h"
#include "ui/ui_out.h"
#include "utility/file_name.h"
#include "utility/file_replacement.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>

namespace kiv {

namespace {

void write_command_list(const command_lines& lines, ui_file& script)
{
    unfiltered_fputs("  commands\n", script);
    {
        const ui_out_redirection into_script(*current_uiout, script);
        print_command_lines(*current_uiout, lines, 2);
    }
    unfiltered_fputs("  end\n", script);
}

// A text that is to stand on one line of the script must not end it: a name from the program file could then begin
// a command of its own when the script is read.
void require_one_line(const breakpoint* b, std::string_view text, const char* part)
{
    if (text.find_first_of("\n\r") != text.npos)
        throw_formatted_error("Cannot save breakpoint %d: its %s holds a line end, which the script cannot keep.",
                              b->number, part);
}

void require_one_line_each(const breakpoint* b, const command_lines& lines)
{
    for (const command_line& line : lines) {
        require_one_line(b, line.line, "command list");
        require_one_line_each(b, line.body);
        if (line.else_body)
            require_one_line_each(b, *line.else_body);
    }
}

// So that the saved file reads back as these breakpoints and nothing else, or is not written.
void require_savable(const breakpoint* b)
{
    require_one_line(b, b->addr_string, "location");
    require_one_line(b, b->range_end_string, "location");
    require_one_line(b, b->extra_string, "format");
    require_one_line(b, b->cond_string, "condition");
    if (is_watchpoint(b))
        require_one_line(b, static_cast<const watchpoint*>(b)->exp_string, "expression");
    if (const command_lines* lines = breakpoint_commands(b))
        require_one_line_each(b, *lines);

    // Whatever else a kind puts on its line, such as a catchpoint's regular expression. A tracepoint's pass count
    // has a line of its own.
    mem_file creation;
    b->print_recreate(creation);
    std::string_view text = creation.text();
    if (is_tracepoint(b) && static_cast<const tracepoint*>(b)->pass_count != 0)
        text = text.substr(0, text.rfind("  passcount "));
    if (text.ends_with('\n'))
        text.remove_suffix(1);
    require_one_line(b, text, "creation line");
}

// Whether the command that makes the breakpoint again makes it temporary by itself.
bool creation_line_is_temporary(std::string_view line)
{
    const std::string_view command = line.substr(0, line.find(' '));
    return command == "tbreak" || command == "thbreak" || command == "tcatch";
}

// How long the breakpoint stays: what "enable once", "enable count" and "enable delete" made of it, where its
// creation line does not say so already. This comes before any "disable", which keeps it.
void write_disposition(const breakpoint* b, std::string_view creation_line, ui_file& script)
{
    if (b->disposition == bp_disposition::disable) {
        if (b->enable_count == 1)
            unfiltered_fputs("enable once $bpnum\n", script);
        else // a count that has run out disables at the next hit, as 0 does
            unfiltered_fprintf(script, "enable count %d $bpnum\n", std::max(b->enable_count, 0));
    } else if (b->disposition == bp_disposition::delete_when_hit && !creation_line_is_temporary(creation_line)) {
        unfiltered_fputs("enable delete $bpnum\n", script);
    }
}

// A breakpoint whose location may name nothing where the file is read back, so that the reader would be asked about
// it, or refused, by the text of its creation line alone.
bool may_wait_for_its_location(const breakpoint* b)
{
    return (is_breakpoint(b) || is_tracepoint(b)) && !b->has_row_printer() && b->range_end_string.empty();
}

bool waits_for_its_location(const breakpoint* b)
{
    return may_wait_for_its_location(b) &&
           std::ranges::all_of(b->locations, [](const bp_location_ref& location) { return location->shlib_disabled; });
}

// What follows the creation line: the lines that name the new breakpoint by $bpnum.
std::string settings_of(const breakpoint* b, std::string_view creation_line)
{
    mem_file script;
    if (!b->cond_string.empty())
        unfiltered_fprintf(script, "  condition $bpnum %s\n", b->cond_string);
    if (b->ignore_count != 0)
        unfiltered_fprintf(script, "  ignore $bpnum %d\n", b->ignore_count);

    // A dynamic printf makes its own list.
    if (const command_lines* lines = breakpoint_commands(b); lines && b->type != bp_dprintf)
        write_command_list(*lines, script);

    write_disposition(b, creation_line, script);
    if (b->enable_state == bp_enable_state::disabled)
        unfiltered_fputs("disable $bpnum\n", script);
    // Even the only location may be disabled while its breakpoint is not.
    if (!is_watchpoint(b))
        for (std::size_t i = 0; i < b->locations.size(); ++i)
            if (!b->locations[i]->enabled)
                unfiltered_fprintf(script, "disable $bpnum.%d\n", i + 1);
    return script.take();
}

// The first line sets $bpnum, by which the others name the new breakpoint. A breakpoint that waits for its location is
// made to wait again, whatever the reader's setting and whether or not a question could be answered: else it would be
// lost. So is one that was found, where lines follow it, its pass count among them: the file may be read with another
// build of the program, or another program, in which the location names nothing, and the lines after it would then
// change the breakpoint made before it. The reader's setting holds again after the line. (Files of earlier builds
// turned the setting on around the line and then set it to the saver's; they still read back.)
void write_breakpoint(const breakpoint* b, ui_file& script)
{
    mem_file creation;
    b->print_recreate(creation);
    const std::string settings = settings_of(b, creation.text());
    // A tracepoint's pass count, which its creation lines give, names the last tracepoint made.
    const bool has_settings =
        !settings.empty() || (is_tracepoint(b) && static_cast<const tracepoint*>(b)->pass_count != 0);
    if (waits_for_its_location(b) || (has_settings && may_wait_for_its_location(b))) {
        unfiltered_fputs("maintenance with-pending-breakpoints ", script);
        unfiltered_fputs(creation.text(), script);
    } else {
        unfiltered_fputs(creation.text(), script);
    }
    unfiltered_fputs(settings, script);
}

// A breakpoint that names a thread, a task or the frame of a local can be made again only while that is there; a
// line of the script that fails ends the reading, so these come after all the others.
bool needs_the_process(const breakpoint* b)
{
    if (b->thread != -1 || b->task != 0)
        return true;
    return is_watchpoint(b) && static_cast<const watchpoint*>(b)->exp_valid_block.was_given();
}

std::string script_for(std::span<const breakpoint* const> breakpoints)
{
    for (const breakpoint* b : breakpoints)
        require_savable(b);
    mem_file script;
    const bool with_tracepoints = std::ranges::any_of(breakpoints, is_tracepoint);
    if (with_tracepoints)
        save_tsv_commands(script);
    for (const breakpoint* b : breakpoints)
        write_breakpoint(b, script);
    if (with_tracepoints && !default_collect.empty())
        unfiltered_fprintf(script, "set default-collect %s\n", default_collect);
    return script.take();
}

// Raises the error that tells whether the file could not be opened or not be written. The script takes the name only
// once it is whole.
void write_file(const std::string& name, std::string_view typed_name, std::string_view text)
{
    file_replacement file;
    if (!file.open(name))
        throw_formatted_error("Unable to open file '%s' for saving (%s)", typed_name, system_error_text(errno));
    if (!file.write(text) || !file.commit()) {
        if (errno == EINTR)
            check_quit(); // a write that the user interrupted ends as any interrupted command does
        throw_formatted_error("Unable to write to file '%s' (%s)", typed_name, system_error_text(errno));
    }
}

void save_breakpoint_script(std::string_view file_name, bool from_tty, bool (*includes)(const breakpoint*))
{
    if (file_name.empty())
        throw_formatted_error("Argument required (file name in which to save)");
    std::vector<const breakpoint*> chosen;
    for (const breakpoint* b : breakpoint_chain())
        if (b->is_user_breakpoint() && includes(b))
            chosen.push_back(b);
    if (chosen.empty()) {
        report_warning("Nothing to save.");
        return;
    }
    std::ranges::stable_partition(chosen, std::not_fn(needs_the_process));

    const std::string path = expand_tilde(file_name), script = script_for(chosen);
    write_file(path, file_name, script);
    if (from_tty)
        filtered_printf("Saved to file '%s'.\n", file_name);
}

void save_command(std::string_view, bool)
{
    unfiltered_puts("\"save\" must be followed by the name of a save subcommand.\n");
    help_list(savelist, "save ", command_class::none, *std_out_stream);
}

void save_breakpoints_command(std::string_view args, bool from_tty)
{
    save_breakpoint_script(args, from_tty, [](const breakpoint*) { return true; });
}

void save_tracepoints_command(std::string_view args, bool from_tty)
{
    save_breakpoint_script(args, from_tty, is_tracepoint);
}

} // namespace

void register_save_commands()
{
    add_prefix_cmd("save", command_class::breakpoints, save_command, "Save breakpoint definitions as a script.",
                   savelist, "save ", false, cmdlist);
    set_cmd_completer(add_cmd("breakpoints", command_class::breakpoints, save_breakpoints_command,
                              "Save current breakpoint definitions as a script.\n"
                              "Watchpoints, catchpoints and tracepoints are included.\n"
                              "Use the \"source\" command to restore them in another session.",
                              savelist),
                      filename_completer);
    set_cmd_completer(add_cmd("tracepoints", command_class::tracepoints, save_tracepoints_command,
                              "Save current tracepoint definitions as a script.\n"
                              "Use the \"source\" command to restore them in another session.",
                              savelist),
                      filename_completer);
    deprecate_cmd(add_top_alias("save-tracepoints", "save tracepoints", command_class::tracepoints, false),
                  "save tracepoints");
}

} // namespace kiv

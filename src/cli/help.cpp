/*
 * Prints documentation from the tree of commands, either for one entry or for lists chosen by
 * class or by regular expression. help_cmd_list and print_help_for_command call each other to walk
 * down the prefix lists, and print_doc_line shortens each entry to a summary. Abbreviations are
 * left out of the class lists, but apropos does match them.
 */
#include "cli/help.h"

#include "cli/lookup.h"
#include "common/errors.h"
#include "common/pattern_match.h"
#include "ui/output.h"
#include "utility/regex/regex.h"
#include "utility/text.h"

namespace kiv {
namespace {

bool has_listed_sub_commands(const cmd_list_element& command)
{
    return command.prefixlist && !command.abbrev_flag;
}

// `none` selects everything. An entry without a function, such as a class heading, answers only to
// `all_classes`; a runnable command is compared by category.
bool is_selected(const cmd_list_element& command, command_class selector)
{
    if (selector == command_class::none)
        return true;
    if (!cmd_func_p(command))
        return selector == command_class::all_classes;
    return command.category == selector;
}

void help_cmd_list(const command_list& list, command_class selector, std::string_view prefix, bool recurse,
                   ui_file& stream);

void print_help_for_command(const cmd_list_element& command, std::string_view prefix, bool recurse, ui_file& stream)
{
    filtered_fprintf(stream, "%s%s -- ", prefix, command.name);
    print_doc_line(stream, command.doc);
    filtered_fputs("\n", stream);
    // Everything below a printed prefix is listed whatever its class, since the selector passed
    // down is `none`.
    if (recurse && has_listed_sub_commands(command))
        help_cmd_list(*command.prefixlist, command_class::none, command.prefixname, true, stream);
}

void help_cmd_list(const command_list& list, command_class selector, std::string_view prefix, bool recurse,
                   ui_file& stream)
{
    for (const auto& command : list) {
        if (command->abbrev_flag)
            continue;
        // A prefix that is not selected itself is still searched for user-defined commands, which
        // may sit below a prefix of another class.
        if (is_selected(*command, selector))
            print_help_for_command(*command, prefix, recurse, stream);
        else if (recurse && selector == command_class::user_defined && command->prefixlist)
            help_cmd_list(*command->prefixlist, selector, command->prefixname, true, stream);
    }
}

// Entries without a function serve as class headings, each followed by the commands of its
// category. The second pass picks up commands with category `none`, which belong to no heading.
void help_all(ui_file& stream)
{
    for (const auto& entry : cmdlist)
        if (!cmd_func_p(*entry) && !entry->abbrev_flag) {
            filtered_fprintf(stream, "\nCommand class: %s\n\n", entry->name);
            help_cmd_list(cmdlist, entry->category, "", true, stream);
        }

    std::string_view heading = "\nUnclassified commands\n\n";
    for (const auto& command : cmdlist)
        if (command->category == command_class::none && !command->abbrev_flag) {
            // The exchange leaves an empty heading behind, so it is printed once, before the first
            // such command, and not at all if there is none.
            filtered_fputs(std::exchange(heading, ""), stream);
            print_help_for_command(*command, "", true, stream);
        }
}

void print_hooks(const cmd_list_element& command, ui_file& stream)
{
    if (command.prehook || command.posthook)
        filtered_fputs("\nThis command has a hook (or hooks) defined:\n", stream);
    if (command.prehook)
        filtered_fprintf(stream, "\tThis command is run after  : %s (pre hook)\n", command.prehook->name);
    if (command.posthook)
        filtered_fprintf(stream, "\tThis command is run before : %s (post hook)\n", command.posthook->name);
}

// A prefix adds the list of its sub-commands, and an entry without a function adds the top-level
// commands of its category. An entry that is both gets both lists.
void help_for_command(const cmd_list_element& command, ui_file& stream)
{
    filtered_fprintf(stream, "%s\n", command.doc);
    if (!command.prefixlist && cmd_func_p(command))
        return;
    filtered_fputs("\n", stream);
    if (command.prefixlist)
        help_list(*command.prefixlist, command.prefixname, command_class::none, stream);
    if (!cmd_func_p(command))
        help_list(cmdlist, "", command.category, stream);
    print_hooks(command, stream);
}

// Matches are printed without recursion because this function walks the sub-commands itself;
// otherwise those below a matching prefix could appear twice. The walk goes on below a prefix
// whether or not it matches.
void apropos_cmd(ui_file& stream, const command_list& list, const regex_pattern& pattern, std::string_view prefix)
{
    for (const auto& command : list) {
        if (pattern_matches(pattern, command->name) || pattern_matches(pattern, command->doc))
            print_help_for_command(*command, prefix, false, stream);
        if (has_listed_sub_commands(*command))
            apropos_cmd(stream, *command->prefixlist, pattern, command->prefixname);
    }
}

} // namespace

void print_doc_line(ui_file& stream, std::string_view doc)
{
    std::string summary;
    // A full stop or comma ends the summary only before white space or at the end of the text, so
    // "use file.txt. More" gives "Use file.txt". A newline ends it in any case.
    for (; !doc.empty() && doc.front() != '\n'; doc.remove_prefix(1)) {
        if ((doc.front() == '.' || doc.front() == ',') && (doc.size() == 1 || is_space(doc[1])))
            break;
        summary += summary.empty() ? to_upper(doc.front()) : doc.front();
    }
    filtered_fputs(summary, stream);
}

void help_list(const command_list& list, std::string_view prefix, command_class selector, ui_file& stream)
{
    // With the prefix "info " these become "info", " info" and "info sub", which yield "List of
    // info subcommands:" and "help info". With an empty prefix the last two stay empty and the
    // texts speak of plain commands.
    const std::string words(remove_trailing_blanks(prefix));
    const std::string help_argument = prefix.empty() ? "" : " " + words;
    const std::string kind = prefix.empty() ? "" : words + " sub";

    if (selector == command_class::all_classes)
        filtered_fprintf(stream, "List of classes of %scommands:\n\n", kind);
    else
        filtered_fprintf(stream, "List of %scommands:\n\n", kind);
    // Relies on the order of command_class: selectors that sort after `none` recurse, while `none`
    // itself shows a single level.
    help_cmd_list(list, selector, prefix, selector > command_class::none, stream);

    if (selector == command_class::all_classes) {
        filtered_fprintf(stream, "\nType \"help%s\" followed by a class name for a list of commands in ", help_argument);
        set_wrap_point("");
        filtered_fputs("that class.\nType \"help all\" for the list of all commands.", stream);
    }
    filtered_fprintf(stream, "\nType \"help%s\" followed by %scommand name ", help_argument, kind);
    // Printed word by word so that the line can be wrapped before each of them.
    for (const char* word : {"for ", "full ", "documentation.\n"}) {
        set_wrap_point("");
        filtered_fputs(word, stream);
    }
    filtered_fputs("Type \"apropos word\" to search for commands related to \"word\".\n"
                   "Command name abbreviations are allowed if unambiguous.\n",
                   stream);
}

void help_command(std::string_view args, bool)
{
    // Only the exact word "all" lists everything; other text is looked up as a command or class.
    if (args.empty())
        help_list(cmdlist, "", command_class::all_classes, *std_out_stream);
    else if (args == "all")
        help_all(*std_out_stream);
    else
        help_for_command(*lookup_cmd(args, cmdlist, "", tolerate::nothing, false), *std_out_stream);
}

void apropos_command(std::string_view args, bool)
{
    if (args.empty())
        throw_formatted_error("REGEXP string is empty");
    regex_pattern pattern;
    // Letter case is ignored in matching. A pattern that does not compile is reported before
    // anything is printed.
    if (const regex_error failure = regcomp(pattern, args, reg_icase); failure != regex_error::none)
        throw_formatted_error("Error in regular expression: %s", regerror(failure));
    apropos_cmd(*std_out_stream, cmdlist, pattern, "");
}

} // namespace kiv

/*
 * Keeps the history of typed lines on top of the readline library: init_history sets its size and
 * loads the file, record_in_history and expand_history serve each line, and save_history writes
 * the list back. The settings registered at the end change the variables that these functions
 * share. init_history has to run before save_history, which otherwise does nothing.
 */
#include "cli/history.h"

#include "cli/help.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "common/files.h"
#include "common/options.h"
#include "expr/evaluate.h"
#include "ui/output.h"
#include "utility/file_replacement.h"
#include "utility/text.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <readline/history.h>
#include <unistd.h>

namespace kiv {
namespace {

bool history_expansion_on = false;
bool history_saving_on = false;
// Guards the file: a save before the old lines were loaded would replace them with only the new
// ones.
bool history_was_read = false;
int history_size = 0; // until it is set
std::string history_file_name;

// INT_MAX stands for no limit. With any other value readline drops the oldest entries beyond it,
// also those already in the list.
void apply_history_size()
{
    if (history_size == INT_MAX)
        unstifle_history();
    else
        stifle_history(history_size);
}

// Offsets count from 0 in the list, while the numbers shown start at history_base, which grows as
// a limited list drops old entries. `next_offset` lives on between calls so that "+" can continue
// from the last listing.
void show_commands_handler(std::string_view args, bool from_tty)
{
    constexpr int lines_shown = 10;
    static int next_offset = 0;

    longest first = history_length - lines_shown;
    if (args == "+")
        first = next_offset;
    else if (!args.empty())
        first = std::clamp<longest>(parse_and_eval_long(args), 0, INT_MAX) - history_base - lines_shown / 2;
    // Keeps a full ten in view near the end: with 50 entries the start is at most 40. A list
    // shorter than ten starts at 0, and the loop's own bound stops it at the last entry.
    const int start = static_cast<int>(std::clamp<longest>(first, 0, std::max(history_length - lines_shown, 0)));

    next_offset = start + lines_shown;
    for (int offset = start; offset < std::min(next_offset, history_length); ++offset)
        filtered_printf("%5d  %s\n", history_base + offset, history_get(history_base + offset)->line);
    // Repeating "show commands 20" then runs "show commands +" and moves on instead of showing the
    // same ten.
    if (from_tty && !args.empty())
        set_repeat_arguments("+");
}

void set_history_prefix_handler(std::string_view, bool)
{
    unfiltered_puts("\"set history\" must be followed by the name of a history subcommand.\n");
    help_list(sethistlist, "set history ", command_class::none, *std_out_stream);
}

void show_history_prefix_handler(std::string_view, bool from_tty)
{
    cmd_show_list(showhistlist, from_tty, "");
}

} // namespace

void init_history()
{
    // Shells export HISTSIZE empty or as -1. Read as 0, that would empty the file at the next save.
    const std::string_view size = text_or_empty(std::getenv("HISTSIZE"));
    // A HISTSIZE made only of digits wins over a size set earlier. Without one, 256 is used only
    // if the size is still 0.
    if (!size.empty() && std::ranges::all_of(size, is_digit))
        history_size = leading_integer(size);
    else if (history_size == 0)
        history_size = 256;
    // Comes before the file is read so that the limit already holds while its lines are added.
    apply_history_size();

    // The variable wins even when it is set to nothing; the name is then empty and save_history
    // writes no file. The default name is fixed from the folder of this moment, so a later change
    // of folder does not move the file.
    if (const char* name = std::getenv("KIVHISTFILE"))
        history_file_name = name;
    else if (history_file_name.empty())
        history_file_name = working_directory + "/.kiv_history";
    // Only a regular file is read, as any other would keep the start waiting (a FIFO) or never end (a device); a
    // history that cannot be read is no reason to stop.
    if (may_open_as_file(history_file_name))
        read_history(history_file_name.c_str());
    // Set even if the file was missing or refused, so that a first session can create it.
    history_was_read = true;
}

void save_history()
{
    if (!history_saving_on || !history_was_read || history_file_name.empty())
        return;
    // A folder, or a FIFO that nobody reads, is refused; a device, such as the null device that keeps no history, and a
    // FIFO that another reads are written through.
    file_replacement file;
    if (!file.open(history_file_name))
        raise_error_with_errno(history_file_name);
    // Written here rather than by the line editor, which does not tell of a write cut short, so that a history that
    // does not fit never takes the place of the one before it.
    std::string lines;
    // readline returns null for a history without entries, and otherwise an array that ends in a
    // null pointer. An empty history is saved as an empty file.
    if (HIST_ENTRY** entries = history_list())
        for (; *entries; ++entries)
            lines.append((*entries)->line).push_back('\n');
    // The commit is tried only after a complete write; if either fails, the error names the
    // history file.
    if (!file.write(lines) || !file.commit())
        raise_error_with_errno(history_file_name);
}

void record_in_history(const std::string& line)
{
    // readline keeps its own copy of the text, so `line` may change afterwards.
    add_history(line.c_str());
}

// Returns false only when the expansion failed, in which case the text printed is readline's
// message and `line` is unchanged. After "step", the line "!!" is printed as "step" and replaced
// by it.
bool expand_history(std::string& line)
{
    if (!history_expansion_on)
        return true;
    char* expansion = nullptr;
    const int outcome = history_expand(line.data(), &expansion);
    // readline allocates the result with malloc, also when nothing was expanded, and leaves it to
    // the caller to free.
    const std::unique_ptr<char, void (*)(void*)> owned(expansion, std::free);
    if (outcome != 0)
        unfiltered_printf("%s\n", expansion);
    if (outcome > 0)
        line = expansion;
    return outcome >= 0;
}

void register_history_commands()
{
    add_prefix_cmd("history", command_class::support, set_history_prefix_handler,
                   "Generic command for setting command history parameters.", sethistlist, "set history ", false,
                   setlist);
    add_prefix_cmd("history", command_class::support, show_history_prefix_handler,
                   "Generic command for showing command history parameters.", showhistlist, "show history ", false,
                   showlist);
    // Stands directly in the list of "show", so it is typed "show commands" without "history", and
    // its class marks it as no setting.
    add_cmd("commands", command_class::not_a_setting, show_commands_handler,
            "Show the commands that were typed last.\n"
            "With a number, show the ten around that one; with \"+\", the ten after those just shown.",
            showlist);

    add_setshow_boolean_cmd(history_expansion_on, {.name = "expansion",
                                                   .lists = history_settings,
                                                   .set_doc = "Set whether typed lines may refer to the history.",
                                                   .show_doc = "Show whether typed lines may refer to the history.",
                                                   .help_doc = "Without an argument, history expansion is enabled.",
                                                   .show_format = "History expansion on command input is %s.\n"});
    add_setshow_boolean_cmd(history_saving_on,
                            {.name = "save",
                             .lists = history_settings,
                             .set_doc = "Set saving of the history record on exit.",
                             .show_doc = "Show saving of the history record on exit.",
                             .help_doc = "Use \"on\" to enable the saving, and \"off\" to disable it.\n"
                                         "Without an argument, saving is enabled.",
                             .show_format = "Saving of the history record on exit is %s.\n"});
    // A new size takes effect at once through `after_set`, so lowering it drops the oldest entries
    // right away. The comma that ends the first line of the documentation is where print_doc_line
    // cuts the summary.
    add_setshow_integer_cmd(history_size, {.name = "size",
                                           .lists = history_settings,
                                           .set_doc = "Set the size of the command history,",
                                           .show_doc = "Show the size of the command history,",
                                           .help_doc = "ie. the number of previous commands to keep a record of.",
                                           .show_format = "The size of the command history is %s.\n",
                                           .after_set = [](bool) { apply_history_size(); }});
    add_setshow_filename_cmd(history_file_name,
                             {.name = "filename",
                              .lists = history_settings,
                              .set_doc = "Set the filename in which to record the command history",
                              .show_doc = "Show the filename in which to record the command history",
                              .help_doc = "(the list of previous commands of which a record is kept).",
                              .show_format = "The filename in which to record the command history is \"%s\".\n"});
}

} // namespace kiv

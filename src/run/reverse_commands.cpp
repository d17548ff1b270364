// The reverse-execution commands, which run the forward ones backwards, and bookmarks in the execution history.
#include "arch/register_cache.h"
#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/execute.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/scope_guard.h"
#include "frame/frame.h"
#include "run/run_control.h"
#include "symtab/source_position.h"
#include "target/target.h"
#include "target/target_vector.h"
#include "ui/output.h"
#include "ui/query.h"

#include <algorithm>
#include <list>

namespace kiv {

namespace {

// Runs the forward execution commands with the direction flipped, and keeps a list of marked
// points in the execution history. The reverse commands share run_reversed, which turns the
// command back into text, flips the global execution_direction, executes the text and puts the
// direction back. The bookmark commands work on one list: saving asks the target for an id,
// listing and deleting pick entries by number, and going to one hands its id back to the target.
// Saving and going depend on hooks that a target may leave unset.
struct bookmark {
    int number;
    // The exact pc at the time of saving, which the list prints.
    core_addr pc;
    // The source line found for that pc. The confirmation of a save prints the address in this
    // record, which need not equal the pc above.
    sal_record position;
    // Text from the target, given back to it unchanged. It is never empty, as bookmark_command
    // refuses an empty one.
    std::string id;
};

// What the bookmark commands keep.
struct bookmark_list {
    std::list<bookmark> marks;
    // Only goes up, so no number is used twice: after saving 1 to 3 and deleting them all, the
    // next bookmark is 4. It is also the limit handed to number_range.
    int count = 0; // ever saved
};

bookmark_list bookmarks;


// Takes the path of a typed forward command, so the arguments need no parsing here: "3" given to
// reverse-step becomes the line "step 3". Both checks throw before the direction is touched.
void run_reversed(std::string_view forward_word, std::string_view args, bool from_tty)
{
    // Passing this test also means the direction was forward, which is why the guard below can
    // restore a fixed value instead of a remembered one.
    if (execution_direction == exec_direction::reverse)
        throw_formatted_error("Already in reverse mode.  Use '%s' or 'set exec-dir forward'.", forward_word);
    if (!target_can_execute_reverse())
        throw_formatted_error("Target %s does not support this command.", current_target.to_shortname);
    const std::string command = string_printf("%s %s", forward_word, args);
    // Set up before the direction changes, so that it is put back even when the command throws.
    // Otherwise later forward commands would go on running backwards.
    const scope_exit forward_again([] { execution_direction = exec_direction::forward; });
    execution_direction = exec_direction::reverse;
    execute_command_line(command, from_tty);
}

// Makes one plain function per word, with the signature that a command needs.
template <const char* word>
void reversed(std::string_view args, bool from_tty)
{
    run_reversed(word, args, from_tty);
}

// Named arrays, because a string literal cannot be a template argument while an array with static
// storage can.
constexpr char step_word[] = "step", next_word[] = "next", stepi_word[] = "stepi", nexti_word[] = "nexti",
               continue_word[] = "continue", finish_word[] = "finish";

// The target is asked first and the count goes up only once an id is in hand, so a refused save
// uses up no number.
void bookmark_command(std::string_view args, bool from_tty)
{
    cancel_command_repeat();
    // A target without the hook yields an empty id, and so ends in the same error as one whose
    // hook returned nothing.
    const std::string id =
        current_target.to_get_bookmark ? current_target.to_get_bookmark(args, from_tty) : std::string();
    if (id.empty())
        throw_formatted_error("target_get_bookmark failed.");
    regcache* cache = get_current_regcache();
    const core_addr pc = regcache_read_pc(cache);
    sal_record position = find_pc_line(pc, false);
    // The lookup was given only an address; the program space comes from the selected frame.
    position.pspace = get_frame_program_space(get_selected_frame());
    bookmarks.marks.push_back({.number = ++bookmarks.count, .pc = pc, .position = position, .id = id});
    unfiltered_printf("Saved bookmark %d at %s\n", bookmarks.count,
                      format_target_address(get_regcache_arch(cache), position.pc));
}

void print_bookmark(const bookmark& mark)
{
    // The address is formatted for the architecture of the current registers, as none is stored
    // with the mark.
    filtered_printf("   %d       %s    '%s'\n", mark.number,
                    format_target_address(get_regcache_arch(get_current_regcache()), mark.pc), mark.id);
}

// An empty list is reported before the arguments are looked at.
void info_bookmarks_command(std::string_view args, bool)
{
    if (bookmarks.marks.empty()) {
        filtered_printf("No bookmarks.\n");
        return;
    }
    if (args.empty()) {
        for (const bookmark& mark : bookmarks.marks)
            print_bookmark(mark);
        return;
    }
    for (number_range numbers(args, bookmarks.count); !numbers.finished();) {
        const longest number = numbers.next();
        // A differing run_end stands for a whole stretch of numbers without bookmarks, which gets
        // one line instead of one for each number.
        if (numbers.run_end() != number) {
            filtered_printf("No bookmarks #%d-%d\n", number, numbers.run_end());
            continue;
        }
        bool found = false;
        for (const bookmark& mark : bookmarks.marks)
            if (mark.number == number) {
                print_bookmark(mark);
                found = true;
            }
        // Zero and negative numbers get no message from this line.
        if (!found && number > 0)
            filtered_printf("No bookmark #%d\n", number);
    }
}

void delete_bookmark_command(std::string_view args, bool from_tty)
{
    if (bookmarks.marks.empty()) {
        report_warning("No bookmarks.");
        return;
    }
    if (args.empty()) {
        // Only an interactive user is asked; a script's delete goes ahead at once. Answering no
        // leaves the list whole.
        if (!from_tty || query_user("Delete all bookmarks? "))
            bookmarks.marks.clear();
        return;
    }
    for (number_range numbers(args, bookmarks.count); !numbers.finished();) {
        const longest number = numbers.next();
        // A stretch is only warned of, and nothing is erased for it. For a single number, erase_if
        // returns how many entries went, so 0 means there was no such bookmark.
        if (numbers.run_end() != number)
            report_warning("No bookmarks #%d-%d.", number, numbers.run_end());
        else if (std::erase_if(bookmarks.marks, [&](const bookmark& mark) { return mark.number == number; }) == 0)
            report_warning("No bookmark #%d.", number);
    }
}

// Typed positions and saved ids both come through here, so the test for a missing hook covers them
// all.
void goto_bookmark(std::string_view id, bool from_tty)
{
    if (!current_target.to_goto_bookmark)
        throw_formatted_error("Target %s does not support this command.", current_target.to_shortname);
    current_target.to_goto_bookmark(id, from_tty);
}

void goto_bookmark_command(std::string_view args, bool from_tty)
{
    if (args.empty())
        throw_formatted_error("Command requires an argument.");
    // Only the beginning is compared, and the whole text goes to the target. These words need no
    // saved bookmark.
    if (args.starts_with("start") || args.starts_with("begin") || args.starts_with("end")) {
        goto_bookmark(args, from_tty);
        return;
    }
    if (args.front() == '\'' || args.front() == '"') {
        // The length test catches a lone quote, whose first and last characters are the same one
        // and would otherwise count as balanced. The quotes stay on the text that is passed on.
        if (args.size() < 2 || args.back() != args.front())
            throw_formatted_error("Unbalanced quotes: %s", args);
        goto_bookmark(args, from_tty);
        return;
    }
    // Parsed from a copy, so that the message below can quote the whole argument.
    std::string_view rest = args;
    const longest number = parse_plain_number(rest);
    // Searched by number and not by position, because deleting leaves gaps: with 1 and 3 left, 2
    // finds nothing.
    const auto found =
        std::ranges::find_if(bookmarks.marks, [&](const bookmark& mark) { return mark.number == number; });
    if (found == bookmarks.marks.end())
        throw_formatted_error("goto-bookmark: no bookmark found for '%s'.", args);
    goto_bookmark(found->id, from_tty);
}

} // namespace

void _initialize_reverse()
{
    // The reverse commands are instances of one template that differ only in the forward word, so
    // a new one needs a word array above and an entry here.
    add_top_command("reverse-step", command_class::running, reversed<step_word>,
                    "Step program backward until it reaches the beginning of another source line.\n"
                    "Argument N means do this N times (or till program stops for another reason).");
    add_top_alias("rs", "reverse-step", command_class::running, true);
    add_top_command("reverse-next", command_class::running, reversed<next_word>,
                    "Step program backward, proceeding through subroutine calls.\n"
                    "Like the \"reverse-step\" command as long as subroutine calls do not happen;\n"
                    "when they do, the call is treated as one instruction.\n"
                    "Argument N means do this N times (or till program stops for another reason).");
    add_top_alias("rn", "reverse-next", command_class::running, true);
    add_top_command("reverse-stepi", command_class::running, reversed<stepi_word>,
                    "Step backward exactly one instruction.\n"
                    "Argument N means do this N times (or till program stops for another reason).");
    add_top_alias("rsi", "reverse-stepi", command_class::running, false);
    add_top_command("reverse-nexti", command_class::running, reversed<nexti_word>,
                    "Step backward one instruction, but proceed through called subroutines.\n"
                    "Argument N means do this N times (or till program stops for another reason).");
    add_top_alias("rni", "reverse-nexti", command_class::running, false);
    add_top_command("reverse-continue", command_class::running, reversed<continue_word>,
                    "Continue program being debugged but run it in reverse.\n"
                    "If proceeding from breakpoint, a number N may be used as an argument,\n"
                    "which means to set the ignore count of that breakpoint to N - 1 (so that\n"
                    "the breakpoint won't break until the Nth time it is reached).");
    add_top_alias("rc", "reverse-continue", command_class::running, false);
    add_top_command("reverse-finish", command_class::running, reversed<finish_word>,
                    "Execute backward until just before selected stack frame is called.");

    add_top_command("bookmark", command_class::bookmark, bookmark_command,
                    "Set a bookmark in the program's execution history.\n"
                    "A bookmark represents a point in the execution history \n"
                    "that can be returned to at a later point in the debug session.");
    add_info_command("bookmarks", info_bookmarks_command, "Status of user-settable bookmarks.\n"
                                                          "Bookmarks are user-settable markers representing a point \n"
                                                          "in the execution history that can be returned to later by \n"
                                                          "the same debug session.");
    // Registered in the list of delete subcommands, apart from the top-level command of the same
    // name.
    add_cmd("bookmark", command_class::bookmark, delete_bookmark_command,
            "Delete a bookmark from the bookmark list.\n"
            "Argument is a bookmark number or numbers,\n"
            " or no argument to delete all bookmarks.\n",
            deletelist);
    add_top_command("goto-bookmark", command_class::bookmark, goto_bookmark_command,
                    "Go to an earlier-bookmarked point in the program's execution history.\n"
                    "Argument is the bookmark number of a bookmark saved earlier by using \n"
                    "the 'bookmark' command, or the special arguments:\n"
                    "  start (beginning of recording)\n"
                    "  end   (end of recording)\n");
}

} // namespace kiv

// The commands that work on existing breakpoints: "delete", "clear", "enable", "disable" and "ignore".
#include "breakpoint/chain.h"
#include "breakpoint/commands.h"
#include "breakpoint/kind_ops.h"
#include "breakpoint/location_list.h"
#include "breakpoint/locations.h"
#include "breakpoint/module.h"
#include "breakpoint/target_evaluation.h"
#include "breakpoint/watchpoint.h"
#include "cli/arguments.h"
#include "cli/command.h"
#include "common/catchers.h"
#include "common/errors.h"
#include "common/observers.h"
#include "common/options.h"
#include "expr/evaluate.h"
#include "frame/frame_printing.h"
#include "symtab/location.h"
#include "symtab/lookup.h"
#include "symtab/overlay.h"
#include "symtab/symtab.h"
#include "target/target.h"
#include "trace/tracepoint.h"
#include "ui/annotate.h"
#include "ui/output.h"
#include "ui/query.h"
#include "utility/file_name.h"
#include "value/scalars.h"

#include <algorithm>

namespace kiv {

namespace {

// ---- Deleting

void delete_listed_or_all(std::string_view args, bool from_tty, std::string_view noun,
                          bool (*includes)(const breakpoint*))
{
    // A deletion must not run a second time when the user presses Enter on an empty line.
    cancel_command_repeat();
    // This filter governs only the form without arguments, and it is asked twice there: once to
    // see whether there is anything to delete, so that no question is put in vain, and once for
    // each breakpoint on the way through. Internal breakpoints fail it and so survive a plain
    // "delete". Numbers that the user lists do not pass through it.
    const auto is_meant = [&](const breakpoint* b) { return b->is_user_breakpoint() && includes(b); };
    // Three cases follow. A list is deleted without a question. With no list, a command typed at
    // the terminal has to be confirmed, while a script's command goes ahead at once. If nothing
    // passes the filter, the command ends silently.
    if (!args.empty()) {
        for_each_numbered_breakpoint(args, delete_with_related);
    } else if (std::ranges::any_of(breakpoint_chain(), is_meant) &&
               (!from_tty || query_user("Delete all %s? ", noun))) {
        for_each_breakpoint([&](breakpoint* b) {
            if (is_meant(b))
                delete_with_related(b);
        });
    }
}

void delete_command(std::string_view args, bool from_tty)
{
    delete_listed_or_all(args, from_tty, "breakpoints", [](const breakpoint*) { return true; });
}

void delete_tracepoints_command(std::string_view args, bool from_tty)
{
    // Without arguments this spares ordinary breakpoints, because is_tracepoint becomes the filter
    // for the sweep and for the question before it.
    delete_listed_or_all(args, from_tty, "tracepoints", is_tracepoint);
}

// Matches by address. A position that was given as a line is left to is_at_line, and a pc of 0
// counts as no address at all. Overlay sections can share one address range, so there an equal
// address is not enough and the section must be the same too.
bool is_at_address(const bp_location& location, const sal_record& position)
{
    return !position.explicit_line && position.pc != 0 && location.address == position.pc &&
           (!section_is_overlay(location.section) || location.section == position.section);
}

// Matches by source line, which needs a known file on both sides.
bool is_at_line(const bp_location& location, const sal_record& position)
{
    if (location.source_file.empty() || !position.symtab || location.line_number != position.line)
        return false;
    // An absolute name has to be the same file. A relative one may also match by the rules for
    // searching, so that a position known by a short name still finds a location recorded under a
    // longer path.
    const std::string_view wanted = position.symtab->filename;
    return file_name_equal(location.source_file, wanted) ||
           (!is_absolute_path(wanted) && compare_filenames_for_search(location.source_file, wanted));
}

// Gives the places that "clear" looks at. An argument may stand for several of them; without one
// there is exactly one, the position that was displayed last.
std::vector<sal_record> positions_to_clear(std::string_view args)
{
    if (!args.empty())
        return decode_line_with_current_source(args, DECODE_LINE_FIRST_LINE | DECODE_LINE_LIST_MODE);
    const sal_record position = get_last_displayed_sal();
    // Without a symtab there is no file to compare, and is_at_line would turn down every location.
    if (!position.symtab)
        throw_formatted_error("No source file specified.");
    return {position};
}

void clear_command(std::string_view args, bool from_tty)
{
    // This may throw, and it comes before anything is deleted.
    const std::vector<sal_record> positions = positions_to_clear(args);
    // One matching location is enough to condemn its whole breakpoint, including locations
    // elsewhere. Lines are compared only if the user gave a line or nothing at all. For a function
    // name or an address just the address counts, so that a breakpoint elsewhere on the same
    // source line stays.
    const auto is_meant = [&](const bp_location_ref& location) {
        return std::ranges::any_of(positions, [&](const sal_record& position) {
            return location->pspace == position.pspace &&
                   (is_at_address(*location, position) ||
                    ((args.empty() || position.explicit_line) && is_at_line(*location, position)));
        });
    };
    // The breakpoints are collected first and deleted afterwards. That keeps the chain unchanged
    // while it is walked, and gives the number needed to choose between "breakpoint" and
    // "breakpoints" before the first one goes.
    std::vector<breakpoint*> found;
    for (breakpoint* b : breakpoint_chain())
        if (b->is_user_breakpoint() && !is_watchpoint(b) && std::ranges::any_of(b->locations, is_meant))
            found.push_back(b);

    // The two errors differ because without an argument there is no text to quote.
    if (found.empty() && args.empty())
        throw_formatted_error("No breakpoint at this line.");
    if (found.empty())
        throw_formatted_error("No breakpoint at %s.", args);

    // The user may not have expected there to be several.
    const bool reports = from_tty || found.size() > 1;
    // From a script, a single deletion is silent, but two or more are reported. Deleting 3 and 5
    // prints "Deleted breakpoints 3 5 " and then ends the line.
    if (reports)
        unfiltered_puts(found.size() == 1 ? "Deleted breakpoint " : "Deleted breakpoints ");
    annotate_breakpoints_changed();
    for (breakpoint* b : found) {
        // The number has to be printed before the deletion, since b must not be used after it.
        if (reports)
            unfiltered_printf("%d ", b->number);
        delete_breakpoint(b);
    }
    if (reports)
        unfiltered_puts("\n");
}

// ---- Enabling and disabling

// A target that is tracing may be able to follow at once.
void tell_tracing_target(bp_location& location, bool enabled)
{
    // The callers pass in locations of every kind, and this test sorts out the ones that matter:
    // the owner is a tracepoint, a trace is running, and the target can switch tracepoints during
    // the run.
    if (is_tracepoint(location.owner) && current_trace_status().running && current_target.to_can_toggle_tracepoints())
        (enabled ? current_target.to_tracepoint_on : current_target.to_tracepoint_off)(&location);
}

// Changes the state and tells a tracing target, but does not bring the location list up to date or
// notify observers. Both callers do that afterwards, once the breakpoint's other fields are
// settled.
void set_enabled(breakpoint* b, bool enabled)
{
    b->enable_state = enabled ? bp_enable_state::enabled : bp_enable_state::disabled;
    mark_breakpoint_modified(b);
    for (const bp_location_ref& location : b->locations)
        tell_tracing_target(*location, enabled);
}

// The program has run on meanwhile, so the value and its memory must be found afresh.
bool revive_watchpoint(watchpoint* w)
{
    // The watchpoint counts as enabled while it is being updated, and the old state is kept for
    // the case that the update fails.
    const bp_enable_state before = std::exchange(w->enable_state, bp_enable_state::enabled);
    // Every kind of exception is caught here, so one watchpoint whose expression can no longer be
    // evaluated does not stop the command from reaching the other breakpoints in its list.
    if (catch_errors([&] { update_watchpoint(w, true); }, string_printf("Cannot enable watchpoint %d: ", w->number),
                     catch_mask::all))
        return true;
    // The caller gives up on this watchpoint when it sees false, so after a failure its
    // disposition and count are untouched as well.
    w->enable_state = before;
    return false;
}

// Takes a word such as "2.3": "2" is the breakpoint and "3" its third location, which is element 2
// of the vector. The text must contain a dot, which callers check with names_location. The
// reference lasts only until the owner's locations are rebuilt, so it should not be kept.
bp_location& find_location_by_dotted_number(std::string_view text)
{
    // The word is taken by value because reading a number moves the view forward, and the messages
    // below still need the full text. An empty word reads as 0, so "2." and ".3" are both refused.
    const auto number_of = [](std::string_view word) { return word.empty() ? longest{0} : parse_plain_number(word); };
    const std::size_t dot = text.find('.');
    const std::string_view before = text.substr(0, dot), after = text.substr(dot + 1);

    const longest number = number_of(before);
    const breakpoint* b = number == 0 ? nullptr : get_breakpoint(number);
    if (!b)
        throw_formatted_error("Bad breakpoint number '%s'", before);
    const longest index = number_of(after);
    // Locations count from 1. With two locations, 1 and 2 are accepted, while 0 and 3 raise the
    // error.
    if (index <= 0 || index > std::ssize(b->locations))
        throw_formatted_error("Bad breakpoint location number '%s'", after);
    return *b->locations[index - 1];
}

// Switches one location and leaves the enable state of its breakpoint alone.
void switch_location(bp_location& location, bool enabled)
{
    // Only a real change marks the location as modified. The target and the location list are told
    // in either case.
    if (std::exchange(location.enabled, enabled) != enabled)
        mark_breakpoint_location_modified(&location);
    tell_tracing_target(location, enabled);
    update_locations_of(location.owner, enabled);
}

// Related breakpoints follow the listed one. That can bring in the scope breakpoint of a
// watchpoint, which the functions that enable and disable pass over by themselves.
void for_each_listed_with_related(std::string_view list, function_ref<void(breakpoint*)> visit)
{
    for_each_numbered_breakpoint(list, [&](breakpoint* b) { for_each_related(b, visit); });
}

bool names_location(std::string_view word)
{
    return word.find('.') != word.npos;
}

// A word with a dot names one location; the words between such words are numbers and ranges of breakpoints. Taken as
// one location, "1.1 1.2" would pass over its second word, and "2 1.2" would name location 1.2.
std::vector<std::string_view> split_at_locations(std::string_view args)
{
    // The parts are views into args, so they are valid only as long as the text behind it.
    std::vector<std::string_view> parts;
    for (std::string_view rest = skip_spaces(args); !rest.empty(); rest = skip_spaces(rest)) {
        std::string_view end = rest;
        if (std::string_view probe = rest; names_location(extract_arg(probe))) {
            end = probe;
        } else {
            // Takes in words until one has a dot or no word is left. The probe runs one word
            // ahead, and end follows only after that word has proved to have no dot, so a dotted
            // word is left for the next round. At the end of the text the probe stops moving,
            // which ends the loop.
            for (probe = rest; !names_location(extract_arg(probe)) && end != probe;)
                end = probe;
        }
        // The length is the distance between two pointers into the same text. This works because
        // the probe is only ever moved forward within rest.
        parts.push_back(rest.substr(0, end.data() - rest.data()));
        rest = end;
    }
    return parts;
}

void switch_breakpoints(std::string_view args, bool enabled)
{
    // A plain "enable" passes the breakpoint's own disposition back in, so that it stays as it is,
    // and sets the hit count to 0. After "enable once 4", an "enable 4" therefore keeps the
    // disposition but drops the count of 1.
    const auto switch_one = [&](breakpoint* b) {
        if (enabled)
            enable_breakpoint_with_disposition(b, b->disposition, 0);
        else
            disable_one_breakpoint(b);
    };
    // With no argument just the user's breakpoints are switched; internal ones keep their state.
    if (args.empty()) {
        for_each_breakpoint([&](breakpoint* b) {
            if (b->is_user_breakpoint())
                switch_one(b);
        });
    } else {
        // Every location is checked before anything changes, so that a bad one leaves all as it was; each is found
        // again when its turn comes, since enabling a watchpoint makes its locations anew.
        const std::vector<std::string_view> parts = split_at_locations(args);
        // This round is run for its errors alone, and the locations it finds are dropped. Plain
        // numbers are not checked here, because a bad one gives a message later and does not end
        // the command.
        for (std::string_view part : parts)
            if (names_location(part))
                find_location_by_dotted_number(part);
        for (std::string_view part : parts) {
            if (names_location(part))
                switch_location(find_location_by_dotted_number(part), enabled);
            else
                for_each_listed_with_related(part, switch_one);
        }
    }
}

void enable_command(std::string_view args, bool)
{
    switch_breakpoints(args, true);
}

void disable_command(std::string_view args, bool)
{
    switch_breakpoints(args, false);
}

// The list goes to the number reader unsplit, so these subcommands work on whole breakpoints. An
// empty list is refused there with an error.
void enable_for_hits(std::string_view list, bp_disposition disposition, int count)
{
    for_each_listed_with_related(list,
                                 [&](breakpoint* b) { enable_breakpoint_with_disposition(b, disposition, count); });
}

void enable_once_command(std::string_view args, bool)
{
    enable_for_hits(args, bp_disposition::disable, 1);
}

void enable_delete_command(std::string_view args, bool)
{
    enable_for_hits(args, bp_disposition::delete_when_hit, 1);
}

// The count is read as any plain number is, so a word that is none would read as 0, which disables at the first hit:
// it is refused instead, before any breakpoint changes. Digits that no int holds are left to the reader, which says
// that they are out of range.
void enable_count_command(std::string_view args, bool)
{
    // The word is read from a copy, since args must still begin with the count when it is parsed
    // below.
    std::string_view rest = args;
    const std::string_view word = extract_arg(rest);
    std::string_view magnitude = word;
    // A minus sign directly before a digit is a sign and is set aside. In "2-4" the minus stays
    // inside the word, which is then refused as a range.
    if (magnitude.starts_with('-') && is_digit(char_at(magnitude, 1)))
        magnitude.remove_prefix(1);
    const bool digits_only = !magnitude.empty() && std::ranges::all_of(magnitude, is_digit);
    // An empty word is let through, because a missing argument has a better message of its own
    // further on.
    if (!word.empty() && !digits_only &&
        (magnitude.find('-') != magnitude.npos || !first_non_number(magnitude).empty()))
        throw_formatted_error("Bad count: '%s'.", word);
    // Reading the count moves args past it: "2 5 6" gives a count of 2 and leaves "5 6" as the
    // list. Empty args skip the reading, and the empty list then raises the error about missing
    // breakpoint numbers.
    const int count = args.empty() ? 0 : parse_plain_int(args);
    enable_for_hits(args, bp_disposition::disable, count);
}

void ignore_command(std::string_view args, bool from_tty)
{
    if (args.empty())
        error_missing_argument("a breakpoint number");
    std::string_view rest = args;
    // This moves rest past the number, so what remains is the count.
    const longest number = parse_plain_number(rest);
    if (number == 0)
        throw_formatted_error("bad breakpoint number: '%s'", args);
    if (rest.empty())
        throw_formatted_error("Second argument (specified ignore-count) is missing.");

    // The count may be any expression, not just a literal. It is evaluated before the breakpoint
    // is looked up, so an error in it comes first.
    apply_ignore_count(number, longest_to_int(parse_and_eval_long(rest)), from_tty);
    // The messages of apply_ignore_count leave their line open, and it is ended here.
    if (from_tty)
        filtered_puts("\n");
}

// ---- Registration

void register_enable_commands()
{
    constexpr std::string_view doc =
        "Enable some breakpoints.\n"
        "Give breakpoint numbers, or N.M for one location; with no argument all are meant.\n"
        "This undoes the effect of \"disable\".\n"
        "With a subcommand you can enable a breakpoint for a while only.";
    add_prefix_cmd("enable", command_class::breakpoints, enable_command, doc, enablelist, "enable ", true, cmdlist);
    add_top_alias("en", "enable", command_class::breakpoints, true);
    // The setting is read when the commands are registered, so changing it later adds or removes
    // no command.
    if (xdb_compat)
        add_top_command("ab", command_class::breakpoints, enable_command, doc);
    // "breakpoints" is itself a prefix with its own list, because "once", "delete" and "count" can
    // follow it too.
    add_prefix_cmd("breakpoints", command_class::breakpoints, enable_command, doc, enablebreaklist,
                   "enable breakpoints ", true, enablelist);

    // Both lists get the same subcommands, so "enable once 3" and "enable breakpoints once 3" do
    // the same.
    for (command_list* list : {&enablebreaklist, &enablelist}) {
        add_cmd("once", command_class::none, enable_once_command,
                "Enable breakpoints for one hit.  Give breakpoint numbers.\n"
                "A breakpoint that is enabled in this way is disabled again when it is hit.",
                *list);
        add_cmd("delete", command_class::none, enable_delete_command,
                "Enable breakpoints and delete when hit.  Give breakpoint numbers.\n"
                "A breakpoint that is enabled in this way is deleted when it is hit.",
                *list);
        add_cmd("count", command_class::none, enable_count_command,
                "Enable breakpoints for COUNT hits.  Give count and then breakpoint numbers.\n"
                "A breakpoint that is enabled in this way is disabled again after that many hits.",
                *list);
    }
    // The old spelling runs the same function as "enable", and so would also switch ordinary
    // breakpoints. The last argument names the command to use in its place.
    deprecate_cmd(add_cmd("tracepoints", command_class::tracepoints, enable_command,
                          "Enable specified tracepoints.\nGive tracepoint numbers; with no argument all are meant.",
                          enablelist),
                  "enable");
}

void register_disable_commands()
{
    constexpr std::string_view doc =
        "Disable some breakpoints.\n"
        "Give breakpoint numbers, or N.M for one location; with no argument all are meant.\n"
        "A disabled breakpoint is not forgotten, but has no effect until it is enabled.";
    add_prefix_cmd("disable", command_class::breakpoints, disable_command, doc, disablelist, "disable ", true, cmdlist);
    add_top_alias("dis", "disable", command_class::breakpoints, true);
    add_top_alias("disa", "disable", command_class::breakpoints, true);
    if (xdb_compat)
        add_top_command("sb", command_class::breakpoints, disable_command, doc);
    // A plain command is enough here, unlike its counterpart under "enable", as nothing is
    // registered below it.
    add_cmd("breakpoints", command_class::aliases, disable_command, doc, disablelist);
    deprecate_cmd(add_cmd("tracepoints", command_class::tracepoints, disable_command,
                          "Disable specified tracepoints.\nGive tracepoint numbers; with no argument all are meant.",
                          disablelist),
                  "disable");
}

void register_delete_commands()
{
    constexpr std::string_view doc = "Delete some breakpoints or auto-display expressions.\n"
                                     "Give breakpoint numbers; with no argument all breakpoints are deleted.";
    add_prefix_cmd("delete", command_class::breakpoints, delete_command, doc, deletelist, "delete ", true, cmdlist);
    add_top_alias("d", "delete", command_class::breakpoints, true);
    add_top_alias("del", "delete", command_class::breakpoints, true);
    if (xdb_compat)
        add_top_command("db", command_class::breakpoints, delete_command,
                        "Delete some breakpoints.\nGive breakpoint numbers; with no argument all are deleted.");
    add_cmd("breakpoints", command_class::aliases, delete_command, doc, deletelist);
    // This has a function of its own, since without arguments it must delete tracepoints only.
    add_cmd("tracepoints", command_class::tracepoints, delete_tracepoints_command,
            "Delete specified tracepoints.\nGive tracepoint numbers; with no argument all are deleted.", deletelist);

    add_top_command("clear", command_class::breakpoints, clear_command,
                    "Clear breakpoint at specified line or function.\n"
                    "The argument may be a line number, a function name, or \"*\" and an address.\n"
                    "Every breakpoint at that place is deleted. With no argument, the line that\n"
                    "the selected frame is executing is meant.\n"
                    "\n"
                    "See also \"delete\", which takes breakpoint numbers.");
    add_top_alias("cl", "clear", command_class::breakpoints, true);
}

} // namespace

// Calls visit for each breakpoint in a list of numbers and ranges. A bad or unused number gives a
// message and the walk goes on, so whatever was visited before it stays changed. The visitor may
// delete its breakpoint, because the loop holds only numbers and looks each one up when its turn
// comes.
void for_each_numbered_breakpoint(std::string_view list, function_ref<void(breakpoint*)> visit)
{
    if (list.empty())
        error_missing_argument("one or more breakpoint numbers");
    for (number_range numbers(list, breakpoint_count); !numbers.finished();) {
        // A wide range can take long, so the user may interrupt between two numbers.
        check_quit();
        // Taken before next() moves on, so that the warning can quote the text that went wrong.
        const std::string_view from_word = numbers.rest();
        const longest number = numbers.next();
        // A result of 0 stands for text that gave no usable number. If the run ends at another
        // number, the whole stretch is reported as missing in one line: 6 with a run end of 90
        // prints "No breakpoint numbers 6-90."
        if (number == 0)
            report_warning("bad breakpoint number at or near '%s'", from_word);
        else if (numbers.run_end() != number)
            unfiltered_printf("No breakpoint numbers %d-%d.\n", number, numbers.run_end());
        else if (breakpoint* b = get_breakpoint(number))
            visit(b);
        else
            unfiltered_printf("No breakpoint number %d.\n", number);
    }
}

// A watchpoint's scope breakpoint must go on guarding the frame whatever the user does to the watchpoint.
void enable_breakpoint_with_disposition(breakpoint* b, bp_disposition disposition, int count)
{
    if (b->is_permanent() || b->type == bp_watchpoint_scope)
        return;
    // Hardware is asked for only when the breakpoint goes from disabled to enabled, and before any
    // of its fields change.
    if (b->type == bp_hardware_breakpoint && !b->is_enabled())
        require_hardware_breakpoint();
    // This comes before the other fields are set, so a watchpoint that cannot be revived stays as
    // it was.
    if (is_watchpoint(b) && !revive_watchpoint(static_cast<watchpoint*>(b)))
        return;

    set_enabled(b, true);
    // A breakpoint that is already due to be deleted at the next stop stays due; enabling it must
    // not rescue it.
    if (b->disposition != bp_disposition::delete_at_next_stop)
        b->disposition = disposition;
    b->enable_count = count;
    // The list is brought up to date after the fields are set, and observers come last so that
    // they see the finished state.
    update_locations_of(b, true);
    annotate_breakpoints_changed();
    observer_notify_breakpoint_modified(b);
}

// Leaves the disposition and the hit count as they are, which is why a plain "enable" can pass the
// disposition back.
void disable_one_breakpoint(breakpoint* b)
{
    if (b->is_permanent() || b->type == bp_watchpoint_scope)
        return;
    set_enabled(b, false);
    update_locations_of(b, false);
    observer_notify_breakpoint_modified(b);
}

// Throws if there is no such breakpoint. Messages end without a newline when from_tty is set, so a
// caller at the terminal has to end the line.
void apply_ignore_count(longest number, int count, bool from_tty)
{
    breakpoint* b = get_breakpoint(number);
    if (!b)
        throw_formatted_error("No breakpoint number %d.", number);
    if (is_tracepoint(b)) {
        // Said from a script too, where no caller ends the line: the count that was asked for is not kept.
        if (count > 0)
            filtered_printf("Ignore count ignored for tracepoint %d.", number);
        if (count > 0 && !from_tty)
            filtered_puts("\n");
        return;
    }

    // A negative count is stored as 0. The messages test the count as given, so -5 also says that
    // the breakpoint will stop next time.
    b->ignore_count = std::max(count, 0);
    if (from_tty && count <= 0)
        filtered_printf("Will stop next time breakpoint %d is reached.", number);
    else if (from_tty && count == 1)
        filtered_printf("Will ignore next crossing of breakpoint %d.", number);
    else if (from_tty)
        filtered_printf("Will ignore next %d crossings of breakpoint %d.", count, number);
    annotate_breakpoints_changed();
    observer_notify_breakpoint_modified(b);
}

// The entry point for all commands in this group. The functions it calls are local, so a new
// command has to be registered through one of them or here.
void register_editing_commands()
{
    add_top_command("ignore", command_class::breakpoints, ignore_command,
                    "Set ignore-count of breakpoint number N to COUNT.\nUsage is `ignore N COUNT'.");
    if (xdb_compat)
        add_top_alias("bc", "ignore", command_class::breakpoints, true);
    register_enable_commands();
    register_disable_commands();
    register_delete_commands();
}

} // namespace kiv

// The commands that list, select, add, clone, remove, kill and detach inferiors.
#include "cli/arguments.h"
#include "cli/completer.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "common/paths.h"
#include "expr/evaluate.h"
#include "ruk/error.h"
#include "ruk/file.h"
#include "ruk/io.h"
#include "run/execution_commands.h"
#include "run/internal.h"
#include "symtab/symbol_file.h"
#include "target/exec.h"
#include "target/target.h"
#include "ui/output.h"
#include "ui/ui_out.h"
#include "utility/argument_vector.h"

#include <algorithm>

namespace kiv {

namespace {

// A pid of 0 marks an inferior that has no process, as the commands below also test, so no ptid is
// built for it.
std::string process_text(const inferior& inf)
{
    return inf.pid != 0 ? target_pid_to_str(ptid_from_pid(inf.pid)) : "<null>";
}

// Never gives null: an unknown number raises an error, so callers use the result unchecked. The
// text is evaluated as an expression, so "1+1" names inferior 2.
inferior* inferior_named_by(std::string_view expression)
{
    // The number as given: one cut down to an int would name another inferior.
    const longest number = parse_and_eval_long(expression);
    inferior* inf = find_inferior_id(number);
    if (!inf)
        throw_formatted_error("Inferior ID %d not known.", number);
    return inf;
}

// Inferior, thread and program space are changed together. The null ptid keeps a thread of the
// previously selected inferior from staying current beside the new one. Code that loads or clones
// files afterwards relies on the new program space being current.
void switch_to_inferior_without_thread(inferior* inf)
{
    set_current_inferior(inf);
    switch_to_thread(null_ptid);
    set_current_program_space(inf->pspace);
}

// Writes one row of the table that info_inferiors_command opens. The four fields must come in the
// order of its headers, and an absent value is skipped with field_skip rather than left out, so
// that the later columns keep their places.
void print_inferior_row(ui_out& out, const inferior& inf)
{
    const ui_out_tuple row(out);
    if (&inf == current_inferior())
        out.field_string("current", "*");
    else
        out.field_skip("current");
    out.field_int("number", inf.number);
    out.field_string("target-id", process_text(inf));
    if (inf.pspace->exec_file)
        out.field_string("exec", inf.pspace->exec_file->filename);
    else
        out.field_skip("exec");
    // The vfork relations are not columns: they follow the fourth field as indented lines of their
    // own, still inside the tuple of this row.
    if (inf.vfork_parent) {
        out.text("\n\tis vfork child of inferior ");
        out.field_int("vfork-parent", inf.vfork_parent->number);
    }
    if (inf.vfork_child) {
        out.text("\n\tis vfork parent of inferior ");
        out.field_int("vfork-child", inf.vfork_child->number);
    }
    out.text("\n");
}

void info_inferiors_command(std::string_view args, bool)
{
    ui_out& out = *current_uiout;
    // The matches are gathered before anything is printed, because the table must be told its
    // number of rows when it is opened.
    std::vector<const inferior*> listed;
    for (const inferior& inf : inferior_list)
        if (number_in_list(args, inf.number))
            listed.push_back(&inf);
    // Numbers that match nothing give this message and no error, and no table is opened.
    if (listed.empty()) {
        out.message("No inferiors.\n");
        return;
    }
    // The 4 must agree with the number of headers declared below and of fields that each row
    // fills.
    const ui_out_table table(out, 4, listed.size(), "inferiors");
    out.table_header(1, ui_align::left, "current", "");
    out.table_header(4, ui_align::left, "number", "Num");
    out.table_header(17, ui_align::left, "target-id", "Description");
    out.table_header(17, ui_align::left, "exec", "Executable");
    out.table_body();
    for (const inferior* inf : listed)
        print_inferior_row(out, *inf);
}

// Three cases: an inferior without a process is selected with no thread; one whose process is not
// the current one gets some thread of that process; one whose process is already current keeps the
// thread that is selected now.
void inferior_command(std::string_view args, bool)
{
    inferior* inf = inferior_named_by(args);
    const ruk_file* executable = inf->pspace->exec_file;
    // Printed before the switch, so it appears even when the command then fails because the
    // process has no threads.
    filtered_printf("[Switching to inferior %d [%s] (%s)]\n", inf->number, process_text(*inf),
                    executable ? executable->filename : "<noexec>");
    if (inf->pid == 0) {
        switch_to_inferior_without_thread(inf);
        return;
    }
    if (inf->pid != inferior_ptid.pid) {
        const thread_record* thread = any_thread_of_process(inf->pid);
        if (!thread)
            throw_formatted_error("Inferior has no threads.");
        switch_to_thread(thread->ptid);
    }
    // Read from inferior_ptid after the switch, so the line names the thread that is really
    // selected.
    filtered_printf("[Switching to thread %d (%s)] ", thread_number_of_ptid(inferior_ptid),
                    target_pid_to_str(inferior_ptid));
    print_selected_thread_position(*current_uiout);
}

// The words of "add-inferior" and "clone-inferior".
class option_words {
public:
    explicit option_words(std::string_view args) : words_(args.empty() ? std::vector<std::string>() : argv_build(args))
    {}

    // Null marks the end of the words. The pointer goes into words_, which does not change after
    // construction, so it stays good as long as this object lives.
    const std::string* next() { return position_ < words_.size() ? &words_[position_++] : nullptr; }

    // Takes the next word whatever it looks like: in "-exec -copies" the file name is "-copies".
    // An option that comes last raises the error.
    const std::string& argument_of(std::string_view option)
    {
        const std::string* word = next();
        if (!word)
            throw_formatted_error("No argument to %s", option);
        return *word;
    }

private:
    std::vector<std::string> words_;
    std::size_t position_ = 0;
};

void add_inferior_command(std::string_view args, bool from_tty)
{
    // A repeated option overrides the earlier one. All the words are read before the first
    // inferior is added, so an error in them adds none.
    longest copies = 1;
    std::string executable;
    for (option_words words(args); const std::string* word = words.next();) {
        if (*word == "-copies")
            copies = parse_and_eval_long(words.argument_of(*word));
        else if (*word == "-exec")
            executable = expand_tilde(words.argument_of(*word));
        else if (!word->starts_with('-'))
            throw_formatted_error("Invalid argument");
    }

    // Loading files below requires switching to each new inferior. This puts the user's selection
    // back on every way out, including an error or a quit; inferiors already added by then remain.
    const scoped_restore_current_space_and_thread keep_selection;
    // Each copy opens the file as the program and for its symbols; what is wrong with it is told once.
    const ruk_reports_once reports;
    // A count of zero or less adds nothing. The quit check after each copy lets the user interrupt
    // a large count.
    for (; copies > 0; --copies, check_quit()) {
        inferior* inf = add_inferior_with_spaces();
        filtered_printf("Added inferior %d\n", inf->number);
        if (!executable.empty()) {
            // The two loaders are given only a file name, so the new inferior's program space has
            // to be current before they run.
            switch_to_inferior_without_thread(inf);
            exec_file_load(executable, from_tty);
            symbol_file_add_main(executable, from_tty);
        }
    }
}

void clone_inferior_command(std::string_view args, bool)
{
    longest copies = 1;
    // Null until an ID is read, which is also how a second ID is recognised and refused.
    const inferior* original = nullptr;
    for (option_words words(args); const std::string* word = words.next();) {
        if (*word == "-copies") {
            copies = parse_and_eval_long(words.argument_of(*word));
            if (copies < 0)
                throw_formatted_error("Invalid copies number");
        } else if (!word->starts_with('-')) {
            if (original)
                throw_formatted_error("Invalid argument");
            original = inferior_named_by(*word);
        }
    }
    // Settled before the loop, which makes each new inferior current. Were it read inside, the
    // second copy would be taken from the first copy instead of from the inferior that was meant.
    program_space* source = (original ? original : current_inferior())->pspace;

    const scoped_restore_current_space_and_thread keep_selection;
    for (; copies > 0; --copies, check_quit()) {
        inferior* inf = add_inferior_with_spaces();
        filtered_printf("Added inferior %d.\n", inf->number);
        switch_to_inferior_without_thread(inf);
        clone_program_space(inf->pspace, source);
    }
}

// Runs the action on each listed inferior that exists and warns about the others, so an unknown
// number does not stop the rest. An error raised by the action does end the walk.
void for_each_numbered_inferior(std::string_view numbers, function_ref<void(inferior*)> action)
{
    // Checked ahead of the loop, so that a malformed list is refused before the action has touched
    // any inferior.
    require_number_list(numbers);
    longest highest = 0;
    for (const inferior& inf : inferior_list)
        highest = std::max<longest>(highest, inf.number);
    // The highest number is passed so that a run of numbers beyond it can come back as one item:
    // with 3 as the highest, "5-9" gives a single warning for 5-9 instead of five.
    for (number_range list(numbers, highest); !list.finished(); check_quit()) {
        const longest number = list.next();
        if (list.run_end() != number)
            report_warning("Inferior IDs %d-%d not known.", number, list.run_end());
        else if (inferior* inf = find_inferior_id(number))
            action(inf);
        else
            report_warning("Inferior ID %d not known.", number);
    }
}

void remove_inferiors_command(std::string_view args, bool)
{
    if (args.empty())
        throw_formatted_error("Requires an argument (inferior id(s) to remove)");
    // Refusals are warnings, not errors, so the remaining numbers are still handled. Deleting in
    // the action does not disturb the walk, which goes over the numbers and not over
    // inferior_list.
    for_each_numbered_inferior(args, [](inferior* inf) {
        if (inf == current_inferior())
            report_warning("Can not remove current symbol inferior %d.", inf->number);
        else if (inf->pid != 0)
            report_warning("Can not remove active inferior %d.", inf->number);
        else
            delete_inferior_common(inf, true);
    });
}

// Runs the action with a thread of each of the inferiors current.
void in_each_numbered_process(std::string_view numbers, std::string_view purpose, function_ref<void()> action)
{
    if (numbers.empty())
        throw_formatted_error("Requires argument (inferior id(s) to %s)", purpose);
    for_each_numbered_inferior(numbers, [&](inferior* inf) {
        const thread_record* thread = any_thread_of_process(inf->pid);
        if (!thread) {
            report_warning("Inferior ID %d has no threads.", inf->number);
            return;
        }
        // The action takes no argument and works on whatever is current, so the switch must come
        // first. The earlier selection is not restored here.
        switch_to_thread(thread->ptid);
        action();
    });
}

void kill_inferiors_command(std::string_view args, bool)
{
    in_each_numbered_process(args, "kill", target_kill);
    // Done once after the whole list, and not reached if a kill raises an error.
    ruk_cache_close_all();
}

void detach_inferiors_command(std::string_view args, bool from_tty)
{
    // The empty argument text stands for the process just made current; the lambda only carries
    // from_tty to an action that takes no parameters.
    in_each_numbered_process(args, "detach", [from_tty] { detach_command({}, from_tty); });
}

} // namespace

void register_inferior_commands()
{
    add_info_command("inferiors", info_inferiors_command, "IDs of specified inferiors (all inferiors if no argument).");
    add_top_command("inferior", command_class::running, inferior_command,
                    "Use this command to switch between inferiors.\nThe new inferior ID must be currently known.");
    set_cmd_completer(add_top_command("add-inferior", command_class::none, add_inferior_command,
                                      "Add a new inferior.\n"
                                      "Usage: add-inferior [-copies <N>] [-exec <FILENAME>]\n"
                                      "N is the optional number of inferiors to add, default is 1.\n"
                                      "FILENAME is the file name of the executable to use\n"
                                      "as main program."),
                      filename_completer);
    add_top_command("clone-inferior", command_class::none, clone_inferior_command,
                    "Clone inferior ID.\n"
                    "Usage: clone-inferior [-copies <N>] [ID]\n"
                    "Add N copies of inferior ID.  The new inferior has the same\n"
                    "executable loaded as the copied inferior.  If -copies is not specified,\n"
                    "adds 1 copy.  If ID is not specified, it is the current inferior\n"
                    "that is cloned.");
    add_top_command("remove-inferiors", command_class::none, remove_inferiors_command,
                    "Remove inferior ID (or list of IDs).\nUsage: remove-inferiors ID...");
    // The same word is registered twice, under the prefix lists of "kill" and of "detach", each
    // with its own handler.
    add_cmd("inferiors", command_class::running, kill_inferiors_command, "Kill inferior ID (or list of IDs).",
            killlist);
    add_cmd("inferiors", command_class::running, detach_inferiors_command, "Detach from inferior ID (or list of IDS).",
            detachlist);
    add_setshow_boolean_cmd(print_inferior_events,
                            {.name = "inferior-events",
                             .lists = print_settings_lists,
                             .set_doc = "Set printing of inferior events (e.g., inferior start and exit).",
                             .show_doc = "Show printing of inferior events (e.g., inferior start and exit).",
                             .show_format = "Printing of inferior events is %s.\n"});
}

} // namespace kiv

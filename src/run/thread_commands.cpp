// The commands that list, select, name and search threads, and run a command in several of them.
#include "run/thread_commands.h"

#include "cli/arguments.h"
#include "cli/execute.h"
#include "cli/setting.h"
#include "common/catchers.h"
#include "common/errors.h"
#include "common/options.h"
#include "common/pattern_match.h"
#include "expr/evaluate.h"
#include "frame/frame.h"
#include "frame/frame_printing.h"
#include "run/internal.h"
#include "target/target.h"
#include "ui/annotate.h"
#include "ui/output.h"
#include "ui/ui_out.h"
#include "utility/ascii.h"
#include "utility/regex/regex.h"
#include "utility/text.h"
#include "value/builtin_types.h"
#include "value/convenience.h"
#include "value/scalars.h"

#include <algorithm>

namespace kiv {

namespace {

// Lists threads for the console and the machine interface through the same functions, and carries
// out the commands that act on them. A listing first refreshes thread_list, then threads_to_list
// picks the records and the print functions write one row for each, choosing fields by whether the
// output is MI-like. Code that has to look into another thread switches to it, so the loops that
// do this hold a scoped_restore_current_thread; mi_select_thread is the one function here meant to
// leave another thread current. _initialize_thread ties the functions to their command names.
command_list thread_command_list;
command_list thread_apply_list;

// Relies on number_in_list accepting every number for an empty request, which is how callers ask
// for all threads. The pointers lead into thread_list itself, so they are good only while no
// record is deleted.
std::vector<thread_record*> threads_to_list(std::string_view requested, int pid, bool reject_strangers)
{
    std::vector<thread_record*> threads;
    for (thread_record& thread : thread_list) {
        if (!number_in_list(requested, thread.number))
            continue;
        const bool in_process = pid == -1 || thread.ptid.pid == pid;
        // With numbers given, thread 3 of process 10 is an error when process 20 was asked for.
        // Without them, threads of other processes are just passed over.
        if (!in_process && reject_strangers)
            throw_formatted_error("Requested thread not found in requested process");
        // An exited thread can keep its record for a while. It is left out even when its number
        // was asked for, so the result may be empty.
        if (in_process && thread.state != THREAD_EXITED)
            threads.push_back(&thread);
    }
    return threads;
}

void print_thread_identity(ui_out& out, thread_record* thread)
{
    // The console gets a single text, such as Thread 7 "worker" (idle), built up in id. MI gets
    // the same parts as separate fields and returns before id is extended.
    std::string id = target_pid_to_str(thread->ptid);
    const std::string extra = current_target.to_extra_thread_info(thread);
    // A name set by "thread name" hides the one that the target reports.
    const std::string name = thread->name.empty() ? target_thread_name(thread) : thread->name;
    if (out.is_mi_like_p()) {
        out.field_string("target-id", id);
        if (!extra.empty())
            out.field_string("details", extra);
        if (!name.empty())
            out.field_string("name", name);
        return;
    }
    if (!name.empty())
        string_appendf(id, " \"%s\"", name);
    if (!extra.empty())
        string_appendf(id, " (%s)", extra);
    out.field_string("target-id", id);
}

void print_thread_row(ui_out& out, thread_record* thread, bool is_current)
{
    const ui_out_tuple row(out);
    // MI sees the marker as text and not as a field. In the console table a thread that is not
    // current still has to fill its column, hence the skipped field.
    if (out.is_mi_like_p())
        out.text(is_current ? "* " : "  ");
    else if (is_current)
        out.field_string("current", "*");
    else
        out.field_skip("current");
    out.field_int("id", thread->number);
    print_thread_identity(out, thread);

    // A running thread has no frame to read, so it is neither switched to nor asked for one.
    if (thread->state == THREAD_RUNNING) {
        out.text("(running)\n");
    } else {
        // The switch stays in force when the row is done; print_thread_rows undoes it after the
        // last row.
        switch_to_thread(thread->ptid);
        print_stack_frame(get_selected_frame(), out.is_mi_like_p(), LOCATION);
    }
    if (out.is_mi_like_p()) {
        out.field_string("state", thread->state == THREAD_RUNNING ? "running" : "stopped");
        // A core of -1 means that the target cannot tell, and the field is left out.
        if (const int core = target_core_of_thread(thread->ptid); core != -1)
            out.field_int("core", core);
    }
}

void print_thread_rows(ui_out& out, const std::vector<thread_record*>& threads)
{
    // Copied before the loop because each row of a stopped thread changes inferior_ptid. Compared
    // with the live variable, the mark would depend on the row printed before.
    const ptid current = inferior_ptid;
    const scoped_restore_current_thread keep_thread;
    for (thread_record* thread : threads)
        print_thread_row(out, thread, thread->ptid == current);
}

void print_thread_table(ui_out& out, const std::vector<thread_record*>& threads)
{
    // The column count has to agree with the four headers below, and the row count with the
    // threads passed to print_thread_rows.
    const ui_out_table table(out, 4, threads.size(), "threads");
    out.table_header(1, ui_align::left, "current", "");
    out.table_header(4, ui_align::left, "id", "Id");
    out.table_header(17, ui_align::left, "target-id", "Target Id");
    out.table_header(1, ui_align::left, "frame", "Frame");
    out.table_body();
    print_thread_rows(out, threads);
}

void print_current_thread_note(ui_out& out)
{
    // The lookup gives null when no thread is selected or its record is gone, so each use below
    // tests it.
    const thread_record* current = find_thread_ptid(inferior_ptid);
    if (current && out.is_mi_like_p())
        out.field_int("current-thread-id", current->number);
    // An exited thread can still be current although threads_to_list drops it. The note explains
    // why no row carries the mark.
    if (current && current->state == THREAD_EXITED)
        out.message("\nThe current thread <Thread ID %d> has terminated.  See `help thread'.\n", current->number);
    else if (!current && !thread_list.empty())
        out.message("\nNo selected thread.  See `help thread'.\n");
}

void info_threads_command(std::string_view args, bool)
{
    // No argument becomes nullopt rather than an empty string, since print_thread_info adds its
    // closing note only for nullopt.
    print_thread_info(*current_uiout, args.empty() ? std::nullopt : std::optional(args), -1);
}

void require_current_thread()
{
    if (inferior_ptid == null_ptid)
        throw_formatted_error("No thread selected");
}

void thread_command(std::string_view args, bool)
{
    if (!args.empty()) {
        // An error from the selection, such as an unknown number, is caught here and goes no
        // further than this command.
        catch_errors([&] { mi_select_thread(*current_uiout, args); }, "", catch_mask::all);
        return;
    }
    require_current_thread();
    if (!target_has_stack())
        throw_formatted_error("No stack.");
    filtered_printf("[Current thread is %d (%s)%s]\n", thread_number_of_ptid(inferior_ptid),
                    target_pid_to_str(inferior_ptid), is_exited(inferior_ptid) ? " (exited)" : "");
}

void require_command_to_apply(std::string_view command)
{
    if (command.empty())
        throw_formatted_error("Please specify a command following the thread ID list");
}

// The command may delete any thread, this one included.
void apply_to_thread(const thread_record* thread, std::string_view command, bool from_tty)
{
    switch_to_thread(thread->ptid);
    // The heading comes before the command, because the thread record may no longer exist once the
    // command has run.
    filtered_printf("\nThread %d (%s):\n", thread->number, target_pid_to_str(inferior_ptid));
    execute_command_line(command, from_tty);
}

void thread_apply_command(std::string_view args, bool from_tty)
{
    if (args.empty())
        throw_formatted_error("Please specify a thread ID list");
    // Splits the text at the first letter: "1 3-5 bt full" gives the numbers "1 3-5 " and leaves
    // "bt full" in args as the command.
    const std::string_view ids = take_while(args, [](char c) { return !is_alpha(c); });
    require_command_to_apply(args);
    if (ids.empty())
        return;

    const scoped_restore_current_thread keep_thread;
    // Stands before the loop, so that a list it refuses runs no command at all.
    require_number_list(ids);
    // The highest number in use lets number_range take a run beyond it in one step. With 4 as the
    // highest, "3-900" tries 3 and 4 and then warns once about 5-900.
    longest highest = 0;
    for (const thread_record& thread : thread_list)
        highest = std::max<longest>(highest, thread.number);
    for (number_range list(ids, highest); !list.finished(); check_quit()) {
        const longest number = list.next();
        // Looked up anew for each number, because the command run for an earlier thread may have
        // deleted this one.
        const thread_record* thread = find_thread_id(number);
        if (list.run_end() != number)
            report_warning("Unknown threads %d-%d.", number, list.run_end());
        else if (!thread)
            report_warning("Unknown thread %d.", number);
        else if (!thread_alive(thread))
            report_warning("Thread %d has terminated.", number);
        else
            apply_to_thread(thread, args, from_tty);
    }
}

void thread_apply_all_command(std::string_view command, bool from_tty)
{
    require_command_to_apply(command);
    update_thread_list();
    // Ids are collected rather than pointers, since a command may delete records while the second
    // loop is under way. Threads that a command creates are not visited.
    std::vector<ptid> ids;
    for (const thread_record& thread : thread_list)
        if (thread.state != THREAD_EXITED)
            ids.push_back(thread.ptid);

    const scoped_restore_current_thread keep_thread;
    for (const ptid id : ids)
        if (const thread_record* thread = find_thread_ptid(id); thread && thread_alive(thread))
            apply_to_thread(thread, command, from_tty);
}

void thread_name_command(std::string_view args, bool)
{
    require_current_thread();
    // Without an argument the name becomes empty, and print_thread_identity falls back on the
    // target's name.
    inferior_thread()->name = args;
}

void thread_find_command(std::string_view args, bool)
{
    if (args.empty())
        throw_formatted_error("Command requires an argument.");
    // re_comp gives null on success and otherwise the error text. The compiled pattern is
    // remembered, and the tests below match against it.
    if (const char* problem = re_comp(args))
        throw_formatted_error("Invalid regexp (%s): %s", problem, args);
    update_thread_list();

    bool found = false;
    for (thread_record& thread : thread_list) {
        // One thread can print up to four lines, one for each text that matches. An empty text
        // never counts, even for a pattern such as ".*" that would accept it.
        const auto test = [&](std::string_view what, std::string_view text) {
            if (text.empty() || !remembered_pattern_matches(text))
                return;
            filtered_printf("Thread %d has %s '%s'\n", thread.number, what, text);
            found = true;
        };
        test("name", thread.name);
        test("target name", target_thread_name(&thread));
        test("target id", target_pid_to_str(thread.ptid));
        test("extra info", current_target.to_extra_thread_info(&thread));
    }
    if (!found)
        filtered_printf("No threads match '%s'\n", args);
}

// Called when $_thread is evaluated, so the value follows the current thread.
value* make_thread_number_value(kivarch* arch, internalvar*, int)
{
    return value_from_longest(arch_builtin_types(arch).builtin_int, thread_number_of_ptid(inferior_ptid));
}

constexpr lazy_internalvar_ops thread_number_ops{make_thread_number_value, nullptr, nullptr};

} // namespace

void print_thread_info(ui_out& out, std::optional<std::string_view> requested, int pid)
{
    update_thread_list();
    // An absent request and an empty one pick the same threads; they differ only in the closing
    // note.
    const std::string_view numbers = requested.value_or("");
    const std::vector<thread_record*> threads = threads_to_list(numbers, pid, !numbers.empty());
    if (out.is_mi_like_p()) {
        // MI gets its list even when it is empty, while the console gets a sentence in place of a
        // table.
        const ui_out_list list(out, "threads");
        print_thread_rows(out, threads);
    } else if (!threads.empty()) {
        print_thread_table(out, threads);
    } else {
        if (numbers.empty())
            out.message("No threads.\n");
        else
            out.message("No threads match '%s'.\n", numbers);
        return;
    }
    // The note about the current thread belongs only to a listing that was narrowed by neither
    // process nor numbers.
    if (pid == -1 && !requested)
        print_current_thread_note(out);
}

void mi_list_thread_ids(ui_out& out)
{
    update_thread_list();
    const std::vector<thread_record*> threads = threads_to_list({}, -1, false);
    {
        // The inner braces close the tuple, so that the two fields that follow stand beside it and
        // not within it.
        const ui_out_tuple ids(out, "thread-ids");
        for (const thread_record* thread : threads)
            out.field_int("thread-id", thread->number);
    }
    // Writes nothing when no thread is current or the current one has exited, as threads holds no
    // such record.
    for (const thread_record* thread : threads)
        if (thread->ptid == inferior_ptid)
            out.field_int("current-thread-id", thread->number);
    out.field_int("number-of-threads", threads.size());
}

void print_selected_thread_position(ui_out& out)
{
    if (is_running(inferior_ptid)) {
        out.text("(running)\n");
        return;
    }
    out.text("\n");
    print_stack_frame(get_selected_frame(), true, SRC_AND_LOC);
}

void mi_select_thread(ui_out& out, std::string_view number_expression)
{
    // The number as given: one cut down to an int would name another thread.
    const longest number = parse_and_eval_long(number_expression);
    // Two checks are needed: the number may be unknown, or its record may outlast the thread,
    // which only thread_alive finds out. Both errors come before the switch and leave the
    // selection as it was.
    const thread_record* thread = find_thread_id(number);
    if (!thread)
        throw_formatted_error("Thread ID %d not known.", number);
    if (!thread_alive(thread))
        throw_formatted_error("Thread ID %d has terminated.", number);
    switch_to_thread(thread->ptid);
    annotate_thread_changed();

    out.text("[Switching to thread ");
    out.field_int("new-thread-id", thread->number);
    // inferior_ptid already names the new thread here, so this must follow the switch.
    out.text(string_printf(" (%s)]", target_pid_to_str(inferior_ptid)));
    print_selected_thread_position(out);
    // The thread that was current may have been kept only for that reason.
    prune_threads();
}

void _initialize_thread()
{
    add_info_command("threads", info_threads_command,
                     "Display currently known threads.\n"
                     "Usage: info threads [ID]...\n"
                     "Optional arguments are thread IDs with spaces between.\n"
                     "If no arguments, all threads are displayed.");
    // Text that names no subcommand, such as the 3 of "thread 3", has to reach thread_command. The
    // nested commands are put in the list given here, and "all" in the list of "apply".
    add_prefix_cmd("thread", command_class::running, thread_command,
                   "Use this command to switch between threads.\nThe new thread ID must be currently known.",
                   thread_command_list, "thread ", true, cmdlist);
    add_prefix_cmd("apply", command_class::running, thread_apply_command, "Apply a command to a list of threads.",
                   thread_apply_list, "thread apply ", true, thread_command_list);
    add_cmd("all", command_class::running, thread_apply_all_command, "Apply a command to all threads.",
            thread_apply_list);
    add_cmd("name", command_class::running, thread_name_command,
            "Set the current thread's name.\n"
            "Usage: thread name [NAME]\n"
            "If NAME is not given, then any existing name is removed.",
            thread_command_list);
    add_cmd("find", command_class::running, thread_find_command,
            "Find threads that match a regular expression.\n"
            "Usage: thread find REGEXP\n"
            "Will display thread ids whose name, target ID, or extra info matches REGEXP.",
            thread_command_list);
    if (!xdb_compat)
        add_top_alias("t", "thread", command_class::running, true);
    add_setshow_boolean_cmd(print_thread_events,
                            {.name = "thread-events",
                             .lists = print_settings_lists,
                             .set_doc = "Set printing of thread events (such as thread start and exit).",
                             .show_doc = "Show printing of thread events (such as thread start and exit).",
                             .show_format = "Printing of thread events is %s.\n"});
    create_lazy_internalvar("_thread", thread_number_ops);
}

} // namespace kiv

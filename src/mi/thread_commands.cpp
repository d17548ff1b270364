// The commands on threads, and on inferiors, which a front end knows as thread groups "i1", "i2" and so on.
#include "run/thread_commands.h"

#include "common/errors.h"
#include "common/number_format.h"
#include "lang/ada/tasks.h"
#include "mi/commands.h"
#include "ruk/file.h"
#include "run/execution_commands.h"
#include "run/thread.h"
#include "target/os_data.h"
#include "target/target.h"
#include "ui/ui_out.h"
#include "utility/text.h"

#include <climits>
#include <set>

namespace kiv {
namespace {

// Nothing unless the whole text is a number.
std::optional<int> whole_number(std::string_view text, int base)
{
    const bool has_digits = is_digit(char_at(text));
    const std::optional<ulongest> number = parse_unsigned_with_base(text, base);
    return has_digits && number && *number <= INT_MAX && text.empty() ? std::optional<int>(*number) : std::nullopt;
}

std::optional<int> group_number(std::string_view id)
{
    return consume_prefix(id, "i") ? whole_number(id, 0) : std::nullopt;
}

int process_named_by(std::string_view id)
{
    if (!id.starts_with('i')) {
        if (const std::optional<int> pid = whole_number(id, 10))
            return *pid;
        throw_formatted_error("Invalid identifier '%s'", id);
    }
    const std::optional<int> number = group_number(id);
    if (!number)
        throw_formatted_error("Invalid syntax of thread-group id '%s'", id);
    if (const inferior* group = find_inferior_id(*number))
        return group->pid;
    throw_formatted_error("Non-existent thread-group id '%d'", *number);
}

struct group_query {
    std::set<int> numbers; // none: all
    bool available = false;
    bool recurse = false;

    bool wants(int number) const { return numbers.empty() || numbers.contains(number); }
};

group_query parse_group_query(const mi_parsed_command& command)
{
    const mi_arguments given = mi_getopt_long(command, {"-available", "-recurse:"});
    const std::string_view depth = given.find("-recurse").value_or("0");
    if (depth != "0" && depth != "1")
        throw_formatted_error("only '0' and '1' are valid values for the '--recurse' option");

    group_query query{.available = given.has("-available"), .recurse = depth == "1"};
    for (const std::string& id : given.operands) {
        const std::optional<int> number = group_number(id);
        if (!number)
            throw_formatted_error("invalid syntax of group id '%s'", id);
        query.numbers.insert(*number);
    }
    return query;
}

std::optional<int> pid_of_row(const os_data_row& row)
{
    const std::string* pid = os_data_column(row, "pid");
    return pid ? whole_number(*pid, 0) : std::nullopt;
}

void copy_column(ui_out& out, std::string_view field_name, const os_data_row& row, std::string_view column)
{
    if (const std::string* contents = os_data_column(row, column))
        out.field_string(field_name, *contents);
}

void print_available_process(ui_out& out, const os_data_row& process, const os_data_table& threads)
{
    ui_out_tuple group(out);
    copy_column(out, "id", process, "pid");
    out.field_string("type", "process");
    copy_column(out, "description", process, "command");
    copy_column(out, "user", process, "user");
    if (const std::string* cores = os_data_column(process, "cores")) {
        ui_out_list core_list(out, "cores");
        for (std::string_view core : split_text(*cores, ','))
            out.field_string({}, core);
    }

    std::optional<ui_out_list> thread_listing;
    for (const os_data_row& thread : threads) {
        if (pid_of_row(thread) != pid_of_row(process))
            continue;
        if (!thread_listing)
            thread_listing.emplace(out, "threads");
        ui_out_tuple entry(out);
        copy_column(out, "id", thread, "tid");
        copy_column(out, "core", thread, "core");
    }
}

void list_available_processes(ui_out& out, const group_query& query)
{
    const os_data_table processes = get_os_data_table("processes");
    const os_data_table threads = query.recurse ? get_os_data_table("threads") : os_data_table();
    ui_out_list groups(out, "groups");
    for (const os_data_row& process : processes)
        if (query.wants(pid_of_row(process).value_or(-1)))
            print_available_process(out, process, threads);
}

void print_cores(ui_out& out, int pid)
{
    std::set<int> cores;
    for (const thread_record& thread : thread_list)
        if (thread.ptid.pid == pid)
            cores.insert(target_core_of_thread(thread.ptid));
    cores.erase(-1);
    if (cores.empty())
        return;
    ui_out_list core_list(out, "cores");
    for (int core : cores)
        out.field_int({}, core);
}

void print_group(ui_out& out, const inferior& group, bool with_threads)
{
    ui_out_tuple entry(out);
    out.field_fmt("id", "i%d", group.number);
    out.field_string("type", "process");
    if (group.pid != 0)
        out.field_int("pid", group.pid);
    if (const ruk_file* executable = group.pspace->exec_file)
        out.field_string("executable", executable->filename);
    print_cores(out, group.pid);
    if (with_threads)
        print_thread_info(out, std::nullopt, group.pid);
}

} // namespace

void mi_cmd_thread_select(const mi_parsed_command& command)
{
    if (command.argv.size() != 1)
        throw_formatted_error("-thread-select: USAGE: threadnum.");
    mi_select_thread(*current_uiout, command.argv[0]);
}

void mi_cmd_thread_list_ids(const mi_parsed_command& command)
{
    if (!command.argv.empty())
        throw_formatted_error("-thread-list-ids: No arguments required.");
    mi_list_thread_ids(*current_uiout);
}

void mi_cmd_thread_info(const mi_parsed_command& command)
{
    if (command.argv.size() > 1)
        throw_formatted_error("Invalid MI command");
    print_thread_info(*current_uiout,
                      command.argv.empty() ? std::nullopt : std::optional<std::string_view>(command.argv[0]), -1);
}

// The tasks of an Ada program, as "info tasks" lists them.
void mi_cmd_ada_task_info(const mi_parsed_command& command)
{
    if (command.argv.size() > 1)
        throw_formatted_error("Invalid MI command");
    print_ada_task_info(*current_uiout, command.argv.empty() ? std::string_view() : command.argv[0],
                        current_inferior());
}

void mi_cmd_list_thread_groups(const mi_parsed_command& command)
{
    ui_out& out = *current_uiout;
    const group_query query = parse_group_query(command);
    if (query.available) {
        list_available_processes(out, query);
    } else if (query.numbers.size() == 1) {
        const inferior* group = find_inferior_id(*query.numbers.begin());
        if (!group)
            throw_formatted_error("Non-existent thread group id '%d'", *query.numbers.begin());
        print_thread_info(out, std::nullopt, group->pid);
    } else {
        ui_out_list groups(out, "groups");
        update_thread_list();
        for (const inferior& group : inferior_list)
            if (query.wants(group.number))
                print_group(out, group, query.recurse);
    }
}

void mi_cmd_add_inferior(const mi_parsed_command& command)
{
    if (!command.argv.empty())
        throw_formatted_error("-add-inferior should be passed no arguments");
    current_uiout->field_fmt("inferior", "i%d", add_inferior_with_spaces()->number);
}

void mi_cmd_remove_inferior(const mi_parsed_command& command)
{
    if (command.argv.size() != 1)
        throw_formatted_error("-remove-inferior should be passed a single argument");
    const std::optional<int> number = group_number(command.argv[0]);
    if (!number)
        throw_formatted_error("the thread group id is syntactically invalid");
    inferior* doomed = find_inferior_id(*number);
    if (!doomed)
        throw_formatted_error("the specified thread group does not exist");
    if (doomed->pid != 0)
        throw_formatted_error("cannot remove an active inferior");

    if (doomed == current_inferior()) {
        inferior* other = iterate_over_inferiors([&](inferior* candidate) { return candidate != doomed; });
        if (!other)
            throw_formatted_error("Cannot remove last inferior");
        mi_switch_to_inferior(other);
    }
    delete_inferior_common(doomed, true);
}

void mi_cmd_target_detach(const mi_parsed_command& command)
{
    if (command.argv.size() > 1)
        throw_formatted_error("Usage: -target-detach [pid | thread-group]");
    if (!command.argv.empty()) {
        const thread_record* thread = any_live_thread_of_process(process_named_by(command.argv[0]));
        if (!thread)
            throw_formatted_error("Thread group is empty");
        switch_to_thread(thread->ptid);
    }
    detach_command({}, false);
}

} // namespace kiv

// Catchpoints on system calls. The target is told of them all together, as a count for each call.
#include "arch/kivarch.h"
#include "breakpoint/catchpoint.h"
#include "breakpoint/code_breakpoint.h"
#include "breakpoint/creation.h"
#include "breakpoint/kind_ops.h"
#include "breakpoint/module.h"
#include "cli/arguments.h"
#include "cli/completer.h"
#include "common/data_key.h"
#include "common/errors.h"
#include "common/observers.h"
#include "run/inferior.h"
#include "run/run_control.h"
#include "run/thread.h"
#include "target/system_calls.h"
#include "target/target.h"
#include "ui/output.h"
#include "ui/ui_out.h"
#include "utility/text.h"

#include <algorithm>

namespace kiv {

namespace {

// The counts are indexed by number, so a slip of the finger must not ask for gigabytes of them.
constexpr int largest_syscall_number = 0xfffff;

// How many inserted catchpoints there are for every call, for each number, and in all.
struct catch_syscall_inferior_data {
    // Counts the catchpoints that name no call and so catch every one.
    int any_syscall_count = 0;
    // Grows to the largest number asked for and does not shrink; a number past its end has no
    // catchpoint.
    std::vector<int> syscalls_counts;
    // Goes up by one for each catchpoint, however many calls it names, so zero means that none is
    // inserted.
    int total_syscalls_count = 0;
};

// Each inferior has its own counts, made when a catchpoint is first inserted or removed there.
const data_key<inferior, catch_syscall_inferior_data> syscall_counts_key;

// The target may know no name for a number, and the number itself is then shown.
std::string name_or_number(int number)
{
    std::string name = get_syscall_by_number(number).name;
    return name.empty() ? string_printf("%d", number) : name;
}

struct syscall_catchpoint final : catchpoint {
    syscall_catchpoint(bool temporary, std::vector<int> numbers)
        : catchpoint(temporary), syscalls_to_be_caught(std::move(numbers))
    {}

    // An empty list means every call, not none.
    bool catches(int call) const
    {
        return syscalls_to_be_caught.empty() || std::ranges::count(syscalls_to_be_caught, call) != 0;
    }

    // Adds the change, 1 or -1, to the current inferior's counts and passes the target the full
    // table; the result is the target's status. Inserting a catchpoint for calls 3 and 5 into
    // empty counts gives a total of 1 and a table of 6 entries, with 1 at 3 and at 5. A call named
    // twice counts twice, and removal takes both off again.
    int change_counts(int change) const
    {
        catch_syscall_inferior_data& counts = syscall_counts_key.get_or_create(current_inferior());
        counts.total_syscalls_count += change;
        if (syscalls_to_be_caught.empty())
            counts.any_syscall_count += change;
        for (const int call : syscalls_to_be_caught) {
            // The new entries start at zero. The numbers come from read_syscall, so they are
            // neither negative nor too large to index by.
            if (call >= std::ssize(counts.syscalls_counts))
                counts.syscalls_counts.resize(call + 1);
            counts.syscalls_counts[call] += change;
        }
        return current_target.to_syscall_catchpoint(inferior_ptid.pid, counts.total_syscalls_count != 0,
                                                    counts.any_syscall_count, counts.syscalls_counts);
    }

    // One that the target refuses is never removed, so it must not stay counted.
    insert_result insert_location(bp_location&) override
    {
        // Taking the count back also tells the target the earlier state again. The status returned
        // is that of the first attempt; the second is not looked at.
        const int status = change_counts(1);
        if (status != 0)
            change_counts(-1);
        return insert_result::of_watch_or_catch(status);
    }

    int remove_location(bp_location&) override { return change_counts(-1); }

    // The location and address play no part, as a system call is recognised by the kind of event
    // alone. Entry and return both hit, so one call can stop the program twice.
    bool breakpoint_hit(const bp_location&, const address_space*, core_addr, const wait_status_record& status) override
    {
        return (status.kind == TARGET_WAITKIND_SYSCALL_ENTRY || status.kind == TARGET_WAITKIND_SYSCALL_RETURN) &&
               catches(status.syscall_number);
    }

    print_stop_action print_it(const bpstat&) const override
    {
        ui_out& out = *current_uiout;
        // The element does not record which call it was, so it is read from the last status the
        // target reported.
        const wait_status_record& status = get_last_target_status().status;
        const bool entering = status.kind == TARGET_WAITKIND_SYSCALL_ENTRY;
        const std::string name = get_syscall_by_number(status.syscall_number).name;

        print_heading(entering ? "syscall-entry" : "syscall-return");
        out.text(entering ? " (call to syscall " : " (returned from syscall ");
        // The user sees the name alone where there is one, and the number otherwise; a machine
        // interface always gets the number, and the name too if known.
        if (name.empty() || out.is_mi_like_p())
            out.field_int("syscall-number", status.syscall_number);
        if (!name.empty())
            out.field_string("syscall-name", name);
        out.text("), ");
        return print_src_and_loc;
    }

    void print_one(ui_out& out, const bp_location*&) const override
    {
        start_what_column(out);
        out.text(syscalls_to_be_caught.size() > 1 ? "syscalls \"" : "syscall \"");
        out.field_string("what", syscalls_to_be_caught.empty() ? "<any syscall>" : join_texts(names(), ", "));
        out.text("\" ");
    }

    void print_mention() const override
    {
        if (syscalls_to_be_caught.empty()) {
            filtered_printf("Catchpoint %d (any syscall)", number);
            return;
        }
        filtered_printf("Catchpoint %d (%s", number, syscalls_to_be_caught.size() > 1 ? "syscalls" : "syscall");
        // If 5 and 6 are named open and close, catchpoint 2 on both reads: Catchpoint 2 (syscalls
        // 'open' [5] 'close' [6]).
        for (const int call : syscalls_to_be_caught) {
            if (const std::string name = get_syscall_by_number(call).name; name.empty())
                filtered_printf(" %d", call);
            else
                filtered_printf(" '%s' [%d]", name, call);
        }
        filtered_puts(")");
    }

    // Writes names where they are known and numbers elsewhere. read_syscall accepts either, so the
    // command can be read back.
    void print_recreate(ui_file& stream) const override
    {
        unfiltered_fprintf(stream, "%s syscall", catch_command());
        for (const std::string& name : names())
            unfiltered_fprintf(stream, " %s", name);
        print_recreate_thread_task(this, stream);
    }

    std::vector<std::string> names() const
    {
        std::vector<std::string> all;
        for (const int call : syscalls_to_be_caught)
            all.push_back(name_or_number(call));
        return all;
    }

    // Kept in the order typed, duplicates included.
    std::vector<int> syscalls_to_be_caught; // none for all
};

int read_syscall(std::string_view word)
{
    std::string_view rest = word;
    // The parser takes what it reads off the front of rest, so only a word that is a number to its
    // end counts as one. Something like 12ab is looked up as a name instead.
    const std::optional<int> written = parse_c_integer(rest);
    const int number = written && rest.empty() ? *written : get_syscall_by_name(word).number;
    // Applies to both ways of finding the number: 1048575 is accepted, and 1048576 gives the same
    // error as an unknown name.
    if (number < 0 || number > largest_syscall_number)
        throw_formatted_error("Unknown syscall name '%s'.", word);
    return number;
}

void catch_syscall_command(std::string_view args, bool, bool temporary)
{
    if (!kivarch_get_syscall_number_p(get_current_arch()))
        throw_formatted_error("The feature 'catch syscall' is not supported on this architecture yet.");

    // If there is no table of names, the warning should come before the announcement and not in the middle of it.
    get_syscall_by_number(0);

    // All words are read before the catchpoint is made, so an error in any of them leaves nothing
    // behind. Without arguments the list stays empty, which catches every call.
    std::vector<int> numbers;
    for (std::string_view word; !(word = extract_arg(args)).empty();)
        numbers.push_back(read_syscall(word));
    add_new_breakpoint(false, std::make_unique<syscall_catchpoint>(temporary, std::move(numbers)), true);
}

// An empty word keeps the whole list of names.
completion_list complete_syscall_names(cmd_list_element&, std::string_view, std::string_view word)
{
    completion_list names = get_syscall_names();
    std::erase_if(names, [&](const std::string& name) { return !name.starts_with(word); });
    return names;
}

} // namespace

bool any_syscall_catchpoints()
{
    // Looks the counts up without creating them; an inferior that has none has no inserted
    // catchpoints.
    const catch_syscall_inferior_data* counts = syscall_counts_key.get(current_inferior());
    return counts && counts->total_syscalls_count != 0;
}

// Goes by the enabled catchpoints in the breakpoint chain, not by the inserted counts, so the
// answer does not depend on what is inserted at the moment.
bool syscall_is_caught(int number)
{
    return std::ranges::any_of(breakpoint_chain(), [&](const breakpoint* b) {
        const auto* c = dynamic_cast<const syscall_catchpoint*>(b);
        return c && c->is_enabled() && c->catches(number);
    });
}

void register_syscall_catchpoints()
{
    // The insertions end with the process, so its counts must go too, or a later run of the same
    // inferior would start with catchpoints counted that are not inserted.
    observer_attach_inferior_exit([](inferior* process) { syscall_counts_key.clear(process); });
    register_catch_subcommand("syscall",
                              "Catch system calls by their names and/or numbers.\n"
                              "Arguments say which system calls to catch.  If no arguments\n"
                              "are given, every system call will be caught.\n"
                              "Arguments, if given, should be one or more system call names\n"
                              "(if your system supports that), or system call numbers.",
                              catch_syscall_command, complete_syscall_names);
}

} // namespace kiv

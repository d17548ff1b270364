// The "catch" commands, and the catchpoints on forks, execs, shared libraries and C++ exceptions.
#include "breakpoint/catchpoint.h"

#include "arch/kivarch.h"
#include "breakpoint/command_lists.h"
#include "breakpoint/internal.h"
#include "breakpoint/kind_ops.h"
#include "breakpoint/mention.h"
#include "breakpoint/module.h"
#include "breakpoint/stop_chain.h"
#include "common/catchers.h"
#include "common/errors.h"
#include "common/pattern_match.h"
#include "expr/expression.h"
#include "expr/parse.h"
#include "run/program_space.h"
#include "run/thread.h"
#include "symtab/shared_library.h"
#include "target/target.h"
#include "target/wait_status.h"
#include "ui/annotate.h"
#include "ui/output.h"
#include "ui/ui_out.h"
#include "utility/ascii.h"
#include "utility/regex/regex.h"
#include "utility/text.h"
#include "value/print_settings.h"

#include <algorithm>
#include <deque>

namespace kiv {

namespace {

// Builds the catchpoints for program events and registers the "catch" and "tcatch" sub-commands
// that make them. A sub-command runs through run_catch_subcommand to its handler, which parses the
// arguments and then hands over a new record. Fork, exec and library catchpoints are classes of
// their own: breakpoint_hit recognises the event, and the fork and exec ones also store details
// there that print_it and print_one read later. C++ exceptions go through create_breakpoint
// instead, as breakpoints on run-time hooks with their own printing.
constexpr int address_field = 4, what_field = 5;

// The arguments of a catchpoint that takes nothing but a condition.
std::string_view parse_catch_if_clause(std::string_view args)
{
    // The blank after "if" is required: "if n > 3" gives "n > 3", while "iffy" falls through to
    // the junk error.
    if (args.starts_with("if") && is_space(char_at(args, 2)))
        return skip_spaces(args.substr(2));
    // The fork, exec and exception commands call this before they create anything, so a mistyped
    // argument leaves no half-made catchpoint behind.
    if (!args.empty())
        throw_formatted_error("Junk at end of arguments.");
    return {};
}

// The condition stays text until an event stops the program: what it names may not exist before then.
void add_catchpoint(std::unique_ptr<catchpoint> c, std::string_view condition = {})
{
    c->cond_string = std::string(condition);
    // Ownership passes to the breakpoint list here, so c must not be used afterwards.
    add_new_breakpoint(false, std::move(c), true);
}

// ---- Forks

struct fork_kind {
    // Serves as the word in messages and also as the sub-command written by print_recreate, so it
    // has to stay the exact name under which the command is registered.
    std::string_view name;
    target_waitkind event;
    // A pointer to a member of target_vector that itself holds a function pointer. The function is
    // looked up in current_target at each call, so a catchpoint follows a change of target.
    int (*target_vector::*insert)(int pid);
    int (*target_vector::*remove)(int pid);
};

// Both kinds need static storage: they are template arguments of catch_fork_command, and each
// fork_catchpoint keeps a reference to one for its whole life.
constexpr fork_kind plain_fork{"fork", TARGET_WAITKIND_FORKED, &target_vector::to_insert_fork_catchpoint,
                               &target_vector::to_remove_fork_catchpoint};
constexpr fork_kind shared_memory_fork{"vfork", TARGET_WAITKIND_VFORKED, &target_vector::to_insert_vfork_catchpoint,
                                       &target_vector::to_remove_vfork_catchpoint};

// One class serves fork and vfork; whatever differs between them comes from the kind it refers to.
struct fork_catchpoint final : catchpoint {
    fork_catchpoint(bool temporary, const fork_kind& kind) : catchpoint(temporary), kind(kind) {}

    insert_result insert_location(bp_location&) override
    {
        // The process is whichever one inferior_ptid names at the time of the call. The target's
        // answer 0 becomes inserted, 1 becomes unsupported, and another value such as -1 becomes
        // failed with that value kept as the error.
        return insert_result::of_watch_or_catch((current_target.*kind.insert)(inferior_ptid.pid));
    }
    int remove_location(bp_location&) override { return (current_target.*kind.remove)(inferior_ptid.pid); }

    bool breakpoint_hit(const bp_location&, const address_space*, core_addr, const wait_status_record& status) override
    {
        // The new process is recorded only for this catchpoint's own event, so a vfork does not
        // overwrite what a fork catchpoint last saw. print_it depends on this having run for the
        // stop it reports.
        if (status.kind == kind.event)
            forked_inferior_pid = status.related_ptid;
        return status.kind == kind.event;
    }

    print_stop_action print_it(const bpstat&) const override
    {
        ui_out& out = *current_uiout;
        print_heading(kind.name);
        // The suffix is glued to the name, giving "forked process" or "vforked process".
        out.text(string_printf(" (%sed process ", kind.name));
        out.field_int("newpid", forked_inferior_pid.pid);
        out.text("), ");
        return print_src_and_loc;
    }

    void print_one(ui_out& out, const bp_location*&) const override
    {
        start_what_column(out);
        out.text(kind.name);
        // A listing names the process of the last event seen, and leaves it out while the stored
        // id is still null_ptid.
        if (forked_inferior_pid != null_ptid) {
            out.text(", process ");
            out.field_int("what", forked_inferior_pid.pid);
            out.spaces(1);
        }
    }

    void print_mention() const override { filtered_printf("Catchpoint %d (%s)", number, kind.name); }

    void print_recreate(ui_file& stream) const override
    {
        unfiltered_fprintf(stream, "%s %s", catch_command(), kind.name);
        print_recreate_thread_task(this, stream);
    }

    const fork_kind& kind;
    ptid forked_inferior_pid;
};

// The kind is a template argument because a handler receives only the arguments and two flags;
// each instantiation is then an ordinary function that can be registered.
template <const fork_kind& Kind>
void catch_fork_command(std::string_view args, bool, bool temporary)
{
    const std::string_view condition = parse_catch_if_clause(args);
    add_catchpoint(std::make_unique<fork_catchpoint>(temporary, Kind), condition);
}

// ---- Execs

struct exec_catchpoint final : catchpoint {
    using catchpoint::catchpoint;

    insert_result insert_location(bp_location&) override
    {
        return insert_result::of_watch_or_catch(current_target.to_insert_exec_catchpoint(inferior_ptid.pid));
    }
    int remove_location(bp_location&) override { return current_target.to_remove_exec_catchpoint(inferior_ptid.pid); }

    bool breakpoint_hit(const bp_location&, const address_space*, core_addr, const wait_status_record& status) override
    {
        // The path is copied into the catchpoint, since listings show it long after the status
        // record of this stop has been dealt with.
        if (status.kind == TARGET_WAITKIND_EXECD)
            exec_pathname = status.execd_pathname;
        return status.kind == TARGET_WAITKIND_EXECD;
    }

    print_stop_action print_it(const bpstat&) const override
    {
        ui_out& out = *current_uiout;
        print_heading("exec");
        out.text(" (exec'd ");
        out.field_string("new-exec", exec_pathname);
        out.text("), ");
        return print_src_and_loc;
    }

    void print_one(ui_out& out, const bp_location*&) const override
    {
        start_what_column(out);
        out.text("exec");
        // An empty path means that no exec has been recorded yet, and the row then says just
        // "exec".
        if (!exec_pathname.empty()) {
            out.text(", program \"");
            out.field_string("what", exec_pathname);
            out.text("\" ");
        }
    }

    void print_mention() const override { filtered_printf("Catchpoint %d (exec)", number); }

    void print_recreate(ui_file& stream) const override
    {
        unfiltered_fprintf(stream, "%s exec", catch_command());
        print_recreate_thread_task(this, stream);
    }

    std::string exec_pathname;
};

void catch_exec_command(std::string_view args, bool, bool temporary)
{
    const std::string_view condition = parse_catch_if_clause(args);
    add_catchpoint(std::make_unique<exec_catchpoint>(temporary), condition);
}

// ---- Shared libraries

// The library support has a breakpoint of its own on these events, so there is nothing to insert.
struct library_catchpoint final : catchpoint {
    library_catchpoint(bool temporary, bool is_load, std::string_view pattern)
        : catchpoint(temporary), is_load(is_load), regex(pattern)
    {
        // Compiling in the constructor means that a bad pattern throws before the catchpoint
        // reaches the list. Only a yes or no is wanted from a match, hence reg_nosub.
        if (const regex_error error = regcomp(compiled, regex, reg_nosub); error != regex_error{})
            throw_formatted_error("Invalid regexp (%s): %s", regerror(error), regex);
    }

    insert_result insert_location(bp_location&) override { return {}; }
    int remove_location(bp_location&) override { return 0; }

    bool breakpoint_hit(const bp_location&, const address_space* aspace, core_addr stop_address,
                        const wait_status_record& status) override
    {
        // This accepts a library event of either direction in the catchpoint's own program space.
        // Whether anything was loaded or unloaded, and whether its name matches, is left to
        // check_status.
        return pspace == current_program_space &&
               (status.kind == TARGET_WAITKIND_LOADED || stopped_at_library_event(aspace, stop_address, status));
    }

    void check_status(bpstat& stop) override
    {
        const program_libraries& libraries = program_space_libraries(current_program_space);
        regex_renew_step_pool(compiled);
        const auto matches = [&](std::string_view name) { return pattern_matches(compiled, name); };
        // A name that the pattern cannot be told to match or not stops the program, as a faulty condition does.
        stop.stop = true;
        // The assignment inside happens only if the search finishes, so an error leaves stop at
        // true. The search ends at the first match: with the pattern "libm" and added libraries
        // libc.so and libm.so, the second one stops the program. If the list for this direction is
        // empty, the result is false, so a "catch load" ignores a pure unload.
        catch_errors(
            [&] {
                stop.stop = is_load ? std::ranges::any_of(libraries.added, matches, &so_list::resolved_name)
                                    : std::ranges::any_of(libraries.removed, matches);
            },
            "Error in testing library names:\n", catch_mask::error);
    }

    print_stop_action print_it(const bpstat&) const override
    {
        ui_out& out = *current_uiout;
        // The empty reason makes print_heading leave out the stop reason fields.
        print_heading({});
        out.text("\n");
        if (out.is_mi_like_p())
            out.field_string("disp", disposition_word(disposition));
        print_solib_event(true);
        return print_src_and_loc;
    }

    void print_one(ui_out& out, const bp_location*&) const override
    {
        if (user_print_settings.addresses)
            annotate_field(address_field);
        start_what_column(out);
        out.field_string("what", regex.empty() ? string_printf("%s of library", event())
                                               : string_printf("%s of library matching %s", event(), regex));
    }

    void print_mention() const override { filtered_printf("Catchpoint %d (%s)", number, event()); }

    void print_recreate(ui_file& stream) const override
    {
        // The separating blank is written only along with a pattern, giving "catch load" or "catch
        // load libm".
        unfiltered_fprintf(stream, "%s %s%s%s\n", catch_command(), event(),
                           regex.empty() ? "" : " ", regex);
    }

    std::string_view event() const { return is_load ? "load" : "unload"; }

    bool is_load;
    std::string regex; // the empty one matches every name
    regex_pattern compiled;
};

template <bool IsLoad>
void catch_library_command(std::string_view args, bool, bool temporary)
{
    // All of the arguments are the pattern: there is no condition clause here, so "catch load if
    // x" looks for names matching "if x".
    add_catchpoint(std::make_unique<library_catchpoint>(temporary, IsLoad, args));
}

// ---- C++ exceptions

// An ordinary breakpoint on a hook of the run-time system, under another name.
struct exception_catchpoint final : user_breakpoint {
    using user_breakpoint::user_breakpoint;

    print_stop_action print_it(const bpstat& stop) const override
    {
        ui_out& out = *current_uiout;
        annotate_catchpoint(number);
        repeat_adjustment_warning(this, *stop.bp_location_at);
        out.text(title());
        print_stop_reason_fields(this, "breakpoint-hit");
        out.field_int("bkptno", number);
        out.text(is_throw() ? " (exception thrown), " : " (exception caught), ");
        return print_src_and_loc;
    }

    bool has_row_printer() const override { return true; }

    void print_one(ui_out& out, const bp_location*& last_location) const override
    {
        const bp_location* first = first_location();
        if (user_print_settings.addresses) {
            annotate_field(address_field);
            // Shown as pending both when the hook has not been found at all and when the library
            // that holds it is not loaded.
            if (first && !first->shlib_disabled)
                out.field_address(first->arch, "addr", first->address);
            else
                out.field_string("addr", "<PENDING>");
        }
        annotate_field(what_field);
        // The caller's last_location is left as it was when there is no location to report.
        if (first)
            last_location = first;
        out.field_string("what", string_printf("exception %s", event()));
    }

    void print_mention() const override
    {
        ui_out& out = *current_uiout;
        out.text(title());
        out.field_int("bkptno", number);
        out.text(string_printf(" (%s)", event()));
    }

    void print_recreate(ui_file& stream) const override
    {
        unfiltered_fprintf(stream, "%s %s", is_temporary() ? "tcatch" : "catch", event());
        print_recreate_thread_task(this, stream);
    }

    // The location text is the only record of which event this is: "__cxa_throw" contains "throw"
    // and "__cxa_begin_catch" does not. A change of hook names must keep that distinction, since
    // messages, listings and the recreated command depend on it.
    bool is_throw() const { return addr_string.find("throw") != addr_string.npos; }
    std::string_view event() const { return is_throw() ? "throw" : "catch"; }
    std::string_view title() const { return is_temporary() ? "Temporary catchpoint " : "Catchpoint "; }
};

// Lets create_breakpoint do its usual work on locations and conditions while the record it makes
// is an exception_catchpoint.
class exception_ops final : public breakpoint_kind_ops {
    std::unique_ptr<user_breakpoint> make_record(kivarch* arch, bptype type) const override
    {
        return std::make_unique<exception_catchpoint>(arch, type, *this);
    }
};

const exception_ops exception_family;

void catch_cxx_exception(std::string_view hook, std::string_view args, bool from_tty, bool temporary)
{
    // The hook lives in the C++ run-time library, which may not be loaded yet, so an unresolved
    // location is accepted as pending instead of being refused.
    create_breakpoint({.arch = get_current_arch(),
                       .location = hook,
                       .condition = parse_catch_if_clause(args),
                       .temporary = temporary,
                       .pending = pending_mode::make_pending,
                       .ops = &exception_catchpoint_ops,
                       .from_tty = from_tty});
}

void catch_throw_command(std::string_view args, bool from_tty, bool temporary)
{
    catch_cxx_exception("__cxa_throw", args, from_tty, temporary);
}

void catch_catch_command(std::string_view args, bool from_tty, bool temporary)
{
    catch_cxx_exception("__cxa_begin_catch", args, from_tty, temporary);
}

// ---- The prefix commands

struct catch_variant {
    catch_handler handler;
    bool temporary;
};

command_list catch_list;
command_list tcatch_list;
// Commands keep pointers to these entries. A deque leaves existing elements in place when it grows
// at the end, whereas a vector could move them and leave the contexts dangling.
std::deque<catch_variant> catch_variants; // the contexts of the sub-commands

void run_catch_subcommand(std::string_view args, bool from_tty, cmd_list_element& command)
{
    // The cast holds only for commands whose context was set by register_catch_subcommand, so this
    // handler must not be given to another command.
    const auto& variant = *static_cast<const catch_variant*>(command.context);
    variant.handler(args, from_tty, variant.temporary);
}

void catch_command(std::string_view, bool)
{
    throw_formatted_error("Catch requires an event name.");
}

std::string library_help(std::string_view event)
{
    // The event word gets a plural "s" in the first sentence and is used bare in the usage line:
    // "Catch loads of ..." and "catch load [REGEX]".
    return string_printf("Catch %ss of shared libraries.\nUsage: catch %s [REGEX]\n"
                         "If REGEX is given, only stop for libraries matching the regular expression.",
                         event, event);
}

} // namespace

const breakpoint_kind_ops& exception_catchpoint_ops = exception_family;

catchpoint::catchpoint(bool temporary) : breakpoint(get_current_arch(), bp_catchpoint)
{
    init_raw_breakpoint(this, {.pspace = current_program_space});
    disposition = temporary ? bp_disposition::delete_when_hit : bp_disposition::keep;
}

// The condition is parsed where each event stops the program, so there is nothing to parse again.
void catchpoint::re_set()
{
    // Dereferenced without a check, so a catchpoint must have a location whenever symbols are read
    // again. Only the parsed form is dropped; cond_string stays as the source for the next parse.
    first_location()->cond.reset();
}

void catchpoint::print_heading(std::string_view reason) const
{
    annotate_catchpoint(number);
    current_uiout->text(is_temporary() ? "\nTemporary catchpoint " : "\nCatchpoint ");
    if (!reason.empty())
        print_stop_reason_fields(this, reason);
    current_uiout->field_int("bkptno", number);
}

void catchpoint::start_what_column(ui_out& out)
{
    // A catchpoint has no address to show, but when the listing has that column it must still be
    // skipped, or the text would land under the wrong heading.
    if (user_print_settings.addresses)
        out.field_skip("addr");
    annotate_field(what_field);
}

void init_ada_exception_catchpoint(breakpoint* b, const sal_record& position, std::string_view location_text,
                                   bool temporary, bool from_tty)
{
    // The user is told of other breakpoints at this address before b takes on the position. The
    // architecture of b stands in when the position supplies none.
    if (kivarch* arch = location_arch_of_sal(position); from_tty)
        note_other_breakpoints_at(arch ? arch : b->arch, position.pspace, position.pc, position.section, -1);
    init_raw_breakpoint(b, position);
    b->disposition = temporary ? bp_disposition::delete_when_hit : bp_disposition::keep;
    b->addr_string = location_text;
    // Replaces the language that the constructor took from the current setting, so that the
    // location text is read as Ada whatever the user has selected.
    b->language = language_number::ada;
}

void register_catch_subcommand(std::string_view name, std::string_view doc, catch_handler handler,
                               completer_function completer)
{
    // Each name is entered twice, in the list of "catch" and in that of "tcatch", with contexts
    // that differ only in the temporary flag. The seven sub-commands registered below thus make
    // fourteen commands.
    for (const bool temporary : {false, true}) {
        cmd_list_element* command =
            add_cmd(name, command_class::breakpoints, nullptr, doc, temporary ? tcatch_list : catch_list);
        command->record_handler = run_catch_subcommand;
        command->context = &catch_variants.emplace_back(handler, temporary);
        command->completer = completer;
    }
}

void register_catch_commands()
{
    add_prefix_cmd("catch", command_class::breakpoints, catch_command, "Set catchpoints to catch events.", catch_list,
                   "catch ", false, cmdlist);
    add_prefix_cmd("tcatch", command_class::breakpoints, catch_command, "Set temporary catchpoints to catch events.",
                   tcatch_list, "tcatch ", false, cmdlist);

    register_catch_subcommand("catch", "Catch an exception, when caught.", catch_catch_command);
    register_catch_subcommand("throw", "Catch an exception, when thrown.", catch_throw_command);
    register_catch_subcommand("fork", "Catch calls to fork.", catch_fork_command<plain_fork>);
    register_catch_subcommand("vfork", "Catch calls to vfork.", catch_fork_command<shared_memory_fork>);
    register_catch_subcommand("exec", "Catch calls to exec.", catch_exec_command);
    register_catch_subcommand("load", library_help("load"), catch_library_command<true>);
    register_catch_subcommand("unload", library_help("unload"), catch_library_command<false>);
}

} // namespace kiv

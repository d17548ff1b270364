// The commands that show the target stack, and the settings that govern it.
#include "cli/execute.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "run/inferior.h"
#include "run/run_control.h"
#include "symtab/objfile.h"
#include "target/internal.h"
#include "ui/output.h"

namespace kiv {

// Defines the flags that govern the target stack, and registers the commands and settings that
// show or change them. Where a change may be refused, the user's value lands in a copy first, and
// a hook that runs after the command either carries it into the flag in force or restores the copy
// and throws. update_target_permissions does the restoring, from the flags to the copies.
// _initialize_target puts the dummy target on the stack before anything else, as the walk in
// target_info relies on it being at the bottom.
int targetdebug = 1;
bool target_async_permitted = false;
bool trust_readonly = false;
bool stack_cache_enabled_p = true;
bool may_write_registers = true;
bool may_write_memory = true;
bool may_insert_breakpoints = true;
bool may_insert_tracepoints = true;
bool may_insert_fast_tracepoints = true;
bool may_stop = true;

namespace {

// A setting that can be refused is typed into a copy of its flag.
bool target_async_setting = false;
// This copy serves comparison, not refusal: it lets stack_cache_was_set see whether the value
// really changed. Both have to start out equal.
bool stack_cache_setting = true;

// Ties one flag to the texts of its setting and to the copy that the user changes. The action
// completes the phrase "Set permission to", so it has to read as a verb phrase without a full
// stop.
struct permission {
    // A reference to the global flag itself, so that a loop over the table writes the real flags.
    // Its address also tells the rows apart.
    bool& in_force;
    std::string_view name;
    std::string_view action;
    std::string_view help;
    // Starts out true like the flags above. A flag with another initial value would need the same
    // value here, or the first accepted change of any permission would overwrite it.
    bool setting = true;
};

// Not constant, because the settings write into its rows. The rows have to stay in place as long
// as the commands exist.
permission permissions[] = {
    {may_write_registers, "may-write-registers", "write into registers",
     "When this permission is on, KIV may write into the target's registers.\n"
     "Otherwise, any sort of write attempt will result in an error."},
    {may_write_memory, "may-write-memory", "write into target memory",
     "When this permission is on, KIV may write into the target's memory.\n"
     "Otherwise, any sort of write attempt will result in an error."},
    {may_insert_breakpoints, "may-insert-breakpoints", "insert breakpoints",
     "When this permission is on, KIV may insert breakpoints in the program.\n"
     "Otherwise, any sort of insertion attempt will result in an error."},
    {may_insert_tracepoints, "may-insert-tracepoints", "insert tracepoints",
     "When this permission is on, KIV may insert tracepoints in the program.\n"
     "Otherwise, any sort of insertion attempt will result in an error."},
    {may_insert_fast_tracepoints, "may-insert-fast-tracepoints", "insert fast tracepoints",
     "When this permission is on, KIV may insert fast tracepoints.\n"
     "Otherwise, any sort of insertion attempt will result in an error."},
    {may_stop, "may-interrupt", "interrupt or signal the target",
     "When this permission is on, KIV may interrupt/stop the target's execution.\n"
     "Otherwise, any attempt to interrupt or stop will be ignored."},
};

[[noreturn]] void refuse_while_running()
{
    // Has to come before the throw: otherwise the copy would keep the refused value, and the next
    // accepted change would put it in force.
    update_target_permissions();
    throw_formatted_error("Cannot change this setting while the inferior is running.");
}

void accept_permissions(bool)
{
    // The hook is not told which setting changed, so it copies every row; the others already agree
    // with their flags. Observer mode is worked out afterwards, from the complete new set.
    for (permission& entry : permissions)
        entry.in_force = entry.setting;
    recompute_observer_mode();
}

void accept_permissions_unless_running(bool from_tty)
{
    // Asks about the current thread only, while target_async_was_set asks whether there are live
    // inferiors at all.
    if (target_has_execution_current_thread())
        refuse_while_running();
    accept_permissions(from_tty);
}

void target_async_was_set(bool)
{
    if (have_live_inferiors())
        refuse_while_running();
    // Reached only if the change was not refused; until then the flag in force has kept its old
    // value.
    target_async_permitted = target_async_setting;
}

void stack_cache_was_set(bool)
{
    // The exchange stores the new value and yields the old one. Typing "on" when it is on already
    // therefore leaves the cache alone, while a change in either direction empties it.
    if (std::exchange(stack_cache_enabled_p, stack_cache_setting) != stack_cache_setting)
        target_dcache_invalidate();
}

void monitor_command(std::string_view args, bool)
{
    // Looks for a target that implements the slot before calling through current_target, so that
    // the user gets a message that names the command.
    if (!first_target_with(&target_vector::to_rcmd))
        throw_formatted_error("\"monitor\" command not supported by this target.");
    current_target.to_rcmd(args, *target_out_stream);
}

void target_info(std::string_view, bool)
{
    if (const objfile* symbols = symfile_objfile())
        unfiltered_printf("Symbols from \"%s\".\n", symbols->name);
    // Holds what the last listed target said about having all memory. With a live process above an
    // executable, the process is printed plainly and sets it, and the executable then appears
    // under the "does not access memory" line.
    bool hidden = false;
    // The stratum ends the walk, not a null pointer: the dummy target at the bottom is what stops
    // it, and it is not listed.
    for (target_vector* target = top_target(); target->to_stratum > dummy_stratum; target = target->beneath) {
        if (!target->to_has_memory(target))
            continue;
        if (hidden)
            unfiltered_printf("\tWhile running this, KIV does not access memory from...\n");
        unfiltered_printf("%s:\n", target->to_longname);
        // The slot is optional; a target without it shows only its long name.
        if (target->to_files_info)
            target->to_files_info(target);
        hidden = target->to_has_all_memory(target);
    }
}

void maintenance_print_target_stack_command(std::string_view, bool)
{
    filtered_printf("The current target stack is:\n");
    // Walks on until there is nothing beneath, so unlike target_info it lists the dummy target,
    // and also the targets without memory.
    for (const target_vector* target = top_target(); target; target = target->beneath)
        filtered_printf("  - %s (%s)\n", target->to_shortname, target->to_longname);
}

void register_commands()
{
    // "info target" and "info files" are one command under two names, with the same function and
    // help.
    for (const std::string_view name : {"target", "files"})
        add_info_command(name, target_info,
                         "Names of targets and files being debugged.\n"
                         "Shows the entire stack of targets currently in use (including the exec-file,\n"
                         "core-file, and process, if any), as well as the symbol file name.");
    add_top_command("monitor", command_class::obscure, monitor_command,
                    "Send a command to the remote monitor (remote targets only).");
    add_cmd("target-stack", command_class::internals, maintenance_print_target_stack_command,
            "Print the name of each layer of the internal target stack.", maintenanceprintlist);
}

// Tracing starts at the next change of the stack, but it stops at once: without a program that change never comes.
void silence_tracing_if_off(bool)
{
    // Rebuilds current_target from the unchanged top of the stack. A level other than 0 is left to
    // wait, as the help text says.
    if (targetdebug == 0)
        update_current_target(top_target());
}

void register_settings()
{
    add_setshow_zinteger_cmd(targetdebug,
                             {.name = "target",
                              .category = command_class::internals,
                              .lists = debug_settings,
                              .set_doc = "Set target debugging.",
                              .show_doc = "Show target debugging.",
                              .help_doc = "When non-zero, target debugging is enabled.  Higher numbers are more\n"
                                          "verbose.  Changes do not take effect until the next \"run\" or \"target\"\n"
                                          "command.",
                              .show_format = "Target debugging is %s.\n",
                              .after_set = silence_tracing_if_off});
    // There is no copy and no hook here: the value typed is in force at once, even while the
    // program runs.
    add_setshow_boolean_cmd(trust_readonly,
                            {.name = "trust-readonly-sections",
                             .category = command_class::support,
                             .set_doc = "Set mode for reading from readonly sections.",
                             .show_doc = "Show mode for reading from readonly sections.",
                             .help_doc = "When this mode is on, memory reads from readonly sections (such as .text)\n"
                                         "will be read from the object file instead of from the target.  This will\n"
                                         "result in significant performance improvement for remote targets.",
                             .show_format = "Mode for reading from readonly sections is %s.\n"});
    // The command changes and shows the copy, never target_async_permitted itself. What it shows
    // is true only because a refusal restores the copy.
    add_setshow_boolean_cmd(target_async_setting,
                            {.name = "target-async",
                             .set_doc = "Set whether kiv controls the inferior in asynchronous mode.",
                             .show_doc = "Show whether kiv controls the inferior in asynchronous mode.",
                             .help_doc = "Tells kiv whether to control the inferior in asynchronous mode.",
                             .show_format = "Controlling the inferior in asynchronous mode is %s.\n",
                             .after_set = target_async_was_set});
    add_setshow_boolean_cmd(stack_cache_setting,
                            {.name = "stack-cache",
                             .category = command_class::support,
                             .set_doc = "Set cache use for stack access.",
                             .show_doc = "Show cache use for stack access.",
                             .help_doc = "When on, use the data cache for all stack access, regardless of any\n"
                                         "configured memory regions.  This improves remote performance significantly.\n"
                                         "By default, caching for stack access is on.",
                             .show_format = "Cache use for stack accesses is %s.\n",
                             .after_set = stack_cache_was_set});
    // The first row gives "Set permission to write into registers." Only may-write-memory can be
    // changed while the program runs, and it is recognised by the address of its flag, so the
    // order of the rows does not matter.
    for (permission& entry : permissions)
        add_setshow_boolean_cmd(entry.setting, {.name = entry.name,
                                                .category = command_class::support,
                                                .set_doc = string_printf("Set permission to %s.", entry.action),
                                                .show_doc = string_printf("Show permission to %s.", entry.action),
                                                .help_doc = entry.help,
                                                .after_set = &entry.in_force == &may_write_memory
                                                                 ? accept_permissions
                                                                 : accept_permissions_unless_running});
}

} // namespace

// The reverse of accept_permissions. Code that changes a flag directly has to call this
// afterwards, or the next accepted permission command would copy the stale settings back over it.
void update_target_permissions()
{
    for (permission& entry : permissions)
        entry.setting = entry.in_force;
    // The stack cache has no line here, as its setting is never refused.
    target_async_setting = target_async_permitted;
}

void _initialize_target()
{
    // Gives the stack its bottom before any command that walks it can run.
    push_dummy_target();
    reclaim_terminal_hook = target_terminal_ours;
    // Looks at current_target each time a line starts, not once at start-up, so it follows the
    // changes of the stack. Many targets may leave the slot empty, hence the test.
    command_execution_hooks.line_starting = [](std::string_view line) {
        if (current_target.to_log_command)
            current_target.to_log_command(line);
    };
    register_commands();
    register_settings();
}

} // namespace kiv

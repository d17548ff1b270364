// The commands that set a breakpoint at a location.
#include "arch/kivarch.h"
#include "breakpoint/commands.h"
#include "breakpoint/creation.h"
#include "breakpoint/kind_ops.h"
#include "breakpoint/module.h"
#include "cli/command.h"
#include "cli/completer.h"
#include "common/options.h"
#include "symread/probe.h"
#include "ui/output.h"
#include "utility/ascii.h"
#include "utility/text.h"

namespace kiv {

namespace {

void hbreak_command(std::string_view args, bool from_tty)
{
    // The two flags are temporary and then hardware; both are bool, so the compiler would not
    // notice them swapped.
    break_command_common(args, false, true, from_tty);
}

void thbreak_command(std::string_view args, bool from_tty)
{
    break_command_common(args, true, true, from_tty);
}

// "LINE" or "FILE:LINE", as against a function, "CLASS::METHOD" or "*ADDRESS".
bool names_a_line(std::string_view text)
{
    // Tested first because an address expression may itself contain a colon.
    if (text.starts_with('*'))
        return false;
    const std::size_t colon = text.find(':');
    // Only the first colon counts. "45" has none and starts with a digit, so it is a line, while
    // "main" is not. In "foo.c:12" the colon is followed by "1", which makes it a line; in "A::f"
    // a second colon follows, which makes it a method.
    return colon == text.npos ? is_digit(char_at(text)) : char_at(text, colon + 1) != ':';
}

void stop_command(std::string_view, bool)
{
    filtered_puts("Specify the type of breakpoint to set.\nUsage: stop in <function | address>\n"
                  "       stop at <line>\n");
}

void stop_at_command(std::string_view args, bool from_tty)
{
    // The text goes on to break unchanged, so "stop at foo.c:12" does the same as "break
    // foo.c:12".
    if (names_a_line(args))
        break_command(args, from_tty);
    else
        filtered_puts("Usage: stop at <line>\n");
}

void stop_in_command(std::string_view args, bool from_tty)
{
    // Empty text is refused here because break accepts it and would use the current execution
    // address, whereas "stop in" requires a function or an address.
    if (!args.empty() && !names_a_line(args))
        break_command(args, from_tty);
    else
        filtered_puts("Usage: stop in <function | address>\n");
}

} // namespace

void break_command_common(std::string_view args, bool temporary, bool hardware, bool from_tty)
{
    // The location is the whole rest of the command line, which may go on with "thread" or "if"
    // after the place itself; parse_keywords asks for those to be recognized. Text that names a
    // probe selects other operations, but the type still follows the hardware flag alone.
    create_breakpoint({.arch = get_current_arch(),
                       .location = args,
                       .parse_keywords = true,
                       .temporary = temporary,
                       .type = hardware ? bp_hardware_breakpoint : bp_breakpoint,
                       .pending = pending_break_mode(),
                       .ops = probe_location_p(args) ? &bkpt_probe_breakpoint_ops : &bkpt_breakpoint_ops,
                       .from_tty = from_tty});
}

void break_command(std::string_view args, bool from_tty)
{
    break_command_common(args, false, false, from_tty);
}

// For a caller that has already resolved the location. The text is passed along with the result,
// and the result goes by address, so it must stay alive for the whole call. Temporary, type and
// operations are not given and keep their defaults.
void break_at_decoded_location(std::string_view location, const linespec_result& decoded, bool from_tty)
{
    create_breakpoint({.arch = get_current_arch(),
                       .location = location,
                       .parse_keywords = true,
                       .pending = pending_break_mode(),
                       .from_tty = from_tty,
                       .decoded = &decoded});
}

void tbreak_command(std::string_view args, bool from_tty)
{
    break_command_common(args, true, false, from_tty);
}

// Gives the commands that share the location syntax one help text, so a change to the syntax is
// described in a single place. The summary comes first and may run over several lines; the name
// then opens the usage line, as in "tbreak [PROBE_MODIFIER] [LOCATION]".
void add_location_command(std::string_view name, command_handler handler, std::string_view summary)
{
    const std::string doc =
        string_printf("%s\n"
                      "%s [PROBE_MODIFIER] [LOCATION] [thread THREADNUM] [if CONDITION]\n"
                      "PROBE_MODIFIER is needed when LOCATION names a probe: \"-probe\" for a probe\n"
                      "of any type, or \"-probe-stap\" for a SystemTap probe.\n"
                      "LOCATION may be a line number, a function name, or \"*\" and an address.\n"
                      "A line means the start of its code, and a function the end of its prologue.\n"
                      "With no LOCATION, the current execution address of the selected frame is\n"
                      "used, which is a way to stop on return to that frame.\n"
                      "THREADNUM is a number from \"info threads\".\n"
                      "CONDITION is a boolean expression.\n"
                      "\n"
                      "Several may be set at one place, which is useful if their conditions differ.\n"
                      "\n"
                      "Do \"help breakpoints\" for info on other commands dealing with breakpoints.",
                      summary, name);
    // The completer is attached to the command just created, so each command registered this way
    // completes locations.
    set_cmd_completer(add_top_command(name, command_class::breakpoints, handler, doc), location_completer);
}

// The compatibility flags are read once, here, so they must have their final values before this
// runs. Changing them later neither adds nor removes a command.
void register_break_commands()
{
    add_location_command("tbreak", tbreak_command,
                         "Set a temporary breakpoint.\nLike \"break\", but the breakpoint is deleted when it is hit.");
    add_location_command("hbreak", hbreak_command,
                         "Set a hardware assisted breakpoint.\n"
                         "Like \"break\", but it uses a debug register, which not every target has.");
    add_location_command("thbreak", thbreak_command,
                         "Set a temporary hardware assisted breakpoint.\n"
                         "Like \"hbreak\", but the breakpoint is deleted when it is hit.");
    add_location_command("break", break_command, "Set breakpoint at specified line or function.");
    // The aliases refer to "break" by name and so follow its registration. Listing the short forms
    // settles what they mean, even if other commands begin with the same letters.
    for (const std::string_view alias : {"b", "br", "bre", "brea"})
        add_top_alias(alias, "break", command_class::running, true);
    if (xdb_compat)
        add_top_alias("ba", "break", command_class::breakpoints, true);

    if (dbx_compat) {
        // "stop" is given stoplist as its list of subcommands, and "in" and "at" are then entered
        // there. stop_command is the handler of "stop" itself and only prints the usage.
        add_abbrev_prefix_cmd("stop", command_class::breakpoints, stop_command,
                              "Break in function/address or break at a line in the current file.", stoplist, "stop ",
                              true, cmdlist);
        add_cmd("in", command_class::breakpoints, stop_in_command, "Break in function or address.", stoplist);
        add_cmd("at", command_class::breakpoints, stop_at_command, "Break at a line in the current file.", stoplist);
    }
}

} // namespace kiv

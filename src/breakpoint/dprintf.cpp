// Dynamic printf: a breakpoint whose command list prints something and goes on.
#include "arch/kivarch.h"
#include "breakpoint/command_lists.h"
#include "breakpoint/creation.h"
#include "breakpoint/module.h"
#include "breakpoint/target_evaluation.h"
#include "cli/command.h"
#include "cli/completer.h"
#include "cli/setting.h"
#include "common/catchers.h"
#include "common/errors.h"
#include "common/printf_format.h"
#include "common/scope_guard.h"
#include "expr/expression.h"
#include "expr/parse.h"
#include "symtab/block.h"
#include "target/target.h"
#include "trace/agent_expr.h"
#include "utility/text.h"

#include <algorithm>

namespace kiv {

namespace {

// The names below stand in the same order as the enumerators, so a new style has to be added at
// the same place in both.
enum class printing_style { kiv, call, agent };
constexpr const char* style_names[] = {"kiv", "call", "agent"};

printing_style dprintf_style = printing_style::kiv;
std::string dprintf_function = "printf";
// When empty, the called function gets the format as its first argument.
std::string dprintf_channel;
// Read when build_target_command_list runs. Its setting has no after_set hook, so a change takes
// effect the next time a location's list is built.
bool disconnected_dprintf = true;

// The dynamic printfs whose printing is under way, by number: a call that one's arguments make may come to it again.
struct printing_under_way {
    // Numbers rather than pointers, because a breakpoint may be deleted while its own printing is
    // still running.
    std::vector<int> numbers;
};
printing_under_way under_way;

bool target_prints()
{
    // Both conditions are needed. With the agent style on a target that can't run commands, this
    // is false and KIV prints instead.
    return dprintf_style == printing_style::agent && current_target.to_runs_breakpoint_commands();
}

std::string_view skip_leading_comma(std::string_view text)
{
    // Drops at most one comma, with the blanks on both sides of it, so that ' , "x"' becomes
    // '"x"'.
    text = skip_spaces(text);
    consume_prefix(text, ",");
    return skip_spaces(text);
}

// The line that prints, as the present settings write it. It says nothing about falling back from the agent.
std::string printing_command(std::string_view arguments)
{
    // With the function "printf", no channel and the arguments '"x=%d",x', the line is 'call
    // (void) printf ("x=%d",x)'. With "fprintf" and the channel "stderr" it is 'call (void)
    // fprintf (stderr,"x=%d",x)'.
    if (dprintf_style == printing_style::call) {
        if (dprintf_function.empty())
            throw_formatted_error("No function supplied for dprintf call");
        if (dprintf_channel.empty())
            return string_printf("call (void) %s (%s)", dprintf_function, arguments);
        return string_printf("call (void) %s (%s,%s)", dprintf_function, dprintf_channel, arguments);
    }
    if (target_prints())
        return string_printf("agent-printf %s", arguments);
    return string_printf("printf %s", arguments);
}

bool is_simple_line(const command_line& node, std::string_view text)
{
    return node.kind == control_kind::simple && node.line == text;
}

// Whether the breakpoint still has the list that it made itself: its printing line and "continue". A list that the
// user gave it instead runs at the stop, as any breakpoint's does.
bool has_own_command_list(const breakpoint* b)
{
    // A list written for a target that prints has one line and no "continue", so it doesn't match
    // here.
    const command_lines* lines = breakpoint_commands(b);
    if (!lines || lines->size() != 2 || !is_simple_line(lines->back(), "continue"))
        return false;
    // The expected line is built again from the present settings and compared as text. This works
    // because a change of style, function or channel rewrites the lists of all dynamic printfs.
    const std::string_view arguments = skip_leading_comma(b->extra_string);
    std::optional<std::string> printing;
    // printing_command throws when the call style has no function. The error is caught, printing
    // stays empty and the list counts as not its own.
    if (arguments.starts_with('"'))
        capture_exception([&] { printing = printing_command(arguments); }, catch_mask::error);
    return printing && is_simple_line(lines->front(), *printing);
}

// Malformed text is an error. What is well formed but beyond the agent gives no bytecode.
std::unique_ptr<agent_expr> parse_cmd_to_aexpr(const bp_location& location, std::string_view text)
{
    // No text is not an error. The null result makes build_target_command_list treat the whole
    // group at that address as incomplete.
    if (text.empty())
        return nullptr;
    text = skip_leading_comma(text);
    if (!consume_prefix(text, "\""))
        throw_formatted_error("No format string following the location");

    // split_format_string moves text to the closing quote, and the format is what was passed over.
    // For 'x=%d",x' 3 of 7 characters remain, so the format is the 4 characters 'x=%d'.
    std::string_view format = text;
    split_format_string(text);
    format.remove_suffix(text.size());
    if (!consume_prefix(text, "\""))
        throw_formatted_error("Bad format string, non-terminated '\"'.");
    text = skip_spaces(text);
    if (!text.empty() && text.front() != ',')
        throw_formatted_error("Invalid argument syntax");

    // gen_printf_bytecode takes plain pointers, so this vector keeps the expressions alive until
    // it returns.
    std::vector<expression_ptr> owned;
    std::vector<const expression*> arguments;
    // Each turn reads one argument in the scope of the location and relies on the parser stopping
    // at the next comma.
    while (!(text = skip_leading_comma(text)).empty()) {
        owned.push_back(parse_expression_at(text, location.address, block_for_pc(location.address), true));
        arguments.push_back(owned.back().get());
    }

    // Just the generation of bytecode is covered, so errors in the format or in an argument still
    // reach the user.
    try {
        return gen_printf_bytecode(location.address, location.arch, format, arguments);
    } catch (const error_exception&) {
        return nullptr;
    }
}

// Runs after a setting that shapes the printing line has changed, so that the stored lists keep
// matching what has_own_command_list expects.
void update_all_dprintf_commands(bool)
{
    for (breakpoint* b : breakpoint_chain())
        if (b->type == bp_dprintf)
            update_dprintf_command_list(b);
}

void dprintf_command(std::string_view args, bool from_tty)
{
    // The format is not split off here. It follows the location, is left over by the keyword scan,
    // and ends up in the breakpoint's extra_string.
    create_breakpoint({.arch = get_current_arch(),
                       .location = args,
                       .parse_keywords = true,
                       .type = bp_dprintf,
                       .pending = pending_break_mode(),
                       .ops = &dprintf_breakpoint_ops,
                       .from_tty = from_tty});
}

void agent_printf_command(std::string_view, bool)
{
    // Reached when KIV itself executes the line. On the target the printing is done from the
    // bytecode of the location instead.
    throw_formatted_error("May only run agent-printf on the target");
}

} // namespace

void update_dprintf_command_list(breakpoint* b)
{
    // A pending dynamic printf has no format yet, because its whole text is still in addr_string.
    // Its list is left as it is.
    if (b->extra_string.empty())
        return;
    const std::string_view arguments = skip_leading_comma(b->extra_string);
    if (!arguments.starts_with('"'))
        throw_formatted_error("Bad format string, missing '\"'.");

    // Built completely before it replaces the old list, so an error from printing_command leaves
    // the old one in place.
    command_lines lines{{.line = printing_command(arguments)}};
    if (dprintf_style == printing_style::agent && !target_prints())
        report_warning("Target cannot run dprintf commands, falling back to KIV printf");
    // When the target prints, the program doesn't stop for it, so there is nothing to continue
    // from.
    if (!target_prints())
        lines.push_back({.line = "continue"});
    breakpoint_set_commands(b, std::move(lines));
}

dprintf_hit dprintf_print_at_hit(breakpoint* b)
{
    if (!has_own_command_list(b))
        return dprintf_hit::other_commands;
    // Printing there would make the call again, without end.
    if (std::ranges::find(under_way.numbers, b->number) != under_way.numbers.end())
        return dprintf_hit::within_own_printing;
    // Entered before the command runs and removed by the guard however the function ends. The
    // guard holds a copy of the number, since b may be gone by then.
    under_way.numbers.push_back(b->number);
    const scope_exit done([number = b->number] { std::erase(under_way.numbers, number); });
    // The line is copied: a call into the program may change the breakpoint's list, or delete the breakpoint.
    const command_line printing = breakpoint_commands(b)->front();
    target_terminal_ours_for_output();
    // Whatever goes wrong is caught here, so the terminal is given back to the program and the
    // caller learns of the failure from the result.
    const bool printed = catch_errors([&] { execute_control_command(printing); }, "", catch_mask::all);
    target_terminal_inferior();
    return printed ? dprintf_hit::printed : dprintf_hit::failed;
}

// As with conditions, the target gets the commands of all the locations at an address or of none.
void build_target_command_list(bp_location& location)
{
    // The list borrows pointers to bytecode owned by the locations. It is emptied first, so none
    // is left pointing at bytecode that is replaced or reset below.
    location.target_info.commands.clear();
    location.target_info.persist = false;
    if (!target_prints())
        return;

    const std::vector<bp_location*> group = breakpoint_locations_sharing(location);
    // needs_update of the location being built forces new bytecode for the whole group. Otherwise
    // just the missing pieces are compiled.
    for (bp_location* each : group)
        if (location.needs_update || !each->cmd_bytecode)
            each->cmd_bytecode = parse_cmd_to_aexpr(*each, each->owner->extra_string);

    // One null is enough to fail, for instance a breakpoint at the same address with no format, or
    // an argument beyond the agent. The target would otherwise run some of the commands and miss
    // the rest.
    const bool complete = std::ranges::all_of(group, [](bp_location* each) { return each->cmd_bytecode != nullptr; });
    // In an incomplete group all bytecode is dropped and the list stays empty. In a complete one,
    // disabled breakpoints and locations keep their bytecode but are left out of the list.
    for (bp_location* each : group) {
        if (!complete)
            each->cmd_bytecode.reset();
        else if (each->owner->is_enabled() && each->enabled)
            location.target_info.commands.push_back(each->cmd_bytecode.get());
    }
    // Asked of the target just when it really holds the commands, since nothing else could go on
    // printing without KIV.
    location.target_info.persist = complete && disconnected_dprintf;
}

void register_dprintf_commands()
{
    set_cmd_completer(add_top_command("dprintf", command_class::breakpoints, dprintf_command,
                                      "Set a dynamic printf at specified line or function.\n"
                                      "dprintf location,format string,arg1,arg2,...\n"
                                      "The location is given as for \"break\". Each time the program gets there,\n"
                                      "the arguments are printed as by \"printf\" and the program goes on."),
                      location_completer);

    // This setting and the next two change the text of the printing line, so each rewrites the
    // existing lists through after_set.
    add_setshow_enum_cmd(dprintf_style, style_names,
                         {.name = "dprintf-style",
                          .category = command_class::support,
                          .set_doc = "Set the style of usage for dynamic printf.",
                          .show_doc = "Show the style of usage for dynamic printf.",
                          .help_doc = "With \"kiv\", KIV does the printing, as with the \"printf\" command.\n"
                                      "With \"call\", a function of the program is called to do it; choose it\n"
                                      "with dprintf-function and dprintf-channel.\n"
                                      "With \"agent\", the target's agent prints without stopping the program.",
                          .after_set = update_all_dprintf_commands});
    add_setshow_string_cmd(dprintf_function, {.name = "dprintf-function",
                                              .category = command_class::support,
                                              .set_doc = "Set the function to use for dynamic printf",
                                              .show_doc = "Show the function to use for dynamic printf",
                                              .after_set = update_all_dprintf_commands});
    add_setshow_string_cmd(dprintf_channel, {.name = "dprintf-channel",
                                             .category = command_class::support,
                                             .set_doc = "Set the channel to use for dynamic printf",
                                             .show_doc = "Show the channel to use for dynamic printf",
                                             .after_set = update_all_dprintf_commands});
    add_setshow_boolean_cmd(disconnected_dprintf,
                            {.name = "disconnected-dprintf",
                             .set_doc = "Set whether dprintf continues after KIV disconnects.",
                             .show_doc = "Show whether dprintf continues after KIV disconnects.",
                             .help_doc = "Use this to let dprintf commands continue to hit and produce output\n"
                                         "even if KIV disconnects or detaches from the target."});

    add_top_command("agent-printf", command_class::data, agent_printf_command,
                    "agent-printf \"printf format string\", arg1, arg2, arg3, ..., argn\n"
                    "(target agent only) This is useful for formatted output in user-defined commands.");
}

} // namespace kiv

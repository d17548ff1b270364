// The commands that make breakpoints and give them commands. The other "-break-" commands are the console's.
#include "arch/kivarch.h"
#include "breakpoint/breakpoint.h"
#include "breakpoint/command_lists.h"
#include "breakpoint/commands.h"
#include "breakpoint/creation.h"
#include "breakpoint/tracepoints.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/observers.h"
#include "mi/commands.h"
#include "trace/tracepoint.h"
#include "ui/ui_out.h"
#include "utility/text.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace kiv {
namespace {

// Returns a view of the operand's text, not a copy, so the operands must outlive it. WHAT only
// fills in the error messages.
std::string_view only_operand(const mi_parsed_command& command, const mi_arguments& given, const char* what)
{
    if (given.operands.empty())
        throw_formatted_error("-%s: Missing <%s>", command.name, what);
    if (given.operands.size() > 1)
        throw_formatted_error("-%s: Garbage following <%s>", command.name, what);
    return given.operands.front();
}

// "h" changes its meaning beside "a": alone it asks for a hardware breakpoint, with "a" for a fast
// tracepoint.
bptype requested_type(const mi_arguments& given)
{
    if (given.has("a"))
        return given.has("h") ? bp_fast_tracepoint : bp_tracepoint;
    return given.has("h") ? bp_hardware_breakpoint : bp_breakpoint;
}

breakpoint* breakpoint_named_by(std::string_view text)
{
    std::string_view rest = text;
    const std::optional<ulongest> number = parse_unsigned_with_base(rest, 0);
    // The difference in sizes is how many characters the parser consumed, and the first digit must
    // lie among them. For "12x" two are consumed and the digit is at 0, so the number stands and
    // "x" is reported as junk below. Text without a digit gives npos, which is refused here.
    if (!number || text.find_first_of("0123456789") >= text.size() - rest.size())
        throw_formatted_error("breakpoint number argument \"%s\" is not a number.", text);
    if (!rest.empty())
        throw_formatted_error("junk at the end of breakpoint number argument \"%s\".", text);
    // A number too large for the signed type is not converted, which could turn it into another
    // number; it is reported as not found.
    if (breakpoint* found = std::in_range<longest>(*number) ? get_breakpoint(static_cast<longest>(*number)) : nullptr)
        return found;
    throw_formatted_error("breakpoint %d not found.", *number);
}

// A decimal count or number that an int must hold: one that does not is refused rather than cut down, and a word that
// is no number is refused rather than read as 0, which would be thread 0, a thread that no program has.
int decimal_int(std::string_view text, const char* what)
{
    // The comparison yields 0 or 1, the length of the sign: "-5" leaves "5", while a lone "-"
    // leaves nothing and is refused.
    const std::string_view digits = text.substr(text.starts_with('-') || text.starts_with('+'));
    if (digits.empty() || !std::ranges::all_of(digits, is_digit))
        throw_formatted_error("%s must be a decimal number, not \"%s\".", what, text);
    const std::int64_t number = leading_int64(text);
    // 3000000000 passes the digit test and fits 64 bits, but is refused here because an int cannot
    // hold it.
    if (!std::in_range<int>(number))
        throw_formatted_error("Value out of range.");
    return static_cast<int>(number);
}

} // namespace

void mi_cmd_break_insert(const mi_parsed_command& command)
{
    const mi_arguments given = mi_getopt_long(command, {"h", "t", "c:", "i:", "p:", "f", "d", "a"});
    // Braced initialisers are evaluated in the order written, so a missing location is reported
    // before a bad thread number, and that before a bad ignore count. All of these errors come
    // before any breakpoint is made. Without "p" the thread is -1.
    const std::vector<breakpoint*> made =
        create_breakpoint({.arch = get_current_arch(),
                           .location = only_operand(command, given, "location"),
                           .condition = given.find("c").value_or(""),
                           .thread = decimal_int(given.find("p").value_or("-1"), "The thread number"),
                           .temporary = given.has("t"),
                           .type = requested_type(given),
                           // a count below 0 is none, as for "ignore"
                           .ignore_count = std::max(decimal_int(given.find("i").value_or("0"), "The ignore count"), 0),
                           .pending = given.has("f") ? pending_mode::make_pending : pending_mode::refuse,
                           .ops = given.has("a") ? &tracepoint_breakpoint_ops : &bkpt_breakpoint_ops,
                           .enabled = !given.has("d")});
    // One location may yield several breakpoints, and each is reported.
    for (const breakpoint* b : made)
        query_breakpoint(*current_uiout, b->number);
}

void mi_cmd_break_watch(const mi_parsed_command& command)
{
    const mi_arguments given = mi_getopt_long(command, {"r", "a"});
    const std::string_view watched = only_operand(command, given, "expression");
    // If both options are given, the last one decides: "-r -a" sets an access watchpoint.
    if (given.options.empty())
        watch_expression(watched, false);
    else if (given.options.back().name == "r")
        read_watch_expression(watched, false);
    else
        access_watch_expression(watched, false);
}

void mi_cmd_break_passcount(const mi_parsed_command& command)
{
    if (command.argv.size() != 2)
        throw_formatted_error("Usage: tracepoint-number passcount");
    const longest number = leading_int64(command.argv[0]);
    // The count is checked before the tracepoint is looked up, so when both are wrong the error is
    // about the count, and nothing has been changed.
    const int count = decimal_int(command.argv[1], "The pass count");
    tracepoint* found = find_tracepoint_by_number(number);
    if (!found)
        throw_formatted_error("Could not find tracepoint %d", number);
    found->pass_count = count;
    // Observers are told after the new count is stored, so that they read the new value.
    observer_notify_tracepoint_modified(found->number);
}

void mi_cmd_break_commands(const mi_parsed_command& command)
{
    if (command.argv.empty())
        throw_formatted_error("USAGE: %s <BKPT> [<COMMAND> [<COMMAND>...]]", command.name);
    // The owner is found first, because checking the lines depends on what kind of breakpoint it
    // is.
    breakpoint* owner = breakpoint_named_by(command.argv[0]);

    std::size_t next = 1;
    // Hands out the remaining arguments one at a time, each as one line, then nothing at the end.
    // NEXT is captured by reference so that the position carries over between calls; it starts at
    // 1 to pass over the breakpoint number.
    const auto next_line = [&] {
        return next < command.argv.size() ? std::optional(command.argv[next++]) : std::nullopt;
    };
    const auto validate = [&](std::string_view line) {
        // Only a tracepoint's lines are checked as actions; the cast relies on this test.
        if (is_tracepoint(owner))
            validate_action_line(line, static_cast<tracepoint*>(owner));
    };
    std::optional<command_lines> lines = read_command_lines_from(next_line, true, validate);
    if (!lines)
        throw_formatted_error("Error reading in canned sequence of commands.");
    // Reached only when every line has been read, so an error before this leaves the breakpoint's
    // earlier commands in place.
    breakpoint_set_commands(owner, std::move(*lines));
}

} // namespace kiv

// The conditions of breakpoints, and the "condition" command.
#include "breakpoint/command_lists.h"
#include "breakpoint/location_list.h"
#include "breakpoint/locations.h"
#include "breakpoint/module.h"
#include "breakpoint/target_evaluation.h"
#include "breakpoint/watchpoint.h"
#include "cli/arguments.h"
#include "cli/command.h"
#include "cli/completer.h"
#include "common/errors.h"
#include "common/observers.h"
#include "expr/expression.h"
#include "expr/parse.h"
#include "symtab/block.h"
#include "ui/annotate.h"
#include "ui/output.h"
#include "utility/ascii.h"
#include "utility/text.h"
#include "value/convenience.h"

namespace kiv {

namespace {

// Null for no text.
expression_ptr parse_condition(std::string_view text, core_addr pc, const block* scope)
{
    if (text.empty())
        return nullptr;
    // The parser moves the view past what it has read, so anything left over is text that is not
    // part of the expression. The view is this function's own, and the caller's stays whole.
    expression_ptr condition = parse_expression_at(text, pc, scope, false);
    if (!text.empty())
        throw_formatted_error("Junk at end of expression");
    return condition;
}

void attach_to_watchpoint(watchpoint* w, std::string_view text)
{
    // Parsed with no address and no block given, as the condition belongs to the watchpoint and
    // not to a code location. If parsing throws, the old expression is still in place.
    w->cond_exp = parse_condition(text, 0, nullptr);
    // Remembers the innermost block whose variables the condition uses; null when the condition
    // has been removed.
    w->cond_exp_valid_block = w->cond_exp ? w->cond_exp->innermost_block : nullptr;
}

// Nothing changes unless the text parses everywhere.
void attach_to_locations(breakpoint* b, std::string_view text)
{
    // All the parsing, which may throw, is done into this vector first. Each location gets an
    // expression of its own, since the same name can mean different variables at different
    // addresses. A breakpoint without locations has nothing parsed.
    std::vector<expression_ptr> parsed;
    for (const bp_location_ref& location : b->locations)
        parsed.push_back(parse_condition(text, location->address, block_for_pc(location->address)));
    // The vector was filled in the order of the locations, so equal indexes belong together. Empty
    // text put nulls in it, and these remove the old conditions.
    for (std::size_t i = 0; i < parsed.size(); ++i)
        b->locations[i]->cond = std::move(parsed[i]);
}

void condition_command(std::string_view args, bool from_tty)
{
    if (args.empty())
        error_missing_argument("breakpoint number");
    std::string_view text = args;
    // Takes the number off the front and leaves the rest as the condition: "2 x > 5" gives 2 and
    // the expression after it. Zero stands for a word that is no usable number.
    const longest number = parse_plain_number(text);
    if (number == 0)
        throw_formatted_error("Bad breakpoint argument: '%s'", args);
    breakpoint* b = get_breakpoint(number);
    if (!b)
        throw_formatted_error("No breakpoint number %d.", number);

    set_breakpoint_condition(b, text, from_tty);
    // Comes after the condition has been set, so that the update works with the new one.
    if (is_breakpoint(b))
        update_locations_of(b, true);
}

completion_list complete_breakpoint_number(std::string_view text, std::string_view word)
{
    completion_list found;
    if (text.starts_with('$')) {
        // After "$" the names of convenience variables are offered, but none once a digit follows,
        // as in "$1", which refers to the value history.
        if (!is_digit(char_at(text, 1)))
            for (const std::string& name : internalvar_names_matching(text.substr(1)))
                found.push_back(adjust_completion("$" + name, text, word));
        return found;
    }

    for (const breakpoint* b : breakpoint_chain()) {
        // The test inside the loop condition passes over internal breakpoints, and one without
        // locations offers nothing. Breakpoint 3 is offered as "3" with one location, and as "3.1"
        // and "3.2" with two.
        for (std::size_t i = 1; b->is_user_breakpoint() && i <= b->locations.size(); ++i) {
            const std::string name =
                b->locations.size() == 1 ? string_printf("%d", b->number) : string_printf("%d.%d", b->number, i);
            if (name.starts_with(text))
                found.push_back(adjust_completion(name, text, word));
        }
    }
    return found;
}

completion_list condition_completer(cmd_list_element& command, std::string_view text, std::string_view word)
{
    text = skip_spaces(text);
    const std::string_view after_number = skip_to_space(text);
    // While no space follows the first word, that word is still the number: "3" completes numbers,
    // but "3 x" completes an expression.
    if (after_number.empty())
        return complete_breakpoint_number(text, word);
    return expression_or_location_completer(command, skip_spaces(after_number), word);
}

} // namespace

void set_breakpoint_condition(breakpoint* b, std::string_view text, bool from_tty)
{
    if (is_watchpoint(b))
        attach_to_watchpoint(static_cast<watchpoint*>(b), text);
    else
        attach_to_locations(b, text);
    // Stored only after the text has parsed, so that the string and the expressions cannot
    // disagree after an error.
    b->cond_string = std::string(text);

    // A breakpoint that is still pending has yet to read the rest of its text.
    if (!text.empty() && !b->locations.empty())
        b->condition_unparsed = false;
    if (text.empty() && from_tty)
        filtered_printf("Breakpoint %d now unconditional.\n", b->number);

    // The breakpoint is marked before anyone is notified, so observers find the change already
    // recorded.
    mark_breakpoint_modified(b);
    annotate_breakpoints_changed();
    if (b->number != 0)
        observer_notify_breakpoint_modified(b);
}

void register_condition_command()
{
    set_cmd_completer(add_top_command("condition", command_class::breakpoints, condition_command,
                                      "Specify breakpoint number N to break only if COND is true.\n"
                                      "Usage is `condition N COND', where COND is an expression that is evaluated\n"
                                      "whenever breakpoint N is reached. Without COND the condition is removed."),
                      condition_completer);
}

} // namespace kiv

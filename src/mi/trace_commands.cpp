// The commands of trace experiments: trace state variables, runs, trace frames and trace files.
#include "breakpoint/tracepoints.h"
#include "common/errors.h"
#include "expr/evaluate.h"
#include "expr/parse.h"
#include "frame/frame.h"
#include "frame/frame_printing.h"
#include "mi/commands.h"
#include "mi/parse.h"
#include "symtab/location.h"
#include "symtab/symtab.h"
#include "trace/tracepoint.h"
#include "utility/text.h"
#include "value/convenience.h"
#include "value/scalars.h"

#include <algorithm>

namespace kiv {

namespace {

// One row for each mode that takes arguments; "none" has no row because mi_cmd_trace_find deals
// with it before the lookup.
struct find_mode {
    std::string_view name;
    // Two modes can share a type: "line" and "pc-inside-range" both search a range, so the type
    // alone does not identify the mode.
    trace_find_type type;
    // Counts the arguments after the mode word, which is itself argv[0].
    std::size_t arguments;
    // The error text for a wrong count, whether too few or too many arguments were given.
    const char* missing;
};

constexpr find_mode find_modes[] = {
    {"frame-number", trace_find_type::number, 1, "frame number is required"},
    {"tracepoint-number", trace_find_type::tracepoint, 1, "tracepoint number is required"},
    {"pc", trace_find_type::pc, 1, "PC is required"},
    {"pc-inside-range", trace_find_type::range, 2, "Start and end PC are required"},
    {"pc-outside-range", trace_find_type::outside, 2, "Start and end PC are required"},
    {"line", trace_find_type::range, 1, "Line is required"},
};

// A frame or tracepoint number is a decimal number, with a sign if it has one, and nothing else.
const std::string& decimal_argument(const std::string& text, std::string_view what)
{
    // The test for a sign converts to 0 or 1, the number of characters to skip, so "-5" is checked
    // as "5".
    const std::string_view digits = std::string_view(text).substr(text.starts_with('-') || text.starts_with('+'));
    // The test for emptiness is needed because all_of holds for an empty range, and a lone "-"
    // would otherwise pass.
    if (digits.empty() || !std::ranges::all_of(digits, is_digit))
        throw_formatted_error("%s argument \"%s\" is not a number.", what, text);
    // The caller gets its own string back, sign included, so the reference lives as long as the
    // argument does.
    return text;
}

void find_by_line(const std::string& text)
{
    const std::vector<sal_record> places = decode_line_with_current_source(text, DECODE_LINE_FIRST_LINE);
    const sal_record& place = places.front();
    // A place without a symtab or a positive line number is not looked up and ends in the same
    // error as a line without code.
    const std::optional<pc_range> range = place.symtab && place.line > 0 ? find_line_pc_range(place) : std::nullopt;
    if (!range)
        throw_formatted_error("Could not find the specified line");
    // The end of a line's range is the first address past it, while the search takes the last
    // address inside: 0x1000 to 0x1010 is passed as 0x1000 to 0x100f.
    select_trace_frame(trace_find_type::range, 0, range->start, range->end - 1, false);
}

} // namespace

void mi_cmd_trace_define_variable(const mi_parsed_command& command)
{
    if (command.argv.empty() || command.argv.size() > 2)
        throw_formatted_error("Usage: -trace-define-variable VARIABLE [VALUE]");
    const expression_ptr name = parse_expression(command.argv[0]);
    // A lone $name takes three elements, with the variable at index 1. Anything longer, such as $a
    // + 1, is refused, and so is a variable whose name is empty.
    if (name->size() != 3 || name->opcode_at(0) != OP_INTERNALVAR ||
        internalvar_name(name->elements[1].internalvar).empty())
        throw_formatted_error("Invalid name of trace variable");
    const std::string& variable_name = internalvar_name(name->elements[1].internalvar);
    tsv_s* variable = find_trace_state_variable(variable_name);
    if (!variable)
        variable = &create_trace_state_variable(variable_name);
    // Defining an existing variable again reuses it and sets its initial value anew, to 0 if VALUE
    // is left out.
    variable->initial_value = command.argv.size() == 2 ? parse_and_eval_long(command.argv[1]) : 0;
}

void mi_cmd_trace_list_variables(const mi_parsed_command& command)
{
    if (!command.argv.empty())
        throw_formatted_error("-trace-list-variables: no arguments allowed");
    list_trace_state_variables();
}

void mi_cmd_trace_find(const mi_parsed_command& command)
{
    if (command.argv.empty())
        throw_formatted_error("trace selection mode is required");
    const std::string& mode = command.argv[0];
    // Comes before the check for a running trace, so leaving the trace frames works at any time.
    // It also returns before the frame is printed.
    if (mode == "none") {
        select_trace_frame(trace_find_type::number, -1, 0, 0, false);
        return;
    }
    const trace_status& status = current_trace_status();
    // The running flag counts only for a live trace; a status read from a file does not block the
    // search.
    if (status.running && !status.from_file)
        throw_formatted_error("May not look at trace frames while trace is running.");

    const auto* found = std::ranges::find(find_modes, std::string_view(mode), &find_mode::name);
    if (found == std::end(find_modes))
        throw_formatted_error("Invalid mode '%s'", mode);
    // The extra one is the mode word: "pc-inside-range" with two addresses makes argv three long.
    if (command.argv.size() != found->arguments + 1)
        throw_formatted_error("%s", found->missing);
    const std::string& first = command.argv[1];
    // Goes by name and comes first, because the row's type would send a line to the last branch,
    // which reads a second address from argv[2].
    if (found->name == "line")
        find_by_line(first);
    else if (found->type == trace_find_type::number)
        select_trace_frame(found->type, leading_integer(decimal_argument(first, "frame number")), 0, 0, false);
    else if (found->type == trace_find_type::tracepoint)
        select_trace_frame_of_tracepoint(leading_int64(decimal_argument(first, "tracepoint number")), false);
    else if (found->type == trace_find_type::pc)
        select_trace_frame(found->type, 0, parse_and_eval_address(first), 0, false);
    else
        select_trace_frame(found->type, 0, parse_and_eval_address(first), parse_and_eval_address(command.argv[2]),
                           false);

    // Without a live stack there is still a frame to show if the search has selected a trace
    // frame, whose number is then 0 or more.
    if (has_stack_frames() || get_traceframe_number() >= 0)
        print_stack_frame(get_selected_frame(), true, SRC_AND_LOC);
}

void mi_cmd_trace_save(const mi_parsed_command& command)
{
    if (command.argv.empty() || command.argv.size() > 2)
        throw_formatted_error("Usage: -trace-save [-r] filename");
    if (command.argv.size() == 2 && command.argv[0] != "-r")
        throw_formatted_error("Invalid option: %s", command.argv[0]);
    // The file name is the last argument in both forms, and by now a count of two can only mean
    // that -r was given.
    save_trace_file(command.argv.back(), command.argv.size() == 2);
}

void mi_cmd_trace_start(const mi_parsed_command&)
{
    start_tracing(std::nullopt);
}

void mi_cmd_trace_status(const mi_parsed_command&)
{
    trace_status_mi(false);
}

void mi_cmd_trace_stop(const mi_parsed_command&)
{
    stop_tracing(std::nullopt);
    // Reported after the stop, so that the status describes the trace as it ended.
    trace_status_mi(true);
}

} // namespace kiv

// Trace frames: the "tfind" commands that choose the one to look at, "tdump", and what is known of the selected one.
#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "arch/xml.h"
#include "breakpoint/command_lists.h"
#include "breakpoint/tracepoints.h"
#include "cli/command.h"
#include "cli/execute.h"
#include "cli/lookup.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/options.h"
#include "expr/evaluate.h"
#include "expr/print_commands.h"
#include "frame/frame.h"
#include "frame/frame_printing.h"
#include "frame/function_lookup.h"
#include "symtab/location.h"
#include "symtab/symbol.h"
#include "symtab/symtab.h"
#include "target/target.h"
#include "target/trace_frame.h"
#include "target/transfer.h"
#include "trace/actions.h"
#include "trace/module.h"
#include "trace/tracepoint.h"
#include "ui/output.h"
#include "ui/ui_out.h"
#include "utility/ascii.h"
#include "utility/text.h"
#include "value/builtin_types.h"
#include "value/convenience.h"
#include "value/type_builders.h"
#include "value/value.h"

#include <algorithm>
#include <climits>

namespace kiv {

namespace {

// Of the selected trace frame, whose number the targets keep (target/trace_frame.h).
struct selection_state {
    // It is -1 when no trace frame is selected. The $tracepoint convenience variable holds the
    // same number.
    int tracepoint_number = -1;
    // Whether that is the number of one of the debugger's tracepoints. A frame of a tracepoint that the target does
    // not describe keeps the target's number, which may well be that of another of the debugger's.
    bool tracepoint_known = false;
    // Source position of the selected frame's pc. It has no symtab when no frame is selected or
    // when the frame collected no pc.
    sal_record position;
    const symbol* function = nullptr;
};

// Only record_tracepoint_number and update_traceframe_context write to this, and each sets the
// matching convenience variables as it does so. Assigning a field directly would leave scripts
// reading an old value.
selection_state selection;

// Keeps the target side's record and $trace_frame equal. switch_traceframe does not come through
// here, so a switch made with it leaves $trace_frame as it was.
void record_traceframe_number(int number)
{
    note_selected_traceframe(number);
    set_internalvar_integer(lookup_internalvar("trace_frame"), number);
}

// -1 stands for no tracepoint and is therefore never recorded as known, whatever the caller
// passes. That lets callers reset with record_tracepoint_number(-1) and rely on the default
// argument.
void record_tracepoint_number(int number, bool known = true)
{
    selection.tracepoint_number = number;
    selection.tracepoint_known = known && number != -1;
    set_internalvar_integer(lookup_internalvar("tracepoint"), number);
}

// Derives the source position, the function and the $trace_line, $trace_func and $trace_file
// variables from the frame's pc. A null frame and a frame without a collected pc are treated
// alike: the position is emptied, $trace_line becomes -1 and the other two are cleared, so nothing
// of the previous frame stays visible.
void update_traceframe_context(frame_record* frame)
{
    const std::optional<core_addr> pc = frame ? get_frame_pc_if_available(frame) : std::nullopt;
    if (pc) {
        selection.position = find_pc_line(*pc, false);
        selection.function = find_pc_function(*pc);
    } else {
        selection.position = {};
        selection.function = nullptr;
    }
    set_internalvar_integer(lookup_internalvar("trace_line"), pc ? selection.position.line : -1);
    // A function can be found and still have no name, so both are tested before the string is set.
    if (selection.function && selection.function->name)
        set_internalvar_string(lookup_internalvar("trace_func"), selection.function->name);
    else
        clear_internalvar(lookup_internalvar("trace_func"));
    if (selection.position.symtab)
        set_internalvar_string(lookup_internalvar("trace_file"), selection.position.symtab->filename);
    else
        clear_internalvar(lookup_internalvar("trace_file"));
}

// Guards the tfind commands against a live run. A status read from a trace file is let through
// even if it says running, since the file's frames no longer change.
void check_trace_running()
{
    const trace_status& status = current_trace_status();
    if (status.running && !status.from_file)
        throw_formatted_error("May not look at trace frames while trace is running.");
}

// Works out the frame number wanted and leaves the search to select_trace_frame_numbered. With
// frame 4 selected, no argument gives 5 and "-" gives 3; with none selected, no argument gives 0.
// Any other text is evaluated as an expression, so "$trace_frame + 10" works too.
void tfind_command(std::string_view args, bool from_tty)
{
    check_trace_running();
    const int selected = get_traceframe_number();
    longest number;
    if (args.empty()) {
        number = selected == -1 ? 0 : selected + 1;
    } else if (args == "-") {
        // Without a selected frame there is nothing to step back from, and -1 - 1 would give -2.
        if (selected == -1)
            throw_formatted_error("not debugging trace buffer");
        // Only a typed command is refused here. In a script, "-" at frame 0 goes on with 0 - 1 =
        // -1, which ends the selection, so a loop running backward finishes without an error.
        if (from_tty && selected == 0)
            throw_formatted_error("already at start of trace buffer");
        number = selected - 1;
    } else if (args == "-1") {
        // Matched as text before the general case, although evaluating it would give the same
        // number.
        number = -1;
    } else {
        number = parse_and_eval_long(args);
    }
    // -1 has a meaning, which is to leave the trace frames, so only numbers from -2 downward are
    // refused.
    if (number < -1)
        throw_formatted_error("invalid input (%d is less than zero)", number);
    select_trace_frame_numbered(number, from_tty);
}

void tfind_start_command(std::string_view, bool from_tty)
{
    tfind_command("0", from_tty);
}

// Serves both "tfind end" and "tfind none". The "-1" becomes a search by number for frame -1,
// which select_trace_frame takes as leaving the trace frames.
void tfind_end_command(std::string_view, bool from_tty)
{
    tfind_command("-1", from_tty);
}

// Without an argument the pc comes from the current registers, which are those of the selected
// trace frame if there is one. Repeating the command thus looks for further frames at the same
// address.
void tfind_pc_command(std::string_view args, bool from_tty)
{
    check_trace_running();
    const core_addr pc = args.empty() ? regcache_read_pc(get_current_regcache()) : parse_and_eval_address(args);
    select_trace_frame(trace_find_type::pc, 0, pc, 0, from_tty);
}

void tfind_tracepoint_command(std::string_view args, bool from_tty)
{
    check_trace_running();
    // The number is kept as a longest, because select_trace_frame_of_tracepoint does the range
    // check before anything is cut down to an int.
    const longest number = args.empty() ? selection.tracepoint_number : parse_and_eval_long(args);
    if (number == -1)
        throw_formatted_error("No current tracepoint -- please supply an argument.");
    // The current frame's tracepoint, which the debugger may not know, is the one whose frames are sought.
    if (args.empty() && !selection.tracepoint_known)
        return select_trace_frame(trace_find_type::tracepoint, selection.tracepoint_number, 0, 0, from_tty);
    // A number typed by the user is the debugger's own and has to be translated to the target's,
    // which the direct call above avoids for a number that is already the target's.
    select_trace_frame_of_tracepoint(number, from_tty);
}

// With an argument, looks for a frame whose pc lies within the line's code. Without one, looks for
// a frame outside the code of the current line, which is how it moves on to the next source line
// that was traced.
void tfind_line_command(std::string_view args, bool from_tty)
{
    check_trace_running();
    sal_record position;
    if (args.empty()) {
        position = find_pc_line(get_frame_pc(get_current_frame()), false);
    } else {
        std::string_view text = args;
        // The location may resolve to several places, and the first one is taken.
        const std::vector<sal_record> places =
            decode_line_1(text, DECODE_LINE_FIRST_LINE | DECODE_LINE_OUT_OF_LINE, nullptr, 0);
        position = places.front();
    }
    if (!position.symtab)
        throw_formatted_error("No line number information available.");

    std::optional<pc_range> range = position.line > 0 ? find_line_pc_range(position) : std::nullopt;
    if (!range)
        throw_formatted_error("Line number %d is out of range for \"%s\".", position.line, position.symtab->filename);
    // An empty range means that the line has an address but no instructions of its own. The search
    // then uses the line that the table gives for that address, and fails if that line is empty as
    // well.
    if (range->start == range->end) {
        filtered_printf("Line %d of \"%s\"", position.line, position.symtab->filename);
        set_wrap_point("  ");
        filtered_printf(" is at address ");
        filtered_printf("%s", format_target_address(get_current_arch(), range->start));
        set_wrap_point("  ");
        filtered_printf(" but contains no code.\n");
        position = find_pc_line(range->start, false);
        range = position.line > 0 ? find_line_pc_range(position) : std::nullopt;
        if (!range || range->start == range->end)
            throw_formatted_error("Cannot find a good line.");
        filtered_printf("Attempting to find line %d instead.\n", position.line);
    }
    // The range from the line table excludes its end, while the search takes the last address
    // itself, hence the subtraction. A line that covers 0x1000 up to 0x1010 is sent as 0x1000 and
    // 0x100f.
    select_trace_frame(args.empty() ? trace_find_type::outside : trace_find_type::range, 0, range->start,
                       range->end - 1, from_tty);
}

// Shared by "tfind range" and "tfind outside", which differ only in the search type and the usage
// text. An empty argument prints the usage and returns without searching, so the selection stays
// as it is.
void tfind_range_or_outside(std::string_view args, bool from_tty, trace_find_type type, const char* usage)
{
    check_trace_running();
    if (args.empty()) {
        filtered_printf("%s", usage);
        return;
    }
    core_addr start, end;
    // The first comma divides the two expressions, and each side is evaluated on its own.
    if (const std::size_t comma = args.find(','); comma != std::string_view::npos) {
        start = parse_and_eval_address(args.substr(0, comma));
        end = parse_and_eval_address(skip_spaces(args.substr(comma + 1)));
    } else {
        start = parse_and_eval_address(args);
        end = start + 1;
    }
    select_trace_frame(type, 0, start, end, from_tty);
}

void tfind_range_command(std::string_view args, bool from_tty)
{
    tfind_range_or_outside(args, from_tty, trace_find_type::range, "Usage: tfind range <startaddr>,<endaddr>\n");
}

void tfind_outside_command(std::string_view args, bool from_tty)
{
    tfind_range_or_outside(args, from_tty, trace_find_type::outside, "Usage: tfind outside <startaddr>,<endaddr>\n");
}

// ---- tdump

// Compared without regard to case, on as many letters as the word has.
bool item_is(std::string_view item, std::string_view word)
{
    // The size test keeps a shorter item from matching: "$re" is not "$reg", while "$REGS" is,
    // since only its first four characters are compared.
    return item.size() >= word.size() && equal_ignoring_case(item.substr(0, word.size()), word);
}

// Prints what one collect action gathered by turning each comma-separated item into an ordinary
// command. The register, local and argument groups become "info" commands, and everything else is
// printed as an expression. The values are read while the trace frame is selected, so they come
// from what was collected.
void dump_collect_items(std::string_view text, bool from_tty)
{
    // The limit is shared state, so it is reset before this line's own options are parsed.
    string_collect_limit = 0;
    text = parse_collect_options_if_any(text);
    while (true) {
        text = skip_spaces(text);
        const std::size_t comma = text.find(',');
        // When there is no comma, substr receives npos and yields the rest of the text, so the
        // last item needs no case of its own.
        const std::string_view item = remove_trailing_blanks(text.substr(0, comma));
        if (item_is(item, "$reg")) {
            execute_command_line("info registers", from_tty);
        } else if (item_is(item, "$_ret")) {
        } else if (item_is(item, "$loc")) {
            execute_command_line("info locals", from_tty);
        } else if (item_is(item, "$arg")) {
            execute_command_line("info args", from_tty);
        } else {
            // The name is written before the evaluation, so an error message printed by the
            // handler below stands beside the item it belongs to.
            filtered_printf("%s = ", item);
            // Failures are caught for each expression separately. A value that cannot be read is
            // reported in its place, and the items after it are still shown.
            try {
                execute_command_line(string_printf("output %s", item), from_tty);
            } catch (const error_exception& failure) {
                filtered_printf("%s", failure.message);
            }
            filtered_printf("\n");
        }
        if (comma == std::string_view::npos)
            return;
        text = text.substr(comma + 1);
    }
}

// Walks the action lines and prints only the collect actions that apply to the kind of frame
// selected. Actions outside a while-stepping block belong to the frame taken at the tracepoint
// itself, and those inside it to the frames taken while stepping.
void dump_actions(const command_lines& actions, bool stepping_frame, bool stepping_actions, bool from_tty)
{
    for (const command_line& action : actions) {
        check_quit();
        std::string_view text = skip_spaces(action.line);
        // Blank lines and comment lines are not commands and would fail the lookup.
        if (text.empty() || text.starts_with('#'))
            continue;
        // The lookup works on this copy and leaves in it what follows the command word, while the
        // whole text stays intact for the error message.
        std::string_view rest = text;
        const cmd_list_element* command = lookup_cmd(rest, cmdlist, "", tolerate::unknown_or_ambiguous, true);
        if (!command)
            throw_formatted_error("Bad action list item: %s", text);
        // An action may be written with an alias of collect, so the comparison by name has to be
        // made on the command that the alias stands for.
        if (command->alias_target)
            command = command->alias_target;
        // The body is entered with stepping_actions set to true. When the selected frame is not a
        // stepping frame, its collect lines then fail the comparison below and print nothing.
        if (action.kind == control_kind::while_stepping)
            dump_actions(action.body, stepping_frame, true, from_tty);
        else if (command->name == "collect" && stepping_actions == stepping_frame)
            dump_collect_items(skip_spaces(rest), from_tty);
    }
}

// Needs both a recorded tracepoint number and a tracepoint of the debugger's behind it, since the
// list of things to print is rebuilt from that tracepoint's actions rather than read from the
// frame.
void tdump_command(std::string_view, bool from_tty)
{
    if (selection.tracepoint_number == -1) {
        report_warning("No current trace frame.");
        return;
    }
    tracepoint* t = selected_trace_frame_tracepoint();
    if (!t)
        throw_formatted_error("No known tracepoint matches 'current' tracepoint #%d.", selection.tracepoint_number);
    filtered_printf("Data collected at tracepoint %d, trace frame %d:\n", selection.tracepoint_number,
                    get_traceframe_number());

    const core_addr pc = regcache_read_pc(get_current_regcache());
    // A frame whose pc is at none of the tracepoint's locations must have been collected while
    // stepping away from one. With locations 0x4000 and 0x5000, a frame at 0x4000 shows the plain
    // collect actions, and one at 0x4004 shows those of the while-stepping block.
    const bool stepping_frame =
        std::ranges::none_of(t->locations, [&](const bp_location_ref& location) { return location->address == pc; });

    const command_lines actions = tracepoint_action_lines(t);
    dump_actions(actions, stepping_frame, false, from_tty);
}

// Makes the value of $_sdata from the static trace data of the target: an array of characters
// holding a copy of the bytes, or a void value when the target returns none.
value* static_trace_data(kivarch* arch, internalvar*, int)
{
    const std::optional<std::vector<byte>> data = target_read_alloc(&current_target, TARGET_OBJECT_STATICTRACE, {});
    const builtin_type_set& builtin = arch_builtin_types(arch);
    if (!data)
        return allocate_value(builtin.builtin_void);
    // The upper bound is inclusive: 16 bytes give the range 0 to 15.
    type* array = lookup_array_range_type(builtin.builtin_true_char, 0, static_cast<longest>(data->size()) - 1);
    value* v = allocate_value(array);
    std::ranges::copy(*data, value_contents_raw(v).begin());
    return v;
}

// The variable is lazy because its contents depend on the trace frame selected when it is read.
constexpr lazy_internalvar_ops sdata_ops{.make_value = static_trace_data};

// The subcommands of "tfind". The prefix command and each subcommand must be registered with this
// same list.
command_list tfind_commands;

// ---- The trace-frame information document

void start_traceframe_memory(xml_parsing_context& parser, xml_attributes attributes)
{
    // The parser's user data is the traceframe_info that parse_traceframe_info_xml passes in, so
    // each memory element adds one block to the result, in document order.
    parser.user_data<traceframe_info>().memory.push_back(
        {static_cast<core_addr>(xml_find_attribute(attributes, "start")->number),
         static_cast<int>(xml_find_attribute(attributes, "length")->number)});
}

// Both handlers parse numbers, which start_traceframe_memory depends on when it reads the number
// member. Neither attribute is marked optional, so that function uses the found attributes without
// a test.
constexpr xml_attribute_desc memory_attributes[] = {
    {.name = "start", .handler = xml_parse_attr_ulongest},
    {.name = "length", .handler = xml_parse_attr_ulongest},
};

// Optional and repeatable together allow a frame that collected no memory as well as one with many
// blocks.
constexpr xml_element_desc traceframe_info_children[] = {{.name = "memory",
                                                          .attributes = memory_attributes,
                                                          .flags = XML_ELEMENT_OPTIONAL | XML_ELEMENT_REPEATABLE,
                                                          .start = start_traceframe_memory}};

constexpr xml_element_desc traceframe_info_elements[] = {
    {.name = "traceframe-info", .children = traceframe_info_children}};

} // namespace

// Returns nothing when the parse fails, so blocks gathered before the error are dropped rather
// than passed off as a complete description.
std::optional<traceframe_info> parse_traceframe_info_xml(std::string_view document)
{
    traceframe_info info;
    if (!kiv_xml_parse_quick("trace frame info", "traceframe-info.dtd", traceframe_info_elements, document, &info))
        return std::nullopt;
    return info;
}

// May be a number of the target's that matches none of the debugger's tracepoints. Use
// selected_trace_frame_tracepoint to get the tracepoint itself.
int get_tracepoint_number()
{
    return selection.tracepoint_number;
}

// Null when no frame is selected, when the tracepoint is known only to the target, or when the
// lookup by number finds nothing. Testing tracepoint_known first avoids returning an unrelated
// tracepoint that happens to have the same number.
tracepoint* selected_trace_frame_tracepoint()
{
    return selection.tracepoint_known ? find_tracepoint_by_number(selection.tracepoint_number) : nullptr;
}

// Changes the frame the target reads from without the rest of a selection: the tracepoint number,
// the source position and the convenience variables keep their values, and nothing is printed. A
// caller that needs these to follow must update them itself, as disconnect_tracing does for the
// position.
void switch_traceframe(int number)
{
    if (number == get_traceframe_number())
        return;
    const trace_frame_match found = current_target.to_select_trace_frame(trace_find_type::number, number, 0, 0);
    if (found.frame != number)
        report_warning("could not change traceframe");
    // What the target reports is recorded even after the warning, so that the debugger's number
    // agrees with the frame actually in use.
    note_selected_traceframe(found.frame);
    registers_changed();
}

// Leaves the frame and tracepoint numbers alone; only the source position, the function and the
// variables made from them are emptied.
void clear_traceframe_context()
{
    update_traceframe_context(nullptr);
}

// Resets only the debugger's records and sends the target no request. start_tracing uses it once a
// new run has begun, when the old selection has lost its meaning.
void forget_trace_frames()
{
    record_traceframe_number(-1);
    record_tracepoint_number(-1);
    clear_traceframe_context();
}

namespace {

// The frame that was selected before a search, which decides how much of the one found is shown.
frame_id identity_of_selected_frame()
{
    // Asking for the current frame needs either a live stack or a selected trace frame. With
    // neither, the null identity is returned instead of raising an error.
    return has_stack_frames() || get_traceframe_number() >= 0 ? get_frame_id_if_available(get_current_frame())
                                                              : null_frame_id;
}

// Makes what a search found the selection, and reports it. `leaving` is for the search that ends the selection.
void show_trace_frame_found(trace_frame_match found, bool leaving, const frame_id& old_id, bool from_tty)
{
    // A failed search typed by the user throws before anything is changed, so the old selection
    // survives. In a script it continues with an empty result and deselects, so $trace_frame
    // becomes -1 and a loop that tests it can end.
    if (found.frame == -1 && !leaving) {
        if (from_tty)
            throw_formatted_error("Target failed to find requested trace frame.");
        if (info_verbose)
            filtered_printf("End of trace buffer.\n");
        found = {};
    }

    // The target reports its own tracepoint number, which need not be the debugger's, so it is
    // looked up among the numbers on the target.
    const tracepoint* t = found.frame == -1 ? nullptr : find_tracepoint_by_target_number(found.tracepoint);
    // Cached frames, registers and memory still describe the previous selection. They must be
    // dropped before get_current_frame is called below, or the new context would be computed from
    // old contents.
    reinit_frame_cache();
    registers_changed();
    target_dcache_invalidate();

    record_traceframe_number(found.frame);
    // Three cases: a tracepoint that the debugger has is recorded by its own number, one that it
    // lacks by the target's number and marked unknown, and no frame as -1.
    record_tracepoint_number(t ? t->number : found.frame == -1 ? -1 : found.tracepoint, t != nullptr);
    update_traceframe_context(found.frame == -1 ? nullptr : get_current_frame());

    ui_out& out = *current_uiout;
    if (found.frame != -1) {
        if (out.is_mi_like_p()) {
            out.field_string("found", "1");
            out.field_int("tracepoint", selection.tracepoint_number);
            out.field_int("traceframe", found.frame);
        } else {
            unfiltered_printf("Found trace frame %d, tracepoint %d\n", found.frame, selection.tracepoint_number);
        }
    } else if (out.is_mi_like_p()) {
        out.field_string("found", "0");
    } else {
        unfiltered_puts(leaving ? "No longer looking at any trace frame\n" : "No trace frame found\n");
    }

    if (from_tty && (has_stack_frames() || get_traceframe_number() >= 0)) {
        // The identity only decides how much of the frame is shown. A trace frame that collected no pc, or a
        // damaged one, has none, and it can still be selected and left: what cannot be had of it is said where it
        // is asked for.
        const bool same_frame = frame_id_eq(old_id, get_frame_id_if_available(get_current_frame()));
        // Stepping between frames of the same function call prints just the source line; a
        // different call also prints the location.
        print_stack_frame(get_selected_frame(), true, same_frame ? SRC_LINE : SRC_AND_LOC);
        do_displays();
    }
}

} // namespace

// Passes the search to the target and hands the result to show_trace_frame_found. Which of number,
// first and second matter depends on the type, and callers pass 0 for the others.
void select_trace_frame(trace_find_type type, int number, core_addr first, core_addr second, bool from_tty)
{
    const bool leaving = type == trace_find_type::number && number == -1;
    // Must be taken before the target is asked, because the request in the next statement already
    // moves it to another frame.
    const frame_id old_id = leaving ? null_frame_id : identity_of_selected_frame();
    show_trace_frame_found(current_target.to_select_trace_frame(type, number, first, second), leaving, old_id,
                           from_tty);
}

// For example, 4294967296 is reported as not found, where narrowing it to a 32-bit int would have
// selected frame 0.
void select_trace_frame_numbered(longest number, bool from_tty)
{
    // A number that no int holds is that of no trace frame: cut down, it would name another.
    if (number > INT_MAX)
        return show_trace_frame_found({}, false, identity_of_selected_frame(), from_tty);
    select_trace_frame(trace_find_type::number, static_cast<int>(number), 0, 0, from_tty);
}

// Takes a number of the debugger's and translates it for the target. A number that is already the
// target's must go to select_trace_frame directly, as tfind_tracepoint_command does.
void select_trace_frame_of_tracepoint(longest number, bool from_tty)
{
    // A number that no int holds is that of no tracepoint, and no trace frame was collected by it.
    if (number < INT_MIN || number > INT_MAX)
        return show_trace_frame_found({}, false, identity_of_selected_frame(), from_tty);
    select_trace_frame(trace_find_type::tracepoint, tracepoint_number_on_target(static_cast<int>(number)), 0, 0,
                       from_tty);
}

// Besides adding the commands, gives the convenience variables a first value.
void register_trace_frame_commands()
{
    add_prefix_cmd("tfind", command_class::tracepoints, tfind_command,
                   "Select a trace frame;\nNo argument means forward by one frame; '-' means backward by one frame.",
                   tfind_commands, "tfind ", true, cmdlist);
    add_cmd("outside", command_class::tracepoints, tfind_outside_command,
            "Select a trace frame whose PC is outside the given range (exclusive).\n"
            "Usage: tfind outside addr1, addr2",
            tfind_commands);
    add_cmd("range", command_class::tracepoints, tfind_range_command,
            "Select a trace frame whose PC is in the given range (inclusive).\nUsage: tfind range addr1,addr2",
            tfind_commands);
    add_cmd("line", command_class::tracepoints, tfind_line_command,
            "Select a trace frame by source line.\n"
            "Argument can be a line number (with optional source file),\n"
            "a function name, or '*' followed by an address.\n"
            "Default argument is 'the next source line that was traced'.",
            tfind_commands);
    add_cmd("tracepoint", command_class::tracepoints, tfind_tracepoint_command,
            "Select a trace frame by tracepoint number.\nDefault is the tracepoint for the current trace frame.",
            tfind_commands);
    add_cmd("pc", command_class::tracepoints, tfind_pc_command,
            "Select a trace frame by PC.\nDefault is the current PC, or the PC of the current trace frame.",
            tfind_commands);
    add_cmd("end", command_class::tracepoints, tfind_end_command,
            "Synonym for 'none'.\nDe-select any trace frame and resume 'live' debugging.", tfind_commands);
    add_cmd("none", command_class::tracepoints, tfind_end_command,
            "De-select any trace frame and resume 'live' debugging.", tfind_commands);
    add_cmd("start", command_class::tracepoints, tfind_start_command,
            "Select the first trace frame in the trace buffer.", tfind_commands);
    add_top_command("tdump", command_class::tracepoints, tdump_command,
                    "Print everything collected at the current tracepoint.");
    create_lazy_internalvar("_sdata", sdata_ops);
    // Scripts that read $trace_frame or $tracepoint before any tfind see -1, the same as after a
    // selection has ended.
    record_traceframe_number(-1);
    record_tracepoint_number(-1);
}

} // namespace kiv

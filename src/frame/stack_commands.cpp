#include "frame/stack_commands.h"

#include "cli/arguments.h"
#include "cli/command.h"
#include "common/errors.h"
#include "common/options.h"
#include "expr/evaluate.h"
#include "frame/frame.h"
#include "frame/frame_printing.h"
#include "frame/frame_variables.h"
#include "frame/function_lookup.h"
#include "run/program_space.h"
#include "symtab/location.h"
#include "symtab/overlay.h"
#include "symtab/source_position.h"
#include "target/target.h"
#include "ui/output.h"
#include "utility/argument_vector.h"
#include "utility/text.h"
#include "value/scalars.h"
#include "value/value.h"

#include <algorithm>
#include <limits>

namespace kiv {

namespace {

constexpr int every_frame = std::numeric_limits<int>::max();

// No stack is deeper than an int can count.
int as_frame_count(longest number)
{
    return static_cast<int>(std::clamp<longest>(number, -every_frame, every_frame));
}

frame_record* frame_at_level(int level)
{
    frame_record* frame = find_relative_frame(get_current_frame(), level);
    return level == 0 ? frame : nullptr;
}

// Of several frames in a row at the address, the outermost.
frame_record* frame_at_stack_address(core_addr address)
{
    frame_id wanted = frame_id_build_stack_only(address);
    frame_record* found = nullptr;
    for (frame_record* frame = get_current_frame(); frame; frame = get_prev_frame(frame)) {
        if (frame_id_eq(wanted, get_frame_id(frame)))
            found = frame;
        else if (found)
            break;
    }
    return found;
}

void print_selected_frame(std::string_view = {}, bool = false)
{
    print_stack_frame(get_selected_frame("No stack."), true, SRC_AND_LOC);
}

void frame_command(std::string_view args, bool from_tty)
{
    select_frame_command(args, from_tty);
    print_selected_frame();
}

// Running into the end of the stack is an error only when no count was given.
void move_selection(std::string_view count_text, int direction, const char* end_message)
{
    int offset = direction * (count_text.empty() ? 1 : as_frame_count(parse_and_eval_long(count_text)));
    frame_record* frame = find_relative_frame(get_selected_frame("No stack."), offset);
    if (offset != 0 && count_text.empty())
        throw_formatted_error("%s", end_message);
    select_frame(frame);
}

void up_silently_command(std::string_view args, bool)
{
    move_selection(args, 1, "Initial frame selected; you cannot go up.");
}

void down_silently_command(std::string_view args, bool)
{
    move_selection(args, -1, "Bottom (innermost) frame selected; you cannot go down.");
}

void up_command(std::string_view args, bool from_tty)
{
    up_silently_command(args, from_tty);
    print_selected_frame();
}

void down_command(std::string_view args, bool from_tty)
{
    down_silently_command(args, from_tty);
    print_selected_frame();
}

// The innermost of the outermost `count` frames.
frame_record* first_of_outermost_frames(int count)
{
    int depth = every_frame;
    frame_record* outermost = find_relative_frame(get_current_frame(), depth);
    int inward = 1 - count;
    return find_relative_frame(outermost, inward);
}

// So that the messages about reading symbols do not come between the frames.
void read_symbols_of_frames(frame_record* frame, int count)
{
    for (; frame && count > 0; frame = get_prev_frame(frame), count--) {
        check_quit();
        core_addr address = get_frame_address_in_block(frame);
        find_pc_sect_symtab_lazily(address, find_pc_mapped_section(address));
    }
}

void print_backtrace(std::string_view count_text, bool with_locals, bool from_tty)
{
    if (!target_has_stack())
        throw_formatted_error("No stack.");
    int count = count_text.empty() ? every_frame : as_frame_count(parse_and_eval_long(count_text));
    frame_record* frame = count < 0 ? first_of_outermost_frames(-count) : get_current_frame();
    if (count < 0)
        count = every_frame;
    if (info_verbose)
        read_symbols_of_frames(frame, count);

    frame_record* last = nullptr;
    for (; frame && count > 0; frame = get_prev_frame(last), count--) {
        check_quit();
        scoped_value_mark free_values;
        print_frame_info(frame, true, LOCATION, true);
        last = frame;
        if (!with_locals)
            continue;

        const frame_id id = get_frame_id(frame);
        const int level = frame_relative_level(frame);
        print_frame_local_vars(frame, 1, *std_out_stream);
        // Frames of a damaged stack can share an identity: the first of them need not be this one.
        last = frame_find_by_id(id);
        while (last && frame_relative_level(last) < level && frame_id_eq(get_frame_id(last), id))
            last = get_prev_frame(last);
        if (!last || frame_relative_level(last) != level) {
            report_warning("Unable to restore previously selected frame.");
            return;
        }
    }

    if (frame && from_tty)
        filtered_printf("(More stack frames follow...)\n");
    if (!frame && get_frame_unwind_stop_reason(last) >= frame_stop_reason::unavailable)
        filtered_printf("Backtrace stopped: %s\n", frame_stop_reason_string(get_frame_unwind_stop_reason(last)));
}

void backtrace_command(std::string_view args, bool from_tty)
{
    std::vector<std::string> words = argv_build(args);
    auto full = std::ranges::find_if(words, [](const std::string& word) {
        return !word.empty() && std::string_view("full").starts_with(lower_cased(word));
    });
    if (full == words.end()) {
        print_backtrace(args, false, from_tty);
        return;
    }
    words.erase(full);
    print_backtrace(join_texts(words, " "), true, from_tty);
}

void backtrace_full_command(std::string_view args, bool from_tty)
{
    print_backtrace(args, true, from_tty);
}

void args_and_locals_command(std::string_view args, bool from_tty)
{
    info_args_command(args, from_tty);
    info_locals_command(args, from_tty);
}

void func_command(std::string_view name, bool)
{
    if (name.empty())
        return;
    get_current_frame(); // without a stack there is no point in looking the name up

    std::vector<function_extent> functions;
    // The extent of an inlined copy's address is that of the function that it was inlined into.
    for (const sal_record& position :
         decode_line_with_current_source(name, DECODE_LINE_FIRST_LINE | DECODE_LINE_OUT_OF_LINE))
        if (position.pspace == current_program_space && position.pc != 0)
            if (std::optional<function_extent> function = find_pc_partial_function(position.pc))
                functions.push_back(*function);

    for (frame_record* frame = get_current_frame(); frame; frame = get_prev_frame(frame)) {
        core_addr pc = get_frame_pc(frame);
        if (std::ranges::none_of(functions, [&](const function_extent& f) { return pc >= f.start && pc < f.end; }))
            continue;
        if (frame != get_selected_frame()) {
            select_frame(frame);
            print_selected_frame();
        }
        return;
    }
    filtered_printf("'%s' not within current stack frame.\n", name);
}

void add_selection_commands()
{
    using enum command_class;
    add_top_command("up", stack, up_command,
                    "Select and print stack frame that called this one.\nAn argument says how many frames up to go.");
    add_top_command("up-silently", support, up_silently_command,
                    "Same as the `up' command, but does not print anything.\nThis is useful in command scripts.");
    add_top_command("down", stack, down_command,
                    "Select and print stack frame called by this one.\nAn argument says how many frames down to go.");
    add_top_alias("do", "down", stack, true);
    add_top_alias("dow", "down", stack, true);
    add_top_command("down-silently", support, down_silently_command,
                    "Same as the `down' command, but does not print anything.\nThis is useful in command scripts.");
    add_top_command("frame", stack, frame_command,
                    "Select and print a stack frame.\n"
                    "With no argument, print the selected stack frame.  (See also \"info frame\").\n"
                    "An argument specifies the frame to select.\n"
                    "It can be a stack frame number or the address of the frame.\n"
                    "With argument, nothing is printed if input is coming from\n"
                    "a command file or a user-defined command.");
    add_top_alias("f", "frame", stack, true);
    add_top_command("select-frame", stack, select_frame_command,
                    "Select a stack frame without printing anything.\n"
                    "An argument specifies the frame to select.\n"
                    "It can be a stack frame number or the address of the frame.\n");
}

void add_listing_commands()
{
    add_top_command("backtrace", command_class::stack, backtrace_command,
                    "Print backtrace of all stack frames, or innermost COUNT frames.\n"
                    "With a negative argument, print outermost -COUNT frames.\n"
                    "Use of the 'full' qualifier also prints the values of the local variables.\n");
    add_top_alias("bt", "backtrace", command_class::stack, false);
    add_top_alias("where", "backtrace", command_class::aliases, false);
    add_info_command("stack", backtrace_command, "Backtrace of the stack, or innermost COUNT frames.");
    add_info_alias("s", "stack", true);
    add_info_command("frame", info_frame_command, "All about selected stack frame, or frame at ADDR.");
    add_info_alias("f", "frame", true);
    add_info_command("locals", info_locals_command, "Local variables of current stack frame.");
    add_info_command("args", info_args_command, "Argument variables of current stack frame.");
}

void add_compatibility_commands()
{
    using enum command_class;
    if (xdb_compat) {
        add_top_command("L", stack, print_selected_frame, "Print the current stack frame.\n");
        add_top_alias("V", "frame", stack, true);
        add_top_alias("t", "backtrace", stack, false);
        add_top_command("T", stack, backtrace_full_command,
                        "Print backtrace of all stack frames, or innermost COUNT frames\n"
                        "and the values of the local variables.\n"
                        "With a negative argument, print outermost -COUNT frames.\n"
                        "Usage: T <count>\n");
        add_top_command("l", status, args_and_locals_command, "Argument and local variables of current stack frame.");
    }
    if (dbx_compat)
        add_top_command("func", stack, func_command,
                        "Select the stack frame that contains <func>.\nUsage: func <name>\n");
}

} // namespace

frame_record* parse_frame_specification(std::string_view text, std::string_view no_stack_message)
{
    std::vector<value*> pieces;
    for (std::string_view piece = extract_arg(text); !piece.empty(); piece = extract_arg(text)) {
        if (pieces.size() == 2)
            throw_formatted_error("Too many args in frame specification");
        pieces.push_back(parse_and_eval(piece));
    }
    if (pieces.empty())
        return get_selected_frame(no_stack_message);
    if (!no_stack_message.empty() && !has_stack_frames())
        throw_formatted_error("%s", no_stack_message);
    if (pieces.size() == 2)
        return create_new_frame(value_as_address(pieces[0]), value_as_address(pieces[1]));

    if (frame_record* frame = frame_at_level(as_frame_count(value_as_long(pieces[0]))))
        return frame;
    core_addr address = value_as_address(pieces[0]);
    frame_record* frame = frame_at_stack_address(address);
    return frame ? frame : create_new_frame(address, 0);
}

void select_frame_command(std::string_view args, bool)
{
    select_frame(parse_frame_specification(args, "No stack."));
}

void info_locals_command(std::string_view, bool)
{
    print_frame_local_vars(get_selected_frame("No frame selected."), 0, *std_out_stream);
}

void info_args_command(std::string_view, bool)
{
    print_frame_arg_vars(get_selected_frame("No frame selected."), *std_out_stream);
}

void _initialize_stack()
{
    add_top_command("return", command_class::stack, return_command,
                    "Make selected stack frame return to its caller.\n"
                    "Control remains in the debugger, but when you continue\n"
                    "execution will resume in the frame above the one now selected.\n"
                    "If an argument is given, it is an expression for the value to return.");
    add_selection_commands();
    add_listing_commands();
    add_compatibility_commands();
    add_frame_printing_settings();
}

} // namespace kiv

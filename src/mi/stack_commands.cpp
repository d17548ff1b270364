// The commands that list frames and their variables.
#include "frame/stack_commands.h"

#include "common/errors.h"
#include "frame/frame.h"
#include "frame/frame_id.h"
#include "frame/frame_printing.h"
#include "frame/frame_variables.h"
#include "lang/language.h"
#include "lang/type_print.h"
#include "mi/commands.h"
#include "symtab/block.h"
#include "symtab/lookup.h"
#include "symtab/symbol.h"
#include "ui/output.h"
#include "ui/ui_out.h"
#include "utility/text.h"
#include "value/print.h"
#include "value/print_settings.h"

#include <climits>

namespace kiv {
namespace {

enum class variable_set { locals, arguments, all };

print_values_mode parse_mode(std::string_view word)
{
    if (const std::optional<print_values_mode> mode = mi_parse_print_values(word))
        return *mode;
    throw_formatted_error("Unknown value for PRINT_VALUES: must be: 0 or \"%s\", 1 or \"%s\", 2 or \"%s\"",
                          "--no-values", "--all-values", "--simple-values");
}

bool has_storage(const symbol& candidate)
{
    switch (candidate.aclass) {
    case LOC_STATIC:
    case LOC_REGISTER:
    case LOC_ARG:
    case LOC_REF_ARG:
    case LOC_REGPARM_ADDR:
    case LOC_LOCAL:
    case LOC_COMPUTED: return true;
    default: return false;
    }
}

std::string value_text(const frame_arg& variable)
{
    if (variable.error)
        return *variable.error;
    mem_file text;
    try {
        value_print_settings settings = get_raw_print_options();
        settings.deref_refs = true;
        val_print_value(variable.val, text, 0, settings, language_record_by_number(variable.sym->language));
    } catch (const error_exception& failure) {
        filtered_fprintf(text, "<error reading variable: %s>", failure.message);
    }
    return text.take();
}

void list_arg_or_local(const frame_arg& variable, variable_set what, print_values_mode mode)
{
    ui_out& out = *current_uiout;
    std::optional<ui_out_tuple> entry;
    if (mode != PRINT_NO_VALUES || what == variable_set::all)
        entry.emplace(out);

    out.field_fmt("name", "%s%s", variable.sym->print_name(),
                  variable.entry_kind == print_entry_values_only ? "@entry" : "");
    if (what == variable_set::all && variable.sym->is_argument)
        out.field_int("arg", 1);
    if (mode == PRINT_SIMPLE_VALUES) {
        mem_file type_text;
        type_print(variable.sym->type, "", type_text, -1);
        out.field_stream("type", type_text);
    }
    if (variable.val || variable.error)
        out.field_string("value", value_text(variable));
}

void list_variable(symbol* variable, const block* scope, frame_record* frame, variable_set what, print_values_mode mode)
{
    if (variable->is_argument)
        variable = argument_copy(variable, lookup_symbol(symbol_display_name(variable), scope, VAR_DOMAIN).sym);

    frame_arg_values read{.current = {.sym = variable}};
    if (mi_print_value_p(variable->type, mode))
        read = read_frame_arg(variable, frame);
    if (read.current.entry_kind != print_entry_values_only)
        list_arg_or_local(read.current, what, mode);
    if (read.entry.entry_kind != print_entry_values_no)
        list_arg_or_local(read.entry, what, mode);
}

void list_args_or_locals(variable_set what, print_values_mode mode, frame_record* frame)
{
    constexpr const char* list_names[] = {"locals", "args", "variables"};
    ui_out_list variables(*current_uiout, list_names[static_cast<int>(what)]);
    for (const block* scope = get_frame_block(frame); scope; scope = scope->function ? nullptr : scope->superblock)
        for (symbol* candidate : block_symbols(scope))
            if (has_storage(*candidate) &&
                (what == variable_set::all || candidate->is_argument == (what == variable_set::arguments)))
                list_variable(candidate, scope, frame, what, mode);
}

// `bounds` is empty, or the lowest and the highest level.
void list_frames(const mi_parsed_command& command, std::span<const std::string> bounds, std::string_view list_name,
                 function_ref<void(frame_record*)> print)
{
    const int low = bounds.empty() ? 0 : leading_integer(bounds[0]);
    const int given_high = bounds.empty() ? -1 : leading_integer(bounds[1]);
    const int high = given_high == -1 ? INT_MAX : given_high;

    frame_record* frame = get_current_frame();
    while (frame && frame_relative_level(frame) < low)
        frame = get_prev_frame(frame);
    if (!frame)
        throw_formatted_error("-%s: Not enough frames in stack.", command.name);

    ui_out_list frames(*current_uiout, list_name);
    for (; frame && frame_relative_level(frame) <= high; frame = get_prev_frame(frame)) {
        check_quit();
        print(frame);
    }
}

void print_frame_description(frame_record* frame)
{
    print_frame_info(frame, true, LOC_AND_ADDRESS, false);
}

} // namespace

void mi_cmd_stack_list_frames(const mi_parsed_command& command)
{
    if (!command.argv.empty() && command.argv.size() != 2)
        throw_formatted_error("-stack-list-frames: Usage: [FRAME_LOW FRAME_HIGH]");
    list_frames(command, command.argv, "stack", print_frame_description);
}

void mi_cmd_stack_list_arguments(const mi_parsed_command& command)
{
    if (command.argv.size() != 1 && command.argv.size() != 3)
        throw_formatted_error("-stack-list-arguments: Usage: PRINT_VALUES [FRAME_LOW FRAME_HIGH]");
    const print_values_mode mode = parse_mode(command.argv[0]);
    list_frames(command, std::span(command.argv).subspan(1), "stack-args", [&](frame_record* frame) {
        ui_out_tuple entry(*current_uiout, "frame");
        current_uiout->field_int("level", frame_relative_level(frame));
        list_args_or_locals(variable_set::arguments, mode, frame);
    });
}

void mi_cmd_stack_info_depth(const mi_parsed_command& command)
{
    if (command.argv.size() > 1)
        throw_formatted_error("-stack-info-depth: Usage: [MAX_DEPTH]");
    const int limit = command.argv.empty() ? -1 : leading_integer(command.argv[0]);
    int depth = 0;
    for (frame_record* frame = get_current_frame(); frame && (limit == -1 || depth < limit); ++depth) {
        check_quit();
        frame = get_prev_frame(frame);
    }
    current_uiout->field_int("depth", depth);
}

void mi_cmd_stack_list_locals(const mi_parsed_command& command)
{
    if (command.argv.size() != 1)
        throw_formatted_error("-stack-list-locals: Usage: PRINT_VALUES");
    frame_record* frame = get_selected_frame();
    list_args_or_locals(variable_set::locals, parse_mode(command.argv[0]), frame);
}

void mi_cmd_stack_list_variables(const mi_parsed_command& command)
{
    if (command.argv.size() != 1)
        throw_formatted_error("Usage: PRINT_VALUES");
    frame_record* frame = get_selected_frame();
    list_args_or_locals(variable_set::all, parse_mode(command.argv[0]), frame);
}

void mi_cmd_stack_select_frame(const mi_parsed_command& command)
{
    if (command.argv.size() != 1)
        throw_formatted_error("-stack-select-frame: Usage: FRAME_SPEC");
    select_frame(parse_frame_specification(command.argv[0], "No stack."));
}

void mi_cmd_stack_info_frame(const mi_parsed_command& command)
{
    if (!command.argv.empty())
        throw_formatted_error("-stack-info-frame: No arguments allowed");
    print_frame_description(get_selected_frame());
}

} // namespace kiv

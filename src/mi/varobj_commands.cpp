// The commands on variable objects.
#include "common/errors.h"
#include "common/number_format.h"
#include "mi/commands.h"
#include "mi/output.h"
#include "mi/varobj.h"
#include "mi/varobj_language.h"
#include "run/thread.h"
#include "ui/output.h"
#include "utility/text.h"

#include <algorithm>

namespace kiv {
namespace {

constexpr std::string_view format_names[] = {"natural", "binary", "decimal", "hexadecimal", "octal"};

varobj_format mi_parse_format(std::string_view word)
{
    const auto name = std::ranges::find_if(format_names, [&](std::string_view each) { return each.starts_with(word); });
    if (name == std::end(format_names))
        throw_formatted_error(
            "Must specify the format as: \"natural\", \"binary\", \"decimal\", \"hexadecimal\", or \"octal\"");
    return static_cast<varobj_format>(name - format_names);
}

print_values_mode mi_parse_values(std::string_view word)
{
    if (const std::optional<print_values_mode> mode = mi_parse_print_values(word))
        return *mode;
    throw_formatted_error("Unknown value for PRINT_VALUES\nMust be: 0 or \"%s\", 1 or \"%s\", 2 or \"%s\"",
                          "--no-values", "--all-values", "--simple-values");
}

// The object that the first of exactly `count` arguments names.
varobj& named_object(const mi_parsed_command& command, std::size_t count, const char* usage)
{
    if (command.argv.size() != count)
        throw_formatted_error("%s", usage);
    return *varobj_get_handle(command.argv[0]);
}

// A list; in the first version of the protocol, a tuple.
class sequence {
public:
    explicit sequence(std::string_view name) { current_uiout->push_level(kind_, name); }
    sequence(const sequence&) = delete;
    ~sequence() { current_uiout->pop_level(kind_); }

private:
    ui_out_type kind_ = mi_version() < 2 ? ui_out_type::tuple : ui_out_type::list;
};

void print_format(const varobj& object)
{
    current_uiout->field_string("format", format_names[static_cast<int>(object.format)]);
}

void print_varobj(varobj& object, print_values_mode mode)
{
    ui_out& out = *current_uiout;
    out.field_string("name", object.obj_name);
    if (!object.is_root())
        out.field_string("exp", varobj_get_expression(object));
    out.field_fmt("numchild", "%d", varobj_get_num_children(object));
    if (mi_print_value_p(object.type, mode))
        out.field_string("value", varobj_get_value(object));
    if (const std::optional<std::string> type_text = varobj_get_type(object))
        out.field_string("type", *type_text);
    if (const std::optional<int> thread = varobj_get_thread_id(object))
        out.field_int("thread-id", *thread);
    if (object.frozen)
        out.field_int("frozen", 1);
}

void print_change(const varobj_update_result& change, print_values_mode mode)
{
    constexpr const char* scope_words[] = {"true", "false", "invalid"};
    ui_out& out = *current_uiout;
    varobj& object = *change.object;
    std::optional<ui_out_tuple> entry;
    if (mi_version() >= 2)
        entry.emplace(out);

    out.field_string("name", object.obj_name);
    if (change.status == varobj_scope::in_scope && mi_print_value_p(object.type, mode))
        out.field_string("value", varobj_get_value(object));
    out.field_string("in_scope", scope_words[static_cast<int>(change.status)]);
    if (change.status != varobj_scope::invalid)
        out.field_string("type_changed", change.type_changed ? "true" : "false");
    if (change.type_changed) {
        out.field_string("new_type", varobj_get_type(object).value_or(""));
        out.field_fmt("new_num_children", "%d", varobj_get_num_children(object));
    }
    out.field_int("has_more", varobj_has_more(object, object.to));
}

void update_and_print(varobj* object, print_values_mode mode, bool is_explicit)
{
    for (const varobj_update_result& change : varobj_update(object, is_explicit))
        print_change(change, mode);
}

bool thread_is_running(const varobj& root)
{
    const thread_record* thread = find_thread_id(varobj_get_thread_id(root).value_or(-1));
    return thread && thread->state == THREAD_RUNNING;
}

} // namespace

void mi_cmd_var_create(const mi_parsed_command& command)
{
    if (command.argv.size() != 3)
        throw_formatted_error("-var-create: Usage: NAME FRAME EXPRESSION.");
    const std::string name = command.argv[0] == "-" ? varobj_gen_name() : command.argv[0];
    const std::string &frame = command.argv[1], &text = command.argv[2];
    if (!is_alpha(char_at(name)))
        throw_formatted_error("-var-create: name of object must begin with a letter");

    using enum varobj_frame_kind;
    const varobj_frame_kind kind = frame == "*" ? current : frame == "@" ? floating : specified;
    const core_addr address = kind == specified ? parse_address_string(frame) : 0;
    if (varobjdebug)
        log_printf("Name=\"%s\", Frame=\"%s\" (%s), Expression=\"%s\"\n", name, frame, hex_string_64(address), text);

    varobj* object = varobj_create(name, text, kind, address);
    if (!object)
        throw_formatted_error("-var-create: unable to create variable object");
    print_varobj(*object, PRINT_ALL_VALUES);
    current_uiout->field_int("has_more", varobj_has_more(*object, 0));
}

void mi_cmd_var_delete(const mi_parsed_command& command)
{
    const std::vector<std::string>& words = command.argv;
    if (words.empty() || words.size() > 2)
        throw_formatted_error("-var-delete: Usage: [-c] EXPRESSION.");
    const bool only_children = words.size() == 2;
    if (only_children && words[0] != "-c")
        throw_formatted_error("-var-delete: Invalid option.");
    if (!only_children && words[0] == "-c")
        throw_formatted_error("-var-delete: Missing required argument after '-c': variable object name");
    if (!only_children && words[0].starts_with('-'))
        throw_formatted_error("-var-delete: Illegal variable object name");
    current_uiout->field_int("ndeleted", varobj_delete(varobj_get_handle(words.back()), only_children));
}

void mi_cmd_var_assign(const mi_parsed_command& command)
{
    varobj& object = named_object(command, 2, "-var-assign: Usage: NAME EXPRESSION.");
    if (!varobj_editable_p(object))
        throw_formatted_error("-var-assign: Variable object is not editable");
    if (!varobj_set_value(object, command.argv[1]))
        throw_formatted_error("-var-assign: Could not assign expression to variable object");
    current_uiout->field_string("value", varobj_get_value(object));
}

void mi_cmd_var_evaluate_expression(const mi_parsed_command& command)
{
    const mi_arguments given = mi_getopt_long(command, {"f:"});
    std::optional<varobj_format> format;
    for (const mi_option& option : given.options) {
        if (format)
            throw_formatted_error("Cannot specify format more than once");
        format = mi_parse_format(option.argument);
    }
    if (given.operands.empty())
        throw_formatted_error("Usage: [-f FORMAT] NAME");
    if (given.operands.size() > 1)
        throw_formatted_error("Garbage at end of command");
    varobj& object = *varobj_get_handle(given.operands[0]);
    current_uiout->field_string("value", varobj_get_formatted_value(object, format.value_or(object.format)));
}

void mi_cmd_var_info_path_expression(const mi_parsed_command& command)
{
    current_uiout->field_string("path_expr", varobj_get_path_expr(named_object(command, 1, "Usage: NAME.")));
}

void mi_cmd_var_info_expression(const mi_parsed_command& command)
{
    const varobj& object = named_object(command, 1, "-var-info-expression: Usage: NAME.");
    current_uiout->field_string("lang", object.root->lang->language_name());
    current_uiout->field_string("exp", varobj_get_expression(object));
}

void mi_cmd_var_info_num_children(const mi_parsed_command& command)
{
    varobj& object = named_object(command, 1, "-var-info-num-children: Usage: NAME.");
    current_uiout->field_fmt("numchild", "%d", varobj_get_num_children(object));
}

void mi_cmd_var_info_type(const mi_parsed_command& command)
{
    const varobj& object = named_object(command, 1, "-var-info-type: Usage: NAME.");
    current_uiout->field_string("type", varobj_get_type(object).value_or(""));
}

void mi_cmd_var_list_children(const mi_parsed_command& command)
{
    const std::vector<std::string>& words = command.argv;
    if (words.empty() || words.size() > 4)
        throw_formatted_error("-var-list-children: Usage: [PRINT_VALUES] NAME [FROM TO]");
    const bool has_mode = words.size() % 2 == 0, has_range = words.size() > 2;
    varobj& object = *varobj_get_handle(words[has_mode]);
    longest from = has_range ? leading_int64(words.end()[-2]) : -1;
    longest to = has_range ? leading_int64(words.back()) : -1;

    varobj_list_children(object, from, to);
    current_uiout->field_fmt("numchild", "%d", to - from);
    const print_values_mode mode = has_mode ? mi_parse_values(words[0]) : PRINT_NO_VALUES;
    if (from < to) {
        sequence children("children");
        for (longest index = from; index < to; ++index) {
            ui_out_tuple child(*current_uiout, "child");
            print_varobj(*object.children.at(index), mode);
        }
    }
    current_uiout->field_int("has_more", varobj_has_more(object, to));
}

void mi_cmd_var_set_format(const mi_parsed_command& command)
{
    varobj& object = named_object(command, 2, "-var-set-format: Usage: NAME FORMAT.");
    varobj_set_display_format(object, mi_parse_format(command.argv[1]));
    print_format(object);
    current_uiout->field_string("value", varobj_get_value(object));
}

void mi_cmd_var_show_format(const mi_parsed_command& command)
{
    print_format(named_object(command, 1, "-var-show-format: Usage: NAME."));
}

void mi_cmd_var_set_frozen(const mi_parsed_command& command)
{
    varobj& object = named_object(command, 2, "-var-set-frozen: Usage: NAME FROZEN_FLAG.");
    if (command.argv[1] != "0" && command.argv[1] != "1")
        throw_formatted_error("Invalid flag value");
    object.frozen = command.argv[1] == "1";
}

void mi_cmd_var_set_update_range(const mi_parsed_command& command)
{
    varobj& object = named_object(command, 3, "-var-set-update-range: Usage: VAROBJ FROM TO");
    object.from = leading_int64(command.argv[1]);
    object.to = leading_int64(command.argv[2]);
}

void mi_cmd_var_show_attributes(const mi_parsed_command& command)
{
    const varobj& object = named_object(command, 1, "-var-show-attributes: Usage: NAME.");
    current_uiout->field_string("attr", varobj_editable_p(object) ? "editable" : "noneditable");
}

void mi_cmd_var_update(const mi_parsed_command& command)
{
    if (command.argv.empty() || command.argv.size() > 2)
        throw_formatted_error("-var-update: Usage: [PRINT_VALUES] NAME.");
    const print_values_mode mode = command.argv.size() == 2 ? mi_parse_values(command.argv[0]) : PRINT_NO_VALUES;
    const std::string& name = command.argv.back();

    sequence changes("changelist");
    if (name != "*" && name != "@") {
        update_and_print(varobj_get_handle(name), mode, true);
        return;
    }
    for (varobj* root : all_root_varobjs())
        if ((name == "*" || root->root->floating) && !thread_is_running(*root))
            update_and_print(root, mode, false);
}

// Visualizers are scripts, and there is no scripting.

void mi_cmd_var_set_visualizer(const mi_parsed_command& command)
{
    named_object(command, 2, "Usage: NAME VISUALIZER_FUNCTION.");
    throw_formatted_error("Python support required");
}

void mi_cmd_enable_pretty_printing(const mi_parsed_command& command)
{
    if (!command.argv.empty())
        throw_formatted_error("-enable-pretty-printing: no arguments allowed");
}

} // namespace kiv

#include "cli/setting.h"

#include "cli/completer.h"
#include "cli/help.h"
#include "common/errors.h"
#include "common/paths.h"
#include "expr/evaluate.h"
#include "ui/escapes.h"
#include "ui/output.h"
#include "ui/ui_out.h"
#include "utility/text.h"

#include <algorithm>
#include <climits>
#include <limits>

namespace kiv {
namespace {

constexpr const char* truth_names[] = {"on", "off", "auto"};

// The first of the words that `text` abbreviates decides, so "o" is "on".
std::optional<bool> parse_truth(std::string_view text)
{
    const auto abbreviates = [&](std::string_view word) { return word.starts_with(text); };
    if (std::ranges::any_of(std::initializer_list<std::string_view>{"on", "1", "yes", "enable"}, abbreviates))
        return true;
    if (std::ranges::any_of(std::initializer_list<std::string_view>{"off", "0", "no", "disable"}, abbreviates))
        return false;
    return std::nullopt;
}

bool parse_boolean(std::string_view args)
{
    if (const std::optional<bool> truth = parse_truth(remove_trailing_blanks(args)))
        return *truth;
    throw_formatted_error("\"on\" or \"off\" expected.");
}

auto_boolean parse_auto_boolean(std::string_view args)
{
    args = remove_trailing_whitespace(args);
    if (!args.empty()) {
        if (const std::optional<bool> truth = parse_truth(args))
            return *truth ? auto_boolean::on : auto_boolean::off;
        if (std::string_view("auto").starts_with(args) || args == "-1")
            return auto_boolean::automatic;
    }
    throw_formatted_error("\"on\", \"off\" or \"auto\" expected.");
}

// A setting keeps the low 32 bits of the value, so that -1 is the largest unsigned number; a value beyond what 32 bits
// hold is refused rather than wrapped round to another.
template <class Integer>
Integer parse_integer(std::string_view args)
{
    if (args.empty())
        error_missing_argument("integer to set it to.");
    const longest value = parse_and_eval_long(args);
    if (value < INT_MIN || value > longest{UINT_MAX})
        throw_formatted_error("integer %d out of range", value);
    return static_cast<Integer>(value);
}

// "show" prints the limit as "unlimited", and that word must be accepted back.
bool names_no_limit(std::string_view args)
{
    return remove_trailing_whitespace(args) == "unlimited";
}

unsigned parse_unsigned_limit(std::string_view args)
{
    const auto number = names_no_limit(args) ? 0 : parse_integer<unsigned>(args);
    return number == 0 ? UINT_MAX : number;
}

int parse_signed_limit(std::string_view args)
{
    const auto number = names_no_limit(args) ? 0 : parse_integer<unsigned>(args);
    if (number >= INT_MAX)
        throw_formatted_error("integer %u out of range", number);
    return number == 0 ? INT_MAX : static_cast<int>(number);
}

std::string parse_escaped_string(std::string_view args)
{
    std::string text;
    while (true) {
        text += take_front(args, args.find('\\'));
        if (!consume_prefix(args, "\\"))
            return text;
        const std::optional<int> c = read_argument_escape(args);
        if (c == 0)
            return text;
        if (c)
            text += static_cast<char>(*c);
    }
}

std::string parse_file_name(std::string_view args)
{
    if (args.empty())
        error_missing_argument("filename to set it to.");
    return expand_tilde(remove_trailing_blanks(args));
}

std::string as_typed(std::string_view args)
{
    return std::string(args);
}

std::string as_stored(const std::string& text)
{
    return text;
}

template <class Integer>
std::string number_text(const Integer& number)
{
    return std::to_string(number);
}

template <class Integer>
std::string limit_text(const Integer& number)
{
    return number == std::numeric_limits<Integer>::max() ? "unlimited" : std::to_string(number);
}

// A kind of value that needs no table.
template <class T>
struct value_kind {
    T (*parse)(std::string_view args);
    std::string (*format)(const T& stored);
    std::span<const char* const> choices;
    completer_function completer = nullptr;
};

template <class T>
class plain_setting final : public setting {
public:
    plain_setting(T& variable, const value_kind<T>& kind) : variable_(variable), kind_(kind) {}

    void assign(std::string_view args) override { variable_ = kind_.parse(args); }
    std::string value_text() const override { return kind_.format(variable_); }
    bool is_shown_quoted() const override { return std::is_same_v<T, std::string>; }
    std::span<const char* const> choices() const override { return kind_.choices; }

private:
    T& variable_;
    value_kind<T> kind_;
};

template <class T>
setting_commands add_plain_setting(T& variable, const setting_description& description, const value_kind<T>& kind)
{
    const setting_commands commands =
        add_setshow_cmd_full(std::make_shared<plain_setting<T>>(variable, kind), description);
    if (kind.completer)
        commands.set->completer = kind.completer;
    return commands;
}

class named_setting final : public setting {
public:
    named_setting(const char*& variable, std::span<const char* const> names) : variable_(variable), names_(names) {}

    void assign(std::string_view args) override { variable_ = names_[parse_enum_choice(args, names_)]; }
    std::string value_text() const override { return std::string(text_or_empty(variable_)); }
    bool is_shown_quoted() const override { return true; }
    std::span<const char* const> choices() const override { return names_; }

private:
    const char*& variable_;
    std::span<const char* const> names_;
};

void show_setting(const cmd_list_element& command)
{
    const setting& variable = *command.variable;
    if (variable.before_show)
        variable.before_show();
    const std::string text = variable.value_text();

    if (current_uiout->is_mi_like_p()) {
        current_uiout->field_string("value", text);
    } else if (variable.show_format) {
        filtered_printf(runtime_format{variable.show_format}, text);
    } else if (variable.show_function) {
        variable.show_function(*std_out_stream, text);
    } else {
        std::string_view subject = command.doc;
        take_front(subject, std::string_view("Show ").size());
        print_doc_line(*std_out_stream, subject);
        if (variable.is_shown_quoted())
            filtered_printf(" is \"%s\".\n", text);
        else
            filtered_printf(" is %s.\n", text);
    }
}

void show_sub_list(const cmd_list_element& prefix_command, bool from_tty)
{
    constexpr std::string_view show_word = "show ";
    std::string_view prefix = prefix_command.prefixname;
    if (const std::size_t at = prefix.find(show_word); at != std::string_view::npos)
        prefix.remove_prefix(at + show_word.size());

    ui_out& uiout = *current_uiout;
    ui_out_tuple option_list(uiout, "optionlist");
    if (uiout.is_mi_like_p())
        uiout.field_string("prefix", prefix);
    cmd_show_list(*prefix_command.prefixlist, from_tty, prefix);
}

} // namespace

std::size_t parse_enum_choice(std::string_view args, std::span<const char* const> names)
{
    if (args.empty())
        throw_formatted_error("Requires an argument. Valid arguments are %s.",
                              join_texts(std::vector<std::string>(names.begin(), names.end()), ", "));

    const std::string_view word = args.substr(0, args.find(' '));
    const auto abbreviated = [&](std::string_view name) { return name.starts_with(word); };
    auto chosen = std::ranges::find(names, word);
    if (chosen == names.end()) {
        if (std::ranges::count_if(names, abbreviated) > 1)
            throw_formatted_error("Ambiguous item \"%s\".", args);
        chosen = std::ranges::find_if(names, abbreviated);
    }
    if (chosen == names.end())
        throw_formatted_error("Undefined item: \"%s\".", args);
    return static_cast<std::size_t>(chosen - names.begin());
}

setting_commands add_setshow_cmd_full(std::shared_ptr<setting> variable, const setting_description& description)
{
    variable->show_format = description.show_format;
    variable->show_function = description.show_function;
    variable->after_set = description.after_set;
    variable->before_show = description.before_show;

    const auto add_half = [&](cmd_types half, std::string_view summary, command_list& list) {
        std::string doc(summary);
        if (!description.help_doc.empty())
            doc.append("\n").append(description.help_doc);
        cmd_list_element* command = add_cmd(description.name, description.category, nullptr, doc, list);
        command->record_handler = do_setshow_command;
        command->type = half;
        command->variable = variable;
        return command;
    };
    return {add_half(set_cmd, description.set_doc, *description.lists.set),
            add_half(show_cmd, description.show_doc, *description.lists.show)};
}

setting_commands add_setshow_boolean_cmd(bool& variable, const setting_description& description)
{
    const auto format = [](const bool& on) { return std::string(on ? "on" : "off"); };
    return add_plain_setting(variable, description, {parse_boolean, format, std::span(truth_names).first(2)});
}

setting_commands add_setshow_auto_boolean_cmd(auto_boolean& variable, const setting_description& description)
{
    const auto format = [](const auto_boolean& state) { return std::string(truth_names[static_cast<int>(state)]); };
    return add_plain_setting(variable, description, {parse_auto_boolean, format, truth_names});
}

setting_commands add_setshow_uinteger_cmd(unsigned& variable, const setting_description& description)
{
    return add_plain_setting(variable, description, {parse_unsigned_limit, limit_text});
}

setting_commands add_setshow_integer_cmd(int& variable, const setting_description& description)
{
    return add_plain_setting(variable, description, {parse_signed_limit, limit_text});
}

setting_commands add_setshow_zinteger_cmd(int& variable, const setting_description& description)
{
    return add_plain_setting(variable, description, {parse_integer<int>, number_text});
}

setting_commands add_setshow_zuinteger_cmd(unsigned& variable, const setting_description& description)
{
    return add_plain_setting(variable, description, {parse_integer<unsigned>, number_text});
}

setting_commands add_setshow_string_cmd(std::string& variable, const setting_description& description)
{
    const auto format = [](const std::string& text) { return escaped_string(text, '"'); };
    return add_plain_setting(variable, description, {parse_escaped_string, format});
}

setting_commands add_setshow_string_noescape_cmd(std::string& variable, const setting_description& description)
{
    return add_plain_setting(variable, description, {as_typed, as_stored});
}

setting_commands add_setshow_optional_filename_cmd(std::string& variable, const setting_description& description)
{
    return add_plain_setting(variable, description, {as_typed, as_stored, {}, filename_completer});
}

setting_commands add_setshow_filename_cmd(std::string& variable, const setting_description& description)
{
    return add_plain_setting(variable, description, {parse_file_name, as_stored, {}, filename_completer});
}

setting_commands add_setshow_enum_cmd(const char*& variable, std::span<const char* const> names,
                                      const setting_description& description)
{
    return add_setshow_cmd_full(std::make_shared<named_setting>(variable, names), description);
}

void do_setshow_command(std::string_view args, bool from_tty, cmd_list_element& command)
{
    KIV_ASSERT(command.variable != nullptr);
    if (command.type == show_cmd) {
        show_setting(command);
        return;
    }
    command.variable->assign(args);
    if (command.variable->after_set)
        command.variable->after_set(from_tty);
}

void cmd_show_list(const command_list& list, bool from_tty, std::string_view prefix)
{
    ui_out& uiout = *current_uiout;
    ui_out_tuple show_list(uiout, "showlist");
    for (const auto& entry : list) {
        cmd_list_element& command = entry->alias_target ? *entry->alias_target : *entry;
        if (command.prefixlist) {
            // Under its own name only.
            if (!entry->alias_target)
                show_sub_list(command, from_tty);
        } else if (command.category != command_class::not_a_setting) {
            ui_out_tuple option(uiout, "option");
            uiout.text(prefix);
            uiout.field_string("name", entry->name);
            uiout.text(":  ");
            cmd_func(command, {}, from_tty);
        }
    }
}

} // namespace kiv

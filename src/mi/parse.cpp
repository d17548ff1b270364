#include "mi/parse.h"

#include "cli/arguments.h"
#include "common/errors.h"
#include "mi/commands.h"

#include <algorithm>

#include <utility>

namespace kiv {
namespace {

// What follows a backslash. Zero for what cannot be part of an argument.
char take_escape(std::string_view& text)
{
    if (const std::size_t length = count_while(text.substr(0, 3), is_octal_digit)) {
        int code = 0;
        for (char digit : take_front(text, length))
            code = code * 8 + digit_value(digit);
        return static_cast<char>(code);
    }
    const char c = char_at(take_front(text, 1));
    const char control = char_at("\a\b\f\n\r\t\v", std::string_view("abfnrtv").find(c));
    return control ? control : c == '\n' ? '\0' : c;
}

// The opening quote has been read.
std::optional<std::string> take_quoted_argument(std::string_view& text)
{
    std::string argument;
    while (!consume_prefix(text, "\"")) {
        const char c = consume_prefix(text, "\\") ? take_escape(text) : char_at(take_front(text, 1));
        if (c == '\0')
            return std::nullopt;
        argument += c;
    }
    if (!text.empty() && !is_space(text.front()))
        return std::nullopt;
    return argument;
}

void split_arguments(mi_parsed_command& command)
{
    for (std::string_view text = command.args; !(text = skip_spaces(text)).empty();) {
        if (!consume_prefix(text, "\""))
            command.argv.emplace_back(extract_arg(text));
        else if (std::optional<std::string> argument = take_quoted_argument(text))
            command.argv.push_back(std::move(*argument));
        else
            throw_formatted_error("Problem parsing arguments: %s %s", command.name, command.args);
    }
}

// An option such as "--thread 2". `marker` is what must stand before the number. A number that no thread, group or
// frame can have is refused as the one named would be, never taken as the nearest that can.
bool take_numbered_option(std::string_view& text, const std::string& name, std::optional<int>& number,
                          std::string_view unknown, std::string_view marker = {})
{
    if (!consume_prefix(text, name + " "))
        return false;
    if (number)
        throw_formatted_error("Duplicate '%s' option", name);
    if (!consume_prefix(text, marker))
        throw_formatted_error("Invalid thread group id");

    const std::string_view written = extract_arg(text);
    std::string_view word = written;
    if (word.starts_with('-') || word.starts_with('+'))
        word.remove_prefix(1);
    // A sign alone is no thread or frame; a group's "i" alone is group 0.
    if ((word.empty() && marker.empty()) || !std::ranges::all_of(word, is_digit))
        throw_formatted_error("Invalid value for the '%s' option", name);
    const std::int64_t value = leading_int64(written);
    if (value != leading_integer(written))
        throw_error_arguments(error_code::generic, unknown, {format_argument(written)});
    number = static_cast<int>(value);
    return true;
}

bool take_global_option(std::string_view& text, mi_parsed_command& command)
{
    text = skip_spaces(text);
    if (check_for_argument(text, "--all"))
        return command.all = true;
    return take_numbered_option(text, "--thread-group", command.thread_group,
                                "Invalid thread group for the --thread-group option", "i") ||
           take_numbered_option(text, "--thread", command.thread, "Invalid thread id: %s") ||
           take_numbered_option(text, "--frame", command.frame, "Invalid frame id: %s");
}

} // namespace

std::string_view mi_take_token(std::string_view& line)
{
    line = skip_spaces(line);
    return take_while(line, is_digit);
}

mi_parsed_command mi_parse_line(std::string_view line)
{
    if (!consume_prefix(line, "-"))
        return {.args = std::string(skip_spaces(line))};

    const std::string_view name = take_front(line, line.size() - skip_to_space(line).size());
    mi_parsed_command command{.row = mi_lookup(name)};
    if (!command.row)
        throw_formatted_error("Undefined MI command: %s", name);
    command.name = command.row->name;
    while (take_global_option(line, command)) {
    }
    command.args = line;
    if (command.row->handler)
        split_arguments(command);
    return command;
}

std::optional<std::string_view> mi_arguments::find(std::string_view name) const
{
    const auto found = std::ranges::find(options.rbegin(), options.rend(), name, &mi_option::name);
    return found == options.rend() ? std::nullopt : std::optional(found->argument);
}

mi_arguments mi_getopt_long(const mi_parsed_command& command, std::initializer_list<std::string_view> known)
{
    const auto is_known = [&](std::string_view name) { return std::ranges::find(known, name) != known.end(); };
    mi_arguments result{.operands = command.argv};
    const auto take_word = [&]() -> std::string_view {
        return std::exchange(result.operands, result.operands.subspan(1)).front();
    };

    while (!result.operands.empty() && result.operands.front().starts_with('-')) {
        const std::string_view word = take_word(), name = word.substr(1);
        if (word == "--")
            break;
        if (is_known(name) && !name.ends_with(':'))
            result.options.push_back({name});
        else if (!is_known(std::string(name) + ':'))
            throw_formatted_error("-%s: Unknown option ``%s''", command.name, name);
        else if (result.operands.empty())
            throw_formatted_error("-%s: Option %s requires an argument", command.name, word);
        else
            result.options.push_back({name, take_word()});
    }
    return result;
}

bool mi_args_empty(const mi_parsed_command& command)
{
    return mi_getopt_long(command).operands.empty();
}

} // namespace kiv

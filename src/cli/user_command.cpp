/*
 * Defines, documents, lists and runs commands whose bodies the user types. `define_command` stores
 * the body in the command record and links a hook to the command it belongs to;
 * `execute_user_command` later runs that body line by line, for a direct call and for a hook
 * alike. The innermost call's arguments are reached through `current_user_args`, which
 * `insert_args` reads. Scoped restores put this shared state back when a call ends, by an error
 * too.
 */
#include "cli/user_command.h"

#include "cli/input.h"
#include "cli/lookup.h"
#include "cli/script.h"
#include "cli/trace.h"
#include "common/errors.h"
#include "common/options.h"
#include "common/scope_guard.h"
#include "ui/output.h"
#include "ui/query.h"
#include "ui/ui_out.h"
#include "utility/text.h"

#include <algorithm>

namespace kiv {
namespace {

// `insert_args` reads a single digit after "$arg", so arguments 0 to 9 are all that a body could
// name.
constexpr std::size_t most_user_arguments = 10;

using user_args = std::vector<std::string>;

// Of the innermost running user-defined command.
const user_args* current_user_args = nullptr;
int user_call_depth = 0;

// Quotes and backslashes protect blanks, and stay in the argument.
std::string_view take_user_argument(std::string_view& text)
{
    std::size_t end = 0;
    // `open_quote` is 0 outside quotes and otherwise the character that will close them. From "'a
    // b' c" this takes "'a b'", since the blank inside the quotes does not end the argument.
    for (char open_quote = 0; end < text.size() && (open_quote || !is_blank(text[end])); ++end) {
        const char c = text[end];
        if (c == '\\')
            ++end;
        else if (open_quote ? c == open_quote : c == '\'' || c == '"')
            open_quote = open_quote ? 0 : c;
    }
    return take_front(text, end);
}

user_args split_user_arguments(std::string_view text)
{
    user_args arguments;
    while (!text.empty()) {
        if (arguments.size() == most_user_arguments)
            throw_formatted_error("user defined function may only have %d arguments.", most_user_arguments);
        text = skip_blanks(text);
        arguments.emplace_back(take_user_argument(text));
    }
    return arguments;
}

void execute_hook(cmd_list_element& command, cmd_list_element* hook)
{
    // The flag belongs to the hooked command and serves both of its hooks. A hook can therefore
    // run the command that it hooks without starting itself again.
    if (!hook || command.hook_running)
        return;
    // The hook may redefine the command, and `not_again` still writes to the record at the end.
    // This pointer is declared first so that it is released last.
    const auto keep_alive = command.shared_from_this();
    scoped_restore not_again(command.hook_running, true);
    execute_user_command(*hook, {});
}

struct command_place {
    command_list& list;
    std::string_view name;
};

// The last word is the name; any before it are a prefix command.
command_place check_user_command_name(std::string_view args)
{
    if (args.empty())
        error_missing_argument("name of command to define");
    args = remove_trailing_whitespace(args);
    // `name` and the prefix are views into `args`, so the result is valid for as long as the
    // caller's text is.
    const std::string_view name = args.substr(args.find_last_of(" \t\n\v\f\r") + 1);

    command_list* list = &cmdlist;
    if (name.size() < args.size()) {
        // The blank before the name is left out: "set foo" gives the prefix "set" and the name
        // "foo".
        const std::string_view prefix = args.substr(0, args.size() - name.size() - 1);
        std::string_view words = prefix;
        list = lookup_cmd(words, cmdlist, "", tolerate::nothing, true)->prefixlist;
        if (!list)
            throw_formatted_error("\"%s\" is not a prefix command.", prefix);
    }
    if (const std::size_t valid = count_while(name, is_plain_name_character); valid < name.size())
        throw_formatted_error("Junk in argument list: \"%s\"", name.substr(valid));
    return {*list, name};
}

// Returns only if the user agrees; a refusal throws, which ends the definition before anything has
// changed.
void confirm_redefinition(const cmd_list_element& old)
{
    const bool is_users = old.category == command_class::user_defined || old.category == command_class::aliases;
    if (!(is_users ? query_user("Redefine command \"%s\"? ", old.name)
                   : query_user("Really redefine built-in command \"%s\"? ", old.name)))
        throw_formatted_error("Command \"%s\" not redefined.", old.name);
}

// The command that a name beginning with `hook_prefix` is a hook of.
cmd_list_element* find_hooked_command(const command_list& list, std::string_view name, std::string_view hook_prefix,
                                      std::string_view as_typed)
{
    // With the prefix "hook-", "hook-run" leads to "run". "hookpost-run" does not begin with
    // "hook-", so a name matches at most one of the two prefixes.
    if (!consume_prefix(name, hook_prefix))
        return nullptr;
    cmd_list_element* hooked = list.find(name);
    // An alias does not count as a command to hook, and leads to the warning below.
    if (hooked && !hooked->alias_target)
        return hooked;
    report_warning("Your new `%s' command does not hook any existing command.", as_typed);
    if (!query_user("Proceed? "))
        throw_formatted_error("Not confirmed.");
    return nullptr;
}

void user_defined_command(std::string_view args, bool, cmd_list_element& command)
{
    execute_user_command(command, args);
}

void print_user_command(const cmd_list_element& command, std::string_view prefix, std::string_view name);

// Calls itself through `print_user_command` for each prefix command, and so reaches user commands
// at any depth. Aliases are passed over, so that they do not repeat a body.
void print_user_commands(const command_list& list, std::string_view prefix)
{
    for (const auto& command : list)
        if (!command->alias_target)
            print_user_command(*command, prefix, command->name);
}

void print_user_command(const cmd_list_element& command, std::string_view prefix, std::string_view name)
{
    if (command.prefixlist) {
        print_user_commands(*command.prefixlist, command.prefixname);
    } else if (command.user_body && !command.user_body->empty()) {
        filtered_printf("User command \"%s%s\":\n", prefix, name);
        print_command_lines(*current_uiout, *command.user_body, 1);
        filtered_puts("\n");
    }
}

} // namespace

bool in_user_command()
{
    return user_call_depth > 0;
}

// Outside a user-defined command the line comes back unchanged. With the arguments "a" and "b", "p
// $arg1+$argc" becomes "p b+2". Inserted text goes straight to the result and is not searched for
// "$arg" again.
std::string insert_args(std::string_view line)
{
    std::string result;
    while (current_user_args && !line.empty()) {
        result += take_front(line, line.find("$arg"));
        const char which = char_at(line, 4);
        if (which == 'c') {
            result += std::to_string(current_user_args->size());
        } else if (!is_digit(which)) {
            // Some other word that begins with "$arg": these four characters are copied as they
            // are, and the search goes on behind them.
            result += take_front(line, 4);
            continue;
        } else if (digit_value(which) < std::ssize(*current_user_args)) {
            result += (*current_user_args)[digit_value(which)];
        } else {
            throw_formatted_error("Missing argument %d in user function.", digit_value(which));
        }
        line.remove_prefix(5);
    }
    return result.append(line);
}

void execute_user_command(cmd_list_element& command, std::string_view args)
{
    // The body may redefine the command that it belongs to.
    const std::shared_ptr<const command_lines> body = command.user_body;
    if (!body || body->empty())
        return;
    // Split before `current_user_args` changes, and kept in a local that outlives the pointer to
    // it.
    const user_args arguments = split_user_arguments(args);
    // The depth counts calls already running, so a limit of 1 permits a command but not a second
    // one inside it. Hooks count as well.
    if (user_call_depth >= max_user_call_depth)
        throw_formatted_error("Max user call depth exceeded -- command aborted.");

    scoped_restore use_arguments(current_user_args, &arguments);
    scoped_restore count_call(user_call_depth, user_call_depth + 1);
    scoped_restore no_input(current_input_stream, nullptr);
    scoped_restore wait_for_program(interp_async_mode, false);
    scoped_restore nest(command_nest_depth, command_nest_depth + 1);
    for (const command_line& node : *body) {
        const control_result result = execute_control_command(node);
        // A `loop_break` that reaches this level does not end the body. Other results besides
        // `next` end it with a warning, not an exception, so the caller carries on.
        if (result != control_result::next && result != control_result::loop_break) {
            report_warning("Error executing canned sequence of commands.");
            return;
        }
    }
}

void execute_cmd_pre_hook(cmd_list_element& command)
{
    execute_hook(command, command.prehook);
}

void execute_cmd_post_hook(cmd_list_element& command)
{
    execute_hook(command, command.posthook);
}

void define_command(std::string_view args, bool from_tty)
{
    const command_place place = check_user_command_name(args);
    // The command is stored in lower case, while the prompts show what was typed.
    const std::string name = lower_cased(place.name);

    std::string doc = "User-defined.";
    if (const cmd_list_element* old = place.list.find(name); old && cmd_func_p(*old)) {
        confirm_redefinition(*old);
        // A redefined user command keeps its documentation; one that replaces a built-in starts
        // with the default text.
        if (old->category == command_class::user_defined)
            doc = old->doc;
    }
    // The hooked command is sought in the list that the new one joins: "set hook-foo" hooks "set
    // foo". Asking now spares the user from typing a body that is then refused.
    cmd_list_element* runs_before = find_hooked_command(place.list, name, "hook-", args);
    cmd_list_element* runs_after = find_hooked_command(place.list, name, "hookpost-", args);

    std::optional<command_lines> body =
        read_command_lines(string_printf("Type commands for definition of \"%s\".", args), from_tty, true);
    if (!body)
        return;

    // The old definition stays in force until here, after the whole body has been read.
    cmd_list_element* command = add_cmd(name, command_class::user_defined, nullptr, doc, place.list);
    command->record_handler = user_defined_command;
    command->user_body = std::make_shared<const command_lines>(std::move(*body));
    // The link is made in both directions, so that either record leads to the other.
    if (runs_before) {
        runs_before->prehook = command;
        command->prehookee = runs_before;
    }
    if (runs_after) {
        runs_after->posthook = command;
        command->posthookee = runs_after;
    }
}

void document_command(std::string_view args, bool from_tty)
{
    command_place place = check_user_command_name(args);
    cmd_list_element* command = lookup_cmd(place.name, place.list, "", tolerate::nothing, true);
    // Checked before the text is read, so nobody types documentation for a command that cannot
    // take it.
    if (command->category != command_class::user_defined)
        throw_formatted_error("Command \"%s\" is built-in.", args);

    const std::optional<command_lines> lines =
        read_command_lines(string_printf("Type documentation for \"%s\".", args), from_tty, false);
    std::vector<std::string> texts;
    for (const command_line& line : lines.value())
        texts.push_back(line.line);
    // The new text replaces the old as a whole.
    command->doc = join_texts(texts, "\n");
}

void show_user(std::string_view args, bool)
{
    if (args.empty()) {
        print_user_commands(cmdlist, "");
        return;
    }
    std::string_view words = args;
    const cmd_list_element* command = lookup_cmd(words, cmdlist, "", tolerate::nothing, true);
    // A command named outright must have a body of its own, whereas the full listing passes
    // silently over those without one.
    if (!command->user_body || command->user_body->empty())
        throw_formatted_error("Not a user command.");
    print_user_command(*command, "", args);
}

} // namespace kiv

#include "cli/lookup.h"

#include "common/errors.h"
#include "common/options.h"
#include "ui/output.h"
#include "utility/text.h"

#include <algorithm>

namespace kiv {
namespace {

bool is_command_name_character(char c)
{
    return is_alnum(c) || std::string_view("_-$+<>").find(c) != std::string_view::npos ||
           (xdb_compat && (c == '/' || c == '?'));
}

std::string_view command_word(std::string_view text)
{
    return text.substr(0, find_command_name_length(text));
}

command_match find_cmd(std::string_view word, const command_list& list, bool ignore_help_classes)
{
    command_match match;
    for (const auto& command : list.beginning_with(word)) {
        if (ignore_help_classes && !cmd_func_p(*command))
            continue;
        if (command->name == word)
            return {.command = command.get()};
        if (match.command)
            return {.ambiguous = true};
        match.command = command.get();
    }
    return match;
}

// Skips blanks, and then the word if it names exactly one command, as typed or else in lower case.
command_match take_command(std::string_view& line, const command_list& list, bool ignore_help_classes)
{
    line = skip_blanks(line);
    const std::string_view word = command_word(line);
    if (word.empty())
        return {};
    command_match match = find_cmd(word, list, ignore_help_classes);
    if (!match.command && !match.ambiguous)
        match = find_cmd(lower_cased(word), list, ignore_help_classes);
    if (match.command)
        line.remove_prefix(word.size());
    return match;
}

[[noreturn]] void undefined_command_error(std::string_view prefix, std::string_view word)
{
    throw_formatted_error("Undefined %scommand: \"%s\".  Try \"help%s%s\".", prefix, word, prefix.empty() ? "" : " ",
                          remove_trailing_blanks(prefix));
}

[[noreturn]] void ambiguous_command_error(std::string_view prefix, std::string_view line, const command_list& list)
{
    constexpr std::size_t longest_listing = 93;
    auto candidates = list.beginning_with(command_word(line));
    if (candidates.empty())
        candidates = list.beginning_with(lower_cased(command_word(line)));

    std::string names;
    for (const auto& command : candidates) {
        if (names.size() + command->name.size() > longest_listing) {
            names += "..";
            break;
        }
        names.append(names.empty() ? "" : ", ").append(command->name);
    }
    throw_formatted_error("Ambiguous %scommand \"%s\": %s.", prefix, line, names);
}

void warn_if_deprecated(const command_parts& parts)
{
    const auto [alias, prefix, command] = parts;
    if (!command->warn_at_next_use && !(alias && alias->warn_at_next_use))
        return;
    const bool only_the_alias = alias && !command->deprecated;

    filtered_puts("Warning:");
    if (only_the_alias)
        filtered_printf(" '%s', an alias for the", alias->name);
    filtered_printf(" command '%s%s", prefix ? prefix->prefixname : "", command->name);
    if (alias && command->deprecated)
        filtered_printf("' (%s) is deprecated.\n", alias->name);
    else
        filtered_puts("' is deprecated.\n");
    if (const std::optional<std::string>& replacement = (only_the_alias ? alias : command)->replacement)
        filtered_printf("Use '%s'.\n\n", *replacement);
    else
        filtered_puts("No alternative known.\n\n");

    command->warn_at_next_use = false;
    if (alias)
        alias->warn_at_next_use = false;
}

} // namespace

std::size_t find_command_name_length(std::string_view text)
{
    return text.starts_with('!') ? 1 : count_while(text, is_command_name_character);
}

bool valid_alias_name(std::string_view name)
{
    return !name.empty() && std::ranges::all_of(name, is_plain_name_character);
}

command_match lookup_cmd_recursive(std::string_view& line, command_list& list, bool ignore_help_classes)
{
    command_match best;
    for (command_list* searched = &list; searched; searched = best.command->prefixlist) {
        cmd_list_element* const prefix = best.command;
        const command_match next = take_command(line, *searched, ignore_help_classes);
        if (next.ambiguous)
            return {.ambiguous = true, .prefix = prefix};
        if (!next.command)
            break;
        best = {.command = next.command, .list = searched};
        if (cmd_list_element* target = next.command->alias_target) {
            if (next.command->warn_at_next_use)
                warn_if_deprecated({.alias = next.command, .prefix = prefix, .command = target});
            best.command = target;
        }
    }
    return best;
}

cmd_list_element* lookup_cmd(std::string_view& line, command_list& list, std::string_view prefix, tolerate tolerated,
                             bool ignore_help_classes)
{
    if (!line.data())
        throw_formatted_error("Lack of needed %scommand", prefix);

    const command_match match = lookup_cmd_recursive(line, list, ignore_help_classes);
    if (match.prefix)
        ambiguous_command_error(match.prefix->prefixname, line, *match.prefix->prefixlist);
    if (match.ambiguous && tolerated != tolerate::unknown_or_ambiguous)
        ambiguous_command_error(prefix, line, list);
    if (!match.command && tolerated == tolerate::nothing)
        undefined_command_error(prefix, command_word(line));
    if (!match.command)
        return nullptr;

    line = skip_blanks(line);
    if (match.command->prefixlist && !line.empty() && !match.command->allow_unknown)
        undefined_command_error(match.command->prefixname, line);
    return match.command;
}

std::optional<command_parts> lookup_cmd_parts(std::string_view text)
{
    command_parts parts;
    for (const command_list* list = &cmdlist; list; list = parts.command->prefixlist) {
        cmd_list_element* found = take_command(text, *list, true).command;
        if (!found)
            return std::nullopt;
        parts.prefix = parts.command;
        parts.command = found->alias_target ? found->alias_target : found;
        if (found->alias_target)
            parts.alias = found;
    }
    return parts;
}

void deprecated_cmd_warning(std::string_view line)
{
    if (const std::optional<command_parts> parts = lookup_cmd_parts(line))
        warn_if_deprecated(*parts);
}

} // namespace kiv

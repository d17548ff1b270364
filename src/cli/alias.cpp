#include "cli/alias.h"

#include "cli/lookup.h"
#include "common/errors.h"
#include "utility/argument_vector.h"
#include "utility/text.h"

namespace kiv {
namespace {

using word_list = std::span<const std::string>;

[[noreturn]] void usage_error()
{
    throw_formatted_error("Usage: alias [-a] [--] ALIAS = COMMAND");
}

// The command that the words name with nothing left over.
cmd_list_element* find_whole_command(word_list words)
{
    const std::string text = join_texts(words, " ");
    std::string_view rest = text;
    cmd_list_element* command = lookup_cmd_recursive(rest, cmdlist, true).command;
    return skip_blanks(rest).empty() ? command : nullptr;
}

void check_alias(word_list alias, word_list command)
{
    if (alias.empty() || alias[0].empty() || command[0].empty())
        usage_error();
    if (!valid_alias_name(alias[0]))
        throw_formatted_error("Invalid command name: %s", alias[0]);
    for (const std::string& word : alias)
        if (!valid_alias_name(word))
            throw_formatted_error("Invalid command element name: %s", word);
    if (!find_whole_command(command))
        throw_formatted_error("Invalid command to alias to: %s", join_texts(command, " "));
    if (find_whole_command(alias))
        throw_formatted_error("Alias already exists: %s", join_texts(alias, " "));
}

void add_sub_command_alias(word_list alias, word_list command, bool is_abbreviation)
{
    if (alias.size() != command.size())
        throw_formatted_error("Mismatched command length between ALIAS and COMMAND.");
    const std::size_t prefix_length = alias.size() - 1;
    const cmd_list_element* prefix = find_whole_command(command.first(prefix_length));
    if (!prefix || !prefix->prefixlist || prefix != find_whole_command(alias.first(prefix_length)))
        throw_formatted_error("ALIAS and COMMAND prefixes do not match.");
    add_alias_cmd(alias.back(), command.back(), command_class::aliases, is_abbreviation, *prefix->prefixlist);
}

} // namespace

void alias_command(std::string_view args, bool)
{
    const std::size_t equals = args.find('=');
    if (equals == std::string_view::npos)
        usage_error();
    const std::vector<std::string> left = argv_build(args.substr(0, equals));
    const std::vector<std::string> command = argv_build(args.substr(equals + 1));

    word_list alias = left;
    bool is_abbreviation = false;
    for (; !alias.empty() && alias[0] == "-a"; alias = alias.subspan(1))
        is_abbreviation = true;
    if (!alias.empty() && alias[0] == "--")
        alias = alias.subspan(1);

    check_alias(alias, command);
    if (alias.size() == 1)
        add_top_alias(alias[0], join_texts(command, " "), command_class::aliases, is_abbreviation);
    else
        add_sub_command_alias(alias, command, is_abbreviation);
}

} // namespace kiv

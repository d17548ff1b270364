// Finding the command that a line names, through prefixes, abbreviations and aliases.
#pragma once

#include "cli/command.h"
#include "utility/ascii.h"

namespace kiv {

std::size_t find_command_name_length(std::string_view text);

// What the names of user-defined commands and aliases are made of.
constexpr bool is_plain_name_character(char c)
{
    return is_alnum(c) || c == '-' || c == '_';
}

bool valid_alias_name(std::string_view name);

struct command_match {
    cmd_list_element* command = nullptr; // null if nothing or several things match
    bool ambiguous = false;
    command_list* list = nullptr;       // where the command was found
    cmd_list_element* prefix = nullptr; // of an ambiguous word: the prefix command before it, if any
};

// Never fails. `line` is left after the words that were recognised.
command_match lookup_cmd_recursive(std::string_view& line, command_list& list, bool ignore_help_classes);

// What `lookup_cmd` answers with null instead of an error.
enum class tolerate { nothing, unknown, unknown_or_ambiguous };

// `line` is left at the command's arguments. `prefix` names the list in messages ("info ").
cmd_list_element* lookup_cmd(std::string_view& line, command_list& list, std::string_view prefix, tolerate tolerated,
                             bool ignore_help_classes);

struct command_parts {
    cmd_list_element* alias = nullptr;
    cmd_list_element* prefix = nullptr;
    cmd_list_element* command = nullptr;
};

std::optional<command_parts> lookup_cmd_parts(std::string_view text);

// Warns, once, if the line names a deprecated command or alias.
void deprecated_cmd_warning(std::string_view line);

} // namespace kiv

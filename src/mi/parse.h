// Taking apart a line from a front end, and the options of one command.
#pragma once

#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct mi_command_row;

struct mi_parsed_command {
    const mi_command_row* row = nullptr; // null for a console command
    std::string_view name;               // of the row
    std::string args;                    // as they were sent; for a console command, the whole of it
    std::vector<std::string> argv;       // only for a row with a handler

    // The options that every command takes.
    bool all = false;
    std::optional<int> thread_group;
    std::optional<int> thread;
    std::optional<int> frame;
};

// Cuts the digits that the answer is to repeat off the front of the line.
std::string_view mi_take_token(std::string_view& line);

// Parses what follows the token.
mi_parsed_command mi_parse_line(std::string_view line);

struct mi_option {
    std::string_view name; // without the first "-"
    std::string_view argument;
};

struct mi_arguments {
    std::vector<mi_option> options; // in the order given
    std::span<const std::string> operands;

    // The argument of the last such option.
    std::optional<std::string_view> find(std::string_view name) const;
    bool has(std::string_view name) const { return find(name).has_value(); }
};

// Reads options up to "--" or the first operand. In `known`, a colon after a name means that it takes an argument.
mi_arguments mi_getopt_long(const mi_parsed_command& command, std::initializer_list<std::string_view> known = {});

// Whether there is neither an option nor an operand.
bool mi_args_empty(const mi_parsed_command& command);

} // namespace kiv

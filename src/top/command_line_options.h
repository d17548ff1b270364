// The debugger's own command line.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace kiv {

struct ui_file;

// One -x, -ex, -ix or -iex.
struct startup_command {
    bool is_file;
    bool before_loading;
    std::string text;
};

// What start-up has to act on. Options that only set a flag of common/options.h have done so already.
struct command_line_options {
    bool quiet_startup = false;
    bool no_init_files = false;
    bool print_help = false;
    bool print_version = false;
    std::optional<std::string> executable;
    std::optional<std::string> symbol_file;
    std::optional<std::string> core_file;
    std::optional<std::string> process;
    std::optional<std::string> process_or_core;
    std::optional<std::string> new_directory;
    std::optional<std::string> terminal;
    std::optional<std::vector<std::string>> program_arguments;
    std::vector<std::string> source_directories;
    std::vector<startup_command> commands;
};

// Exits with status 1 if the arguments make no sense.
command_line_options parse_command_line(std::vector<std::string> arguments);

// The usage lines and the list of options.
void print_option_help(ui_file& stream);

} // namespace kiv

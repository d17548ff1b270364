// Rules that rewrite the directories recorded in debug information, for sources that have moved since compilation.
#include "symtab/source_path.h"

#include "cli/command.h"
#include "common/errors.h"
#include "ui/output.h"
#include "ui/query.h"
#include "utility/argument_vector.h"
#include "utility/text.h"

#include <vector>

namespace kiv {

namespace {

struct path_rule {
    std::string from;
    std::string to;
};

std::vector<path_rule> rules;

std::vector<std::string> words_of(std::string_view args)
{
    return args.empty() ? std::vector<std::string>() : argv_build(args);
}

bool delete_rule(std::string_view from)
{
    return std::erase_if(rules, [&](const path_rule& rule) { return rule.from == from; }) > 0;
}

void set_substitute_path_command(std::string_view args, bool)
{
    std::vector<std::string> words = words_of(args);
    if (words.size() < 2)
        throw_formatted_error("Incorrect usage, too few arguments in command");
    if (words.size() > 2)
        throw_formatted_error("Incorrect usage, too many arguments in command");
    if (words[0].empty())
        throw_formatted_error("First argument must be at least one character long");

    for (std::string& word : words)
        if (word.ends_with('/'))
            word.pop_back();
    delete_rule(words[0]);
    rules.push_back({.from = words[0], .to = words[1]});
    forget_cached_source_info();
}

void unset_substitute_path_command(std::string_view args, bool)
{
    std::vector<std::string> words = words_of(args);
    if (words.size() > 1)
        throw_formatted_error("Incorrect usage, too many arguments in command");

    if (words.empty()) {
        if (!query_user("Delete all source path substitution rules? "))
            throw_formatted_error("Canceled");
        rules.clear();
    } else if (!delete_rule(words[0])) {
        throw_formatted_error("No substitution rule defined for `%s'", words[0]);
    }
    forget_cached_source_info();
}

void show_substitute_path_command(std::string_view args, bool)
{
    std::vector<std::string> words = words_of(args);
    if (words.size() > 1)
        throw_formatted_error("Too many arguments in command");

    if (words.empty())
        filtered_printf("List of all source path substitution rules:\n");
    else
        filtered_printf("Source path substitution rule matching `%s':\n", words[0]);
    for (const path_rule& rule : rules)
        if (words.empty() || rule.from == words[0])
            filtered_printf("  `%s' -> `%s'.\n", rule.from, rule.to);
}

} // namespace

std::optional<std::string> apply_substitute_path(std::string_view path)
{
    for (const path_rule& rule : rules)
        if (std::string_view rest = path; consume_prefix(rest, rule.from) && (rest.empty() || rest.starts_with('/')))
            return rule.to + std::string(rest);
    return std::nullopt;
}

void register_substitute_path_commands()
{
    add_cmd("substitute-path", command_class::files, set_substitute_path_command,
            "Usage: set substitute-path FROM TO\n"
            "Add a substitution rule replacing FROM into TO in source file names.\n"
            "If a substitution rule was previously set for FROM, the old rule\n"
            "is replaced by the new one.",
            setlist);
    add_cmd("substitute-path", command_class::files, unset_substitute_path_command,
            "Usage: unset substitute-path [FROM]\n"
            "Delete the rule for substituting FROM in source file names.  If FROM\n"
            "is not specified, all substituting rules are deleted.\n"
            "If the debugger cannot find a rule for FROM, it will display a warning.",
            unsetlist);
    add_cmd("substitute-path", command_class::files, show_substitute_path_command,
            "Usage: show substitute-path [FROM]\n"
            "Print the rule for substituting FROM in source file names. If FROM\n"
            "is not specified, print all substitution rules.",
            showlist);
}

} // namespace kiv

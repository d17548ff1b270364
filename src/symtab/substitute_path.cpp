// Rules that rewrite the directories recorded in debug information, for sources that have moved since compilation.
#include "symtab/source_path.h"

#include "cli/command.h"
#include "common/errors.h"
#include "ui/output.h"
#include "ui/query.h"
#include "utility/argument_vector.h"
#include "utility/text.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

namespace kiv {

namespace {

// `to` takes the place of `from` at the head of a path. set_substitute_path_command drops a
// closing slash from both, so that `from` ends at a directory boundary and `to` can be joined to a
// remainder that starts with its own slash.
struct path_rule {
    std::string from;
    std::string to;
};

// Together with std::equal_to<>, this lets rules_by_from be searched with a piece of a path,
// without building a string for each length tried.
struct from_hash {
    using is_transparent = void;
    std::size_t operator()(std::string_view from) const { return std::hash<std::string_view>{}(from); }
};

// In the order they were made, which is the order they are tried in, with the place of each by its FROM: a rule is
// replaced without a walk over the others, and a path is tried against the rules for its own leading directories.
std::map<std::uint64_t, path_rule> rules;
// Each value is a key of `rules`. A change to one of these three containers has to be made in the
// other two as well, or apply_substitute_path looks up a rule that is gone.
std::unordered_map<std::string, std::uint64_t, from_hash, std::equal_to<>> rules_by_from;
// Sorted by length, so that a search can stop at the first FROM longer than the path. A length
// whose count falls to zero is erased.
std::map<std::size_t, std::size_t> rules_of_length; // how many FROMs there are of each length
// Never set back, not even when all rules are deleted, so a number is not used twice and a newer
// rule always has the higher one.
std::uint64_t rules_made = 0;

void delete_all_rules()
{
    rules.clear();
    rules_by_from.clear();
    rules_of_length.clear();
}

std::vector<std::string> words_of(std::string_view args)
{
    return args.empty() ? std::vector<std::string>() : argv_build(args);
}

// False when there is no such rule, in which case nothing has changed.
bool delete_rule(const std::string& from)
{
    const auto found = rules_by_from.find(from);
    if (found == rules_by_from.end())
        return false;
    // The iterator is used without a test for the end, because every rule in rules_by_from was
    // also counted under its length.
    if (const auto length = rules_of_length.find(from.size()); --length->second == 0)
        rules_of_length.erase(length);
    // The number is read through `found`, so this comes before the entry that `found` points to is
    // erased.
    rules.erase(found->second);
    rules_by_from.erase(found);
    return true;
}

// All checks come before the first change, so a refused command leaves the rules as they were.
void set_substitute_path_command(std::string_view args, bool)
{
    std::vector<std::string> words = words_of(args);
    if (words.size() < 2)
        throw_formatted_error("Incorrect usage, too few arguments in command");
    if (words.size() > 2)
        throw_formatted_error("Incorrect usage, too many arguments in command");
    if (words[0].empty())
        throw_formatted_error("First argument must be at least one character long");

    // With `/usr/src/` and `/mnt/` the stored rule is `/usr/src` to `/mnt`.
    for (std::string& word : words)
        if (word.ends_with('/'))
            word.pop_back();
    // A rule for the same FROM is dropped and made anew, which moves it to the end of the order.
    // That there was none is no error here.
    delete_rule(words[0]);
    rules.emplace(++rules_made, path_rule{.from = words[0], .to = words[1]});
    rules_by_from.emplace(words[0], rules_made);
    ++rules_of_length[words[0].size()];
    forget_cached_source_info();
}

void unset_substitute_path_command(std::string_view args, bool)
{
    std::vector<std::string> words = words_of(args);
    if (words.size() > 1)
        throw_formatted_error("Incorrect usage, too many arguments in command");

    if (words.empty()) {
        // A refusal leaves by the error, before anything is deleted or forgotten.
        if (!query_user("Delete all source path substitution rules? "))
            throw_formatted_error("Canceled");
        delete_all_rules();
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
    // FROMs are unique, so with an argument at most one rule is printed; with no match the heading
    // stands alone.
    for (const auto& [order, rule] : rules)
        if (words.empty() || rule.from == words[0])
            filtered_printf("  `%s' -> `%s'.\n", rule.from, rule.to);
}

} // namespace

// The result is not tried against the rules again. With `/usr/src` to `/mnt`, `/usr/src/a.c` has a
// slash at index 8 and becomes `/mnt/a.c`, while `/usr/srcs/a.c` has an `s` there and stays as it
// is.
std::optional<std::string> apply_substitute_path(std::string_view path)
{
    // A rule applies where its FROM is the whole path or ends just before a slash; the earliest made of those wins.
    const path_rule* applying = nullptr;
    std::uint64_t earliest = 0;
    for (const auto& [end, count] : rules_of_length) {
        // The lengths ascend, so none of the later ones fits either; the test also keeps the index
        // and the substr below inside the path.
        if (end > path.size())
            break;
        if (end < path.size() && path[end] != '/')
            continue;
        // Lengths are visited from short to long, not in the order of making, so the numbers have
        // to be compared.
        if (const auto found = rules_by_from.find(path.substr(0, end));
            found != rules_by_from.end() && (!applying || found->second < earliest)) {
            earliest = found->second;
            applying = &rules.at(earliest);
        }
    }
    if (!applying)
        return std::nullopt;
    return applying->to + std::string(path.substr(applying->from.size()));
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

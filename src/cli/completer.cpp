#include "cli/completer.h"

#include "cli/lookup.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "common/stack_guard.h"
#include "expr/parse.h"
#include "symtab/completion.h"
#include "ui/output.h"
#include "utility/text.h"
#include "value/type.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <cstdlib>
#include <readline/readline.h>

namespace kiv {
namespace {

// The hyphen is missing from the first set because command names have it.
constexpr std::string_view command_breaks = " \t\n!@#$%^&*()+=|~`}{[]\"';:?/>.<,";
constexpr std::string_view file_name_breaks = " \t\n*|\"';:?><";
constexpr std::string_view blanks = " \t";

bool is_one_of(char c, std::string_view set)
{
    return set.find(c) != std::string_view::npos;
}

// `word`, a tail of `text`, extended backwards to just after one of `breaks`.
std::string_view extend_back(std::string_view text, std::string_view word, std::string_view breaks)
{
    const std::string_view before = text.substr(0, text.size() - std::min(word.size(), text.size()));
    return text.substr(before.find_last_of(breaks) + 1);
}

// What stands at the end of a line, and so what could complete it. At most one of the sources is set.
struct completion_site {
    std::string_view text;
    std::string_view breaks = command_breaks;
    const command_list* commands = nullptr;
    std::span<const char* const> choices;
    cmd_list_element* command = nullptr; // whose completer knows
};

completion_site argument_site(cmd_list_element& command, std::string_view args, std::string_view word)
{
    if (command.type == set_cmd && !command.variable->choices().empty())
        return {.text = args, .choices = command.variable->choices()};
    if (command.completer == filename_completer)
        return {.text = extend_back(args, word, file_name_breaks), .breaks = file_name_breaks, .command = &command};
    return {.text = command.completer == location_completer ? extend_back(args, word, blanks) : args,
            .breaks = language_word_break_characters(),
            .command = &command};
}

completion_site find_completion_site(std::string_view line, std::string_view word)
{
    const completion_site nowhere{.breaks = language_word_break_characters()};
    if (line.empty())
        return {.commands = &cmdlist};

    std::string_view rest = line;
    const command_match match = lookup_cmd_recursive(rest, cmdlist, true);
    rest = skip_blanks(rest);
    if (match.ambiguous && std::ranges::all_of(rest, is_plain_name_character))
        return {.text = rest, .commands = match.prefix ? match.prefix->prefixlist : &cmdlist};
    if (!match.command)
        return nowhere;

    // A word that is a command may still be the beginning of others.
    if (rest.empty() && !is_blank(line.back())) {
        const auto start = std::find_if_not(line.rbegin(), line.rend(), is_plain_name_character).base();
        return {.text = std::string_view(start, line.end()), .commands = match.list};
    }
    if (match.command->prefixlist && rest.empty())
        return {.commands = match.command->prefixlist};
    if (match.command->prefixlist && !match.command->allow_unknown)
        return nowhere;
    return argument_site(*match.command, rest, word);
}

struct location_parts {
    std::optional<std::string_view> file;
    std::string_view symbol;
};

// What follows the quoted part at the front of `text`; nothing if it is never closed.
std::optional<std::string_view> after_quoted_part(std::string_view text)
{
    for (std::size_t i = 1; i < text.size(); ++i) {
        if (text[i] == text[0])
            return text.substr(i + 1);
        if (text[i] == '\\' && char_at(text, i + 1) == text[0])
            ++i;
    }
    return std::nullopt;
}

location_parts split_location(std::string_view text)
{
    const std::string_view breaks = language_word_break_characters();
    location_parts parts{.symbol = text};
    int template_depth = 0; // a "<" straight after a name opens template arguments, which belong to the name
    for (std::string_view rest = text; !rest.empty();) {
        if (consume_prefix(rest, "\\'"))
            continue;
        if (is_one_of(rest.front(), "'\"")) {
            rest = after_quoted_part(rest).value_or(std::string_view());
            continue;
        }
        const std::string_view before = text.substr(0, text.size() - rest.size());
        const char c = take_front(rest, 1).front();
        if (c == '<' && !before.empty() && (is_alnum(before.back()) || before.back() == '_'))
            ++template_depth;
        else if (c == '>' && template_depth > 0)
            --template_depth;
        else if (template_depth > 0 && is_one_of(c, ", *&"))
            ;
        else if (c == ':' && !parts.file)
            parts = {.file = before, .symbol = rest};
        else if (is_one_of(c, breaks))
            parts.symbol = rest;
    }
    return parts;
}

std::string_view without_quotes(std::string_view text)
{
    if (!is_one_of(char_at(text), "'\""))
        return text;
    const char quote = take_front(text, 1).front();
    return text.substr(0, text.find_last_not_of(quote) + 1);
}

void collect_struct_field_names(type* structure, std::string_view prefix, completion_list& names)
{
    check_host_stack();
    structure = check_typedef(structure);
    for (const field& member : structure->fields().subspan(structure->n_baseclasses())) {
        const std::string_view name = member.name_or_empty();
        if (name.empty() && member.type->is_struct_or_union())
            collect_struct_field_names(member.type, prefix, names);
        else if (!name.empty() && name.starts_with(prefix))
            names.emplace_back(name);
    }
    for (const fn_fieldlist& methods : structure->method_groups()) {
        const std::string_view name = text_or_empty(methods.name);
        if (name.starts_with(prefix) && name != text_or_empty(type_tag_or_name(structure)))
            names.emplace_back(name);
    }
    for (const field& base : structure->fields().first(structure->n_baseclasses()))
        collect_struct_field_names(base.type, prefix, names);
}

// "object.", "object->" or either followed by the start of a member's name. Where the language's names hold dots, as
// Ada's do, a dot does not end a word and so selects no member.
bool ends_in_member_access(std::string_view text)
{
    text = remove_trailing_whitespace(
        text.substr(0, text.find_last_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_$") + 1));
    const std::string_view breaks = language_word_break_characters();
    return (text.ends_with('.') && is_one_of('.', breaks)) || (text.ends_with("->") && is_one_of('>', breaks));
}

struct member_candidates {
    bool of_structure; // a structure or union, rather than anything else that has no members
    completion_list names;
};

// Nothing unless the parser finds that the expression ends in a member access.
std::optional<member_candidates> complete_member(std::string_view expression_text)
{
    const std::optional<member_completion> access = parse_expression_for_completion(expression_text);
    if (!access)
        return std::nullopt;
    type* object = check_typedef(access->object_type);
    while (object->code() == TYPE_CODE_PTR || object->code() == TYPE_CODE_REF)
        object = check_typedef(object->target_type());
    member_candidates candidates{.of_structure = object->is_struct_or_union()};
    if (candidates.of_structure)
        collect_struct_field_names(object, access->prefix, candidates.names);
    return candidates;
}

// A language may write qualified names with dots, as Go does a package's: "main.ma" may begin "main.main". Only a
// dotted name that the text ends in is looked for, whole, and only one that starts as a name does.
completion_list complete_dotted_name(std::string_view text, std::string_view word)
{
    const std::size_t start =
        text.find_last_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_.") + 1;
    const std::string_view name = text.substr(start);
    if (name.find('.') == name.npos || !(is_alpha(char_at(name)) || char_at(name) == '_') ||
        (start > 0 && is_one_of(text[start - 1], "$'\"")))
        return {};
    return default_make_symbol_completion_list_break_on(name, word, ".");
}

} // namespace

std::string adjust_completion(std::string_view candidate, std::string_view text, std::string_view word)
{
    if (word.size() > text.size())
        return std::string(word.substr(0, word.size() - text.size())).append(candidate);
    take_front(candidate, text.size() - word.size());
    return std::string(candidate);
}

completion_list complete_on_cmdlist(const command_list& list, std::string_view text, std::string_view word)
{
    completion_list current, deprecated;
    for (const auto& command : list)
        if (command->name.starts_with(text) && !command->abbrev_flag && (cmd_func_p(*command) || command->prefixlist))
            (command->deprecated ? deprecated : current).push_back(adjust_completion(command->name, text, word));
    return current.empty() ? deprecated : current;
}

completion_list complete_on_enum(std::span<const char* const> names, std::string_view text, std::string_view word)
{
    completion_list candidates;
    for (std::string_view name : names)
        if (name.starts_with(text))
            candidates.push_back(adjust_completion(name, text, word));
    return candidates;
}

completion_list completer_noop(cmd_list_element&, std::string_view, std::string_view)
{
    return {};
}

completion_list command_completer(cmd_list_element&, std::string_view text, std::string_view word)
{
    const completion_site site = find_completion_site(text, word);
    return site.commands ? complete_on_cmdlist(*site.commands, site.text, word) : completion_list();
}

completion_list filename_completer(cmd_list_element&, std::string_view text, std::string_view word)
{
    const std::string beginning(text);
    completion_list candidates;
    for (int state = 0;; state = 1) {
        const std::unique_ptr<char, void (*)(void*)> name(rl_filename_completion_function(beginning.c_str(), state),
                                                          std::free);
        if (!name)
            return candidates;
        if (const std::string_view found = name.get(); !found.ends_with('~'))
            candidates.push_back(adjust_completion(found, text, word));
    }
}

completion_list symbol_completer(cmd_list_element&, std::string_view text, std::string_view word)
{
    return make_symbol_completion_list(text, word);
}

completion_list location_completer(cmd_list_element&, std::string_view text, std::string_view word)
{
    const location_parts parts = split_location(text);
    completion_list candidates = parts.file
                                     ? make_file_symbol_completion_list(parts.symbol, word, without_quotes(*parts.file))
                                     : make_symbol_completion_list(parts.symbol, word);

    const std::string_view name = text.substr(is_one_of(char_at(text), "'\""));
    if (!parts.file && name.find_first_of(file_name_breaks) == std::string_view::npos) {
        completion_list files = make_source_files_completion_list(name, word);
        // After "main." a file name is being typed, and no symbol is meant by what follows the dot.
        if (!files.empty() && word.size() < name.size())
            return files;
        candidates.insert(candidates.end(), files.begin(), files.end());
    }
    return candidates.empty() ? make_symbol_completion_list(text, word) : candidates;
}

completion_list expression_or_location_completer(cmd_list_element& command, std::string_view text,
                                                 std::string_view word)
{
    // Where a dot ends a word, text that ends in one or in "->" is a member access, and only the members of a
    // structure or union complete it: not those of what is something else, cannot be read or does not parse.
    // Other text, such as a name after an operator, may still be completed as a symbol.
    const bool member_access = ends_in_member_access(text);
    std::optional<member_candidates> members;
    try {
        members = complete_member(text);
    } catch (const error_exception&) {
    }
    if (members && members->of_structure)
        return std::move(members->names);
    if (member_access)
        return complete_dotted_name(text, word);
    return location_completer(command, extend_back(text, word, blanks), word);
}

std::string_view completion_word_break_characters(std::string_view line)
{
    return find_completion_site(line, {}).breaks;
}

completion_list complete_line(std::string_view line, std::string_view word)
{
    const completion_site site = find_completion_site(line, word);
    if (site.commands)
        return complete_on_cmdlist(*site.commands, site.text, word);
    if (site.command && site.command->completer)
        return site.command->completer(*site.command, site.text, word);
    return complete_on_enum(site.choices, site.text, word);
}

std::string_view skip_quoted_chars(std::string_view text, std::string_view quotes, std::string_view breaks)
{
    if (quotes.empty())
        quotes = completer_quote_characters;
    if (breaks.empty())
        breaks = language_word_break_characters();
    take_while(text, [&](char c) { return !is_one_of(c, quotes) && !is_one_of(c, breaks); });
    if (!text.empty() && is_one_of(text.front(), quotes)) {
        const char quote = take_front(text, 1).front();
        take_front(text, text.find(quote));
        take_front(text, 1);
    }
    return text;
}

std::string_view skip_quoted(std::string_view text)
{
    return skip_quoted_chars(text, {}, {});
}

void complete_command(std::string_view args, bool)
{
    cancel_command_repeat();
    const std::string_view word = extend_back(args, {}, completion_word_break_characters(args));
    completion_list candidates = complete_line(args, word);
    std::ranges::sort(candidates);
    candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
    for (const std::string& candidate : candidates)
        unfiltered_printf("%s%s\n", args.substr(0, args.size() - word.size()), candidate);
}

} // namespace kiv

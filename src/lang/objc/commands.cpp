// The commands of Objective-C: the listings of the program's selectors and classes, and asking an object to print
// itself.
#include "arch/kivarch.h"
#include "cli/command.h"
#include "cli/complaints.h"
#include "common/errors.h"
#include "common/pattern_match.h"
#include "expr/evaluate.h"
#include "expr/expression.h"
#include "expr/parse.h"
#include "lang/demangle_settings.h"
#include "lang/objc/objc_language.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "target/memory.h"
#include "ui/output.h"
#include "utility/regex/regex.h"
#include "utility/text.h"
#include "value/builtin_types.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/value.h"

#include <algorithm>

namespace kiv {
namespace {

constexpr std::size_t pattern_limit = 2048;

// What a listing takes from each method's name "-[Class(Category) selector]".
enum class listed_part { selector, class_name };

// A string ends at its end, a blank or ']'.
int compare_up_to_delimiter(std::string_view a, std::string_view b)
{
    const auto ends = [](std::string_view text, std::size_t i) {
        return i >= text.size() || text[i] == ' ' || text[i] == ']';
    };
    for (std::size_t i = 0;; ++i) {
        if (ends(a, i))
            return ends(b, i) ? 0 : -1;
        if (ends(b, i))
            return 1;
        if (a[i] != b[i])
            return static_cast<unsigned char>(a[i]) - static_cast<unsigned char>(b[i]);
    }
}

// The listings sort by class, from the "[" on, or by selector, after the blank.
int compare_classes(std::string_view a, std::string_view b)
{
    if (a.size() < 2 || b.size() < 2)
        throw_formatted_error("internal: compare_classes(1)");
    return compare_up_to_delimiter(a.substr(1), b.substr(1));
}

int compare_selectors(std::string_view a, std::string_view b)
{
    if (a.empty() || b.empty())
        throw_formatted_error("internal: compare_selectors(1)");
    const std::size_t a_blank = a.find(' ');
    const std::size_t b_blank = b.find(' ');
    if (a_blank == std::string_view::npos || b_blank == std::string_view::npos)
        throw_formatted_error("internal: compare_selectors(2)");
    return compare_up_to_delimiter(a.substr(a_blank + 1), b.substr(b_blank + 1));
}

// The part of the name that a listing prints: the selector after the blank, or the class after "[".
std::string_view listed_text(std::string_view name, listed_part part)
{
    if (part == listed_part::class_name)
        return name.substr(2);
    return name.substr(name.find(' ') + 1);
}

std::string_view up_to_delimiter(std::string_view text)
{
    return text.substr(0, std::min(text.find_first_of(" ]"), text.size()));
}

void list_methods(std::string_view argument, listed_part part)
{
    const bool selectors = part == listed_part::selector;
    char sign = 0;
    std::string_view rest = argument;
    if (selectors && (rest.starts_with('+') || rest.starts_with('-'))) {
        sign = rest[0];
        rest = skip_blanks(rest.substr(1));
    }
    std::optional<regex_pattern> pattern;
    if (!argument.empty()) {
        if (rest.size() + 4 > pattern_limit)
            throw_formatted_error("Regexp is too long: %s", rest);
        std::string text(rest);
        const char end = selectors ? ']' : ' ';
        if (text.ends_with('$'))
            text.back() = end;
        else
            text += selectors ? ".*]" : ".* ";
        // The listings read their patterns in the global syntax, as `re_comp` does; but into a record of their own,
        // so that the pattern that a source search remembers stays as it was.
        if (const char* problem = regex_compile_pattern(text, pattern.emplace()))
            throw_formatted_error("Invalid regexp (%s): %s", problem, argument);
        regex_compile_fastmap(*pattern);
    }

    std::vector<std::string_view> names;
    std::size_t widest = 0;
    for (objfile* file : current_objfiles()) {
        for (const minimal_symbol& sym : file->msymbols) {
            check_quit();
            const std::string_view name = demangle ? sym.print_name() : std::string_view(sym.name);
            if (name.size() < 2 || (name[0] != '+' && name[0] != '-') || name[1] != '[')
                continue;
            if (sign && name[0] != sign)
                continue;
            const std::size_t blank = name.find(' ');
            if (blank == std::string_view::npos) {
                complaint("Bad method name '%s'", name);
                continue;
            }
            const std::string_view matched = selectors ? name.substr(blank + 1) : name.substr(2);
            if (pattern && !answer_is_match(regexec(*pattern, matched), argument))
                continue;
            names.push_back(name);
            widest = std::max(widest, up_to_delimiter(listed_text(name, part)).size());
        }
    }

    const std::string shown = argument.empty() ? "*" : std::string(argument);
    if (names.empty()) {
        if (selectors)
            filtered_printf("No selectors matching \"%s\"\n", shown);
        else
            filtered_printf("No classes matching \"%s\"\n", shown);
        return;
    }
    if (selectors)
        filtered_printf("Selectors matching \"%s\":\n\n", shown);
    else
        filtered_printf("Classes matching \"%s\":\n\n", shown);
    const auto compare = selectors ? compare_selectors : compare_classes;
    std::ranges::stable_sort(names, [compare](std::string_view a, std::string_view b) { return compare(a, b) < 0; });
    std::string_view previous;
    for (const std::string_view name : names) {
        const std::string_view text = up_to_delimiter(listed_text(name, part));
        if (!previous.empty() && text == previous)
            continue;
        puts_filtered_tabular(text, static_cast<int>(widest + 1), false);
        previous = text;
    }
    filtered_begin_line();
}

void info_selectors_command(std::string_view argument, bool)
{
    list_methods(skip_blanks(argument), listed_part::selector);
}

void info_classes_command(std::string_view argument, bool)
{
    list_methods(skip_blanks(argument), listed_part::class_name);
}

void print_object_command(std::string_view argument, bool)
{
    if (skip_blanks(argument).empty())
        throw_formatted_error("The 'print-object' command requires an argument (an Objective-C object)");
    expression_ptr parsed = parse_expression(argument);
    int position = 0;
    value* object = evaluate_subexp(arch_builtin_types(parsed->arch).builtin_data_pointer, *parsed, position,
                                    eval_normal);
    const core_addr address = value_as_address(object);
    byte probe[1];
    read_memory(address, probe);

    if (!lookup_minimal_symbol("_NSPrintForDebugger"))
        throw_formatted_error("Unable to locate _NSPrintForDebugger in child process");
    value* result =
        call_function_by_hand(find_function_in_inferior("_NSPrintForDebugger").function, {&object, 1});
    core_addr description = value_as_address(result);
    if (description == 0)
        throw_formatted_error("object returns null description");
    byte c[1];
    read_memory(description, c);
    if (c[0] == 0) {
        filtered_printf("<object returns empty description>\n");
        return;
    }
    for (; c[0] != 0; read_memory(++description, c)) {
        check_quit();
        filtered_printf("%c", static_cast<char>(c[0]));
    }
    filtered_printf("\n");
}

} // namespace

void register_objc_commands()
{
    add_info_command("selectors", info_selectors_command, "All Objective-C selectors, or those matching REGEXP.");
    add_info_command("classes", info_classes_command, "All Objective-C classes, or those matching REGEXP.");
    add_top_command("print-object", command_class::data, print_object_command,
                    "Ask an Objective-C object to print itself.");
    add_top_alias("po", "print-object", command_class::data, true);
}

} // namespace kiv

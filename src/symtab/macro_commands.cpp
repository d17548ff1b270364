// The commands that define, show and expand preprocessor macros.
#include "cli/command.h"
#include "cli/help.h"
#include "common/errors.h"
#include "symtab/location.h"
#include "symtab/macro_expansion.h"
#include "symtab/macro_scope.h"
#include "symtab/macro_tokens.h"
#include "ui/output.h"
#include "utility/ascii.h"
#include "utility/text.h"

#include <algorithm>

namespace kiv {

namespace {

// Parses and runs the `macro' subcommands, `info macro' and `info macros'. A handler gets the rest
// of the command line as a view, and the parsing helpers cut what they read off its front, so the
// view holds just the text still unread. Showing and expanding start from a position in the
// program's source, while defining, undefining and listing work on the table behind
// user_macro_position. Nothing can be reached until _initialize_macro_commands has filled this
// list and hung it under the `macro' prefix.
command_list macrolist;

// Showing

std::string parameter_list(const macro_def& definition)
{
    // The form decides, not an empty parameter list: a function-like macro without parameters must
    // print as `F()', since `F' alone would show an object-like one.
    if (definition.form == macro_form::object_like)
        return "";
    std::vector<std::string> names(definition.parameters.begin(), definition.parameters.end());
    return '(' + join_texts(names, ", ") + ')';
}

void show_source_position(macro_position position)
{
    filtered_printf("%s:%d\n", position.file->filename, position.line);
    // The line of an #include is kept in the node of the included file, but its file name in the
    // parent, so each printed line draws on two nodes.
    for (const macro_file_node* file = position.file; file->included_by; file = file->included_by)
        filtered_printf("  included at %s:%d\n", file->included_by->filename, file->included_at_line);
}

void print_macro_definition(std::string_view name, const macro_def& definition)
{
    filtered_printf("Defined at ");
    show_source_position(definition.defined_at);
    // Line 0 is the compiler's command line.
    if (definition.defined_at.line == 0)
        filtered_printf("-D%s%s=%s\n", name, parameter_list(definition), definition.replacement);
    else
        filtered_printf("#define %s%s %s\n", name, parameter_list(definition), definition.replacement);
}

// Tells whether all definitions are wanted.
bool parse_info_macro_options(std::string_view& args)
{
    // Consumes the leading options from the caller's view and leaves it at the macro's name.
    // Without options the view is unchanged.
    bool all = false;
    while (args.starts_with('-')) {
        std::string_view option = take_while(args, [](char c) { return !is_space(c); });
        args = skip_spaces(args);
        // Tested before the prefix check below, which would reject "--" as unrecognized. Both
        // dashes are already consumed here, so the name follows.
        if (option == "--")
            break;
        // An abbreviation is accepted by asking whether "-all" starts with what was typed: "-a"
        // and "-al" pass, "-x" throws.
        if (!std::string_view("-all").starts_with(option))
            throw_formatted_error("Unrecognized option '%s' to info macro command.  Try \"help info macro\".", option);
        all = true;
    }
    return all;
}

void info_macro_command(std::string_view args, bool)
{
    // Must come before the test for an empty name, so that "-all" with nothing after it is also
    // reported as lacking a name.
    bool all = parse_info_macro_options(args);
    if (args.empty())
        throw_formatted_error("You must follow the `info macro' command with the name of the macro\n"
                              "whose definition you want to see.");

    macro_position position = default_macro_position();
    if (all) {
        // Walks the whole table of the position's file and filters by name, so one name may print
        // several definitions. The other branch prints at most the one found for the position.
        macro_walk_all(position.file->table, [&](std::string_view name, const macro_def& definition) {
            if (name == args)
                print_macro_definition(name, definition);
        });
    } else if (std::optional<macro_def> definition = macro_find_def(position, args)) {
        print_macro_definition(args, *definition);
    } else {
        filtered_printf("The symbol `%s' has no definition as a C/C++ preprocessor macro\nat ", args);
        show_source_position(position);
    }
}

void info_macros_command(std::string_view args, bool)
{
    // Stays unset when a given location decodes to nothing, which leads to the message at the end.
    // Without an argument the default position is used, so it is set.
    std::optional<macro_position> position;
    if (args.empty())
        position = default_macro_position();
    else if (std::vector<sal_record> found = decode_line_with_current_source(args, DECODE_LINE_OUT_OF_LINE);
             !found.empty())
        position = position_for_sal(found[0]);

    if (position)
        macro_walk_in_scope(*position, print_macro_definition);
    else
        filtered_puts("KIV has no preprocessor macro information for that code.");
}

void macro_list_command(std::string_view, bool)
{
    // Each macro is written as a command that can be typed again. The space before the replacement
    // matters: in "macro define PI (3.14)" it keeps the parenthesis from opening a parameter list.
    macro_walk_all(user_macro_position().file->table, [](std::string_view name, const macro_def& definition) {
        filtered_printf("macro define %s%s %s\n", name, parameter_list(definition), definition.replacement);
    });
}

// Expanding

void print_expansion(std::string_view text, std::string (*expand)(std::string_view, macro_lookup))
{
    // Found once and captured by reference for every name that the expander looks up. That is
    // sound because the expansion finishes within the print call below. The two expanding commands
    // differ just in the function they pass.
    macro_position position = default_macro_position();
    filtered_printf("expands to: %s\n",
                    expand(text, [&](std::string_view name) { return lookup_user_then_scope(name, position); }));
}

void macro_expand_command(std::string_view args, bool)
{
    if (args.empty())
        throw_formatted_error("You must follow the `macro expand' command with the expression you\nwant to expand.");
    print_expansion(args, macro_expand_text);
}

void macro_expand_once_command(std::string_view args, bool)
{
    if (args.empty())
        throw_formatted_error(
            "You must follow the `macro expand-once' command with the expression\nyou want to expand.");
    print_expansion(args, macro_expand_one_level);
}

// Defining

std::string_view take_macro_name(std::string_view& text)
{
    // Leaves the text directly after the name, with any space kept, because macro_define_command
    // decides by the very next character. The name is empty when the text does not begin with an
    // identifier.
    std::string_view name = take_front(text, identifier_length(text));
    if (name.empty())
        throw_formatted_error("Invalid macro name.");
    return name;
}

// After the opening parenthesis.
std::vector<std::string_view> take_parameters(std::string_view& text)
{
    // The results are views into the command's text, not copies. An immediate ")" gives an empty
    // list, as for `F()'.
    std::vector<std::string_view> parameters;
    for (text = skip_spaces(text); !consume_prefix(text, ")"); text = skip_spaces(text)) {
        std::size_t length = identifier_length(text);
        // A variadic parameter keeps its dots: "args..." is taken as 7 characters, and a bare
        // "..." as 3 with an identifier length of 0.
        std::string_view parameter = take_front(text, text.substr(length).starts_with("...") ? length + 3 : length);
        // Also ends the loop when the text runs out after "(" or a comma, where nothing is left to
        // take.
        if (parameter.empty())
            throw_formatted_error("Macro is missing an argument.");
        if (std::ranges::count(parameters, parameter) > 0)
            throw_formatted_error("Two macro arguments with identical names.");
        parameters.push_back(parameter);

        text = skip_spaces(text);
        // A comma is consumed, but ")" is only looked at, because the loop's condition has to
        // consume it to finish.
        if (!consume_prefix(text, ",") && !text.starts_with(')'))
            throw_formatted_error("',' or ')' expected at end of macro arguments.");
    }
    return parameters;
}

void macro_define_command(std::string_view args, bool)
{
    if (args.empty())
        throw_formatted_error("usage: macro define NAME[(ARGUMENT-LIST)] [REPLACEMENT-LIST]");
    std::string_view name = take_macro_name(args);
    // No spaces are skipped before this test, as in the preprocessor: "MIN(x,y) x" defines a
    // function-like macro, while "PI (3.14)" defines an object-like one whose replacement is
    // "(3.14)".
    if (!consume_prefix(args, "("))
        return macro_add_object_def(user_macro_position(), name, skip_spaces(args));
    // Parsed in full before anything is added, so a malformed list throws and leaves the user's
    // macros as they were.
    std::vector<std::string_view> parameters = take_parameters(args);
    macro_add_function_def(user_macro_position(), name, parameters, skip_spaces(args));
}

void macro_undef_command(std::string_view args, bool)
{
    if (args.empty())
        throw_formatted_error("usage: macro undef NAME");
    macro_remove_def(user_macro_position(), take_macro_name(args));
}

void macro_command(std::string_view, bool)
{
    unfiltered_printf("\"macro\" must be followed by the name of a macro command.\n");
    help_list(macrolist, "macro ", command_class::none, *std_out_stream);
}

} // namespace

void _initialize_macro_commands()
{
    add_prefix_cmd("macro", command_class::status, macro_command,
                   "Prefix for commands dealing with C preprocessor macros.", macrolist, "macro ", false, cmdlist);
    // Puts a subcommand into macrolist, the same list that the prefix above searches and that
    // macro_command prints as help.
    auto add = [](std::string_view name, command_handler handler, std::string_view doc) {
        add_cmd(name, command_class::none, handler, doc, macrolist);
    };

    add("expand", macro_expand_command,
        "Fully expand any C/C++ preprocessor macro invocations in EXPRESSION.\nShow the expanded expression.");
    add_alias_cmd("exp", "expand", command_class::none, true, macrolist);
    add("expand-once", macro_expand_once_command,
        "Expand C/C++ preprocessor macro invocations appearing directly in EXPRESSION.\n"
        "Show the expanded expression.\n\n"
        "This command differs from `macro expand' in that it only expands macro\n"
        "invocations that appear directly in EXPRESSION; if expanding a macro\n"
        "introduces further macro invocations, those are left unexpanded.\n\n"
        "`macro expand-once' helps you see how a particular macro expands,\n"
        "whereas `macro expand' shows you how all the macros involved in an\n"
        "expression work together to yield a pre-processed expression.");
    add_alias_cmd("exp1", "expand-once", command_class::none, true, macrolist);
    add("define", macro_define_command,
        "Define a new C/C++ preprocessor macro.\n"
        "The KIV command `macro define DEFINITION' is equivalent to placing a\n"
        "preprocessor directive of the form `#define DEFINITION' such that the\n"
        "definition is visible in all the inferior's source files.\n"
        "For example:\n"
        "  (kiv) macro define PI (3.1415926)\n"
        "  (kiv) macro define MIN(x,y) ((x) < (y) ? (x) : (y))");
    add("undef", macro_undef_command, "Remove the definition of the C/C++ preprocessor macro with the given name.");
    add("list", macro_list_command, "List all the macros defined using the `macro define' command.");

    // The two `info' commands are registered apart from macrolist, so they do not appear in the
    // help that a bare `macro' prints.
    add_info_command("macro", info_macro_command,
                     "Show the definition of MACRO, and it's source location.\n"
                     "Usage: info macro [-a|-all] [--] MACRO\n"
                     "Options: \n"
                     "  -a, --all    Output all definitions of MACRO in the current compilation unit.\n"
                     "  --           Specify the end of arguments and the beginning of the MACRO.");
    add_info_command("macros", info_macros_command,
                     "Show the definitions of all macros at LINESPEC, or the current source location.\n"
                     "Usage: info macros [LINESPEC]");
}

} // namespace kiv

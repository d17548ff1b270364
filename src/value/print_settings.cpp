// The "set print" settings that belong to no one language, and the radix commands.

#include "value/print_settings.h"

#include "cli/help.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "expr/evaluate.h"
#include "ui/output.h"

namespace kiv {

// Holds the settings that the value printers share and registers the commands that change them.
// The switch and limit commands are tied straight to fields of user_print_settings, whereas the
// radix commands fill a separate setting variable that a commit function checks before the radix
// in force changes. An accepted output radix also sets the format letter in user_print_settings.
// Printers get their settings as copies from the get_ functions, so a change to one copy does not
// reach the user's own choice. _initialize_valprint does the registration and starts with the
// "print" prefixes.
value_print_settings user_print_settings;
unsigned input_radix = 10;
unsigned output_radix = 10;

namespace {

// What the user typed, which becomes the radix only if it is a sensible one.
unsigned input_radix_setting = 10;
// Starts equal to output_radix. set_output_radix_value brings the two back together both when it
// accepts a radix and when it refuses one.
unsigned output_radix_setting = 10;

// Shows the same number in three bases, so the message stays clear whichever radix is now in
// force: 16 gives "decimal 16, hex 10, octal 20".
void describe_radix(std::string_view subject, unsigned radix)
{
    filtered_printf("%s set to decimal %u, hex %x, octal %o.\n", subject, radix, radix, radix);
}

void set_input_radix_value(unsigned radix)
{
    // Undo what the user typed before the check can throw, so that after a refusal "show
    // input-radix" still reports the radix in force. The typed number survives in the parameter,
    // which is a copy. With radix 10 in force and 1 typed, the setting goes from 1 back to 10 and
    // the error names 1.
    input_radix_setting = input_radix;
    if (radix < 2)
        throw_formatted_error("Nonsense input radix ``decimal %u''; input radix unchanged.", radix);
    // Both variables change together, after the check, so they differ only between the typing of a
    // value and its commit.
    input_radix = input_radix_setting = radix;
}

// Stricter than the input side: only 8, 10 and 16 pass, because each needs a format letter, or the
// natural form, to print with.
void set_output_radix_value(unsigned radix)
{
    output_radix_setting = output_radix;
    if (radix != 8 && radix != 10 && radix != 16)
        throw_formatted_error("Unsupported output radix ``decimal %u''; output radix unchanged.", radix);
    // 16 gives 'x', 8 gives 'o', and 10 gives 0, which leaves values in their natural form. The
    // letter and output_radix must change together, or the printed values would disagree with what
    // "show output-radix" reports.
    user_print_settings.output_format = radix == 16 ? 'x' : radix == 8 ? 'o' : 0;
    output_radix = output_radix_setting = radix;
}

// Runs after the set command has stored the typed number in input_radix_setting. A refused number
// throws out of the call below, so the message is printed only for a radix that took effect.
void commit_input_radix(bool from_tty)
{
    set_input_radix_value(input_radix_setting);
    if (from_tty)
        describe_radix("Input radix now", input_radix);
}

void commit_output_radix(bool from_tty)
{
    set_output_radix_value(output_radix_setting);
    if (from_tty)
        describe_radix("Output radix now", output_radix);
}

void set_radix_command(std::string_view args, bool from_tty)
{
    // No argument means a return to 10 for both radices; otherwise the argument may be an
    // expression, not just a literal.
    unsigned radix = args.empty() ? 10 : static_cast<unsigned>(parse_and_eval_long(args));
    // The output radix goes first because its check is the narrower one. Whatever passes it is 8,
    // 10 or 16 and so also passes the input check, which means that both radices change or neither
    // does. In the other order, 7 would change the input radix and then fail on the output radix.
    set_output_radix_value(radix);
    set_input_radix_value(radix);
    if (from_tty)
        describe_radix("Input and output radices now", radix);
}

void show_radix_command(std::string_view, bool from_tty)
{
    if (!from_tty)
        return;
    // Reads the radices in force rather than the setting variables. One line is enough when they
    // agree; otherwise each gets its own.
    if (input_radix == output_radix) {
        describe_radix("Input and output radices", input_radix);
    } else {
        describe_radix("Input radix", input_radix);
        describe_radix("Output radix", output_radix);
    }
}

// Reached when "set print" is given without a subcommand it knows, so it changes nothing and lists
// the subcommands instead.
void set_print_command(std::string_view, bool)
{
    unfiltered_puts("\"set print\" must be followed by the name of a print subcommand.\n");
    help_list(setprintlist, "set print ", command_class::none, *std_out_stream);
}

void show_print_command(std::string_view, bool from_tty)
{
    cmd_show_list(showprintlist, from_tty, "");
}

void register_print_prefixes()
{
    add_prefix_cmd("print", command_class::none, set_print_command, "Generic command for setting how things print.",
                   setprintlist, "set print ", false, setlist);
    add_prefix_cmd("print", command_class::none, show_print_command, "Generic command for showing print settings.",
                   showprintlist, "show print ", false, showlist);
    // Makes "p" and "pr" stand for "print" under both "set" and "show", four aliases in all. An
    // alias names its target by text, so "print" is added to both lists first.
    for (command_list* list : {&setlist, &showlist})
        for (std::string_view abbreviation : {"p", "pr"})
            add_alias_cmd(abbreviation, "print", command_class::none, true, *list);
}

void register_print_switches()
{
    struct print_switch {
        std::string_view name;
        // A reference to a field of user_print_settings. The table itself is gone once this
        // function returns, but the field lives as long as the program, so the command can go on
        // writing to it.
        bool& variable;
        command_class category;
        std::string_view set_doc, show_doc;
        const char* show_format;
    };
    constexpr command_class support = command_class::support;
    const print_switch switches[] = {
        {"null-stop", user_print_settings.null_stop, command_class::none,
         "Set printing of char arrays to stop at first null char.",
         "Show printing of char arrays to stop at first null char.",
         "Printing of char arrays to stop at first null char is %s.\n"},
        {"pretty", user_print_settings.pretty_structs, support, "Set prettyprinting of structures.",
         "Show prettyprinting of structures.", "Prettyprinting of structures is %s.\n"},
        {"union", user_print_settings.unions, support, "Set printing of unions interior to structures.",
         "Show printing of unions interior to structures.", "Printing of unions interior to structures is %s.\n"},
        {"array", user_print_settings.pretty_arrays, support, "Set prettyprinting of arrays.",
         "Show prettyprinting of arrays.", "Prettyprinting of arrays is %s.\n"},
        {"address", user_print_settings.addresses, support, "Set printing of addresses.", "Show printing of addresses.",
         "Printing of addresses is %s.\n"},
        {"symbol", user_print_settings.symbols, support, "Set printing of symbol names when printing pointers.",
         "Show printing of symbol names when printing pointers.",
         "Printing of symbols when printing pointers is %s.\n"},
        {"array-indexes", user_print_settings.array_indexes, support, "Set printing of array indexes.",
         "Show printing of array indexes", "Printing of array indexes is %s.\n"},
    };
    // One pass turns each row into a set and show pair. A new on/off setting needs a field in
    // value_print_settings and a row above.
    for (const print_switch& row : switches)
        add_setshow_boolean_cmd(row.variable, {.name = row.name,
                                               .category = row.category,
                                               .lists = print_settings_lists,
                                               .set_doc = row.set_doc,
                                               .show_doc = row.show_doc,
                                               .show_format = row.show_format});
}

void register_print_limits()
{
    // print_generic_string compares its count with this field directly, so a stored 0 would print
    // nothing. "No limit" has to reach the printers as a huge number such as print_unlimited.
    add_setshow_uinteger_cmd(user_print_settings.elements,
                             {.name = "elements",
                              .lists = print_settings_lists,
                              .set_doc = "Set limit on string chars or array elements to print.",
                              .show_doc = "Show limit on string chars or array elements to print.",
                              .help_doc = "\"set print elements 0\" causes there to be no limit.",
                              .show_format = "Limit on string chars or array elements to print is %s.\n"});
    // A run becomes a repeat block when it is longer than this number, not when it equals it: at
    // 10, ten equal characters are written out and eleven are folded.
    add_setshow_uinteger_cmd(user_print_settings.repeats,
                             {.name = "repeats",
                              .lists = print_settings_lists,
                              .set_doc = "Set threshold for repeated print elements.",
                              .show_doc = "Show threshold for repeated print elements.",
                              .help_doc = "\"set print repeats 0\" causes all elements to be individually printed.",
                              .show_format = "Threshold for repeated print elements is %s.\n"});
}

void register_radix_commands()
{
    // Tied to input_radix_setting and not to input_radix, so an unchecked number does not reach
    // the radix in force. commit_input_radix then accepts it or puts the old one back.
    add_setshow_zuinteger_cmd(input_radix_setting, {.name = "input-radix",
                                                    .category = command_class::support,
                                                    .set_doc = "Set default input radix for entering numbers.",
                                                    .show_doc = "Show default input radix for entering numbers.",
                                                    .show_format = "Default input radix for entering numbers is %s.\n",
                                                    .after_set = commit_input_radix});
    add_setshow_zuinteger_cmd(output_radix_setting,
                              {.name = "output-radix",
                               .category = command_class::support,
                               .set_doc = "Set default output radix for printing of values.",
                               .show_doc = "Show default output radix for printing of values.",
                               .show_format = "Default output radix for printing of values is %s.\n",
                               .after_set = commit_output_radix});
    add_cmd("radix", command_class::support, set_radix_command,
            "Set default input and output number radices.\n"
            "Use 'set input-radix' or 'set output-radix' to independently set each.\n"
            "Without an argument, sets both radices back to the default value of 10.",
            setlist);
    add_cmd("radix", command_class::support, show_radix_command,
            "Show the default input and output number radices.\n"
            "Use 'show input-radix' or 'show output-radix' to independently show each.",
            showlist);
}

} // namespace

value_print_settings get_user_print_options()
{
    return user_print_settings;
}

// Changes the layout and nothing else. The field named raw keeps the user's value, so a caller
// that wants to skip the scripting pretty-printers must set it as well.
value_print_settings get_raw_print_options()
{
    value_print_settings settings = user_print_settings;
    settings.pretty_mode = pretty_layout::flat;
    return settings;
}

// Sets the letter for this one print and leaves output_format, which follows the output radix, as
// it was. A format of 0 gives the same settings as get_user_print_options.
value_print_settings get_formatted_print_options(char format)
{
    value_print_settings settings = user_print_settings;
    settings.format = format;
    return settings;
}

void _initialize_valprint()
{
    register_print_prefixes();
    register_print_switches();
    register_print_limits();
    register_radix_commands();
}

} // namespace kiv

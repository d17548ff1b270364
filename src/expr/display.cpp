// Auto-display: expressions that are shown each time the program stops.

#include "arch/kivarch.h"
#include "cli/arguments.h"
#include "cli/command.h"
#include "common/errors.h"
#include "common/observers.h"
#include "common/scope_guard.h"
#include "expr/evaluate.h"
#include "expr/formats.h"
#include "expr/parse.h"
#include "expr/print_commands.h"
#include "frame/frame.h"
#include "symtab/block.h"
#include "symtab/lookup.h"
#include "symtab/objfile.h"
#include "symtab/program_space.h"
#include "symtab/shared_library.h"
#include "target/target.h"
#include "ui/annotate.h"
#include "ui/output.h"
#include "ui/query.h"
#include "value/print_settings.h"
#include "value/scalars.h"

#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace kiv {

namespace {

// Keeps a numbered list of expressions and shows the enabled ones on request, newest first. A
// record holds its source text for good and its parsed form as a cache, which is dropped when a
// library it uses is unloaded or the architecture changes, and rebuilt at the next showing. A
// parse that fails then disables the display but keeps it in the list. The commands add, delete,
// enable and list records, while do_displays works on its own copy of the list, because evaluating
// an expression can change the real one.
struct display_record {
    int number = 0;
    std::string text;
    format_spec format;
    program_space* pspace = nullptr;
    bool enabled = true;

    // Both are null when the text must be parsed again.
    std::shared_ptr<expression> exp;
    // Can also be null beside a parsed expression, when that depends on no block; such a display
    // counts as in scope everywhere.
    const block* scope = nullptr;

    // A size letter is what marks a display as one that examines memory, so display_command has to
    // set one for formats that need it.
    bool examines_memory() const { return format.size_letter != 0; }
    bool in_scope() const { return !scope || block_contained_in(get_selected_block(), scope); }

    void parse()
    {
        // If parsing throws, neither field has been touched, and a record without an expression
        // stays that way.
        exp = parse_expression(text);
        scope = exp->innermost_block;
    }

    void forget_parse()
    {
        // Both go together: the block belongs to the same symbols as the expression and must not
        // outlive them here.
        exp.reset();
        scope = nullptr;
    }
};

// By number, newest first, so that one is found and deleted at once among thousands. Showing a display can call into
// the program, and anything can happen there: so whoever shows one holds on to the record and its expression.
std::map<int, std::shared_ptr<display_record>, std::greater<>> display_chain;
// The last number given out. It isn't lowered when displays are deleted, so a number is not used
// twice.
int display_counter = 0;
// The display being shown, or -1 for none; display_disable_current uses it to find the one to
// stop.
int current_display_number = -1;

display_record* find_display(longest number)
{
    // The range is checked before the cast, since a large number could otherwise be cut down to
    // the number of an existing display.
    if (number >= 1 && number <= display_counter)
        if (auto found = display_chain.find(static_cast<int>(number)); found != display_chain.end())
            return found->second.get();
    unfiltered_printf("No display number %d.\n", number);
    return nullptr;
}

bool ensure_parsed(display_record& display)
{
    // Registers are looked up in the expression's own architecture.
    if (display.exp && display.exp->arch != get_current_arch())
        display.forget_parse();
    // A text that no longer parses turns its display off, so the warning doesn't come back at
    // every stop. Enabling it again leads to a new attempt, as the expression is still null.
    try {
        if (!display.exp)
            display.parse();
    } catch (const exception& failure) {
        display.enabled = false;
        report_warning("Unable to display \"%s\": %s", display.text, failure.message);
    }
    return display.enabled;
}

void print_expression_text(const display_record& display)
{
    annotate_display_expression();
    filtered_puts(display.text);
    annotate_display_expression_end();
}

void show_examination(const display_record& display, expression& exp)
{
    const format_spec& format = display.format;
    // A count of 1 is left out: three words in hexadecimal are headed "x/3xw", a single one
    // "x/xw". Instructions and strings show no size letter, although the record holds 'b' for
    // them.
    filtered_printf("x/%s%c", format.count != 1 ? std::to_string(format.count) : "", format.format_letter);
    if (format.format_letter != 'i' && format.format_letter != 's')
        filtered_putchar(format.size_letter);
    filtered_puts(" ");
    print_expression_text(display);
    // Several units, or an instruction, start on a line of their own; a single other unit follows
    // the expression on the same line.
    filtered_puts(format.count != 1 || format.format_letter == 'i' ? "\n" : "  ");
    annotate_display_value();
    // An error in evaluating or reading memory is printed in place of the value, so the displays
    // after this one still get their turn.
    try {
        // The value of the expression is used as the address to examine. For instructions, the
        // bits that aren't part of the address are removed first.
        core_addr address = value_as_address(evaluate_expression(exp));
        do_examine(format, exp.arch,
                   format.format_letter == 'i' ? kivarch_addr_bits_remove(exp.arch, address) : address);
    } catch (const error_exception& failure) {
        filtered_printf("<error: %s>\n", failure.message);
    }
}

void show_value(const display_record& display, expression& exp)
{
    if (display.format.format_letter)
        filtered_printf("/%c ", display.format.format_letter);
    print_expression_text(display);
    filtered_puts(" = ");
    annotate_display_expression();
    try {
        print_formatted(evaluate_expression(exp), 0, settings_for_format(display.format), *std_out_stream);
    } catch (const error_exception& failure) {
        filtered_printf("<error: %s>", failure.message);
    }
    filtered_puts("\n");
}

void display_print_one(display_record& display)
{
    // ensure_parsed comes before the scope test because a forgotten parse has a null scope, which
    // would pass as in scope.
    if (!display.enabled || !ensure_parsed(display))
        return;
    // The program space matters only for an expression tied to a block; one without a scope is
    // shown in whichever space is current.
    if (display.scope && (display.pspace != current_program_space || !display.in_scope()))
        return;

    // Put back on every way out, exceptions included, so an outer showing gets its own number
    // again.
    scoped_restore showing(current_display_number, display.number);
    // A library unloaded during evaluation can make the record forget its expression. This second
    // owner keeps it alive until the showing ends.
    std::shared_ptr<expression> exp = display.exp;
    annotate_display_begin();
    filtered_printf("%d", display.number);
    annotate_display_number_end();
    filtered_puts(": ");
    annotate_display_format();
    (display.examines_memory() ? show_examination : show_value)(display, *exp);
    annotate_display_end();
    std_out_stream->flush();
}

void display_command(std::string_view args, bool from_tty)
{
    if (args.empty()) {
        do_displays();
        return;
    }
    format_spec format = consume_prefix(args, "/") ? decode_format(args, 0, 0) : format_spec{};
    // A size alone, as in "/w", is taken as hexadecimal.
    if (format.size_letter && !format.format_letter)
        format.format_letter = 'x';
    // Both formats read memory even when no size was given. Without a size letter here,
    // examines_memory would be false and the expression's value would be printed instead.
    if (format.format_letter == 'i' || format.format_letter == 's')
        format.size_letter = 'b';

    auto display = std::make_shared<display_record>(
        display_record{.text = std::string(args), .format = format, .pspace = current_program_space});
    // Parsed before it is numbered and listed: an expression with an error leaves this command by
    // an exception, with no number used up and nothing added.
    display->parse();
    display->number = ++display_counter;
    display_chain.emplace(display->number, display);
    // Repeating the command with an empty line would add the same display again.
    cancel_command_repeat();
    if (from_tty && target_has_execution_current_thread())
        display_print_one(*display);
}

// Each word is taken in turn: one that is no number is warned about and passed over, and the others are acted on.
void display_for_each_number(std::string_view args, function_ref<void(display_record&)> action)
{
    if (args.empty())
        error_missing_argument("one or more display numbers");
    for (number_range numbers(args, display_counter); !numbers.finished(); check_quit()) {
        // Saved before next() moves on, so that the warning can quote the text that was no number.
        std::string_view rest = numbers.rest();
        const longest number = numbers.next();
        // Zero stands for a word that couldn't be read. A run of numbers that next() passes in one
        // step gets a single message and no lookup. Each remaining number is looked up afresh, so
        // the action may delete its record without upsetting the loop.
        if (number == 0)
            report_warning("bad display number at or near '%s'", rest);
        else if (numbers.run_end() != number)
            unfiltered_printf("No display numbers %d-%d.\n", number, numbers.run_end());
        else if (display_record* display = find_display(number))
            action(*display);
    }
}

void delete_display(display_record& display)
{
    // The reference may be dead after this, so callers must not use the record again. One that is
    // being shown by do_displays survives through the copy held there.
    display_chain.erase(display.number);
}

void undisplay_command(std::string_view args, bool)
{
    // Only deleting everything asks for confirmation; displays given by number are deleted at
    // once.
    if (!args.empty())
        display_for_each_number(args, delete_display);
    else if (query_user("Delete all auto-display expressions? "))
        display_delete_all();
    cancel_command_repeat();
}

void display_set_enabled_by_numbers(std::string_view args, bool enabled)
{
    // Only the flag changes. The parsed expression is kept, and parsing or evaluation waits until
    // the display is next shown.
    if (args.empty())
        for (const auto& [number, display] : display_chain)
            display->enabled = enabled;
    else
        display_for_each_number(args, [enabled](display_record& display) { display.enabled = enabled; });
}

void enable_display_command(std::string_view args, bool)
{
    display_set_enabled_by_numbers(args, true);
}

void disable_display_command(std::string_view args, bool)
{
    display_set_enabled_by_numbers(args, false);
}

void info_display_command(std::string_view, bool)
{
    if (display_chain.empty())
        unfiltered_puts("There are no auto-display expressions now.\n");
    else
        filtered_puts("Auto-display expressions now in effect:\nNum Enb Expression\n");
    for (const auto& [number, display] : display_chain) {
        const format_spec& format = display->format;
        filtered_printf("%d:   %c  ", display->number, display->enabled ? 'y' : 'n');
        // Here the count is printed even when it is 1, and the size comes before the format:
        // "/3wx", or "/1bi" for a single instruction.
        if (format.size_letter)
            filtered_printf("/%d%c%c ", format.count, format.size_letter, format.format_letter);
        else if (format.format_letter)
            filtered_printf("/%c ", format.format_letter);
        // Judged against the block selected now. A display whose parse was forgotten has no scope
        // and so gets no remark.
        filtered_printf("%s%s\n", display->text,
                        display->in_scope() ? "" : " (cannot be evaluated in the current context)");
    }
}

void clear_dangling_display_expressions(so_list* library)
{
    // A library without an object file has no symbols that a display could refer to.
    objfile* file = library->objfile;
    if (!file)
        return;
    // If the file holds separate debug information, the object file it belongs to is the one to
    // compare with.
    if (file->separate_debug_objfile_backlink)
        file = file->separate_debug_objfile_backlink;
    // Displays of other program spaces are left alone. Either the scope or the expression itself
    // may refer to the file; in both cases only the parse is dropped, and the text is parsed again
    // at the next showing.
    for (const auto& [number, display] : display_chain)
        if (display->pspace == library->pspace && display->exp &&
            ((display->scope && lookup_objfile_from_block(display->scope) == file) ||
             exp_uses_objfile(*display->exp, file)))
            display->forget_parse();
}

std::string display_command_doc(std::string_view summary, std::string_view purpose, std::string_view verb,
                                std::string_view note = {})
{
    // The note is followed directly by the last sentence, so one that is given must end with its
    // own newline.
    return string_printf("%s some expressions to be displayed when program stops.\n"
                         "Arguments are the code numbers of the expressions to %s displaying.\n"
                         "No argument means %s all automatic-display expressions.\n"
                         "%sDo \"info display\" to see current list of code numbers.",
                         summary, purpose, verb, note);
}

} // namespace

void do_displays()
{
    // Walking display_chain itself would break if a shown expression led to its deletion. With
    // shared owners, a display deleted midway stays valid and is still shown in this round.
    std::vector<std::shared_ptr<display_record>> showing;
    showing.reserve(display_chain.size());
    for (const auto& [number, display] : display_chain)
        showing.push_back(display);
    for (const auto& display : showing)
        display_print_one(*display);
}

void display_disable_current()
{
    if (current_display_number < 0)
        return;
    // The display may have been deleted while it was being shown; then find_display says so and
    // there is nothing to disable.
    if (display_record* display = find_display(current_display_number))
        display->enabled = false;
    unfiltered_fprintf(*std_err_stream, "Disabling display %d to avoid infinite recursion.\n", current_display_number);
    // A second call during the same showing returns at once. When that showing ends, its
    // scoped_restore puts back the number from before it.
    current_display_number = -1;
}

void display_delete_all()
{
    // The counter keeps its value, so the next display continues the numbering.
    display_chain.clear();
}

void _initialize_display()
{
    // Has to be attached for the cached expressions to be dropped before they refer to symbols
    // that are gone.
    observer_attach_solib_unloaded(clear_dangling_display_expressions);

    add_top_command("display", command_class::data, display_command,
                    "Print value of expression EXP each time the program stops.\n"
                    "/FMT may be used before EXP as in the \"print\" command.\n"
                    "/FMT \"i\" or \"s\" or including a size-letter is allowed,\n"
                    "as in the \"x\" command, and then EXP is used to get the address to examine\n"
                    "and examining is done as in the \"x\" command.\n\n"
                    "With no argument, display all currently requested auto-display expressions.\n"
                    "Use \"undisplay\" to cancel display requests previously made.");
    add_top_command(
        "undisplay", command_class::data, undisplay_command,
        display_command_doc("Cancel", "stop", "cancel", "\"delete display\" has the same effect as this command.\n"));
    add_cmd("display", command_class::data, undisplay_command, display_command_doc("Cancel", "stop", "cancel"),
            deletelist);
    add_cmd("display", command_class::data, enable_display_command, display_command_doc("Enable", "resume", "enable"),
            enablelist);
    add_cmd("display", command_class::data, disable_display_command, display_command_doc("Disable", "stop", "disable"),
            disablelist);
    add_info_command("display", info_display_command, "Expressions to display when program stops, with code numbers.");
}

} // namespace kiv

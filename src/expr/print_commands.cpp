// The commands print, inspect, call and output, and "set" with an expression.

#include "expr/print_commands.h"

#include "cli/command.h"
#include "cli/completer.h"
#include "common/errors.h"
#include "common/options.h"
#include "expr/evaluate.h"
#include "expr/formats.h"
#include "expr/parse.h"
#include "ui/annotate.h"
#include "ui/output.h"
#include "utility/text.h"
#include "value/history.h"
#include "value/print_settings.h"
#include "value/type_lookup.h"
#include "value/value_annotations.h"

namespace kiv {

namespace {

// The "/FMT" of a command that prints one value.
format_spec take_value_format(std::string_view& args, char default_format, std::string_view command)
{
    format_spec format = decode_format(args, default_format, 0);
    if (format.size_letter)
        throw_formatted_error("Size letters are meaningless in \"%s\" command.", command);
    if (format.count != 1)
        throw_formatted_error("Item count other than 1 is meaningless in \"%s\" command.", command);
    if (format.format_letter == 'i')
        throw_formatted_error("Format letter \"%c\" is meaningless in \"%s\" command.", format.format_letter, command);
    return format;
}

struct print_variant {
    bool inspect = false; // the value goes to a window of the front end
    bool print_void = true;
};

void print_command_1(std::string_view args, print_variant variant)
{
    format_spec format;
    if (consume_prefix(args, "/")) {
        format = take_value_format(args, last_format_letter, "print");
        last_format_letter = format.format_letter;
    }
    value* result = args.empty() ? access_value_history(0) : parse_and_eval(args);
    if (!variant.print_void && check_typedef(value_type(result))->code() == TYPE_CODE_VOID)
        return;

    int number = record_latest_value(result);
    annotate_value_history_begin(number, value_type(result));
    if (variant.inspect)
        unfiltered_printf("\031(kiv-makebuffer \"%s\"  %d '(\"", args, number);
    else
        filtered_printf("$%d = ", number);
    annotate_value_history_value();

    value_print_settings settings = settings_for_format(format);
    settings.inspect = variant.inspect;
    print_formatted(result, 0, settings, *std_out_stream);
    filtered_puts("\n");
    annotate_value_history_end();
    if (variant.inspect)
        unfiltered_puts("\") )\030");
}

void print_command(std::string_view args, bool)
{
    print_command_1(args, {});
}

void inspect_command(std::string_view args, bool)
{
    print_command_1(args, {.inspect = epoch_output});
}

void call_command(std::string_view args, bool)
{
    print_command_1(args, {.print_void = false});
}

bool may_assign(exp_opcode op)
{
    return op == BINOP_ASSIGN || op == BINOP_ASSIGN_MODIFY || op == BINOP_COMMA || op == UNOP_PREINCREMENT ||
           op == UNOP_POSTINCREMENT || op == UNOP_PREDECREMENT || op == UNOP_POSTDECREMENT;
}

void set_expression_command(std::string_view args, bool)
{
    expression_ptr exp = parse_expression(args);
    if (!may_assign(exp->opcode_at(0)))
        report_warning("Expression is not an assignment (and might have no effect)");
    evaluate_expression(*exp);
}

void register_assignment_commands()
{
    const std::string assignment = "Evaluate expression EXP and assign result to variable VAR, using assignment\n"
                                   "syntax appropriate for the current language (VAR = EXP or VAR := EXP for\n"
                                   "example).  VAR may be a debugger \"convenience\" variable (names starting\n"
                                   "with $), a register (a few standard names starting with $), or an actual\n"
                                   "variable in the program being debugged.  EXP is any valid expression.\n";
    const std::string set_doc = assignment +
                                "Use \"set variable\" for variables with names identical to set subcommands.\n\n"
                                "With a subcommand, this command modifies parts of the kiv environment.\n"
                                "You can see these environment settings with the \"show\" command.";
    add_prefix_cmd("set", command_class::data, set_expression_command, set_doc, setlist, "set ", true, cmdlist);
    if (dbx_compat)
        add_top_command("assign", command_class::data, set_expression_command, set_doc);
    add_cmd("variable", command_class::data, set_expression_command,
            assignment + "This may usually be abbreviated to simply \"set\".", setlist);
}

void add_expression_command(std::string_view name, command_handler handler, std::string_view doc)
{
    set_cmd_completer(add_top_command(name, command_class::data, handler, doc), expression_or_location_completer);
}

} // namespace

void output_command(std::string_view args, bool)
{
    format_spec format = consume_prefix(args, "/") ? take_value_format(args, 0, "output") : format_spec{};
    value* result = parse_and_eval(args);
    annotate_value_begin(value_type(result));
    print_formatted(result, 0, settings_for_format(format), *std_out_stream);
    annotate_value_end();
    set_wrap_point("");
    std_out_stream->flush();
}

void _initialize_printcmd()
{
    add_expression_command("print", print_command,
                           "Print value of expression EXP.\n"
                           "Variables accessible are those of the lexical environment of the selected\n"
                           "stack frame, plus all those whose scope is global or an entire file.\n\n"
                           "$NUM gets previous value number NUM.  $ and $$ are the last two values.\n"
                           "$$NUM refers to NUM'th value back from the last one.\n"
                           "Names starting with $ refer to registers (with the values they would have\n"
                           "if the program were to return to the stack frame now selected, restoring\n"
                           "all registers saved by frames farther in) or else to debugger\n"
                           "\"convenience\" variables (any such name not a known register).\n"
                           "Use assignment expressions to give values to convenience variables.\n\n"
                           "{TYPE}ADREXP refers to a datum of data type TYPE, located at address ADREXP.\n"
                           "@ is a binary operator for treating consecutive data objects\n"
                           "anywhere in memory as an array.  FOO@NUM gives an array whose first\n"
                           "element is FOO, whose second element is stored in the space following\n"
                           "where FOO is stored, etc.  FOO must be an expression whose value\n"
                           "resides in memory.\n\n"
                           "EXP may be preceded with /FMT, where FMT is a format letter\n"
                           "but no count or size letter (see \"x\" command).");
    add_top_alias("p", "print", command_class::data, true);
    add_expression_command("inspect", inspect_command,
                           "Same as \"print\" command, except that if you are running in the epoch\n"
                           "environment, the value is printed in its own window.");
    add_expression_command("call", call_command,
                           "Call a function in the program.\n"
                           "The argument is the function name and arguments, in the notation of the\n"
                           "current working language.  The result is printed and saved in the value\n"
                           "history, if it is not void.");
    add_top_command("output", command_class::data, output_command,
                    "Like \"print\" but don't put in value history and don't print newline.\n"
                    "This is useful in user-defined commands.");
    register_assignment_commands();
}

} // namespace kiv

// "maint agent", "maint agent-eval" and "maint agent-printf": the bytecode that an expression becomes.
#include "arch/kivarch.h"
#include "cli/command.h"
#include "common/errors.h"
#include "common/printf_format.h"
#include "expr/parse.h"
#include "frame/frame.h"
#include "symtab/block.h"
#include "symtab/location.h"
#include "symtab/overlay.h"
#include "trace/actions.h"
#include "trace/agent_expr.h"
#include "ui/ui_file.h"
#include "utility/text.h"

namespace kiv {

namespace {

// Turns an expression typed by the user into agent bytecode and prints the listing, so that the
// compiler's output can be read. The two translating commands share one path: check the text, take
// the address from -at or from the selected frame, parse the expression there, compile it for
// collection or for evaluation, then analyse and print it. The printf command cuts out the quoted
// format and the arguments itself and compiles them into a single piece of bytecode. Parsing
// consumes a text view from its front, so a later step starts where the earlier one stopped.
constexpr std::size_t most_printf_arguments = 100;

void check_agent_translation_allowed(std::string_view text)
{
    if (overlay_debugging != overlay_off)
        throw_formatted_error("KIV can't do agent expression translation with overlays.");
    if (text.empty())
        throw_formatted_error("Argument required (expression to translate).");
}

void show_bytecode(agent_expr& x)
{
    agent_expr_analyse(x);
    agent_expr_print(*std_out_stream, x);
}

// `text` is this function's own view, so parsing here does not move the caller's, and several
// places can be given the same expression in turn. The block at `pc` decides which variables the
// names mean.
void agent_eval_one(std::string_view text, bool evaluate, core_addr pc)
{
    kivarch* arch = get_current_arch();
    if (evaluate) {
        const expression_ptr parsed = parse_expression_at(text, pc, block_for_pc(pc), false);
        agent_expr_ptr x = compile_eval_expression(pc, *parsed);
        return show_bytecode(*x);
    }
    // The limit is shared state that the option parser may set. Without the reset, a string limit
    // from an earlier expression would still apply to one that has no options.
    string_collect_limit = 0;
    text = parse_collect_options_if_any(text);
    if (text == "$_ret") {
        agent_expr_ptr x = compile_trace_return_address(pc, arch);
        return show_bytecode(*x);
    }
    const expression_ptr parsed = parse_expression_at(text, pc, block_for_pc(pc), false);
    agent_expr_ptr x = compile_trace_expression(pc, *parsed);
    show_bytecode(*x);
}

// The word must end at a blank or at the end of the text: "-at foo" and a bare "-at" match,
// "-attr" does not.
bool starts_with_word(std::string_view text, std::string_view word)
{
    return text.starts_with(word) && (text.size() == word.size() || is_blank(text[word.size()]));
}

void agent_command_common(std::string_view text, bool evaluate)
{
    cancel_command_repeat();
    check_agent_translation_allowed(text);
    if (!starts_with_word(text, "-at")) {
        agent_eval_one(text, evaluate, get_frame_pc(get_selected_frame()));
        return;
    }
    text = skip_blanks(text.substr(3));
    // Decoding moves `text` past the location: "-at foo, x + 1" leaves ", x + 1". The comma is
    // then dropped when present, and the rest is the expression.
    const std::vector<sal_record> places = decode_line_1(text, DECODE_LINE_FIRST_LINE, nullptr, 0);
    text = skip_blanks(text);
    if (text.starts_with(','))
        text = skip_blanks(text.substr(1));
    // One location can stand for several addresses, and a variable may live elsewhere at each, so
    // each place gets its own translation.
    for (const sal_record& place : places)
        agent_eval_one(text, evaluate, place.pc);
}

void maint_agent_command(std::string_view args, bool)
{
    agent_command_common(args, false);
}

void maint_agent_eval_command(std::string_view args, bool)
{
    agent_command_common(args, true);
}

void maint_agent_printf_command(std::string_view args, bool)
{
    cancel_command_repeat();
    frame_record* frame = get_selected_frame();
    check_agent_translation_allowed(args);

    std::string_view text = skip_blanks(args);
    if (!text.starts_with('"'))
        throw_formatted_error("Must start with a format string.");
    text.remove_prefix(1);
    const std::string_view format_start = text;
    // Called to find the closing quote, as its result is not kept. For `%d", x` it leaves `", x`,
    // and the lengths 6 and 4 give a format of 2 characters, `%d`.
    split_format_string(text);
    const std::string_view format = format_start.substr(0, format_start.size() - text.size());
    if (!text.starts_with('"'))
        throw_formatted_error("Bad format string, non-terminated '\"'.");
    text = skip_blanks(text.substr(1));
    if (!text.empty() && text.front() != ',')
        throw_formatted_error("Invalid argument syntax");
    if (!text.empty())
        text = skip_blanks(text.substr(1));

    // Owns the expressions until the bytecode is made. The raw pointers beside it point at the
    // expressions and not at vector slots, so growth of the vector does not disturb them.
    std::vector<expression_ptr> owned;
    std::vector<const expression*> arguments;
    while (!text.empty()) {
        if (owned.size() == most_printf_arguments)
            throw_formatted_error("Too many arguments for agent printf (at most %d).", most_printf_arguments);
        // The last argument makes the parser stop at a comma, so that each pass takes one argument
        // and leaves the separator for the lines below.
        owned.push_back(parse_expression_at(text, 0, nullptr, true));
        arguments.push_back(owned.back().get());
        text = skip_blanks(text);
        if (text.starts_with(','))
            text = skip_blanks(text.substr(1));
    }
    const core_addr pc = get_frame_pc(frame);
    agent_expr_ptr x = gen_printf_bytecode(pc, get_current_arch(), format, arguments);
    show_bytecode(*x);
}

} // namespace

void _initialize_ax_kiv()
{
    add_cmd("agent", command_class::internals, maint_agent_command,
            "Translate an expression into remote agent bytecode for tracing.\n"
            "Usage: maint agent [-at location,] EXPRESSION\n"
            "If -at is given, generate remote agent bytecode for this location.\n"
            "If not, generate remote agent bytecode for current frame pc address.",
            maintenancelist);
    add_cmd("agent-eval", command_class::internals, maint_agent_eval_command,
            "Translate an expression into remote agent bytecode for evaluation.\n"
            "Usage: maint agent-eval [-at location,] EXPRESSION\n"
            "If -at is given, generate remote agent bytecode for this location.\n"
            "If not, generate remote agent bytecode for current frame pc address.",
            maintenancelist);
    add_cmd("agent-printf", command_class::internals, maint_agent_printf_command,
            "Translate an expression into remote agent bytecode for evaluation and display the bytecodes.",
            maintenancelist);
}

} // namespace kiv

// Running a language's grammar over a text, and turning what it built from postfix into prefix order.

#include "expr/parse.h"

#include "arch/kivarch.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "expr/builder.h"
#include "expr/evaluate.h"
#include "frame/frame.h"
#include "lang/language.h"
#include "symtab/block.h"
#include "symtab/source_listing.h"
#include "symtab/source_position.h"
#include "symtab/symbol.h"
#include "symtab/symtab.h"
#include "ui/ui_file.h"

#include <algorithm>

namespace kiv {

expression_parser_state parser_state;
bool parser_debug = false;

namespace {

int expression_debug = 0;

// Reorders the last whole subexpression, dropping whatever an unfinished parse left before it. Returns where the group
// that began at `marked` now begins, or -1.
//
// The groups are taken from the end. A group moves to the start of its subexpression, and everything in there moves up
// to make room: so its new place is that start plus the lengths of the groups that enclose it.
int prefixify_expression(expression& exp, int marked)
{
    struct open_group {
        int start;
        int length;
        int operands_left;
    };
    const int first = exp.size() - length_of_subexp(exp, exp.size());
    std::vector<exp_element> prefix(exp.size() - first);
    std::vector<open_group> open;
    int enclosing_length = 0, marked_now = -1;

    for (int end = exp.size(); end > first;) {
        operator_size size = operator_length(exp, end);
        end -= size.length;
        if (!open.empty())
            --open.back().operands_left;
        open.push_back({end, size.length, size.operands});
        enclosing_length += size.length;

        for (; !open.empty() && open.back().operands_left == 0; open.pop_back()) {
            const open_group& done = open.back();
            enclosing_length -= done.length;
            int place = end - first + enclosing_length;
            std::copy_n(&exp.elements[done.start], done.length, &prefix[place]);
            if (done.start == marked)
                marked_now = place;
        }
    }
    exp.elements = std::move(prefix);
    return marked_now;
}

void choose_context(core_addr pc, const block* scope)
{
    if (!scope) {
        scope = get_selected_block();
        pc = scope ? get_frame_address_in_block(get_selected_frame()) : 0;
    }
    if (!scope)
        if (const symtab* source = current_source_sal().symtab)
            scope = source->blockvector->static_block();
    parser_state.context_block = scope;
    parser_state.context_pc = scope && pc == 0 ? scope->start : pc;
}

// A breakpoint's condition is in the language of its function, wherever the program happens to be stopped.
const language_record* language_of_context()
{
    const block* scope = parser_state.context_block;
    if (language_mode == selection_mode::automatic && scope)
        if (const symbol* function = block_containing_noninlined_function(scope))
            if (const language_record* own = language_record_by_number(function->language);
                own && own->la_number != language_number::unknown)
                return own;
    return current_language;
}

void run_grammar(const language_record* language)
{
    try {
        if (language->la_parser() != 0)
            language->la_parse_error({});
    } catch (const error_exception&) {
        if (!parser_state.completion_mode)
            throw;
    }
}

struct parsed_text {
    expression_ptr exp;
    int marked_position; // of the member access being completed, or -1
};

parsed_text parse_exp_in_context(std::string_view& text, core_addr pc, const block* scope, bool comma_terminates,
                                 bool completion_mode)
{
    if (text.empty())
        error_missing_argument("expression to compute");
    parser_state = {.input_pointer = text, .comma_terminates = comma_terminates, .completion_mode = completion_mode};
    choose_context(pc, scope);
    const language_record* language = language_of_context();
    begin_expression(language, get_current_arch());
    run_grammar(language);

    expression_ptr exp = std::move(parser_state.expression_out);
    if (expression_debug)
        dump_raw_expression(*exp, parser_state.holds_host_address, *std_log_stream, "before conversion to prefix form");
    int marked = prefixify_expression(*exp, parser_state.last_struct_position);
    language->la_post_parser(*exp, false);
    if (expression_debug)
        dump_prefix_expression(*exp, *std_log_stream);
    text = parser_state.input_pointer;
    return {std::move(exp), marked};
}

} // namespace

void begin_expression(const language_record* language, kivarch* arch)
{
    parser_state.expression_out = std::make_unique<expression>(expression{language, arch, {}});
}

expression_ptr finish_expression()
{
    expression_ptr exp = std::move(parser_state.expression_out);
    prefixify_expression(*exp, -1);
    return exp;
}

void expression::note_innermost_block(const block* scope)
{
    if (!innermost_block || block_contained_in(scope, innermost_block))
        innermost_block = scope;
}

void note_innermost_block(const block* scope)
{
    parser_state.expression_out->note_innermost_block(scope);
}

void clear_parser_context_block()
{
    parser_state.context_block = nullptr;
}

expression_ptr parse_expression_at(std::string_view& text, core_addr pc, const block* scope, bool comma_terminates)
{
    return parse_exp_in_context(text, pc, scope, comma_terminates, false).exp;
}

expression_ptr parse_expression(std::string_view text)
{
    expression_ptr exp = parse_expression_at(text, 0, nullptr, false);
    if (!text.empty())
        throw_formatted_error("Junk after end of expression.");
    return exp;
}

std::optional<member_completion> parse_expression_for_completion(std::string_view text)
{
    parsed_text parsed = parse_exp_in_context(text, 0, nullptr, false, true);
    int position = parsed.marked_position;
    std::optional<std::string_view> prefix = position < 0 ? std::nullopt : extract_member_name(*parsed.exp, position);
    if (!prefix)
        return std::nullopt;
    return member_completion{value_type(evaluate_subexpression_type(*parsed.exp, position)), std::string(*prefix)};
}

void _initialize_parse()
{
    add_setshow_zinteger_cmd(expression_debug,
                             {.name = "expression",
                              .category = command_class::internals,
                              .lists = debug_settings,
                              .set_doc = "Set expression debugging.",
                              .show_doc = "Show expression debugging.",
                              .help_doc = "When non-zero, the internal form of each expression is printed.",
                              .show_format = "Expression debugging is %s.\n"});
    add_setshow_boolean_cmd(parser_debug, {.name = "parser",
                                           .category = command_class::internals,
                                           .lists = debug_settings,
                                           .set_doc = "Set parser debugging.",
                                           .show_doc = "Show parser debugging.",
                                           .help_doc = "When non-zero, expression parser tracing will be enabled.",
                                           .show_format = "Parser debugging is %s.\n"});
}

} // namespace kiv

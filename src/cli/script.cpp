// Executing bodies of command lines.
#include "cli/script.h"

#include "cli/execute.h"
#include "cli/script_language.h"
#include "cli/trace.h"
#include "cli/user_command.h"
#include "common/errors.h"
#include "common/observers.h"
#include "common/options.h"
#include "common/scope_guard.h"
#include "expr/evaluate.h"
#include "expr/parse.h"
#include "value/arithmetic.h"

namespace kiv {
namespace {

unsigned symbol_changes = 0;

bool holds(expression& condition)
{
    scoped_value_mark temporaries;
    return value_is_true(evaluate_expression(condition));
}

// Stops at the first line that does not simply hand over to the next.
control_result execute_body(const command_lines& body)
{
    scoped_restore nest(command_nest_depth, command_nest_depth + 1);
    for (const command_line& node : body)
        if (const control_result result = execute_control_command(node); result != control_result::next)
            return result;
    return control_result::next;
}

control_result execute_while(const command_line& node)
{
    // The condition is parsed once, so that its names keep their meaning as the program moves on; but it must not
    // outlive the symbols that it was parsed with.
    const std::string text = insert_args(node.line);
    expression_ptr condition;
    for (unsigned parsed_in = 0;;) {
        check_quit();
        if (!condition || parsed_in != symbol_changes) {
            condition = parse_expression(text);
            parsed_in = symbol_changes;
        }
        if (!holds(*condition))
            return control_result::next;
        const control_result result = execute_body(node.body);
        if (result == control_result::invalid)
            return result;
        if (result == control_result::loop_break)
            return control_result::next;
    }
}

control_result execute_if(const command_line& node)
{
    if (holds(*parse_expression(insert_args(node.line))))
        return execute_body(node.body);
    return node.else_body ? execute_body(*node.else_body) : control_result::next;
}

void execute_typed_control_command(control_kind kind, std::string_view args)
{
    if (const std::optional<command_line> node = read_typed_control_command(kind, args)) {
        scoped_restore wait_for_program(interp_async_mode, false);
        execute_control_command_quietly(*node);
    }
}

} // namespace

control_result execute_control_command(const command_line& node)
{
    using enum control_kind;
    if (node.kind == loop_break || node.kind == loop_continue || node.kind == while_loop || node.kind == if_else)
        print_command_trace(command_line_text(node));
    return execute_control_command_quietly(node);
}

control_result execute_control_command_quietly(const command_line& node)
{
    switch (node.kind) {
    case control_kind::simple: execute_command_line(insert_args(node.line), false); return control_result::next;
    case control_kind::loop_break: return control_result::loop_break;
    case control_kind::loop_continue: return control_result::loop_continue;
    case control_kind::while_loop: return execute_while(node);
    case control_kind::if_else: return execute_if(node);
    case control_kind::commands: execute_commands_control(insert_args(node.line), node); return control_result::next;
    case control_kind::python: python_language().eval_from_control_command(node); return control_result::next;
    case control_kind::while_stepping: break;
    }
    report_warning("Invalid control type in canned commands structure.");
    return control_result::invalid;
}

void while_command(std::string_view args, bool)
{
    execute_typed_control_command(control_kind::while_loop, args);
}

void if_command(std::string_view args, bool)
{
    execute_typed_control_command(control_kind::if_else, args);
}

void _initialize_script()
{
    observer_attach_new_objfile([](objfile*) { ++symbol_changes; });
}

} // namespace kiv

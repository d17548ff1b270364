// Reading bodies of command lines, and printing them back.
#include "cli/script.h"

#include "cli/command.h"
#include "cli/input.h"
#include "common/errors.h"
#include "common/scope_guard.h"
#include "top/interpreter.h"
#include "ui/output.h"
#include "ui/ui_out.h"
#include "utility/text.h"

namespace kiv {
namespace {

using enum control_kind;

constexpr int deepest_nesting = 253;

// How many bodies are open around the line being read.
int control_level = 0;

bool opens_body(control_kind kind)
{
    return kind != simple && kind != loop_break && kind != loop_continue;
}

// A keyword counts only as a whole word: "wsize" and "iffy" may be user-defined commands.
bool consume_keyword(std::string_view& text, std::string_view keyword)
{
    const char next = char_at(text, keyword.size());
    if (is_alnum(next) || next == '_' || !consume_prefix(text, keyword))
        return false;
    text = skip_spaces(text);
    return true;
}

command_line classify_script_line(std::string_view text)
{
    std::string_view rest = text;
    for (std::string_view keyword : {"while-stepping", "stepping", "ws"})
        if (consume_keyword(rest, keyword))
            return {while_stepping, std::string(text)};
    if (text != "while" && consume_keyword(rest, "while"))
        return {while_loop, std::string(rest)};
    if (text != "if" && consume_keyword(rest, "if"))
        return {if_else, std::string(rest)};
    if (consume_keyword(rest, "commands"))
        return {commands, std::string(rest)};
    if (text == "python")
        return {python};
    if (text == "loop_break")
        return {loop_break};
    if (text == "loop_continue")
        return {loop_continue};
    return {simple, std::string(text)};
}

class body_reader {
public:
    body_reader(script_line_reader next_line, script_line_validator validator)
        : next_line_(next_line), validator_(validator)
    {}

    // These tell whether what they read was well formed.

    bool read_to_end(command_lines& lines, bool parse_commands) { return read(lines, parse_commands) == ending::end; }

    bool read_control_body(command_line& node)
    {
        scoped_restore nest(control_level, control_level + 1);
        if (control_level > deepest_nesting)
            throw_formatted_error("Control nesting too deep!");
        const ending first = read(node.body, node.kind != python);
        if (first == ending::else_line && node.kind == if_else)
            return read_to_end(node.else_body.emplace(), true);
        return first == ending::end;
    }

private:
    enum class ending { end, else_line, invalid };

    ending read(command_lines& lines, bool parse_commands)
    {
        // An empty line in a body must not stand for the command that asked for the body, nor the next one for "end".
        scope_exit forget_body(cancel_command_repeat);
        while (true) {
            cancel_command_repeat();
            const std::optional<std::string> line = next_line_();
            const std::string_view verbatim = line ? remove_trailing_blanks(*line) : "end";
            const std::string_view text = skip_blanks(verbatim);
            if (text == "end")
                return ending::end;
            if (parse_commands && text == "else")
                return ending::else_line;
            if (parse_commands && (text.empty() || text.starts_with('#')))
                continue;

            command_line node = parse_commands ? classify_script_line(text) : command_line{simple, std::string(verbatim)};
            if (validator_)
                validator_(node.line);
            if (opens_body(node.kind) && !read_control_body(node))
                return ending::invalid;
            lines.push_back(std::move(node));
        }
    }

    script_line_reader next_line_;
    script_line_validator validator_;
};

std::optional<std::string> read_next_line()
{
    const bool from_console = current_input_stream == stdin;
    return read_command_line(from_console ? spaces_string(control_level) + ">" : "", from_console, "commands");
}

std::nullopt_t refuse_body()
{
    report_warning("Error reading in canned sequence of commands.");
    return std::nullopt;
}

} // namespace

std::string command_line_text(const command_line& node)
{
    switch (node.kind) {
    case loop_break: return "loop_break";
    case loop_continue: return "loop_continue";
    case while_loop: return "while " + node.line;
    case if_else: return "if " + node.line;
    case commands: return node.line.empty() ? "commands" : "commands " + node.line;
    case python: return "python";
    default: return node.line;
    }
}

std::optional<command_lines> read_command_lines_from(script_line_reader reader, bool parse_commands,
                                                     script_line_validator validator)
{
    scoped_restore outermost(control_level, 0);
    command_lines lines;
    if (!body_reader(reader, validator).read_to_end(lines, parse_commands))
        return refuse_body();
    return lines;
}

std::optional<command_lines> read_command_lines(std::string_view introduction, bool from_tty, bool parse_commands,
                                                script_line_validator validator)
{
    if (from_tty && input_from_terminal()) {
        unfiltered_printf("%s\n%s\n", introduction, "End with a line saying just \"end\".");
        std_out_stream->flush();
    }
    scoped_temporary_interpreter use_console("console");
    return read_command_lines_from(read_next_line, parse_commands, validator);
}

std::optional<command_line> read_typed_control_command(control_kind kind, std::string_view args)
{
    if (args.empty() && (kind == while_loop || kind == if_else))
        throw_formatted_error("if/while commands require arguments.");
    scoped_restore outermost(control_level, 0);
    command_line node{kind, std::string(args)};
    if (!body_reader(read_next_line, nullptr).read_control_body(node))
        return refuse_body();
    return node;
}

void print_command_lines(ui_out& uiout, const command_lines& lines, int depth)
{
    const auto print_line = [&](std::string_view text) {
        uiout.spaces(2 * depth);
        uiout.field_string({}, text);
        uiout.text("\n");
    };
    for (const command_line& node : lines) {
        print_line(command_line_text(node));
        if (!opens_body(node.kind))
            continue;
        print_command_lines(uiout, node.body, node.kind == python ? 0 : depth + 1);
        if (node.else_body) {
            print_line("else");
            print_command_lines(uiout, *node.else_body, depth + 1);
        }
        print_line("end");
    }
}

} // namespace kiv

// The generator's wording changes between its versions; this keeps the trace that users see the same.
#include "lang/grammar_trace.h"

#include "expr/builder.h"

#include <optional>
#include <string>
#include <utility>

namespace kiv {
namespace {

enum class trace_form { current, older };

std::string partial_line;
std::string entering_line; // held back, because the stack that follows it is shown before it
bool just_reduced = false;
std::string reduction; // the older form's line of a reduction, while its symbols are listed

void replace_text(std::string& line, std::string_view from, std::string_view to)
{
    if (const std::size_t at = line.find(from); at != std::string::npos)
        line.replace(at, from.size(), to);
}

// "token NAME ()" or "nterm exp ()", as a symbol is shown, gives "NAME" or "exp".
std::string_view symbol_name(std::string_view shown)
{
    for (std::string_view kind : {"token ", "nterm "})
        if (shown.starts_with(kind))
            shown.remove_prefix(kind.size());
    if (const std::size_t value = shown.rfind(" ("); value != std::string_view::npos)
        shown.remove_suffix(shown.size() - value);
    return shown;
}

// The older form of a line, which may be none, or only the start of one.
std::optional<std::string> in_older_form(const std::string& line)
{
    std::string_view text(line);
    text.remove_suffix(1); // the newline
    if (text.starts_with("Cleanup: "))
        return std::string();
    if (text.starts_with("Shifting "))
        return "Shifting token " + std::string(symbol_name(text.substr(std::string_view("Shifting ").size()))) + ", ";
    if (text.starts_with("Reducing stack by rule ") && text.ends_with(':')) {
        text.remove_suffix(1);
        reduction = std::string(text) + ", ";
        return std::string();
    }
    if (const std::size_t equals = text.find(" = "); text.starts_with("   $") && equals != std::string_view::npos) {
        reduction += std::string(symbol_name(text.substr(equals + 3))) + " ";
        return std::string();
    }
    if (text.starts_with("-> $$ = "))
        return std::exchange(reduction, {}) + "-> " + std::string(symbol_name(text.substr(8))) + "\n";
    return std::nullopt;
}

void trace_line(std::string line, trace_form form)
{
    replace_text(line, "\"end of file\"", "$end");
    replace_text(line, "\"invalid token\"", "$undefined");
    if (line.starts_with("Entering state")) {
        entering_line = std::move(line);
    } else if (line.starts_with("Stack now")) {
        parser_trace(std::exchange(just_reduced, false) ? line : "");
        parser_trace(std::exchange(entering_line, {}));
    } else {
        just_reduced = line.starts_with("-> $$");
        replace_text(line, "Reading a token\n", "Reading a token: ");
        if (form == trace_form::older)
            if (std::optional<std::string> older = in_older_form(line))
                line = std::move(*older);
        parser_trace(line);
    }
}

void take_piece(std::string_view piece, trace_form form)
{
    partial_line += piece;
    if (partial_line.ends_with('\n'))
        trace_line(std::exchange(partial_line, {}), form);
}

} // namespace

void trace_grammar(std::string_view piece)
{
    take_piece(piece, trace_form::current);
}

void trace_grammar_in_older_form(std::string_view piece)
{
    take_piece(piece, trace_form::older);
}

} // namespace kiv

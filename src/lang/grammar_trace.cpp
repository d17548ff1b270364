// The generator's wording changes between its versions; this keeps the trace that users see the same.
#include "lang/grammar_trace.h"

#include "expr/builder.h"

#include <string>
#include <utility>

namespace kiv {
namespace {

std::string partial_line;
std::string entering_line; // held back, because the stack that follows it is shown before it
bool just_reduced = false;

void replace_text(std::string& line, std::string_view from, std::string_view to)
{
    if (const std::size_t at = line.find(from); at != std::string::npos)
        line.replace(at, from.size(), to);
}

void trace_line(std::string line)
{
    if (line.starts_with("Entering state")) {
        entering_line = std::move(line);
    } else if (line.starts_with("Stack now")) {
        parser_trace(std::exchange(just_reduced, false) ? line : "");
        parser_trace(std::exchange(entering_line, {}));
    } else {
        just_reduced = line.starts_with("-> $$");
        replace_text(line, "Reading a token\n", "Reading a token: ");
        replace_text(line, "\"end of file\"", "$end");
        replace_text(line, "\"invalid token\"", "$undefined");
        parser_trace(line);
    }
}

} // namespace

void trace_grammar(std::string_view piece)
{
    partial_line += piece;
    if (partial_line.ends_with('\n'))
        trace_line(std::exchange(partial_line, {}));
}

} // namespace kiv

// The trace of a generated parser, for "set debug parser".
#pragma once

#include "utility/format.h"

#include <string_view>

namespace kiv {

// Takes the pieces of text as the parser writes them.
void trace_grammar(std::string_view piece);
// The same for a grammar whose trace keeps an older form: a shift and the state it enters on one line, a reduction on
// one line with the names of its symbols, and no lines for what is left on the stack when the parse ends.
void trace_grammar_in_older_form(std::string_view piece);

} // namespace kiv

// The trace of a generated parser, for "set debug parser".
#pragma once

#include "utility/format.h"

#include <string_view>

namespace kiv {

// Takes the pieces of text as the parser writes them.
void trace_grammar(std::string_view piece);

} // namespace kiv

// Spelling the commonest C++ names canonically without the grammar.
#pragma once

#include <string>
#include <string_view>

namespace kiv {

// Nearly every name that a compiler writes in the debug information is a qualified name with template arguments
// that are integers or types: with "const", pointers and references, arrays, and pointers to functions or arrays.
// The reader adds the parameters to a function's name.
// For such a name this writes into SPELLING what the grammar and the printer of trees would make of it. Some text
// that the grammar refuses is recognised on the way; for any other the grammar must decide.
enum class simple_spelling { spelt, not_simple, no_name };
simple_spelling spell_simple_name(std::string_view name, std::string& spelling);

} // namespace kiv

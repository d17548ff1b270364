// Actions that the grammars of the C family, Modula-2, Pascal and the rest share: names that are variables of the
// parse's language, looked up where the expression is parsed or in a block that the text names, and sizes of types.
#pragma once

#include <string_view>

namespace kiv {

struct block;
struct symbol;
struct type;

// "sizeof (TYPE)": the length of the type as a constant of the type that the parse's language gives sizes.
void write_type_size(type* measured);

// An OP_VAR_VALUE group. With no block, the variable is read in the selected frame.
void write_variable(const block* scope, symbol* variable);

// The last resort for a name without debug information: its minimal symbol, else the error that nothing knows it.
void write_linker_symbol(std::string_view name);

// "BLOCK::NAME": the variable as that block sees it, which must exist. Returns the variable.
symbol* write_variable_in_block(const block* scope, std::string_view name);

// The block of the function that SCOPE sees by that name, for "FUNCTION::NESTED".
const block* nested_function_block(const block* scope, std::string_view name);

} // namespace kiv

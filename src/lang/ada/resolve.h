// Binding the names and operators of a parsed Ada expression to one entity each.
#pragma once

#include "symtab/lookup.h"

#include <span>
#include <string_view>
#include <vector>

namespace kiv {

struct expression;
struct symbol;
struct type;
struct value;

// The language's post-parser.
void ada_resolve_expression(expression& exp, bool void_context);

// What the grammar writes for a name that denotes several entities; it lives until the next expression is parsed.
symbol* ada_unresolved_placeholder(std::string_view encoded);
void ada_forget_placeholders();

// Keeps the candidates that take ARGUMENTS and, when some do, give a result for CONTEXT; asks the user when more
// than one is left. -1 when none fits; else 0, the chosen candidate being first.
int ada_choose_function(std::vector<block_symbol>& candidates, std::span<value* const> arguments, std::string_view name,
                        type* context);

// Whether a formal parameter of that type takes the actual, perhaps by dereferencing it.
bool ada_formal_accepts(type* formal, type* actual, bool may_dereference);

} // namespace kiv

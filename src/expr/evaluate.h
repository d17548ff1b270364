// Evaluating expressions.
#pragma once

#include "expr/expression.h"
#include "value/value.h"

#include <optional>
#include <string_view>
#include <vector>

namespace kiv {

value* parse_and_eval(std::string_view text);
longest parse_and_eval_long(std::string_view text);
core_addr parse_and_eval_address(std::string_view text);
// The end of a range: an address, or the number 0x100000000 for a range that ends with memory. A larger number ends
// none ("Value out of range.").
ulongest parse_and_eval_end(std::string_view text);
type* parse_and_eval_type(std::string_view text);

// Consumes the text up to a top-level comma, which is left.
value* parse_to_comma_and_eval(std::string_view& text);

value* evaluate_expression(expression& exp);

// These find only the type and lvalue kind, and change nothing.
value* evaluate_type(expression& exp);
value* evaluate_subexpression_type(expression& exp, int position);

// These leave `position` after the subexpression that begins there. `expected` may be null.
value* evaluate_subexp(type* expected, expression& exp, int& position, eval_mode mode);
value* evaluate_subexp_for_address(expression& exp, int& position, eval_mode mode);
value* evaluate_subexp_with_coercion(expression& exp, int& position, eval_mode mode);

// For an evaluation of types alone: the value itself when what it denotes can be read and stays in the debugger;
// otherwise a zero of the type of what it denotes, whose contents do not matter.
value* value_or_zero_for_type(value* v);

// What every operator returns in eval_skip mode.
value* skip_placeholder(const expression& exp);

// An evaluation on behalf of a watchpoint, to which unreadable memory is no error.
struct watched_value {
    value* result = nullptr;      // null when the evaluation met unreadable memory
    value* fetched = nullptr;     // the result, when its contents could be read
    std::vector<value_ref> chain; // when asked for: every value made, newest first, taken off the chain
};
watched_value fetch_subexp_value(expression& exp, int& position, bool want_chain);

// The name of the member access at `position`, stepping over its group; none when something else is there.
std::optional<std::string_view> extract_member_name(const expression& exp, int& position);

void binop_promote(const language_record* language, kivarch* arch, value*& left, value*& right);
void unop_promote(const language_record* language, kivarch* arch, value*& operand);
bool pointer_arithmetic_type_p(const language_record* language, type* t);
int fortran_array_dimensions(type* array);

} // namespace kiv

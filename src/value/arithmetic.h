// Operators on numbers, vectors and pointers, and the calls of user-defined operators.
// Promoting the operands as the language would is the caller's business.
#pragma once

#include "expr/opcodes.h"
#include "value/value.h"

namespace kiv {

value* scalar_binop(value* a, value* b, exp_opcode op);
value* value_vector_binop(value* a, value* b, exp_opcode op);
value* value_unary_plus(value* v);
value* value_neg(value* v);
value* value_bitwise_complement(value* v);

// Both count in elements.
value* value_pointer_add(value* pointer, longest count);
// The same for the element that a subscript names, which must lie within the address space: "Value out of range."
value* value_element_pointer(value* pointer, longest index);
longest value_ptrdiff(value* a, value* b);
longest find_size_for_pointer_math(type* pointer);

bool value_logical_not(value* v);
bool value_is_true(value* tested);
bool value_equal(value* a, value* b);
bool value_less(value* a, value* b);
int value_string_compare(value* a, value* b);
// Whether the two are the same bytes under types of one code and length, whatever their contents mean.
bool value_same_type_and_bytes(value* a, value* b);

bool binop_types_user_defined(exp_opcode op, type* a, type* b);
bool binop_user_defined(exp_opcode op, value* a, value* b);
bool unop_user_defined(exp_opcode op, value* v);

// `modifying_op` is the operator that BINOP_ASSIGN_MODIFY combines with.
value* value_user_binop(value* a, value* b, exp_opcode op, exp_opcode modifying_op, eval_mode mode);
value* value_user_unop(value* v, exp_opcode op, eval_mode mode);

} // namespace kiv

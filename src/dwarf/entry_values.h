// The values that parameters had on entry to their function. Optimised code no longer holds them, but the caller's
// call site tells how to compute them again. Every reason why that cannot be done is a no-entry-value error.
#pragma once

#include "dwarf/expression.h"

namespace kiv {

struct exception;
struct frame_record;

// Pushes what the caller of `frame` passed in that place or, with `dereferenced`, what that pointed to.
void dwarf_expr_push_dwarf_reg_entry_value(dwarf_expr_context& context, frame_record* frame, call_site_param_key key,
                                           bool dereferenced);

// The entry value of the parameter that arrives where the expression says.
value* entry_value_of_block(type* parameter_type, frame_record* frame, std::span<const byte> expression);

// For those who swallow such an error: prints it under "set debug entry-values".
void trace_entry_value_failure(const exception& failure);

} // namespace kiv

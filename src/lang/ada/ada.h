// What other modules need of Ada.
#pragma once

namespace kiv {

struct type;
struct value;

// The argument in the form that a formal parameter of that type expects.
value* ada_convert_actual(value* actual, type* formal_type);

// The value under a type whose layout no longer depends on its contents.
value* ada_to_fixed_value(value* v);

} // namespace kiv

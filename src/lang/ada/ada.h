// What other modules need of Ada.
#pragma once

namespace kiv {

struct type;
struct value;

// The argument in the form that a formal parameter of that type expects.
value* ada_convert_actual(value* actual, type* formal_type);

} // namespace kiv

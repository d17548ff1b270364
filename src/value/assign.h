// Assignment to whatever a value denotes.
#pragma once

namespace kiv {

struct value;

// Returns the new value of the left operand. Assigning to the program's state discards the frame cache.
value* value_assign(value* to, value* from);

// Called after an assignment to a register, with -1, when a front end has installed it.
extern void (*register_changed_hook)(int regnum);

} // namespace kiv

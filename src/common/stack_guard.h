// Recursion whose depth the user or a file decides must end in an error, not in the end of the host's stack.
#pragma once

namespace kiv {

// Whether so little of the host's stack is left that recursion should stop. Cheap enough to ask at every level.
bool host_stack_is_low();

// Raises "Nesting too deep." if so.
void check_host_stack();

} // namespace kiv

// The internal structure of a type, for "maintenance print type".
#pragma once

namespace kiv {

struct type;

// Prints the type and everything reachable from it on standard output.
void recursive_dump_type(type* t, int indent = 0);

} // namespace kiv

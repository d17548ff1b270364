// Reading the terminal without ever blocking. A Ctrl-C typed after a wait has found input and before it is read
// empties the input, and a read that blocked would then wait for ever; this one finds nothing and goes back to the
// wait, which sees the interrupt.
#pragma once

#include <span>
#include <sys/types.h>

namespace kiv {

// What the terminal behind `descriptor` has now, up to the buffer's size: the number of bytes (0 at its end), or -1
// with errno set, EAGAIN when none are there. `descriptor` itself is left as it is, blocking or not, for the shell
// and the programs that share it.
ssize_t read_terminal_now(int descriptor, std::span<char> buffer);

} // namespace kiv

// The operations that all targets for a process of the host share.
#pragma once

#include "target/target_vector.h"

namespace kiv {

// What a program that shares the debugger's terminal does with it. The terminal module fills this in, and the
// template's terminal slots are these.
struct shared_terminal_ops {
    void (*init)() = nullptr;
    void (*give_to_inferior)() = nullptr;
    void (*take_back_for_output)() = nullptr;
    void (*take_back)() = nullptr;
    void (*save_ours)() = nullptr;
    void (*print_status)(std::string_view args, bool from_tty) = nullptr;
};
inline shared_terminal_ops shared_terminal;

// A template: a native target takes this and fills in its own slots.
target_vector inf_child_target();

} // namespace kiv

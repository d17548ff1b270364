// The interface by which a program announces the code that it generates while it runs: it links an entry for each
// image into a list that a descriptor heads, and calls a function on which the debugger keeps a breakpoint.
#pragma once

#include "common/basic_types.h"

#include <cstdint>

namespace kiv {

struct inferior;
struct kivarch;
struct objfile;

// As the program has them, with addresses in the target's width.
struct jit_descriptor {
    std::uint32_t version = 0;
    std::uint32_t action_flag = 0; // 0 nothing, 1 register the relevant entry, 2 unregister it
    core_addr relevant_entry = 0;
    core_addr first_entry = 0;
};

struct jit_code_entry {
    core_addr next_entry = 0;
    core_addr prev_entry = 0;
    core_addr symfile_addr = 0;
    std::uint64_t symfile_size = 0;
};

// The "set debug jit" setting.
extern int jit_debug;

// For a new program image: looks for the protocol and registers the code announced before.
void jit_inferior_init(kivarch* arch);
void jit_after_exec();
// After the symbols changed, while the program's use of the protocol is not known.
void jit_breakpoint_re_set();
// The program has hit its registration function.
void jit_event_handler(kivarch* arch);

// The object file made from the code entry at that address, in the current program space, or null.
objfile* jit_objfile_of_entry(core_addr entry_address);
void set_jit_entry_address(objfile* file, core_addr entry_address);

} // namespace kiv

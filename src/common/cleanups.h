// Work that is put off until the debugger exits. Whatever ends with a scope is a destructor's job instead.
#pragma once

namespace kiv {

void make_final_cleanup(void (*action)());

// Newest first. An action may add further ones.
void run_final_cleanups();

} // namespace kiv

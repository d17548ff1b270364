// The in-process agent: a library inside the program that can take over some of the debugger's work.
#pragma once

namespace kiv {

struct objfile;

// Whether the target has been told to use it.
inline bool use_agent = false;

void agent_look_up_symbols(objfile* file);
bool agent_loaded();

// What the agent can do is asked anew of the next process.
void agent_capability_invalidate();

} // namespace kiv

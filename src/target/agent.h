// The in-process agent: a library inside the program that can take over some of the debugger's work.
#pragma once

namespace kiv {

struct objfile;

// Whether the target has been told to use it.
inline bool use_agent = false;

inline bool debug_agent = false;

// Tells whether the object file holds the agent.
bool agent_look_up_symbols(objfile* file);
bool agent_loaded();

} // namespace kiv

// The in-process agent: a library inside the program that can take over some of the debugger's work.
#pragma once

#include "common/basic_types.h"

#include <span>

namespace kiv {

struct objfile;

// Whether the target has been told to use it.
inline bool use_agent = false;

inline bool debug_agent = false;

// Tells whether the object file holds the agent.
bool agent_look_up_symbols(objfile* file);
bool agent_loaded();

// Hands a command to the agent's helper thread. It always answers false: this host has no channel for the reply.
bool agent_run_command(int pid, std::span<const byte> command);

bool agent_capability_check(std::uint32_t capability);

// What the agent can do is asked anew of the next process.
void agent_capability_invalidate();

} // namespace kiv

// The in-process agent: a library inside the program that can take over some of the debugger's work.
#pragma once

#include "common/basic_types.h"

#include <cstdint>
#include <span>

namespace kiv {

struct objfile;

// Whether the target has been told to use it.
inline bool use_agent = false;

inline bool debug_agent = false;

// Tells whether the object file holds the agent, and notes where its variables are.
bool agent_look_up_symbols(objfile* file);
bool agent_loaded();

// Hands the command to the agent's helper thread in process PID. The agent cannot answer on this host, so this
// gives -1 however far it got.
int agent_run_command(int pid, std::span<const byte> command);

// The capability bit, if the agent has it.
std::uint32_t agent_capability_check(std::uint32_t capability);

} // namespace kiv

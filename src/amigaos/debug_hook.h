// The link between the debugged process and the debugger: a hook that the kernel calls in the process, and the
// messages that it sends to the debugger's port.
#pragma once

#include "platform/platform.h"
#include "target/signals.h"
#include "target/wait_status.h"

#include <memory>
#include <optional>

namespace kiv::amigaos {

// The one debugged process. The hook only reads it.
struct DebugInfo {
    platform::MsgPort* port;
    platform::Task* process = nullptr;
    platform::Task* debugger_task;
    std::int8_t signal;
    platform::ElfHandle* elf_handle = nullptr;
    platform::Hook hook{};
    bool hook_installed = false;
};

// Ends the process too, if it is alive.
void FreeDebugInfo(DebugInfo* info);

struct debug_info_deleter {
    void operator()(DebugInfo* info) const { FreeDebugInfo(info); }
};
using debug_info_ptr = std::unique_ptr<DebugInfo, debug_info_deleter>;

// Null when the system is out of memory or of signal bits.
debug_info_ptr AllocateDebugInfo();

bool is_process_alive(const platform::Task* process);

// Empties the port, and answers what its first message about an exception or the process's end had to say. The
// program's stores into planted words go into the breakpoints' shadows on the way.
std::optional<wait_status_record> take_debug_messages(DebugInfo& info);

// A flag of trap_to_signal: the task has been ended. The hook passes no flags.
constexpr std::uint32_t TASK_TERMINATED = 0x1;

kiv_signal trap_to_signal(const platform::ExceptionContext* context, std::uint32_t flags);

} // namespace kiv::amigaos

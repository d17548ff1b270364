// The native target's traces. They go to the system's debug output, never to the console.
#pragma once

#include "platform/platform.h"

#include <cstdint>

namespace kiv::amigaos {

// One line, after the name of the task that is running.
template <typename... Args>
void trace(format_text<Args...> format, const Args&... args)
{
    if (!platform::DebugOutputWanted())
        return;
    platform::Forbid();
    platform::DebugPrintF("%s: ", platform::FindTask()->name);
    platform::DebugPrintF(format, args...);
    platform::Permit();
}

// Brackets the traces of a routine with its name: `const routine_trace scope(__func__);`.
class routine_trace {
public:
    explicit routine_trace(const char* name) : name_(name) { platform::DebugPrintF("\033[37m<%s>\033[39m\n", name_); }
    routine_trace(const routine_trace&) = delete;
    routine_trace& operator=(const routine_trace&) = delete;
    ~routine_trace() { platform::DebugPrintF("\033[37m</%s>\033[39m\n", name_); }

private:
    const char* name_;
};

// Tasks appear in traces, and in process identifiers, by this number.
inline std::int32_t id_of(const platform::Task* task)
{
    return task ? task->id : 0;
}

} // namespace kiv::amigaos

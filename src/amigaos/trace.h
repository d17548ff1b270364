// The native target's traces. They go to the system's debug output, never to the console, whether or not anything
// reads that output.
#pragma once

#include "platform/platform.h"

#include <cstdint>

namespace kiv::amigaos {

// One line, after the name of the task that is running.
template <typename... Args>
void trace(format_text<Args...> format, const Args&... args)
{
    platform::Forbid();
    platform::DebugPrintF("%s: ", platform::FindTask()->name);
    platform::DebugPrintF(format, args...);
    platform::Permit();
}

inline void trace_routine_start(const char* name)
{
    platform::DebugPrintF("\033[37m<%s>\033[39m\n", name);
}

// Brackets the traces of a routine with its name: `const routine_trace scope(__func__);`. Planting and lifting a
// breakpoint write only the closing line.
class routine_trace {
public:
    enum lines { opening_and_closing, closing_only };

    explicit routine_trace(const char* name, lines written = opening_and_closing) : name_(name)
    {
        if (written == opening_and_closing)
            trace_routine_start(name_);
    }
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

// Any other record that a trace points at appears by the order in which the traces first met it, from 1, so that
// the traces of one session are those of the next; null is 0.
std::uint32_t trace_number(const void* record);

} // namespace kiv::amigaos

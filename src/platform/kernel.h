// What the files that implement the platform's calls share.
#pragma once

#include "platform/platform.h"
#include "platform/process.h"

#include <memory>
#include <optional>
#include <string_view>
#include <variant>

namespace kiv::platform {

struct Library {
    std::string_view name;
};

extern Library exec_library;

// As SetConsoleReader gave it, or null.
ConsoleReader console_reader();

memory& system_memory();

// Every Task is one of these.
struct task_record : Task {
    std::uint32_t signals_allocated = 0xffff; // the lower half belongs to the system
    std::uint32_t signals_received = 0;
    Hook* debug_hook = nullptr;
    std::unique_ptr<SegList> owned_segments;
    std::unique_ptr<process> program; // null for the debugger's own task, and after removal
    int awaited_input = -1;           // the descriptor that its process waits to read, while it waits
};

inline task_record& record_of(Task* task)
{
    return static_cast<task_record&>(*task);
}

// Makes a task that is ready to run the program.
task_record& add_task(std::string_view name, std::unique_ptr<process> program);

// The value of a tag, if the list has it with a value of that type.
template <typename T>
std::optional<T> find_tag(TagList tags, Tag wanted)
{
    for (const TagItem& item : tags)
        if (const T* value = std::get_if<T>(&item.data); value && item.tag == wanted)
            return *value;
    return std::nullopt;
}

} // namespace kiv::platform

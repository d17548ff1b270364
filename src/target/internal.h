// What the files of the target stack share among themselves.
#pragma once

#include "target/target.h"
#include "ui/output.h"

#include <type_traits>

namespace kiv {

// The highest target, from `start` downwards, that fills the slot.
template <typename Slot>
target_vector* first_target_with(Slot target_vector::*slot, target_vector* start = top_target())
{
    while (start && !(start->*slot))
        start = start->beneath;
    return start;
}

// The top of the stack when it is of at least the given stratum, else the target that "run" would use.
target_vector* top_or_default_run_target(strata lowest, std::string_view purpose);

// Rebuilds current_target for a stack with the given top.
void update_current_target(target_vector* top);

// Wraps the slots of current_target that "set debug target" reports.
void install_tracing_wrappers();

// The way of TARGET_OBJECT_MEMORY and TARGET_OBJECT_STACK_AREA through target_xfer_partial.
longest memory_xfer_partial(target_vector* target, transfer_request request);

void push_dummy_target();

// One line of "set debug target". A caller whose arguments cost something tests targetdebug first.
template <typename... Args>
void trace_target(format_text<Args...> format, const Args&... args)
{
    if (targetdebug)
        log_printf(format, args...);
}

void trace_bytes(std::span<const byte> bytes);
void trace_register(std::string_view entry_point, regcache* registers, int regno);

inline std::string_view text_or_null(std::string_view text)
{
    return text.empty() ? "(null)" : text;
}

// Reads an object of unknown size piece by piece; `read_at` answers as target_xfer_partial does.
std::optional<std::vector<byte>> read_to_end(function_ref<longest(std::span<byte>, ulongest offset)> read_at);

// Converts to a slot of any signature, one that does nothing and gives Result: `answer<-1>`, `answer<false>`.
template <auto Result>
struct constant_slot {
    template <typename R, typename... Args>
    using slot = R (*)(Args...);

    template <typename R, typename... Args>
    constexpr operator slot<R, Args...>() const
    {
        return [](Args...) -> R { return Result; };
    }
};

template <auto Result>
inline constexpr constant_slot<Result> answer{};

// The same for a slot that gives an empty result or none, after calling Action, which may raise an error.
template <void (*Action)()>
struct action_slot {
    template <typename R, typename... Args>
    using slot = R (*)(Args...);

    template <typename R, typename... Args>
    constexpr operator slot<R, Args...>() const
    {
        return [](Args...) -> R {
            Action();
            return R();
        };
    }
};

inline void no_action() {}

template <void (*Action)()>
inline constexpr action_slot<Action> refuse_with{};

inline constexpr action_slot<no_action> target_ignore{};

} // namespace kiv

// The one loop that drives everything after start-up: watched descriptors, timers, and work asked for by signal
// catchers and by modules.
#pragma once

#include <csignal>
#include <functional>

namespace kiv {

// Watching a descriptor again replaces its handler.
void add_file_handler(int descriptor, std::function<void(bool error)> handler);
void delete_file_handler(int descriptor);

// Work that is marked now and done by the loop. Marking is all that a signal catcher may do.
struct async_handler {
    std::function<void()> action;
    volatile std::sig_atomic_t ready = 0;
};

// Signal handlers go before everything else; event handlers wait their turn in the queue.
async_handler* create_async_signal_handler(std::function<void()> action);
async_handler* create_async_event_handler(std::function<void()> action);
void delete_async_signal_handler(async_handler*& handler);
void delete_async_event_handler(async_handler*& handler);

inline void mark_async_signal_handler(async_handler* handler)
{
    handler->ready = 1;
}
inline void mark_async_event_handler(async_handler* handler)
{
    handler->ready = 1;
}

// Runs the handler now where a wait may be interrupted at once, and otherwise leaves it to the loop.
void call_or_mark_async_signal_handler(async_handler* handler, bool immediate);

// Runs the signal handlers that are marked, and tells whether there were any. A wait outside the loop calls this when
// a signal interrupts it.
bool run_async_signal_handlers();

// For a wait outside the loop: returns once the descriptor can be read, or has failed. A signal that comes before or
// during the wait has its handler run here, and that may throw.
void wait_until_readable(int descriptor);

int create_timer(int milliseconds, std::function<void()> action);
void delete_timer(int id);

// Handles one event, waiting for it if need be. False when no descriptor is watched, so that none can come.
bool do_one_event();

} // namespace kiv

/*
 * Drives the program by turning due timers, readable descriptors and marked handlers into actions
 * on one queue, and running one of them per call of do_one_event. Marked signal handlers bypass
 * the queue and are run before its next action. When nothing is due, the loop flushes the output
 * and sleeps in ppoll until a descriptor, a signal or the first timer wakes it. The state is
 * global and has no lock; signal catchers may touch nothing but the marks.
 */
#include "ui/event_loop.h"

#include "common/errors.h"
#include "ui/output.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <deque>
#include <list>
#include <map>
#include <optional>
#include <poll.h>

namespace kiv {
namespace {

using event_clock = std::chrono::steady_clock;

struct fd_watch {
    int descriptor;
    std::function<void(bool error)> handler;
    // Nonzero means that an event for this descriptor is in the queue, which keeps a second one
    // from being added.
    short ready = 0; // the conditions found and not yet handled
};

struct event_timer {
    int id;
    std::function<void()> action;
};

std::vector<fd_watch> watches; // newest first
std::multimap<event_clock::time_point, event_timer> timers;
// Lists, because callers hold pointers to the elements, which must stay valid while others come
// and go.
std::list<async_handler> signal_handlers, event_handlers;
std::deque<std::function<void()>> event_queue;
int next_source = 0; // the source that a pass looks at first; each look moves it on

// The pointer is good only until a watch is added or deleted, since the vector moves its elements.
fd_watch* find_watch(int descriptor)
{
    const auto found = std::ranges::find(watches, descriptor, &fd_watch::descriptor);
    return found == watches.end() ? nullptr : &*found;
}

async_handler* first_marked(std::list<async_handler>& handlers)
{
    const auto found = std::ranges::find_if(handlers, [](const async_handler& handler) { return handler.ready; });
    return found == handlers.end() ? nullptr : &*found;
}

void delete_handler(std::list<async_handler>& handlers, async_handler*& handler)
{
    const std::size_t removed = handlers.remove_if([&](const async_handler& each) { return &each == handler; });
    KIV_ASSERT(removed == 1);
    handler = nullptr;
}

bool process_event()
{
    if (run_async_signal_handlers())
        return true;
    if (event_queue.empty())
        return false;
    // Taken off the queue before it runs, so that an action that throws is not repeated and one
    // that runs the loop itself does not meet itself again.
    const std::function<void()> action = std::move(event_queue.front());
    event_queue.pop_front();
    action();
    return true;
}

void run_due_timers()
{
    const event_clock::time_point now = event_clock::now();
    // Extracting first means that the action may throw, or delete its own timer, without harm to
    // the map. The time is read once, so timers falling due meanwhile wait for another round.
    while (!timers.empty() && timers.begin()->first <= now)
        timers.extract(timers.begin()).mapped().action();
}

void queue_due_timers()
{
    if (!timers.empty() && timers.begin()->first <= event_clock::now())
        event_queue.emplace_back(run_due_timers);
}

void queue_marked_event_handlers()
{
    while (async_handler* handler = first_marked(event_handlers)) {
        handler->ready = 0;
        // The queue gets a copy of the action, so the event does not need the handler to stay
        // alive. With the mark already cleared, a later mark queues it again.
        event_queue.push_back(handler->action);
    }
}

// The three sources, each once, from where the last pass left off: timers, the descriptors, which the wait at the
// end of the pass looks at, and the event handlers.
void queue_due_work()
{
    static constexpr void (*sources[])() = {queue_due_timers, [] {}, queue_marked_event_handlers};
    for (std::size_t looked = 0; looked < std::size(sources); ++looked) {
        sources[next_source]();
        next_source = (next_source + 1) % static_cast<int>(std::size(sources));
    }
}

void handle_file_event(int descriptor)
{
    fd_watch* watch = find_watch(descriptor);
    // The watch may have been deleted since the event was queued, or replaced by a new one with
    // nothing ready.
    if (!watch || !watch->ready)
        return;
    // A hang-up or a failure counts as input: it is the reader that finds out.
    const bool exceptional = std::exchange(watch->ready, 0) & (POLLPRI | POLLNVAL);
    if (exceptional)
        unfiltered_printf("Exception condition detected on fd %d\n", descriptor);
    const auto handler = watch->handler; // it may delete the watch
    handler(exceptional);
}

std::optional<timespec> time_until_first_timer()
{
    using namespace std::chrono;
    if (timers.empty())
        return std::nullopt;
    // An overdue timer gives zero, not a negative time, which ppoll would refuse. 2500 ms become 2
    // seconds and 500000000 nanoseconds.
    const nanoseconds left = std::max<nanoseconds>(timers.begin()->first - event_clock::now(), 0ns);
    return timespec{.tv_sec = duration_cast<seconds>(left).count(), .tv_nsec = (left % 1s).count()};
}

// Signals are held back between the last look at the marks and the start of the wait, so that none is slept through.
int poll_unless_signalled(std::vector<pollfd>& descriptors, bool until_timer = true)
{
    sigset_t every_signal, usual_mask;
    sigfillset(&every_signal);
    sigprocmask(SIG_BLOCK, &every_signal, &usual_mask);
    const std::optional<timespec> timeout = until_timer ? time_until_first_timer() : std::nullopt;
    // ppoll puts the usual mask back and starts waiting in one step; a signal blocked until then
    // interrupts it. If a handler is already marked, zero is returned without waiting.
    const int found = first_marked(signal_handlers)
                          ? 0
                          : ppoll(descriptors.data(), descriptors.size(), timeout ? &*timeout : nullptr, &usual_mask);
    sigprocmask(SIG_SETMASK, &usual_mask, nullptr);
    return found;
}

void wait_for_event()
{
    std::vector<pollfd> descriptors;
    for (const fd_watch& watch : watches)
        descriptors.push_back({.fd = watch.descriptor, .events = POLLIN | POLLPRI});
    // An interrupted wait is no error: the conditions are still zero, so nothing is queued, and
    // the caller runs the marked handler.
    if (poll_unless_signalled(descriptors) < 0 && errno != EINTR)
        raise_error_with_errno("select");

    for (const pollfd& polled : descriptors)
        if (polled.revents && !std::exchange(find_watch(polled.fd)->ready, polled.revents))
            event_queue.emplace_back([descriptor = polled.fd] { handle_file_event(descriptor); });
}

} // namespace

void add_file_handler(int descriptor, std::function<void(bool error)> handler)
{
    // A replaced handler leaves the conditions found so far in place, so an event already queued
    // goes to the new one.
    if (fd_watch* watch = find_watch(descriptor))
        watch->handler = std::move(handler);
    else
        watches.insert(watches.begin(), {descriptor, std::move(handler)});
}

void delete_file_handler(int descriptor)
{
    std::erase_if(watches, [&](const fd_watch& watch) { return watch.descriptor == descriptor; });
}

async_handler* create_async_signal_handler(std::function<void()> action)
{
    return &signal_handlers.emplace_back(std::move(action));
}

async_handler* create_async_event_handler(std::function<void()> action)
{
    return &event_handlers.emplace_back(std::move(action));
}

void delete_async_signal_handler(async_handler*& handler)
{
    delete_handler(signal_handlers, handler);
}

void delete_async_event_handler(async_handler*& handler)
{
    delete_handler(event_handlers, handler);
}

void call_or_mark_async_signal_handler(async_handler* handler, bool immediate)
{
    if (immediate)
        handler->action();
    else
        mark_async_signal_handler(handler);
}

void wait_until_readable(int descriptor)
{
    // With no time limit, zero can only mean that a signal handler was marked just before the
    // wait, so the loop goes round and runs it. Timers and other descriptors are not served
    // meanwhile.
    while (true) {
        run_async_signal_handlers();
        std::vector<pollfd> polled{{.fd = descriptor, .events = POLLIN}};
        // A failure other than a signal is left for the read to report.
        if (const int found = poll_unless_signalled(polled, false); found > 0 || (found < 0 && errno != EINTR))
            return;
    }
}

bool run_async_signal_handlers()
{
    bool ran = false;
    // The search starts afresh after each action, since that may add or delete handlers. The mark
    // is cleared first, so a signal that arrives during the action is not lost.
    for (; async_handler* handler = first_marked(signal_handlers); ran = true) {
        handler->ready = 0;
        const auto action = handler->action; // it may delete the handler
        action();
    }
    return ran;
}

int create_timer(int milliseconds, std::function<void()> action)
{
    static int last_id = 0;
    // Timers due at the same moment are all kept and run in the order of their creation. Numbers
    // start at 1.
    timers.emplace(event_clock::now() + std::chrono::milliseconds(milliseconds),
                   event_timer{++last_id, std::move(action)});
    return last_id;
}

void delete_timer(int id)
{
    std::erase_if(timers, [&](const auto& entry) { return entry.second.id == id; });
}

bool do_one_event()
{
    if (process_event())
        return true;
    queue_due_work();
    if (process_event())
        return true;

    std_out_stream->flush();
    std_err_stream->flush();
    // Without a watched descriptor the answer is false even if a timer is still to come.
    if (watches.empty())
        return false;
    wait_for_event();
    // After a wait that ended for a timer there is nothing queued yet; the next call finds it due.
    process_event();
    return true;
}

} // namespace kiv

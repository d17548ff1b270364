// The continuations of threads and inferiors.
#include "common/continuation.h"

#include "common/scope_guard.h"
#include "run/inferior.h"
#include "run/thread.h"

namespace kiv {
namespace {

// Each is released as soon as it has run, before the next one starts.
void run_detached(continuation_list& list, bool failed)
{
    for (continuation_list pending = std::exchange(list, {}); !pending.empty(); pending.pop_back())
        pending.back()(failed);
}

void run_in_thread(thread_record* thread, continuation_list& list, bool failed)
{
    if (list.empty())
        return;
    // Only the identifier is put back: a continuation may select a frame on purpose.
    scoped_restore keep_thread(inferior_ptid);
    switch_to_thread(thread->ptid);
    run_detached(list, failed);
}

void for_each_thread(function_ref<void(thread_record*)> action)
{
    iterate_over_threads([&](thread_record* thread) {
        action(thread);
        return false;
    });
}

} // namespace

void add_continuation(thread_record* thread, continuation action)
{
    thread->continuations.push_back(std::move(action));
}

void add_intermediate_continuation(thread_record* thread, continuation action)
{
    thread->intermediate_continuations.push_back(std::move(action));
}

void add_inferior_continuation(continuation action)
{
    current_inferior()->continuations.push_back(std::move(action));
}

void run_continuations_thread(thread_record* thread, bool failed)
{
    run_in_thread(thread, thread->continuations, failed);
}

void run_intermediate_continuations_thread(thread_record* thread, bool failed)
{
    run_in_thread(thread, thread->intermediate_continuations, failed);
}

void run_all_continuations(bool failed)
{
    for_each_thread([&](thread_record* thread) { run_continuations_thread(thread, failed); });
}

void run_all_intermediate_continuations(bool failed)
{
    for_each_thread([&](thread_record* thread) { run_intermediate_continuations_thread(thread, failed); });
}

void run_inferior_continuations(bool failed)
{
    run_detached(current_inferior()->continuations, failed);
}

void discard_continuations_thread(thread_record* thread)
{
    thread->continuations.clear();
}

void discard_intermediate_continuations_thread(thread_record* thread)
{
    thread->intermediate_continuations.clear();
}

void discard_all_continuations()
{
    for_each_thread(discard_continuations_thread);
}

void discard_all_intermediate_continuations()
{
    for_each_thread(discard_intermediate_continuations_thread);
}

// Each batch is released outside the list, where a destructor that adds to it finds it in order; what it adds goes
// with the next batch.
void discard_inferior_continuations(inferior* inf)
{
    while (!inf->continuations.empty())
        continuation_list(std::exchange(inf->continuations, {}));
}

} // namespace kiv

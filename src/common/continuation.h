// What an execution command still has to do once the program has stopped.
#pragma once

#include <memory>
#include <utility>
#include <vector>

namespace kiv {

struct inferior;
struct thread_record;

// Made from a lambda that takes `bool failed`. What the lambda owns is released whether it runs or is discarded.
class continuation {
public:
    template <class Action>
    continuation(Action action) : action_(std::make_unique<holder<Action>>(std::move(action)))
    {}

    void operator()(bool failed) { action_->run(failed); }

private:
    struct any_action {
        virtual ~any_action() = default;
        virtual void run(bool failed) = 0;
    };

    template <class Action>
    struct holder final : any_action {
        explicit holder(Action held) : action(std::move(held)) {}
        void run(bool failed) override { action(failed); }

        Action action;
    };

    std::unique_ptr<any_action> action_;
};

// A thread has two, `continuations` and `intermediate_continuations`; an inferior has `continuations`. They run newest
// first, and one that is added meanwhile waits for the next run.
using continuation_list = std::vector<continuation>;

void add_continuation(thread_record* thread, continuation action);
void add_intermediate_continuation(thread_record* thread, continuation action);
void add_inferior_continuation(continuation action);

// A thread's continuations run with that thread current.
void run_continuations_thread(thread_record* thread, bool failed);
void run_intermediate_continuations_thread(thread_record* thread, bool failed);
void run_all_continuations(bool failed);
void run_all_intermediate_continuations(bool failed);
void run_inferior_continuations(bool failed);

void discard_continuations_thread(thread_record* thread);
void discard_intermediate_continuations_thread(thread_record* thread);
void discard_all_continuations();
void discard_all_intermediate_continuations();
// When the inferior's process goes, or the inferior itself: what was to be done when that process stopped is moot.
void discard_inferior_continuations(inferior* inf);

} // namespace kiv

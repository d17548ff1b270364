// A coroutine and the promise that it needs: the compiler gives the coroutine's body and its destruction names of
// their own.
#include <coroutine>
#include <exception>

namespace tasks {

// Has no destructor that frees the coroutine: whoever holds the handle must destroy it exactly
// once, and copies refer to the same coroutine.
struct Counter {
    struct promise_type {
        int last = 0;
        Counter get_return_object() { return Counter{std::coroutine_handle<promise_type>::from_promise(*this)}; }
        // The body does not start until the first resume, so last stays 0 before that.
        std::suspend_always initial_suspend() noexcept { return {}; }
        // Suspending at the end keeps the promise readable after the body finishes, until destroy
        // is called.
        std::suspend_always final_suspend() noexcept { return {}; }
        std::suspend_always yield_value(int value)
        {
            last = value;
            return {};
        }
        void return_void() {}
        void unhandled_exception() { std::terminate(); }
    };
    std::coroutine_handle<promise_type> handle;
};

Counter count_to(int limit)
{
    for (int i = 0; i < limit; ++i)
        co_yield i;
}

template <class T>
Counter count_from(T start)
{
    co_yield static_cast<int>(start);
}

} // namespace tasks

int use_coroutines()
{
    tasks::Counter counter = tasks::count_to(3);
    // Runs as far as the first co_yield, which stores 0 in last.
    counter.handle.resume();
    int value = counter.handle.promise().last;
    counter.handle.destroy();
    tasks::Counter other = tasks::count_from(2.5);
    other.handle.resume();
    // The 2.5 was truncated to 2, so value becomes 0 + 2. The promise has to be read before
    // destroy ends its life.
    value += other.handle.promise().last;
    other.handle.destroy();
    return value;
}

// Threads, futures and a one-time call: the library wraps each callable in lambdas of its own, takes their
// addresses and swaps pointers to its managers, and clang names a closure of an ordinary function by its place.
#include <algorithm>
#include <functional>
#include <future>
#include <mutex>
#include <ranges>
#include <string>
#include <thread>
#include <vector>

namespace workers {

int run_once()
{
    static std::once_flag flag;
    int runs = 0;
    std::call_once(flag, [&runs](int step) { runs += step; }, 1);
    return runs;
}

int joined()
{
    std::mutex guard;
    int total = 0;
    std::thread worker([&] {
        std::lock_guard lock(guard);
        ++total;
    });
    worker.join();
    return total;
}

int deferred()
{
    auto doubled = std::async(std::launch::deferred, [](int x) { return x * 2; }, 21);
    std::promise<std::string> promise;
    std::future<std::string> text = promise.get_future();
    promise.set_value("done");
    std::packaged_task<int(int)> task([](int x) { return x + 1; });
    std::future<int> next = task.get_future();
    task(2);
    return doubled.get() + static_cast<int>(text.get().size()) + next.get();
}

int sorted_by_negation(std::vector<int> values)
{
    std::ranges::sort(values, std::ranges::less{}, [](int x) { return -x; });
    return values.front();
}

} // namespace workers

int use_concurrency()
{
    return workers::run_once() + workers::joined() + workers::deferred() + workers::sorted_by_negation({3, 1, 2});
}

// More of the standard library: type erasure, clocks and ratios, complex numbers, random engines and distributions,
// string streams, atomics, bit sets, polymorphic allocators and tuples taken apart.
#include <any>
#include <atomic>
#include <bitset>
#include <chrono>
#include <complex>
#include <functional>
#include <memory_resource>
#include <random>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

namespace library {

// The type held depends on the argument: a string for 0, otherwise a double. any_cast must name
// that exact type, or it throws; boxed(2) holds 3.0.
std::any boxed(int which)
{
    if (which == 0)
        return std::string("text");
    return which * 1.5;
}

long long elapsed(std::chrono::steady_clock::time_point start)
{
    using namespace std::chrono_literals;
    // The steady clock never runs backwards, so for a start already taken the added 5ms keeps the
    // result at 5000 microseconds or more.
    auto spent = std::chrono::steady_clock::now() - start + 5ms;
    return std::chrono::duration_cast<std::chrono::microseconds>(spent).count();
}

// The factor has magnitude 1, so only the angle, in radians, changes. Turning 1 by 0.5 leaves a
// real part of about 0.88, which the caller's cast cuts to 0.
std::complex<double> rotated(std::complex<double> value, double angle)
{
    return value * std::polar(1.0, angle);
}

std::vector<int> rolls(unsigned seed, int count)
{
    // Seeded afresh on each call, so the same seed repeats the same rolls with a given library.
    std::mt19937 engine(seed);
    std::uniform_int_distribution<int> die(1, 6);
    std::vector<int> result;
    for (int i = 0; i < count; ++i)
        result.push_back(die(engine));
    return result;
}

// A comma follows the last value too: three dice rolls make six characters, and an empty vector
// makes an empty string.
std::string joined(const std::vector<int>& values)
{
    std::ostringstream out;
    for (int value : values)
        out << value << ',';
    return out.str();
}

int counted(std::atomic<int>& counter, std::bitset<12> flags)
{
    // The addition is atomic, but the load after it is a separate step and may include what other
    // threads added in between.
    counter.fetch_add(static_cast<int>(flags.count()), std::memory_order_relaxed);
    return counter.load();
}

std::size_t pooled(int count)
{
    // Must be declared before words, so that it is destroyed after the vector and strings that
    // draw memory from it.
    std::pmr::monotonic_buffer_resource pool;
    std::pmr::vector<std::pmr::string> words(&pool);
    for (int i = 0; i < count; ++i)
        words.emplace_back(static_cast<std::size_t>(i), 'x');
    return words.size();
}

template <class... Ts>
std::size_t apply_sizes(const std::tuple<Ts...>& values)
{
    // The seed 0 keeps the fold valid for an empty tuple. With a four-byte int, 1, 'a' and 2.0
    // give 4 + 1 + 8 = 13.
    return std::apply([](const auto&... each) { return (sizeof(each) + ... + 0); }, values);
}

// With multiplication the calls are 1 * 10, 3 * 2 and 4 * 5, in sum 36. An empty function would
// throw std::bad_function_call when called.
int bound(std::function<int(int, int)> function)
{
    auto first = std::bind(function, std::placeholders::_1, 10);
    auto fixed = std::bind_front(function, 3);
    return first(1) + fixed(2) + std::invoke(function, 4, 5);
}

} // namespace library

int use_library()
{
    std::atomic<int> counter{0};
    return static_cast<int>(std::any_cast<double>(library::boxed(2))) +
           static_cast<int>(library::elapsed(std::chrono::steady_clock::now()) > 0) +
           static_cast<int>(library::rotated({1, 0}, 0.5).real()) +
           static_cast<int>(library::joined(library::rolls(1, 3)).size()) +
           library::counted(counter, std::bitset<12>(0x5)) + static_cast<int>(library::pooled(3)) +
           static_cast<int>(library::apply_sizes(std::make_tuple(1, 'a', 2.0))) +
           library::bound([](int a, int b) { return a * b; });
}

// Compiled with optimization, so that the compiler splits and specializes functions: the cold parts of functions,
// and copies with constant arguments or with fewer parameters, are named as clones of them.
#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

namespace tuned {

[[gnu::noinline]] int checked(const std::vector<int>& values, std::size_t at)
{
    if (__builtin_expect(at >= values.size(), 0)) {
        std::fprintf(stderr, "index %zu out of range\n", at);
        throw std::out_of_range("checked: " + std::to_string(at));
    }
    return values[at];
}

[[gnu::noinline]] static int scaled(int value, int factor)
{
    return value * factor + factor;
}

struct Big {
    int parts[16];
};

[[gnu::noinline]] static int first_part(Big big)
{
    return big.parts[0];
}

// Specialized for its constant argument and for the one member of the structure that it reads.
[[gnu::noinline]] static int weighed(Big big, int factor)
{
    return big.parts[3] * factor;
}

// Split after its quick test, so that callers inline the test and call the rest.
static int counted(const std::vector<int>& values)
{
    if (values.empty())
        return 0;
    int sum = 0;
    for (int value : values)
        sum += value * value + (value > 2 ? std::printf("%d\n", value) : 0);
    return sum;
}

template <class T>
[[gnu::noinline]] T clamp_to(T value, T low, T high)
{
    if (value < low) [[unlikely]] {
        std::puts("low");
        return low;
    }
    return value > high ? high : value;
}

} // namespace tuned

int use_optimized(int argument)
{
    std::vector<int> values{1, 2, 3};
    tuned::Big big{};
    big.parts[0] = argument;
    return tuned::checked(values, static_cast<std::size_t>(argument)) + tuned::scaled(argument, 3) +
           tuned::scaled(argument, 3) + tuned::first_part(big) + tuned::clamp_to(argument, 0, 9) +
           tuned::weighed(big, 5) + tuned::weighed(big, 5) + tuned::counted(values) + tuned::counted({}) +
           static_cast<int>(tuned::clamp_to(2.5, 0.0, 1.0));
}

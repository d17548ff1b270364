// Templates and inline functions, whose code each unit that uses them has a copy of.
#pragma once

namespace shapes {

template <typename T, int N>
struct grid {
    T cells[N];

    T sum() const
    {
        T total = 0;
        for (int i = 0; i < N; ++i)
            total += cells[i];
        return total;
    }
};

inline int twice(int n)
{
    return 2 * n;
}

template <typename T>
T largest(T a, T b)
{
    return a < b ? b : a;
}

} // namespace shapes

int measure(int n);

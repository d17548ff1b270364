// Templates whose arguments are lambdas, where no linkage name can be demangled: the DIEs name each instance by the
// lambda's place in the source, which is the same for the lambdas of every instance of a template.
template <class F>
int call(F f)
{
    return f(1);
}

template <class F>
struct Holder {
    F held;
    int run(int step) { return held(step); }
};

template <class F>
F* address(F& f)
{
    return &f;
}

// The tags of an ABI make the linkage names of the function and of all that is local to it unreadable.
[[gnu::abi_tag("cxx11")]] inline int tagged(int seed)
{
    auto add = [seed](int step) { return seed + step; };
    auto less = [seed](int step) { return seed - step; };
    Holder<decltype(add)> holder{add};
    return call(add) + call(less) + holder.run(2) + (*address(less))(3);
}

// The lambdas of two instances of a template stand at one place.
template <class T>
[[gnu::abi_tag("cxx11")]] int twice(T seed)
{
    auto scale = [seed](T step) { return static_cast<int>(seed * step); };
    return call(scale);
}

// Generic lambdas: their classes are named by the parameters of the call operator template, "auto:1".
[[gnu::abi_tag("cxx11")]] inline int generic(int seed)
{
    auto add = [seed](auto step, int more) { return seed + step + more; };
    auto join = [seed](auto&& first, const auto& second) { return seed + first + second; };
    const char letter = 'a';
    return add(1, 2) + add(letter, 3) + join(4, letter);
}

int main()
{
    return tagged(1) + twice(2) + twice(static_cast<short>(3)) + generic(5);
}

template <class F, class G>
int both(F first, G second)
{
    return first(1) + second(2);
}

// Two lambdas on one line, whose classes the DIEs give the line alone.
[[gnu::abi_tag("cxx11")]] int paired(int seed)
{
    return both([seed](int step) { return seed + step; }, [seed](int step) { return seed * step; });
}

// Closures that are copied and moved: a lambda that holds a value whose class copies and moves by code of its own has
// copy and move constructors of its own too, which have no names in the DIEs, nor has their class.
struct Counter {
    int count;
    Counter(int start) : count(start) {}
    Counter(const Counter& other) : count(other.count + 1) {}
    Counter(Counter&& other) : count(other.count + 10) {}
    ~Counter() { count = 0; }
};

template <class F>
F&& pass(F& held)
{
    return static_cast<F&&>(held);
}

// The tags of an ABI make the linkage names of the function and of all that is local to it unreadable.
[[gnu::abi_tag("cxx11")]] inline int tagged(int seed)
{
    Counter counter(seed);
    auto add = [counter](int&& step) { return counter.count + step; };
    auto copied = add;
    auto moved = pass(add);
    auto less = [counter](int&& step) { return step - counter.count; };
    auto kept = less;
    return copied(1) + moved(2) + kept(3);
}

// So does a conversion to a template's instance, as a conversion operator template spells it.
template <class T>
struct Result {
    T value;
};

struct Maker {
    Counter counter;
    template <class T>
    operator Result<T>() const
    {
        auto make = [counter = counter](T scale) { return Result<T>{static_cast<T>(counter.count * scale)}; };
        auto copied = make;
        auto moved = pass(make);
        return Result<T>{copied(2).value + moved(3).value};
    }
};

// A readable linkage name, for comparison.
inline int plain(int seed)
{
    Counter counter(seed);
    auto add = [counter](int step) { return counter.count + step; };
    auto copied = add;
    auto moved = pass(add);
    return copied(1) + moved(2);
}

int main()
{
    Maker maker{Counter(4)};
    Result<int> made = maker;
    return tagged(1) + plain(2) + made.value;
}

// A lambda of a function that is neither inline nor a template is named by its place in the unit, "$_0".
[[gnu::abi_tag("cxx11")]] int local(int seed)
{
    Counter counter(seed);
    auto add = [counter](int step) { return counter.count + step; };
    auto copied = add;
    return copied(1);
}

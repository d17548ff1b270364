// Types defined in functions: in a method, in a free function, in a function template's instance, in a block, and
// in main, which has no mangled name of its own.
struct Outer {
    int base;
    int plain(int x) const
    {
        struct Inner {
            int v;
            int get() const { return v; }
        };
        return Inner{x + base}.get();
    }
};

int loose(int x)
{
    struct Guard {
        int held;
        int take() const { return held; }
    };
    typedef unsigned short count_t;
    enum Mode { slow, fast };
    count_t n = static_cast<count_t>(x);
    Mode m = fast;
    return Guard{n}.take() + m;
}

template <class T> T twice(T t)
{
    struct Doubler {
        T value;
        T get() const { return value * 2; }
    };
    return Doubler{t}.get();
}

int blocks(int x)
{
    if (x > 0) {
        struct InBlock {
            char c;
            int get() const { return c; }
        };
        return InBlock{'a'}.get();
    }
    return 0;
}

// Operators that define types: a conversion, an instance of a conversion template and a call operator.
template <class T> struct Wrap {
    T value;
};

struct Maker {
    int seed;
    operator Wrap<int>() const
    {
        struct Made {
            int v;
            int get() const { return v; }
        };
        return Wrap<int>{Made{seed}.get()};
    }
    template <class T> operator Wrap<T*>() const
    {
        struct Cast {
            T* p;
            T* get() const { return p; }
        };
        return Wrap<T*>{Cast{nullptr}.get()};
    }
    int operator()(int x) const
    {
        struct Call {
            short v;
            int get() const { return v; }
        };
        return Call{static_cast<short>(x)}.get();
    }
};

int operators()
{
    Maker maker{8};
    Wrap<int> made = maker;
    Wrap<char*> cast = maker;
    return made.value + (cast.value ? 1 : 0) + maker(9);
}

int other() { return 7; }

// A destructor that defines a type.
struct Kept {
    short k;
    ~Kept()
    {
        struct Gone {
            short g;
            int get() const { return g; }
        };
        k = static_cast<short>(Gone{k}.get());
    }
};

// A free operator that defines a type.
int operator-(const Kept& kept, int by)
{
    struct Less {
        int l;
        int get() const { return l; }
    };
    return Less{kept.k - by}.get();
}

int main()
{
    struct Here {
        long l;
        long get() const { return l; }
    };
    Kept kept{10};
    const int less = kept - 1;
    return Outer{1}.plain(2) + loose(3) + twice(4) + twice('b') + blocks(5) + static_cast<int>(Here{6}.get()) +
           operators() + other() + less;
}

// Functions whose linkage names hold the forms that later editions of the C++ ABI added: tags of the ABI, inheriting
// constructors, also from a template, noexcept function types among parameters, methods qualified & and &&, and a
// conversion operator template. One of them has no debugging information, so that only its linker symbol names it.
namespace L {
[[gnu::abi_tag("cxx11")]] int tagged(int n)
{
    return n + 1;
}
} // namespace L

struct Base {
    Base(int n) : value(n) {}
    Base(double d) : value(static_cast<int>(d)) {}
    int value;
};

struct Derived : Base {
    using Base::Base;
};

int calls;

void quiet() noexcept
{
    ++calls;
}

void loud()
{
    calls += 2;
}

void cb(void (*f)() noexcept)
{
    f();
}

void cb(void (*f)())
{
    f();
}

struct Box {
    int held;
    int take() & { return held; }
    int take() && { return held + 1; }
};

template <class T> struct Action {
    T result;
};

struct Convertible {
    template <class T> operator Action<T>() const { return Action<T>{T(7)}; }
};

[[gnu::nodebug, gnu::noinline]] int bare(Box&& box) noexcept
{
    return static_cast<Box&&>(box).take();
}

int main()
{
    Derived a(1), b(2.5);
    cb(quiet);
    cb(loud);
    Box box{3};
    Action<int> act = Convertible();
    return L::tagged(a.value) + b.value + box.take() + Box{4}.take() + act.result + bare(Box{5}) + calls;
}

// Only after main, which keeps the lines that the stops name: a constructor inherited from a constructor template.
struct Origin {
    template <class T> Origin(T* p, bool keep) : kept(keep ? *p : 0) {}
    int kept;
};

struct Heir : Origin {
    using Origin::Origin;
};

int inherit(int n)
{
    return Heir(&n, true).kept;
}

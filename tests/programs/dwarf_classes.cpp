// Classes, namespaces and templates.
namespace ns {

struct Base {
    int shared = 11;
    virtual int kind() const { return 1; }
};

class C : public virtual Base {
public:
    typedef long size;
    enum Mode { OFF, ON };

    static const int limit = 42;
    static int instances;

    // Overloaded with m(double): the int 4 reaches this one through the member pointer, and 1.0
    // picks the other.
    int m(const int& given);
    int m(double) { return 0; }
    int kind() const override { return 2; }

protected:
    Mode mode = ON;

private:
    size length = 7;
};

int C::instances = 3;

template <class T, int N>
struct Box {
    T items[N];
    T first() const { return items[0]; }
};

int inner_total = 99;

} // namespace ns

namespace {
int hidden = 17;
}

namespace alias = ns;

__attribute__((always_inline)) static inline int doubled(int number)
{
    return number * 2;
}

int ns::C::m(const int& given)
{
    // For given = 4 this is 8 + 7 + 1 = 16: length is 7, and mode is ON, which counts as 1. The
    // sum is a long, narrowed to int on return.
    return doubled(given) + length + mode;
}

ns::Box<short, 2> box = {{4, 5}};
// The pointer's type selects the overload of m that takes a const int&.
int (ns::C::*method)(const int&) = &ns::C::m;
int ns::Base::*member = &ns::Base::shared;

int main()
{
    using namespace ns;
    C object;
    const auto lambda = [](int n) { return n + hidden; };
    // Adds 16 + 0 + 4 + (99 + 17) + 3 = 139.
    return (object.*method)(4) + object.m(1.0) + box.first() + lambda(inner_total) + alias::C::instances;
}

// The cast makes no temporary, so bound is another name for inner_total itself.
int&& bound = static_cast<int&&>(ns::inner_total);

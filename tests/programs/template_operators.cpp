// Instances of template operators whose names the DIEs end in "<" straight before their arguments, and conversions of
// a class template's instance to a fundamental type, to a class and to an instance of a template.
namespace shapes {
struct Label {
    int n;
};

template <class U> struct Wrap {
    U inner;
};

template <class T> struct Box {
    T value;
    operator bool() const { return value != 0; }
    operator Label() const { return {int(value)}; }
    template <class U> operator Wrap<U>() const { return {U(value)}; }
    template <class U> Box& operator<<(U more)
    {
        value += more;
        return *this;
    }
    template <class U> Box& operator<<=(U more)
    {
        value <<= more;
        return *this;
    }
    template <class U> bool operator<=(U other) const { return value <= other; }
};

template <class T> bool operator<(const Box<T>& left, T right)
{
    return left.value < right;
}
} // namespace shapes

int main()
{
    shapes::Box<int> box{1};
    box << 2L;
    box <<= 1;
    const shapes::Label label = box;
    const shapes::Wrap<long> wrapped = box;
    return (box <= 3) + (box < 4) + bool(box) + label.n + int(wrapped.inner);
}

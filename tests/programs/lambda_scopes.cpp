// Lambdas in the methods of class template instances, whose arguments are instances themselves: the classes of the
// lambdas have no names, so their methods are known by their linkage names alone.
namespace shapes {

template <class T>
struct Box {
    T held;
};

template <class T>
struct Runner {
    int run()
    {
        auto twice = [this]() { return static_cast<int>(value.held) * 2; };
        auto thrice = [this]() { return static_cast<int>(value.held) * 3; };
        return twice() + thrice();
    }
    int scaled(int factor)
    {
        auto by = [factor](const T& of) { return static_cast<int>(of.held) * factor; };
        return by(value);
    }
    T value;
};

} // namespace shapes

shapes::Runner<shapes::Box<const int>> numbers{{1}};
shapes::Runner<shapes::Box<const char>> letters{{2}};

int main()
{
    return numbers.run() + letters.run() + numbers.scaled(4) + letters.scaled(5);
}

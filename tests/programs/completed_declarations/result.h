// A class whose units each list the instances of its member template that they use.
struct Result {
    int n;
    template <class T> int add(T value)
    {
        return n += static_cast<int>(value);
    }
};

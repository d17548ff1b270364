// A class template whose constructor templates take another instance by const reference and by rvalue reference.
template <class T> struct Box {
    T held;
    explicit Box(T value) : held(value) {}
    template <class U> Box(const Box<U>& other) : held(static_cast<T>(other.held)) {}
    template <class U> Box(Box<U>&& other) : held(static_cast<T>(other.held + 1)) {}
};

int main()
{
    Box<long> wide(5);
    Box<int> copied(wide);
    Box<int> moved(static_cast<Box<long>&&>(wide));
    return copied.held + moved.held;
}

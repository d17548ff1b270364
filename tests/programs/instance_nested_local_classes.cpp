// A class nested in an instance of a class template for a class that a function defines, as a template argument of
// other instances: the function's class is in the nested class's name, and so in theirs.
enum Policy { single, atomic };

template <class T> struct Impl {
    struct State {
        T held;
    };
    State* state;
};

template <class T, Policy P> struct Shared {
    T* item;
};

template <class T> struct Box {
    T* item;
};

int first()
{
    struct Result {
        int r;
    };
    Impl<Result>::State state{{1}};
    Impl<Result> impl{&state};
    Shared<Impl<Result>::State, atomic> shared{nullptr};
    Box<const Impl<Result>::State> box{nullptr};
    return impl.state->held.r + (shared.item != nullptr) + (box.item != nullptr);
}

int main()
{
    return first();
}

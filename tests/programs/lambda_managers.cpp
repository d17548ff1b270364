// The classes of a lambda and of an unnamed structure as the arguments of a class template, as a call wrapper's manager
// has them: the names of its methods refer back to types that come after the argument.
struct Store {
    int word;
};

enum Operation { get_pointer, clone_functor };

template <class Functor>
struct Manager {
    static bool manage(Store& destination, const Store& source, Operation operation)
    {
        destination.word = source.word + operation;
        return destination.word != 0;
    }
    template <class Held>
    static void create(Store& store, Held&& held)
    {
        store.word += held() ? 1 : 2;
    }
};

template <class Functor>
bool wrap(Functor functor, Store& store)
{
    Manager<Functor>::create(store, static_cast<Functor&&>(functor));
    return Manager<Functor>::manage(store, store, clone_functor) && functor();
}

inline int run(int seed)
{
    Store store{seed};
    auto check = [] { return true; };
    struct {
        bool operator()() const { return false; }
    } refuse;
    return wrap(check, store) + wrap(refuse, store);
}

// A lambda in a class template whose argument is a function type, as a mock of a function has it.
template <class Signature>
struct Mocker {
    static int invoke(int seed)
    {
        Store store{seed};
        auto call = [] { return true; };
        return wrap(call, store);
    }
};

int main()
{
    return run(1) + Mocker<int ()>::invoke(2);
}

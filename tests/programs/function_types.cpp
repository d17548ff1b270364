// Functions whose template arguments are function types, which the DIEs spell with each qualifier first
// ("Handler<void (const Obj &)>") and the demangler after its type ("Handler<void (Obj const&)>"), and templates
// whose argument lists are empty packs.
namespace std {
template <class... T> struct tuple {
    int size() const { return sizeof...(T); }
};
} // namespace std

struct Obj { int v; };

template <class F> struct Handler {
    static int invoke(const Obj& o) { return o.v; }
    int call() const { return 1; }
};

template <class F> struct Mocker {
    int find() const { return 2; }
};

template <class T> int pass(T&&) { return 3; }

template <class... T> int count(std::tuple<T...>) { return sizeof...(T); }

int main()
{
    Handler<void(const Obj&)> handler;
    Mocker<const char*(bool, const char*)> returns_pointer;
    Mocker<int (*(int))(bool)> returns_function;
    Mocker<void(...)> variadic;
    Mocker<void() const> qualified;
    const Obj obj{5};
    std::tuple<> none;
    return handler.call() + Handler<void(const Obj&)>::invoke(obj) + returns_pointer.find() + returns_function.find() +
           variadic.find() + qualified.find() + pass(obj) + count(none) + none.size();
}

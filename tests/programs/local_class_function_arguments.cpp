// Instances of class templates over function types that hold a class that a function defines, beside a lambda's
// class, whose name no parse takes.
template <class Signature, class Functor> struct Handler {
    static int calls;
};

template <class Signature, class Functor> int Handler<Signature, Functor>::calls = 0;

int first()
{
    struct Out {
        int v;
    };
    auto make = [] { return 1; };
    Handler<Out(), decltype(make)> plain;
    Handler<void(const Out&, int), decltype(make)> taking;
    Handler<Out (*&)(char), decltype(make)> pointed;
    return plain.calls + taking.calls + pointed.calls + make();
}

int main()
{
    return first();
}

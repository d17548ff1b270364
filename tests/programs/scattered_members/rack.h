// A class template whose instance each unit defines with only the member templates that it uses.
template <class T>
struct Rack {
    template <class U>
    struct Peg {
        T held;
        U hung;
    };
    T base;
};

// Names of the shapes that a standard library gives: a scope whose name has two underscores, an empty list of template
// arguments among others, and an instance of a template operator whose name ends in "<".
namespace std {
inline namespace __cxx11 {
struct basic_string {
    int length;
};
basic_string to_string(int value) { return {value}; }
} // namespace __cxx11

template <class... T> struct tuple {};

template <class A, class B, unsigned I, unsigned N> struct __tuple_compare {
    static int __eq(const A&, const B&) { return I == N; }
    static int compared;
};

template <class A, class B, unsigned I, unsigned N> int __tuple_compare<A, B, I, N>::compared = 4;

namespace chrono {
template <long long N, long long D> struct ratio {};
template <class R, class P> struct duration {
    R count;
};
template <class R1, class P1, class R2, class P2>
bool operator<(const duration<R1, P1>& left, const duration<R2, P2>& right)
{
    return left.count < right.count;
}
} // namespace chrono
} // namespace std

int main()
{
    std::chrono::duration<long long, std::chrono::ratio<1, 1000>> shorter{1}, longer{2};
    using compare = std::__tuple_compare<std::tuple<>, std::tuple<>, 0, 0>;
    return std::to_string(3).length + compare::__eq({}, {}) + compare::compared + (shorter < longer);
}

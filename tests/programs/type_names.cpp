// Types whose names hold every kind of template argument (negative, character, boolean, unsigned, pointers to
// members, nested templates, function and array types), used by variables and by the parameters of functions.
namespace Eigen {
// Only Scalar affects the layout. The numbers just make types distinct: data has two elements even
// where Rows is -1.
template <typename Scalar, int Rows, int Cols, int Options, int MaxRows, int MaxCols>
struct Matrix {
    Scalar data[2];
};
using VectorXd = Matrix<double, -1, 1, 0, -1, 1>;
} // namespace Eigen

// Returns a double whatever the Scalar: 9 + 16 = 25 for residual, 1 + 4 = 5 for fixed.
template <class Vector>
double sumSquares(const Vector& v)
{
    return v.data[0] * v.data[0] + v.data[1] * v.data[1];
}

// In this group each template copies its argument into its member's initial value, so the objects
// below need no initialiser.
template <char C> struct Tag { char c = C; };
template <wchar_t C> struct WideTag { wchar_t c = C; };
template <signed char C> struct SignedTag { signed char c = C; };
template <unsigned char C> struct UnsignedTag { unsigned char c = C; };
template <char16_t C> struct Tag16 { char16_t c = C; };
template <char32_t C> struct Tag32 { char32_t c = C; };
template <bool B> struct Flag { bool b = B; };
template <unsigned N> struct Count { unsigned n = N; };
template <unsigned long N> struct LongCount { unsigned long n = N; };
template <long long N> struct Wide { long long n = N; };
template <short N> struct Small { short n = N; };

struct Point {
    int x;
    int y;
    int sum(int z) const { return x + y + z; }
};
template <int Point::*M> struct Member { int get(const Point& p) const { return p.*M; } };
// F is bound at compile time and called with z = 1, so point gives 1 + 2 + 1 = 4.
template <int (Point::*F)(int) const> struct Method { int call(const Point& p) const { return (p.*F)(1); } };

template <class T> struct Inner { T value; };
template <class A, class B> struct Outer { A first; B second; };

// F is a function type here, so F* is an ordinary function pointer.
template <class F> struct Fn { F* pointer; };
// F is never used for a member, so it can be any type, even an array.
template <class F> struct Sig { int tag; };

using Null = decltype(nullptr);

int triple(int x) { return 3 * x; }

Eigen::VectorXd residual = {{3.0, 4.0}};
Eigen::Matrix<float, 2, 2, 0, 2, 2> fixed = {{1.0f, 2.0f}};
Tag<'a'> tag_a;
Tag<'\n'> tag_newline;
// Whether c reads back as -3 or 253 depends on the signedness of plain char on the target.
Tag<(char)-3> tag_negative;
WideTag<L'w'> wide_tag;
SignedTag<-3> signed_tag;
UnsignedTag<'\xfd'> unsigned_tag;
Tag16<u'w'> tag16;
Tag32<U'\U0001F600'> tag32;
// Both members promote to int before the addition: -3 + 253 = 250.
int characters(SignedTag<-3> s, UnsignedTag<'\xfd'> u) { return s.c + u.c; }
Flag<true> flag_true;
Flag<false> flag_false;
Count<3> count3;
LongCount<4000000000UL> long_count;
Wide<-5000000000LL> wide;
Small<-2> small;
Member<&Point::y> member_y;
Method<&Point::sum> method_sum;
Outer<Inner<int>, Inner<Inner<char> > > nested;
Fn<int(int)> fn = {triple};
Sig<void (*)(char)> sig;
Sig<int (Point::*)(int) const> sig_method;
Sig<int[3]> sig_array;
int (*function_pointer)(int) = triple;
int numbers[3] = {1, 2, 3};
// Static storage makes this null, so its test in main adds 0.
char (*row_pointer)[4];
Null null_value;
Point point = {1, 2};

// The array is taken by reference, which keeps its length in the type; a plain array parameter
// would become a pointer.
int inspect(const Eigen::VectorXd& v, Tag<'a'> t, Tag<(char)-3> n, Flag<true> f, Count<3> c, const Member<&Point::y>& m,
            Outer<Inner<int>, Inner<Inner<char> > >* o, int (*p)(int), int (&a)[3], Null z)
{
    return static_cast<int>(sumSquares(v)) + t.c + n.c + f.b + c.n + m.get(point) + o->first.value + p(1) + a[2] +
           (z == nullptr);
}

int main()
{
    // Must come before the call, because inspect reads this value through its pointer o.
    nested.first.value = 7;
    // sumSquares(fixed) makes the running sum a double, so the later terms are added as doubles.
    // 4000000000 and -5000000000 leave about -1000000000, which fits the int result.
    return inspect(residual, tag_a, tag_negative, flag_true, count3, member_y, &nested, function_pointer, numbers,
                   null_value) +
           sumSquares(fixed) + fn.pointer(1) + method_sum.call(point) + tag_newline.c + wide_tag.c + flag_false.b +
           characters(signed_tag, unsigned_tag) + tag16.c + tag32.c +
           long_count.n + wide.n + small.n + sig.tag + sig_method.tag + sig_array.tag + (row_pointer != nullptr);
}

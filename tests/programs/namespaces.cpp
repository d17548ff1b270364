// Namespaces, using directives, overloads and templates, for C++ name lookup.

int x = 1;
int y = 2;
typedef unsigned count;

namespace M {
int imported = 30;
int twice(int n) { return 2 * n; }
int twice(double) { return -1; }
struct Token { int id; };
int id_of(Token token) { return token.id; }
int operator+(Token a, Token b) { return a.id + b.id; }
} // namespace M

namespace Lone { int declared = 40, hidden = 41; }
namespace { int private_to_file = 50; }

namespace A {
int x = 10;
int y = 20;
int f(const char*, unsigned n) { return n; }
// The y here is A::y, so f(1) is 1 + 20 = 21, not 1 + 2.
int f(count n) { return n + y; }

namespace B {
int x = 100;
int c = 300;
int f()
{
    using namespace M;
    using Lone::declared;
    namespace Short = Lone;
    // The nearest x, 100 in B, hides those of A and the global scope: 100 + 30 + 40 + 41 + 50 =
    // 261.
    return x + imported + declared + Short::hidden + private_to_file;
}
} // namespace B
} // namespace A

template <class T, int N>
struct Box {
    T item;
    T scaled() const { return item * N; }
};

M::Token token = {6};

int main()
{
    Box<short, 3> box = {7};
    // The two-argument f returns its number, so the sum is 261 + 1 + 21 + 7 * 3 = 304.
    return A::B::f() + A::f("", 1) + A::f(1) + box.scaled();
}

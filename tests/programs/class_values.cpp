// Class hierarchies, overloads and operators, for the evaluator.
struct Left { int l = 1; virtual int virt() { return 10; } };
struct Right { int r = 2; int twice() { return 2 * r; } };
struct Other { int o = 7; virtual int side() { return 70; } };
struct Derived : Left, Right, Other {
    int d = 3;
    static int count;
    int virt() override { return 30; }
    int pick(int a, int b) { return a + b; }
    // Three overloads tell apart by their results: pick(1, 2) gives 3, pick(1.0) gives -1 and the
    // static pick("", 1, 2) gives -2.
    int pick(double) { return -1; }
    static int pick(const char*, int, int) { return -2; }
};
int Derived::count = 9;

struct Top { int shared = 4; int hidden = 5; };
struct West : virtual Top { int w = 6; };
// Redeclares a member of the virtual base. In a Diamond, hidden means this one, 8, as it hides
// Top's 5, and shared is unambiguous because there is one Top.
struct East : virtual Top { int hidden = 8; };
struct Diamond : West, East {};

struct One : Right {};
struct Two : Right {};
// Holds two separate Right parts, so r has to be qualified through One or Two.
struct Both : One, Two {};

struct Number {
    int n;
    int operator+(int k) { return n + k; }
    int operator[](int k) { return n * k; }
    int operator++(int) { return n++; }
};
int operator-(Number& a, Number& b) { return a.n - b.n; }
struct Handle { Right* held; Right* operator->() { return held; } };

int f(int) { return 1; }
int f(double) { return 2; }
int f(Left*) { return 3; }
int widen(long) { return 4; }
int widen(short) { return 5; }
namespace space { struct Token { int t; }; int level = 11; int use(Token k) { return k.t; } }

Derived derived;
Left* base_ptr = &derived;
// The conversion moves the pointer to the Right part, which lies behind Left, so it differs from
// the address of derived.
Right* right_ptr = &derived;
Left* no_base;
Left plain_left;
Right spare;
Diamond diamond;
Both both;
Number five{5}, three{3};
Handle handle{&spare};
space::Token token{12};
int Derived::*member = &Derived::d;
// Names a virtual method, so a call through it picks the override by the object's dynamic type.
int (Derived::*method)() = &Derived::virt;

void stop() {}

int main()
{
    int number = 255;
    int& ref = number;
    Derived& whole = derived;
    stop();
    return ref + whole.pick(1, 2) + whole.pick(1.0) + Derived::pick("", 1, 2) + whole.twice() + (five + 1) + five[1] +
           five++ + handle->r;
}

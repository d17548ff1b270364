// Inheritance, static members and pointers to members, for the C++ printers and ABI.

class Base {
public:
    Base() : b(1) {}
    virtual int f() { return 1; }
    virtual int g() { return 10; }
    int b;
};

struct Other {
    virtual int h() { return 100; }
    int o = 3;
};

class Derived : public Base, public Other {
public:
    int f() override { return 2; }
    int h() override { return d * 100; }
    // Lets an object stand in arithmetic: in main, obj counts as d, which is 2.
    operator int() const { return d; }
    static int make(const char*, ...) { return 0; }
    typedef int size;

protected:
    size d = 2;

private:
    static int instances;
};
int Derived::instances = 5;

struct Plain { int b = 1; };
struct Simple : Plain { int d = 2; };
struct Empty {};

struct Top { int t = 1; };
struct Left : virtual Top { int l = 2; };
struct Right : virtual Top { int r = 3; };
struct Diamond : Left, Right { int m = 4; };
// The array moves the Diamond away from the start of the Holder, so its virtual base has to be
// found relative to the inner object.
struct Holder { int before[20] = {}; Diamond inner; };

struct P {
    int a, b;
    int sum(int extra) { return a + b + extra; }
};

struct Statics {
    static int a[2], b[2];
    // A static member may have the type of the class that is still being defined, since storage
    // comes only with the definition below.
    static Statics self;
    int n;
};
int Statics::a[2] = {1, 2};
int Statics::b[2] = {3, 4};
Statics Statics::self = {6};

struct Owner {
    Owner() {}
    // A copy constructor of its own makes the class non-trivial, so the C++ ABI passes an Owner by
    // the address of a copy.
    Owner(const Owner& other) : held(other.held) {}
    int held = 8;
};
int held_by(Owner owner) { return owner.held; }

void ready() {}

int main()
{
    Derived obj;
    Base* basep = &obj;
    Other* otherp = &obj;
    Base& ref = obj;
    Simple simple;
    Empty empty;
    Diamond diamond;
    Holder holder;
    P p = {1, 2};
    int P::*member = &P::b;
    // Offset 0 is a valid member, a here, so the Itanium ABI stores a null data member pointer as
    // -1.
    int P::*no_member = nullptr;
    int (P::*method)(int) = &P::sum;
    int (Base::*virtual_method)() = &Base::g;
    Owner owner;
    ready();
    // Reaches Derived::h through the second base, with this moved back to the whole object; the
    // result is 2 * 100 = 200.
    int result = otherp->h();
    // Adds up to 200 + 2 + 0 + 8 = 210.
    return result + obj + Derived::make("") + held_by(owner);
}

// Pointers to members of a second base class carry the distance to it.
struct First { virtual int first() { return 1; } int one = 1; };
struct Second { virtual int second() { return 2; } int plain() { return 3; } int two = 2; };
struct Both : First, Second { int second() override { return 4; } };
int (Both::*second_method)() = &Second::plain;
// A call through this on a Both reaches the override and returns 4, not 2.
int (Both::*second_virtual)() = &Second::second;
int Both::*second_member = &Both::two;

struct OnlyBases : Plain, Empty {};
OnlyBases only_bases;

// Qualified, overloaded and inherited functions, for locations.
namespace ns {

struct Base {
    int inherited() { return 1; }
};

struct C : Base {
    int member = 7;

    int m()
    {
        return member;
    }
    int over(int n) { return n; }
    int over(char c, int n) { return c + n; }
    bool operator<(const C&) const { return false; }
    int operator,(int n) { return n; }
};

int free_function() { return 2; }

} // namespace ns

template <typename A, typename B>
int mixed(A a, B b) { return a + b; }

static inline __attribute__((always_inline)) int inlined(int n)
{
    return n + 1;
}

int member = 99;

int main()
{
    ns::C c;
    int total = c.m() + c.over(1) + c.over('a', 2) + c.inherited() + (c < c) + (c, 3);
    total += inlined(total);
    total += inlined(total);
    return total + ns::free_function() + mixed(1, 'b') == 0;
}

namespace ns {
using alias = C; // a scope that names a class through a typedef
alias* last_made = nullptr;
} // namespace ns

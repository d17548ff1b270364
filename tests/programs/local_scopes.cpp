// Classes defined in functions, whose methods' mangled names the demangler cannot read: the debugger names them from
// their DIEs, qualified by the function that holds the class as a demangled name would be; the DIEs spell such classes
// bare among the template arguments of a function, which then goes by its linkage name.
namespace ns {

template <class T> int probe() { return sizeof(T); }
template <class T> struct Box { int get() { return 2; } };

int host(int x)
{
    struct Loc {
        [[gnu::abi_tag("tg")]] int m() const { return 1; }
        int r() && { return 3; }
    };
    struct Deep {
        int n()
        {
            struct Deeper {
                [[gnu::abi_tag("t2")]] int k() { return 2; }
            };
            return Deeper().k();
        }
    };
    return x + Loc().m() + Loc().r() + Deep().n();
}

// The holder's own name cannot be read either.
[[gnu::abi_tag("hx")]] int tagged_host(int x)
{
    struct Inner {
        int get() const { return 4; }
    };
    return x + Inner().get() + probe<Inner>() + Box<Inner>().get();
}

struct Owner {
    int held;
    int method(char c) const
    {
        struct Helper {
            int twice(int v) && { return v * 2; }
        };
        return Helper().twice(held + c);
    }
};

} // namespace ns

extern "C" int plain_c(int x)
{
    struct Here {
        int one() && { return 1; }
    };
    return x + Here().one();
}

int main()
{
    return ns::host(1) + ns::tagged_host(2) + ns::Owner{5}.method('a') + plain_c(3);
}

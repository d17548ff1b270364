// A forwarding helper of the shape a standard library has: its parameter's type is a member typedef of a class
// template's instance, which the mangled name keeps as it is.
namespace lib {

template <class T> struct remove_reference { typedef T type; };
template <class T> struct remove_reference<T&> { typedef T type; };

template <class T> T&& forward(typename remove_reference<T>::type& value)
{
    return static_cast<T&&>(value);
}

template <bool B> struct bool_constant { static constexpr bool value = B; };
typedef bool_constant<true> true_type;

template <class Char> struct basic_view {
    const Char* data;
    int size;
};
typedef basic_view<char> view;

template <class Context> struct basic_args {
    int count;
};
struct context {};
typedef basic_args<context> args;

} // namespace lib

int take_int(int&& n);
int take_unsigned(unsigned&& n);

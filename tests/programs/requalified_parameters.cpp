// Function templates whose parameter qualifies a template parameter that is qualified already, so that their
// demangled names spell the qualifiers otherwise than a canonical name does ("int volatile const&"), one of them
// with a parameter of a class that the mangling abbreviates and that the DIEs name by its typedef.
namespace std {
template <class C> struct char_traits {};
template <class C, class T> struct basic_ostream {
    int written;
};
typedef basic_ostream<char, char_traits<char>> ostream;
} // namespace std

struct Sink {
    int written;
};

template <class T> void print_to(const T& value, std::ostream* stream)
{
    stream->written = value;
}

template <class T> void store_in(const T& value, Sink* sink)
{
    sink->written = value;
}

int main()
{
    volatile int value = 1;
    std::ostream stream;
    Sink sink;
    print_to(value, &stream);
    store_in(value, &sink);
    return stream.written + sink.written;
}

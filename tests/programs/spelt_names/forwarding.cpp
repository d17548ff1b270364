#include "forwarding.h"

int take_int(int&& n)
{
    return n + 1;
}

int take_unsigned(unsigned&& n)
{
    return static_cast<int>(n) + 2;
}

int pass_int(int& n)
{
    return take_int(lib::forward<int&>(n) + 0);
}

int pass_unsigned(unsigned n)
{
    return take_unsigned(lib::forward<unsigned>(n));
}

// Functions whose names the tags of their ABI and the typedefs among their parameters make hard to spell.
namespace app {

[[gnu::abi_tag("cxx11")]] int vformat(lib::view text, lib::args arguments)
{
    return text.size + arguments.count;
}

int destroy(lib::true_type flag)
{
    return flag.value ? 1 : 0;
}

union Word {
    int whole;
    char bytes[4];
};

enum Colour { red, green };

struct Point {
    int x, y;
};

[[gnu::abi_tag("cxx11")]] int spelt(Word word, Colour colour)
{
    return word.whole + colour;
}

int placed(Point point, Word word)
{
    return point.x + word.whole;
}

} // namespace app

// A string class that the mangling does not abbreviate to std::string, as it does the standard one.
namespace std {
template <class C> struct basic_string {
    const C* text;
};
typedef basic_string<char> string;
} // namespace std

namespace app {

int measure(const std::string& text, int limit)
{
    return text.text ? limit : 0;
}

} // namespace app

int measured()
{
    std::string text{"abc"};
    return app::measure(text, 3);
}

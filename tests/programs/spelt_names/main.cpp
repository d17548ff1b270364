/*
 * Adds up calls to functions that another unit defines. Word, Colour and Point are repeated here
 * because the header lacks them, and they must match the definitions there.
 */
#include "forwarding.h"

int pass_int(int& n);
int pass_unsigned(unsigned n);

namespace app {
union Word {
    int whole;
    char bytes[4];
};
enum Colour { red, green };
struct Point {
    int x, y;
};
[[gnu::abi_tag("cxx11")]] int vformat(lib::view text, lib::args arguments);
int destroy(lib::true_type flag);
[[gnu::abi_tag("cxx11")]] int spelt(Word word, Colour colour);
int placed(Point point, Word word);
} // namespace app

unsigned twice(unsigned n)
{
    // T is unsigned&, so T&& collapses to an lvalue reference, and twice(6) gives 12.
    return lib::forward<unsigned&>(n) * 2;
}

int main()
{
    int n = 3;
    app::Word word{4};
    lib::view text{"abc", 3};
    return pass_int(n) + pass_unsigned(5) + static_cast<int>(twice(6)) + app::vformat(text, lib::args{2}) +
           app::destroy(lib::true_type{}) + app::spelt(word, app::green) + app::placed(app::Point{1, 2}, word);
}

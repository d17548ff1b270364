// The character types of C++20 in the library's strings, views, literals and streams of characters.
#include <charconv>
#include <string>
#include <string_view>

namespace text {

// Only the letters a to z change, each lying 32 above its capital. Bytes of multibyte UTF-8
// characters fall outside that range and stay as they are.
std::u8string shout(std::u8string_view word)
{
    std::u8string result(word);
    for (char8_t& c : result)
        if (c >= u8'a' && c <= u8'z')
            c = static_cast<char8_t>(c - 32);
    return result;
}

// Counts code units, not characters: a character outside the basic plane counts twice in the
// UTF-16 string.
std::size_t width(const std::u16string& wide, const std::u32string& wider, std::wstring_view widest)
{
    return wide.size() + wider.size() + widest.size();
}

char8_t first(const char8_t* text)
{
    return text[0];
}

std::u8string joined(std::u8string a, const std::u8string& b, char8_t separator)
{
    return a + separator + b;
}

int parsed(std::string_view digits)
{
    // Must start at 0, because from_chars leaves it untouched when there are no digits or the
    // number does not fit. Trailing text is ignored: "42x" gives 42.
    int value = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return value;
}

// Does not own the name; the literals it is made from last for the whole program.
struct Tag {
    const char8_t* name;
};

Tag operator""_tag(const char8_t* name, std::size_t)
{
    return {name};
}

template <class Char>
std::basic_string<Char> repeated(const Char* piece, int times)
{
    std::basic_string<Char> result;
    // A count of zero or below gives an empty string.
    while (times-- > 0)
        result += piece;
    return result;
}

} // namespace text

int use_strings()
{
    using namespace std::literals;
    using text::operator""_tag;
    auto loud = text::shout(u8"quiet"sv);
    auto tag = u8"label"_tag;
    return static_cast<int>(loud.size() + text::width(u"ab", U"cd", L"ef"sv)) + text::first(tag.name) +
           static_cast<int>(text::joined(u8"a", u8"b", u8'-').size()) + text::parsed("42") +
           static_cast<int>(text::repeated(u8"ab", 2).size() + text::repeated(U"ab", 2).size());
}

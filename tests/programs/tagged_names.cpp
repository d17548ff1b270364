// Functions whose mangled names the demangler cannot read, for the tags of their ABI and the reference that qualifies
// a method: the debugger names them as their DIEs spell them.
namespace L {

struct Box {
    int held;
    int take() && { return held; }
    int take() & { return held + 1; }
};

[[gnu::abi_tag("cxx11")]] int tagged()
{
    return 1;
}

[[gnu::abi_tag("cxx11")]] int tagged(int n)
{
    return n + 2;
}

[[gnu::abi_tag("cxx11")]] int tagged(const char* text)
{
    return text[0];
}

} // namespace L

int main()
{
    L::Box box{3};
    return L::tagged() + L::tagged(4) + L::tagged("x") + box.take() + L::Box{5}.take();
}

// Named from the DIEs, the types of its parameters spell the union and the enumeration as the whole unit does.
namespace L {

union Word {
    int whole;
    char bytes[4];
};

enum Colour { red, green };

[[gnu::abi_tag("cxx11")]] int spelt(Word word, Colour colour)
{
    return word.whole + colour;
}

} // namespace L

// Methods qualified volatile whose linkage names the demangler cannot read, for the reference that qualifies them or
// the tags of their ABI: only the DIEs can name them, and tell them from those that are not volatile.
struct Made {
    int v;
    int get() & { return 1; }
    int get() volatile & { return 2; }
    int get() const volatile && { return 3; }
    int get() const && { return 4; }
    [[gnu::abi_tag("tg")]] int peek() volatile { return 5; }
    [[gnu::abi_tag("tg")]] int peek() { return 6; }
};

int main()
{
    Made made{0};
    return made.get() + static_cast<volatile Made&>(made).get() + static_cast<const volatile Made&&>(made).get() +
           static_cast<const Made&&>(made).get() + static_cast<volatile Made&>(made).peek() + made.peek();
}

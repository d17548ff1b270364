// Every parameter of a pack has the pack's name.
template <class... Ts> __attribute__((noinline)) int total(Ts... ts)
{
    return (0 + ... + static_cast<int>(ts));
}

// A pack between named parameters.
template <class... Ts> __attribute__((noinline)) int around(int first, Ts... middle, int last)
{
    return first + (0 + ... + static_cast<int>(middle)) * total(middle...) + last;
}

int main()
{
    return total(7, 2.5, 'c') + around<short, long>(1, 2, 3L, 4);
}

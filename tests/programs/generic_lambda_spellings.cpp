// Generic lambdas returned by function templates, and inside one another, whose call operators are instances of
// templates: with one `auto`, with a pack of them, with an `auto` beside a plain parameter, and nested.
template <class T> auto maker(T t)
{
    return [t](auto... xs) { return t + static_cast<int>(sizeof...(xs)); };
}

template <class T> auto single(T t)
{
    return [t](auto x) { return t + x; };
}

template <class T> auto beside(T t)
{
    return [t](int first, const auto& second) { return t + first + second; };
}

int nested(int n)
{
    auto outer = [n](auto x) {
        auto inner = [x](auto&&... ys) { return x + static_cast<int>(sizeof...(ys)); };
        return inner(n, 'c');
    };
    return outer(n) + outer('a');
}

int main()
{
    return maker(3)(1, 2) + single(4)(5) + beside(6)(7, 8) + nested(9);
}

// A type nested in a class without a name, in an instance of a class template.
template <typename T>
struct pocket {
    struct {
        typedef T depth;
        T inside;
    } flap;
};

pocket<char> sewn;

int held();

int main()
{
    decltype(sewn.flap)::depth d = sewn.flap.inside;
    return held() + d;
}

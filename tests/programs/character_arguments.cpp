// Templates whose value arguments are characters, which the DIEs spell as characters, '\n', and the demangler as
// numbers of their type, (char)10.
template <char C> int letter() { return 1; }
template <unsigned char C> int byte() { return 2; }
template <signed char C> int small() { return 3; }
template <wchar_t C> int wide() { return 4; }
template <char C> struct Held { int get() const { return C; } };

int main()
{
    return letter<'\n'>() + letter<'\0'>() + letter<'a'>() + letter<'\377'>() + byte<0>() + byte<200>() +
           small<-1>() + wide<L'w'>() + Held<'\n'>().get();
}

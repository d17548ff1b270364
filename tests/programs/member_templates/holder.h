// A class whose member function templates each unit instantiates for arguments of its own.
template <class T> struct Holder {
    T held;
    template <class U> Holder(U&& value) : held(static_cast<T>(value)) {}
    template <class U> T plus(U extra) const { return held + static_cast<T>(extra); }
    template <class U> T& take(U&& value) { return held = static_cast<T>(value); }
};

int first();
int second();

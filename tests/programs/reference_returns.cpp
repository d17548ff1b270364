// Functions that return references to qualified pointers, as a standard library's accessors do: the listing keeps
// the pointer's qualifier apart from the name.
struct Slot {
    const char* text;
    const char* const& get() const & { return text; }
};

template <class T> T* const& pick(T* const& first, T* const&) { return first; }

const char* volatile& shared(const char* volatile& place) { return place; }

int main()
{
    Slot slot{"slot"};
    const char* volatile place = "place";
    int n = 2;
    int* p = &n;
    return *slot.get() + *pick(p, p) + *shared(place);
}

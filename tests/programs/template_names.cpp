// Class templates whose arguments can be written in more than one way, nested classes of their instances, and a
// class that holds a pointer to one of its own member functions.
namespace {
struct Hidden {
    int secret = 5;
};
} // namespace

namespace outer {
namespace inner {

struct Result {
    int code;
};

template <class T>
struct Holder {
    template <class U, bool Checked>
    struct Policy {
        U used;
        bool checked() const { return Checked; }
    };
    struct Buffer {
        char bytes[4];
    };
    int count;
};

template <class T>
int pick(T chosen)
{
    return chosen.code;
}

struct Array {
    void copy(const double* from, unsigned long count)
    {
        for (unsigned long i = 0; i < count && i < 2; ++i)
            values[i] = from[i];
    }
    double values[2];
    void (Array::*clone)(const double*, unsigned long) = &Array::copy;
};

} // namespace inner
} // namespace outer

outer::inner::Holder<const outer::inner::Result&> holder = {3};
outer::inner::Holder<const outer::inner::Result&>::Policy<outer::inner::Result, true> policy = {{8}};
outer::inner::Holder<const outer::inner::Result&>::Buffer buffer = {{'a', 'b', 'c', 0}};
outer::inner::Holder<Hidden*>::Buffer hidden_buffer = {{'x', 0, 0, 0}};
outer::inner::Holder<Hidden*> hidden_holder = {4};
outer::inner::Array array;

int main()
{
    const double given[2] = {1.5, 2.5};
    (array.*array.clone)(given, 2);
    return holder.count + policy.checked() + buffer.bytes[0] + hidden_buffer.bytes[0] + hidden_holder.count +
           outer::inner::pick<const outer::inner::Result&>(policy.used) + static_cast<int>(array.values[1]);
}

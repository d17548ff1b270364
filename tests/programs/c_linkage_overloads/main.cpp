// Overloads of one name, one of them of C linkage in another unit, and so with no parameter list in its name.
int mix(int n) { return n + 1; }
int mix(double d) { return static_cast<int>(d) + 2; }
int call_c_mix(int n);

struct Box {
    int value;
    const Box& self() const { return *this; }
};

int main()
{
    Box box{1};
    return mix(1) + mix(2.0) + call_c_mix(3) + box.self().value;
}

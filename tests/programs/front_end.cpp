// What a front end looks at: nested data, a class with a base, and a few frames.
struct point {
    int a;
    char label[3];
    union {
        int whole;
        short half;
    };
    point* next;
};

struct base {
    virtual int id() { return inherited; }
    int inherited = 7;
};

class derived : public base {
public:
    int shown = 1;

private:
    int hidden = 2;
};

point s = {1, "ab", {3}, nullptr};
derived object;
base* pointer = &object;

int twice(int n)
{
    char j = 'j';
    return 2 * n;
}

int main()
{
    int i = 1;
    int j = 2;
    s.a = 5;
    i = twice(j);
    return i + 4;
}

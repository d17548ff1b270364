// Classes whose layouts a search of types leaves to be read when first asked for.
namespace shop {
struct part {
    int serial;
};

class gadget : public part {
public:
    static const int limit = 4;
    typedef int count;
    struct slot {
        count used;
    };

    virtual ~gadget();
    virtual int run(int times);
    slot slots[2];
    union {
        int whole;
        short halves[2];
    };
    unsigned ready : 3;

private:
    count spare;
};
typedef gadget gizmo;

template <typename T>
struct box {
    T held;
    T get() const { return held; }
};
box<gadget*> shelf;

gadget::~gadget() {}

int gadget::run(int times)
{
    return times * limit + spare;
}
} // namespace shop

extern "C" int widget_count(void);

int main()
{
    shop::gizmo made;
    return made.run(2) + widget_count() + (shop::shelf.get() != nullptr);
}

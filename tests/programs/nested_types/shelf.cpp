// Types nested in a class template and in a plain class.
template <typename T>
struct box {
    // Both members share the same storage, so writing ptr replaces whatever word held.
    union slot {
        T* ptr;
        long word;
    };
    typedef T* handle;
    enum state { empty, full };
    slot content;
    state now;
};

struct crate {
    struct lid {
        int hinge;
    };
    typedef int count;
    // Scoped, so its names need colour:: in front, unlike empty and full in box.
    enum class colour { red, blue };
    lid top;
    count items;
    colour paint;
};

box<int> int_box;
crate wooden;
int shelf_load;

int fill_shelf()
{
    box<int>::handle held = &shelf_load;
    int_box.content.ptr = held;
    int_box.now = box<int>::full;
    crate::count added = 2;
    wooden.items += added;
    wooden.paint = crate::colour::blue;
    // As a global, wooden starts zeroed and hinge is never set, so this returns 0 + 2.
    return wooden.top.hinge + added;
}

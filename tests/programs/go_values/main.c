/* Calls into the Go package, and defines the few functions and descriptors of the Go run-time that it names. */
#include "runtime.h"

struct go_string {
    const char* data;
    int length;
};

struct box {
    int count;
    struct go_string label;
};

void import_package(void) __asm__("mypkg..import");
int box_get(struct box* b) __asm__("mypkg.Box.Get");
int sum(int a, int b) __asm__("mypkg.Sum");

_Bool memequal(const void* a, const void* b, size_t length) __asm__("runtime.memequal");
_Bool memequal(const void* a, const void* b, size_t length)
{
    return memcmp(a, b, length) == 0;
}

void register_gc_roots(void* roots) __asm__("runtime.registerGCRoots");
void register_gc_roots(void* roots)
{
    (void)roots;
}

/* The package's initialisation stores pointers through the write barrier only while a collection runs: never. */
unsigned write_barrier __asm__("runtime.writeBarrier");
void gc_write_barrier(void** slot, void* pointer) __asm__("runtime.gcWriteBarrier");
void gc_write_barrier(void** slot, void* pointer)
{
    *slot = pointer;
}

const void* const memequal32_descriptor __asm__("runtime.memequal32..f") = 0;
const void* const strequal_descriptor __asm__("runtime.strequal..f") = 0;

int main(void)
{
    struct box b = {7, {"lid", 3}};

    import_package();
    return box_get(&b) + sum(7, 2) - 14;
}

/* A heap that never reuses memory, so that every block starts out zeroed and addresses repeat from run to run. */
#include "internal.h"

enum { heap_size = 4 << 20, alignment = 8 };

static char __heap[heap_size] __attribute__((aligned(alignment)));
static size_t __heap_used;

REPLACEABLE void* malloc(size_t size)
{
    char* block = __heap + __heap_used;

    if (size >= heap_size - __heap_used)
        return NULL;
    __heap_used += size ? (size + alignment - 1) & -alignment : alignment;
    return block;
}

REPLACEABLE void* calloc(size_t count, size_t size)
{
    return size && count > heap_size / size ? NULL : malloc(count * size);
}

REPLACEABLE void free(void* block)
{
    (void)block;
}

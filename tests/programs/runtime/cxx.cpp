// What C++ classes and static objects need. Static objects are never destroyed.
#include "internal.h"

REPLACEABLE void* operator new(size_t size)
{
    return malloc(size);
}

REPLACEABLE void* operator new[](size_t size)
{
    return malloc(size);
}

REPLACEABLE void operator delete(void* block) noexcept
{
    free(block);
}

REPLACEABLE void operator delete[](void* block) noexcept
{
    free(block);
}

// Type information points into the virtual tables of these classes. Nothing here calls through them.
#define TYPE_INFO_TABLE(name) REPLACEABLE void* name[4]

extern "C" {
TYPE_INFO_TABLE(_ZTVN10__cxxabiv117__class_type_infoE);
TYPE_INFO_TABLE(_ZTVN10__cxxabiv120__si_class_type_infoE);
TYPE_INFO_TABLE(_ZTVN10__cxxabiv121__vmi_class_type_infoE);

REPLACEABLE void __cxa_pure_virtual()
{
    abort();
}

REPLACEABLE int __cxa_atexit(void (*)(void*), void*, void*)
{
    return 0;
}

REPLACEABLE int __cxa_guard_acquire(char* guard)
{
    return !*guard;
}

REPLACEABLE void __cxa_guard_release(char* guard)
{
    *guard = 1;
}
}

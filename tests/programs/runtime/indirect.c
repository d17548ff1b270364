/* Fills the places that the linker left for the resolvers of indirect functions to fill, before any other constructor
   runs, as a dynamic linker would. Only a program that has indirect functions links this, with
   "-u __resolve_indirect_functions": the linker's table lies where nothing else refers to it. */
#include "internal.h"

struct __relocation {
    unsigned long offset, info;
    long addend;
};

enum { R_PPC_IRELATIVE = 248 };

extern const struct __relocation __rela_iplt_start[];
extern const struct __relocation __rela_iplt_end[];

__attribute__((constructor(101))) void __resolve_indirect_functions(void)
{
    for (const struct __relocation* r = __rela_iplt_start; r != __rela_iplt_end; r++)
        if ((r->info & 0xff) == R_PPC_IRELATIVE)
            *(void**)r->offset = ((void* (*)(void))r->addend)();
}

/* The exception mechanism of `throwing`, in C for both compilers: a throw tells the unwinder's hook where it will land
   and jumps back to the innermost handler; with none it tells the hook so, and aborts. Given two arguments the program
   calls the hook itself with a handler where no code is. A jmp_buf begins with r1 and the address setjmp returns to. */
#include "runtime.h"

struct handler {
    jmp_buf point;
    struct handler* outer;
};

static struct handler* innermost;
int failure;

__attribute__((noinline)) void _Unwind_DebugHook(void* cfa, void* handler)
{
    __asm__ volatile("" : : "r"(cfa), "r"(handler));
}

__attribute__((noinline)) void raise_failure(int code)
{
    failure = code;
    if (!innermost) {
        _Unwind_DebugHook(0, 0);
        abort();
    }
    void** saved = (void**)innermost->point;
    _Unwind_DebugHook(saved[0], saved[1]);
    longjmp(innermost->point, 1);
}

__attribute__((noinline)) int check(int n)
{
    if (n > 2)
        raise_failure(n);
    return n * 10;
}

__attribute__((noinline)) int attempt(int n)
{
    struct handler here;
    int result;
    here.outer = innermost;
    innermost = &here;
    if (setjmp(here.point) == 0)
        result = check(n);
    else
        result = -failure;
    innermost = here.outer;
    return result;
}

int main(int argc, char** argv)
{
    int total = attempt(1);
    total += attempt(5);
    if (argc > 2)
        _Unwind_DebugHook(0, (void*)16);
    if (argc > 1)
        total += check(argc + 5);
    return total == 10 - 5 ? 0 : 1;
}

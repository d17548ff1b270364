// An exception mechanism of the program's own, built on setjmp: a throw tells the debugger's hook where it will land
// and jumps back to the innermost handler, which then calls the catch hook. The hooks have the names and arguments
// of the usual run-time's. A jmp_buf begins with the stack pointer and the address setjmp returns to.
#include "runtime.h"

struct handler {
    jmp_buf point;
    handler* outer;
};

static handler* innermost;
static void* thrown;

extern "C" void* __cxa_begin_catch(void* object)
{
    thrown = nullptr;
    return object;
}

extern "C" __attribute__((noinline)) void _Unwind_DebugHook(void* cfa, void* handler)
{
    __asm__ volatile("" : : "r"(cfa), "r"(handler));
}

extern "C" __attribute__((noinline)) void __cxa_throw(void* object, void* type, void (*destroy)(void*))
{
    thrown = object;
    void** saved = reinterpret_cast<void**>(innermost->point);
    _Unwind_DebugHook(saved[0], saved[1]);
    longjmp(innermost->point, 1);
}

struct failure {
    int code;
};

static failure last_failure;

__attribute__((noinline)) int check(int n)
{
    if (n > 2) {
        last_failure.code = n;
        __cxa_throw(&last_failure, nullptr, nullptr);
    }
    return n * 10;
}

__attribute__((noinline)) int deeper(int n)
{
    int result = check(n);
    return result + 1;
}

__attribute__((noinline)) int attempt(int n)
{
    handler here;
    here.outer = innermost;
    innermost = &here;
    int result;
    if (setjmp(here.point) == 0) {
        result = deeper(n);
    } else {
        failure* caught = static_cast<failure*>(__cxa_begin_catch(thrown));
        result = -caught->code;
    }
    innermost = here.outer;
    return result;
}

int main()
{
    int total = attempt(1);
    total += attempt(5);
    total += attempt(2);
    return total == 11 - 5 + 21 ? 0 : 1;
}

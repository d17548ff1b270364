/* A leaf without symbols or frame information, written by the program into code of its own that no symbol names,
   which stores its first argument where its second points. The handler of SIGSEGV calls it, the second time with a
   null pointer, so that it faults inside the handler; the handler of that fault skips the store, as it skips the
   store of the function that faulted first. */
#include "runtime.h"
#include "unnamed_code.h"

int* volatile nowhere;
volatile int stored, segvs, depth;

void on_segv(int number)
{
    segvs++;
    if (depth++ == 0) {
        ((void (*)(int, volatile int*))code)(number, &stored);
        ((void (*)(int, volatile int*))code)(number + 1, 0);
    }
    depth--;
    RESUME_PC += 4;
}

void work(int x)
{
    *nowhere = x;
    stored += x;
}

int main(void)
{
    code[0] = stw_r3_0_r4;
    code[1] = blr;
    signal(SIGSEGV, on_segv);
    work(5);
    printf("%d %d\n", stored, segvs);
    return 0;
}

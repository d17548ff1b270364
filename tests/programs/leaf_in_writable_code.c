/* A routine without symbols or frame information: a leaf that the program writes into a writable code area that has
   no symbol, which stores its first argument where its second points and returns, with no frame of its own. Called
   with a null pointer, it faults at its store, which the handler of SIGSEGV skips. */
#include "runtime.h"
#include "unnamed_code.h"

volatile int stored, segvs;

void on_segv(int number)
{
    segvs++;
    RESUME_PC += 4;
}

__attribute__((noinline)) int call_leaf(int value, volatile int* where)
{
    ((void (*)(int, volatile int*))code)(value, where);
    return stored + 1;
}

int main(void)
{
    signal(SIGSEGV, on_segv);
    code[0] = stw_r3_0_r4;
    code[1] = blr;
    int answer = call_leaf(7, &stored);
    answer += call_leaf(8, 0);
    ((void (*)(int, volatile int*))code)(9, 0);
    printf("%d %d %d\n", stored, answer, segvs);
    return 0;
}

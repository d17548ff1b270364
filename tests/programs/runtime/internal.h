/* Shared by the files of the run-time. */
#include "runtime.h"

/* A program may define any function of the run-time itself. */
#define REPLACEABLE __attribute__((weak))

/* Names of setjmp and longjmp that no program replaces and no breakpoint on longjmp confuses with its own. */
int __save_point(jmp_buf point) __attribute__((returns_twice));
void __resume_point(jmp_buf point, int value) __attribute__((noreturn));

/* What the system gives the program to reach it. */
struct services {
    int (*write)(int stream, const void* buffer, int length);
    int (*read)(int stream, void* buffer, int length);
    sighandler_t (*signal)(int number, sighandler_t handler);
};
extern const struct services* __services;

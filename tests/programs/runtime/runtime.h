/* The small C library of the test programs and the example. */
#ifndef RUNTIME_H
#define RUNTIME_H

#ifdef __cplusplus
extern "C" {
#endif

#ifndef NULL
#define NULL 0
#endif

typedef __SIZE_TYPE__ size_t;

void exit(int code) __attribute__((noreturn));
void abort(void) __attribute__((noreturn)); /* executes an illegal instruction */

/* The streams are 0, 1 and 2. Nothing is buffered beyond the end of a call. */
int read(int stream, void* buffer, int length);
int write(int stream, const void* buffer, int length);
int putchar(int c);
int puts(const char* text);

/* Knows %d %i %u %x %p %c %s %f and %%, the flags - and 0, a width, a precision for %f, and l and ll. */
int printf(const char* format, ...);

/* The system calls a program's handler of a signal for a processor exception that no debugger takes, or for a signal
   that a debugger passes to the program. A handler that returns goes back to where the program stood, which runs a
   faulting instruction again. Without a handler the signal ends the program. SIGKILL and SIGSTOP can be neither
   handled nor ignored, and signal answers SIG_ERR for them: SIGKILL always ends the program, and SIGSTOP always
   stops it. */
typedef void (*sighandler_t)(int number);
#define SIG_DFL ((sighandler_t)0)
#define SIG_IGN ((sighandler_t)1)
#define SIG_ERR ((sighandler_t)-1)
enum {
    SIGILL = 4,
    SIGTRAP = 5,
    SIGFPE = 8,
    SIGKILL = 9,
    SIGBUS = 10,
    SIGSEGV = 11,
    SIGSTOP = 17,
    SIGUSR1 = 30,
    SIGUSR2 = 31
};
sighandler_t signal(int number, sighandler_t handler);

void* malloc(size_t size);
void* calloc(size_t count, size_t size);
void free(void* block);

void* memcpy(void* to, const void* from, size_t size);
void* memmove(void* to, const void* from, size_t size);
void* memset(void* to, int c, size_t size);
int memcmp(const void* a, const void* b, size_t size);
size_t strlen(const char* text);
int strcmp(const char* a, const char* b);
char* strcpy(char* to, const char* from);
int atoi(const char* text);

typedef double jmp_buf[29];
int setjmp(jmp_buf point) __attribute__((returns_twice));
void longjmp(jmp_buf point, int value) __attribute__((noreturn));

/* Defines `unsigned wx[]`, room for BYTES bytes of instructions, which the program may write and run. */
#define WRITABLE_CODE(bytes)                                                                                           \
    __asm__(".section .rewritten,\"awx\",@nobits\n"                                                                    \
            ".balign 4\n"                                                                                              \
            ".globl wx\n"                                                                                              \
            "wx: .space " #bytes "\n"                                                                                  \
            ".previous\n");                                                                                            \
    extern unsigned wx[]

#ifdef __cplusplus
}
#endif

#endif

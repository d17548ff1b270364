/* The entry point: splits the argument string, runs the constructors and calls main. */
#include "internal.h"


extern void (*__init_array_start[])(void);
extern void (*__init_array_end[])(void);
int main(int argc, char** argv);

enum { max_arguments = 64, max_argument_text = 1024 };

const struct services* __services;
static jmp_buf __exit_point;
static int __exit_code;
static char __argument_text[max_argument_text];
static char* __argv[max_arguments + 1];

static int __is_blank(char c)
{
    return c == ' ' || c == '\t' || c == '\n';
}

static int __split_arguments(const char* in, int length)
{
    /* Text past 1023 characters is dropped. Blanks separate the arguments, so the copy with its
       terminators needs at most one byte more than the input, which just fits the buffer. */
    const char* end = in + (length < max_argument_text ? length : max_argument_text - 1);
    char* out = __argument_text;
    int count = 0;

    __argv[count++] = "program";
    /* Stopping at 64 entries leaves the static array's last slot null, as the end of argv. */
    while (count < max_arguments) {
        int quoted = 0;

        while (in < end && __is_blank(*in))
            in++;
        if (in == end)
            break;
        __argv[count++] = out;
        for (; in < end && (quoted || !__is_blank(*in)); in++) {
            if (*in == '\\' && in + 1 < end)
                *out++ = *++in;
            else if (*in == '"')
                quoted = !quoted;
            else
                *out++ = *in;
        }
        *out++ = '\0';
    }
    return count;
}

/* A process ends by returning from here, so exit jumps back. */
int _start(const char* arguments, int length, const struct services* services)
{
    /* Set before the constructors run, since write and read go through it. */
    __services = services;
    /* Zero on the first pass; exit resumes here with 1, so a constructor that calls exit also
       skips main. */
    if (!__save_point(__exit_point)) {
        for (void (**constructor)(void) = __init_array_start; constructor != __init_array_end; constructor++)
            (*constructor)();
        __exit_code = main(__split_arguments(arguments, length), __argv);
    }
    return __exit_code;
}

REPLACEABLE void exit(int code)
{
    __exit_code = code;
    __resume_point(__exit_point, 1);
}

REPLACEABLE void abort(void)
{
    for (;;)
        __asm__ volatile(".long 0");
}

REPLACEABLE int write(int stream, const void* buffer, int length)
{
    return __services->write(stream, buffer, length);
}

REPLACEABLE int read(int stream, void* buffer, int length)
{
    return __services->read(stream, buffer, length);
}

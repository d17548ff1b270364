/* Blocks of memory and strings. */
#include "internal.h"

REPLACEABLE void* memcpy(void* to, const void* from, size_t size)
{
    char* out = to;
    const char* in = from;

    while (size--)
        *out++ = *in++;
    return to;
}

REPLACEABLE void* memmove(void* to, const void* from, size_t size)
{
    char* out = to;
    const char* in = from;

    /* With the target below the source, an upward copy reads each byte before overwriting it. This
       relies on memcpy going upwards. */
    if (out <= in)
        return memcpy(to, from, size);
    /* With the target above the source, copying from the last byte down keeps overlapping bytes
       intact until they are read. */
    while (size--)
        out[size] = in[size];
    return to;
}

REPLACEABLE void* memset(void* to, int c, size_t size)
{
    char* out = to;

    while (size--)
        *out++ = (char)c;
    return to;
}

REPLACEABLE int memcmp(const void* a, const void* b, size_t size)
{
    /* Bytes compare as unsigned, so 0x80 ranks above 0x7f. */
    const unsigned char *left = a, *right = b;

    for (; size--; left++, right++)
        if (*left != *right)
            return *left - *right;
    return 0;
}

REPLACEABLE size_t strlen(const char* text)
{
    size_t length = 0;

    while (text[length])
        length++;
    return length;
}

REPLACEABLE int strcmp(const char* a, const char* b)
{
    /* The length takes in the terminator of a. If b is shorter, its own terminator differs from
       a's byte there, and memcmp stops before reading beyond it. */
    return memcmp(a, b, strlen(a) + 1);
}

REPLACEABLE char* strcpy(char* to, const char* from)
{
    return memcpy(to, from, strlen(from) + 1);
}

REPLACEABLE int atoi(const char* text)
{
    int negative = *text == '-';
    int value = 0;

    /* The flag doubles as the number of characters to skip. Spaces and a plus sign are not
       skipped, so text that begins with one gives 0. */
    for (text += negative; *text >= '0' && *text <= '9'; text++)
        value = value * 10 + (*text - '0');
    return negative ? -value : value;
}

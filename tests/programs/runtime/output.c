/* Formatted output. */
#include "internal.h"

#include <stdarg.h>

/* Collects the text of one call, which then leaves in one piece. */
struct sink {
    char text[128];
    int used;
    /* Counts every character across flushes, for the answer of printf, while used starts again at
       0 with each flush. */
    int total;
};

struct conversion {
    int left_aligned;
    char padding;
    int width;
    int precision;
    int longs;
};

static void __flush(struct sink* out)
{
    write(1, out->text, out->used);
    out->used = 0;
}

static void __put(struct sink* out, char c)
{
    /* Flushing before the store keeps the index within the buffer; longer output leaves in pieces
       of 128 bytes. */
    if (out->used == sizeof out->text)
        __flush(out);
    out->text[out->used++] = c;
    out->total++;
}

static void __put_field(struct sink* out, const struct conversion* how, const char* text, int length)
{
    int padding = how->width - length;

    /* The sign must go ahead of padding zeros. For -42 with %05d, the padding of 2 is already
       worked out, so '-', two zeros and "42" make "-0042". */
    if (how->padding == '0' && length > 0 && *text == '-')
        __put(out, *text++), length--;
    while (!how->left_aligned && padding-- > 0)
        __put(out, how->padding);
    while (length-- > 0)
        __put(out, *text++);
    /* Adds spaces only when left-aligned, since otherwise the first loop has already brought the
       padding below zero. */
    while (padding-- > 0)
        __put(out, ' ');
}

/* Writes backwards from `end`, and answers where the digits begin. */
static char* __digits(char* end, unsigned long long value, unsigned base, int at_least)
{
    /* A minimum of 1 makes zero print as "0"; a larger one fills up with leading zeros. */
    while (at_least-- > 0 || value) {
        *--end = "0123456789abcdef"[value % base];
        value /= base;
    }
    return end;
}

static char* __signed_digits(char* end, long long value)
{
    /* Negating as unsigned also works for the lowest long long, whose magnitude a signed one
       cannot hold. */
    end = __digits(end, value < 0 ? -(unsigned long long)value : (unsigned long long)value, 10, 1);
    if (value < 0)
        *--end = '-';
    return end;
}

static char* __fixed_digits(char* end, double value, int precision)
{
    unsigned long long scale = 1, scaled;

    if (precision > 12)
        precision = 12;
    for (int i = 0; i < precision; i++)
        scale *= 10;
    /* Turns the number into a whole count of its last decimal place, with halves rounded away from
       zero: 0.75 at precision 1 becomes 7.5 + 0.5 = 8, printed as "0.8". */
    scaled = (value < 0 ? -value : value) * scale + 0.5;
    if (precision) {
        /* The fraction needs its leading zeros: 105 at scale 100 leaves 5, which must print as
           "05" to give "1.05". */
        end = __digits(end, scaled % scale, 10, precision);
        *--end = '.';
    }
    end = __digits(end, scaled / scale, 10, 1);
    if (value < 0)
        *--end = '-';
    return end;
}

static const char* __read_number(const char* format, int* number)
{
    for (*number = 0; *format >= '0' && *format <= '9'; format++)
        *number = *number * 10 + (*format - '0');
    return format;
}

static const char* __read_conversion(const char* format, struct conversion* how)
{
    *how = (struct conversion){.padding = ' ', .precision = 6};
    if (*format == '-')
        how->left_aligned = 1, format++;
    /* The zero is not skipped, as it adds nothing to the width when read as its first digit. */
    if (*format == '0')
        how->padding = '0';
    format = __read_number(format, &how->width);
    /* A point without digits means precision 0, since __read_number starts from 0 and replaces the
       default of 6. */
    if (*format == '.')
        format = __read_number(format + 1, &how->precision);
    for (; *format == 'l'; format++)
        how->longs++;
    return format;
}

/* The argument list comes by pointer so that what is taken here stays taken for the caller's next
   conversion. */
static void __convert(struct sink* out, const struct conversion* how, char letter, va_list* arguments)
{
    /* Room for the longest number: a sign, 20 whole digits, a point and 12 decimals make 34. */
    char buffer[40];
    char* end = buffer + sizeof buffer;
    char* start = end;

    switch (letter) {
    case 'd':
    case 'i':
        /* Only two l's take 64 bits from the list; with a single l, long is as wide as int on this
           32-bit target. */
        start = __signed_digits(end, how->longs > 1 ? va_arg(*arguments, long long) : va_arg(*arguments, int));
        break;
    case 'u':
    case 'x':
        start = __digits(end, how->longs > 1 ? va_arg(*arguments, unsigned long long) : va_arg(*arguments, unsigned),
                         letter == 'x' ? 16 : 10, 1);
        break;
    case 'p':
        start = __digits(end, va_arg(*arguments, unsigned), 16, 1);
        *--start = 'x';
        *--start = '0';
        break;
    case 'f': start = __fixed_digits(end, va_arg(*arguments, double), how->precision); break;
    case 'c': *--start = (char)va_arg(*arguments, int); break;
    case 's':
        /* The string is printed from where it lies, so the buffer does not limit its length. */
        start = va_arg(*arguments, char*);
        end = start + strlen(start);
        break;
    /* Serves %% as well as unknown letters: the letter itself is printed and no argument is taken. */
    default: *--start = letter; break;
    }
    __put_field(out, how, start, end - start);
}

REPLACEABLE int printf(const char* format, ...)
{
    struct sink out;
    va_list arguments;

    out.used = out.total = 0;
    va_start(arguments, format);
    for (; *format; format++) {
        struct conversion how;

        if (*format != '%') {
            __put(&out, *format);
            continue;
        }
        format = __read_conversion(format + 1, &how);
        /* A format that ends inside a conversion must stop here, before the loop steps past the
           terminator. */
        if (!*format)
            break;
        __convert(&out, &how, *format, &arguments);
    }
    va_end(arguments);
    __flush(&out);
    return out.total;
}

REPLACEABLE int putchar(int c)
{
    printf("%c", c);
    return c;
}

REPLACEABLE int puts(const char* text)
{
    /* The answer counts the newline, so "ready" gives 6. */
    return printf("%s\n", text);
}

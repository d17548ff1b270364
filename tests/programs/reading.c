/* Reads its input and says what it read, until the input ends. Before each read it counts for a while, so that an
   interrupt may come just before the read as well as during it. */
#include "runtime.h"

volatile int counted;

static void count_for_a_while(void)
{
    for (int i = 0; i < 15000; i++)
        counted++;
}

int main(void)
{
    char line[64];
    int got = read(0, line, 0);
    printf("asked for nothing: %d\n", got);
    do {
        puts("ready");
        count_for_a_while();
        got = read(0, line, sizeof line - 1);
        if (got > 0) {
            line[got] = 0;
            printf("read %d: %s", got, line);
        }
    } while (got > 0);
    printf("end %d\n", got);
    return 0;
}

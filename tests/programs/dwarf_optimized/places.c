/* Variables that the optimiser splits up, or keeps only in the debug information. */
extern volatile int sink;
void stop(void);

struct pair { int first, second; };

static inline __attribute__((always_inline)) int peek(const int* p)
{
    stop();
    return *p;
}

__attribute__((noinline)) int use_pieces(long long wide, int seed)
{
    struct pair pair = {seed + 1, seed + 2};
    sink = pair.first * pair.second;
    stop();
    sink = pair.first;
    sink = pair.second;
    sink = wide >> 32;
    sink = wide;
    return 0;
}

__attribute__((noinline)) int use_pointers(int seed)
{
    int target = seed + 5;
    sink = target;
    sink = peek(&target);
    return 0;
}

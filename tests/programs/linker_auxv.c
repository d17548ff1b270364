/* Holds an auxiliary vector where a dynamic linker keeps its copy, and points at it as the linker does; what follows
   its AT_NULL entry is not part of it. */
unsigned vector[] = {6, 4096, 9, 0x10000000, 0, 0, 99, 99};
unsigned* _dl_auxv = vector;

int main(void)
{
    return _dl_auxv[1] == 4096 ? 0 : 1;
}

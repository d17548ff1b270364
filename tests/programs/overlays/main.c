/* The table of an overlay manager: run address, size, load address, mapped. The program is never run. */
unsigned long _ovly_table[2][4] = {{0x20000000, 0, 0x30000000, 0}, {0x20000000, 0, 0x30001000, 1}};
int _novlys = 2;

int main(void)
{
    return 0;
}

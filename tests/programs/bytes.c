/* Bytes at known addresses, to dump, to restore into, and to read as instructions. */
__attribute__((section(".bytes"))) unsigned char bytes[16] = {1, 2, 3, 4};
__attribute__((section(".words"))) unsigned words[] = {0x81210004, 0x7c7f1b78, 0x60000000, 0x4e800020,
                                                       0x409efff0, 0x10221a00, 0};

int main(void)
{
    return bytes[0] + words[6];
}

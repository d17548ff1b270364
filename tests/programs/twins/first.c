/* Two units that each have a function called twin. The hooks of C++ exceptions and a trap are here too. */
int other(void);

static int twin(int n)
{
    return n + 1;
}

void __cxa_throw(void)
{
}

int main(void)
{
    int sum = twin(1);
    sum += other();
    __cxa_throw();
    return sum - 5;
}

void trapped(void)
{
    __asm__ volatile(".globl own_trap\nown_trap: .long 0x7d821008");
}

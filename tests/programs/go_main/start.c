/* Starts the Go program as its run-time would: the package's initialisation, then main.main. */
void initialise_main(void) __asm__("__go_init_main");
void go_main(void) __asm__("main.main");

void register_type_descriptors(int count, void* lists) __asm__("runtime.registerTypeDescriptors");
void register_type_descriptors(int count, void* lists)
{
    (void)count;
    (void)lists;
}

int main(void)
{
    initialise_main();
    go_main();
    return 0;
}

/* A program that announces generated code to its debugger: it copies the code of an ELF image to where the image
   says that it lies, registers the image, calls the code, and unregisters it. Arguments spoil what it announces:
   "cycle" links its entry to itself, "huge" claims an image far larger than it is, and "foreign" announces
   bytes that are no ELF file. */
#include "runtime.h"

enum jit_action { JIT_NOACTION, JIT_REGISTER, JIT_UNREGISTER };

struct jit_code_entry {
    struct jit_code_entry* next_entry;
    struct jit_code_entry* prev_entry;
    const char* symfile_addr;
    unsigned long long symfile_size;
};

struct jit_descriptor {
    unsigned version;
    unsigned action_flag;
    struct jit_code_entry* relevant_entry;
    struct jit_code_entry* first_entry;
};

struct jit_descriptor __jit_debug_descriptor = {1, JIT_NOACTION, 0, 0};

/* The debugger watches this. */
void __attribute__((noinline)) __jit_debug_register_code(void)
{
    __asm__ volatile("");
}

extern const char jit_image[], jit_image_end[], jit_image_code[], jit_image_code_end[];
/* The image says that its code lies this far into the page of the area, where no section of the program is. */
extern char jit_area[];
enum { code_offset = 0x800 };

static struct jit_code_entry entry;

static int wanted(int argc, char** argv, const char* word)
{
    for (int i = 1; i < argc; i++)
        if (strcmp(argv[i], word) == 0)
            return 1;
    return 0;
}

static void announce(enum jit_action action)
{
    __jit_debug_descriptor.action_flag = action;
    __jit_debug_descriptor.relevant_entry = &entry;
    __jit_debug_register_code();
}

int main(int argc, char** argv)
{
    int (*square)(int) = (int (*)(int))(jit_area + code_offset);
    int before, after;

    memcpy(jit_area + code_offset, jit_image_code, jit_image_code_end - jit_image_code);
    entry.symfile_addr = wanted(argc, argv, "foreign") ? (const char*)main : jit_image;
    entry.symfile_size = wanted(argc, argv, "huge") ? 0xfffffff0ull : (unsigned long long)(jit_image_end - jit_image);
    entry.next_entry = wanted(argc, argv, "cycle") ? &entry : 0;
    __jit_debug_descriptor.first_entry = &entry;
    announce(JIT_REGISTER);

    before = square(7);

    __jit_debug_descriptor.first_entry = 0;
    announce(JIT_UNREGISTER);

    after = square(8);
    printf("%d %d\n", before, after);
    return 0;
}

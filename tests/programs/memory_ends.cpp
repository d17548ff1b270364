// Objects at both ends of the address space: a block that ends it, and one at its start where an access whose address
// went round the end would land. The pointers point at objects that would have to run on past the end.
struct far {
    char pad[0x1010];
    int x;
    char s[8];
};

struct padding {
    char bytes[0x1010];
};
struct word_base {
    int word;
};
struct joined : padding, word_base {};

struct top_of_memory {
    int words[2]; // 0xfffffff0
    char text[6]; // 0xfffffff8
    char last[2]; // 0xfffffffe: a string that only the end of memory ends
};

__attribute__((section(".filler"), used)) char filler[240] = "filler";
__attribute__((section(".top"), used)) top_of_memory top = {{1, 2}, "abc", {'Z', 'Y'}};
__attribute__((section(".low"), used)) char low[256] = "LOW!wrapped";

wchar_t wide_letter = L'w'; // so that the program has the type

far* farp = reinterpret_cast<far*>(0xfffffff0);
joined* joinedp = reinterpret_cast<joined*>(0xfffffff0);

int main()
{
    return farp->pad[0] + joinedp->bytes[0];
}

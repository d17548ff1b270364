/* Variables of many kinds of type, for the C expression parser and printers. */
typedef __WCHAR_TYPE__ wchar_t;

#define SUM(a, b) ((a) + (b))
#define NOTHING

enum E { A, B = 5, C };
typedef struct { int x, y; } point;
typedef wchar_t letter;

struct record {
    unsigned flag : 1;
    /* A signed field of seven bits holds -64 to 63. */
    int level : 7;
    union { int number; char bytes[4]; };
    struct { short low, high; } range;
    struct record* next;
    void (*handlers[2])(int, ...);
};

int count_letters(char* text)
{
    static int calls = 7;
    int length = 0;
    while (text[length])
        ++length;
    return length + calls;
}

static int v = 11;
int (*fp)(char*) = count_letters;
enum E e = B;
point origin = {1, 2};
/* next points back at the record itself, so following the list never ends. The handlers are left
   null. */
struct record first = {1, -3, {0x41424344}, {4, 5}, &first};
/* An array of eight bytes, zero after the text, unlike the pointer below to a literal of the same
   text. */
char greeting[8] = "hi";
char* text = "hi";
char* const names[2] = {"a", 0};
int numbers[3] = {1, 2, 3};
int* pointer = numbers;
letter wide[] = L"a\n";
int a = 1, b = 2, c = 3, d = 4, thread = 9;

int main(void)
{
    /* Two letters plus calls, 7, plus v, 11, make 20. */
    return fp(text) + v;
}

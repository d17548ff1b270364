/* Structures that lead back to themselves: one through its own pointer, two through each other. */
struct node {
    struct node *next;
    int value;
} head = {&head, 1};

struct parent;

struct child {
    struct parent *up;
    int age;
};

struct parent {
    struct child first;
    struct child *others;
} family = {{&family, 7}, &family.first};

union cell {
    union cell *link;
    int number;
} loop = {&loop};

int main(void)
{
    return head.value + family.first.age + (loop.link == &loop) - 9;
}

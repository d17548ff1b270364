/* A small program to try the debugger on: it keeps a shop's stock in a sorted list and adds up its worth. */
#include "runtime.h"

enum department { tools, garden, paint };

/* A node of the list that add_item builds. The name is kept as a pointer, not copied, so the text
   must outlive the node, as the literals in main do. */
struct item {
    const char* name;
    enum department department;
    int count;
    double price;
    struct item* next;
};

static struct item* stock;
static int items_added;

static void add_item(const char* name, enum department department, int count, double price)
{
    struct item* item = malloc(sizeof *item);
    /* Holds the address of the pointer to change, stock itself or some next field, so inserting at
       the head needs no case of its own. */
    struct item** link = &stock;

    item->name = name;
    item->department = department;
    item->count = count;
    item->price = price;

    /* Stops at the first name not less than the new one: "hammer" stops before "rake" and becomes
       the head. An equal name would go before the older one. */
    while (*link && strcmp((*link)->name, name) < 0)
        link = &(*link)->next;
    item->next = *link;
    *link = item;
    /* Counts calls, not units: main ends with 4, though the counts add up to 23. */
    items_added++;
}

/* Recurses once per node, and the null after the last one adds 0: 20.25 + 82.5 + 90 + 50 gives
   242.75. */
static double worth(const struct item* item)
{
    if (!item)
        return 0;
    return item->count * item->price + worth(item->next);
}

int main(void)
{
    add_item("rake", garden, 4, 12.5);
    add_item("hammer", tools, 10, 8.25);
    add_item("primer", paint, 6, 15);
    add_item("chisel", tools, 3, 6.75);

    for (const struct item* item = stock; item; item = item->next)
        printf("%-8s %3d at %6.2f\n", item->name, item->count, item->price);
    printf("%d items, worth %.2f\n", items_added, worth(stock));
    return 0;
}

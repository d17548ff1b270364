/* The little of the GNU Objective-C run-time that the program and a debugger use: each module hands over its classes
   and categories at start, a message finds its method by the selector's name, in the class and its categories, and
   a selector is found by its name. */
#include "runtime.h"

struct method {
    const char* name;
    const char* types;
    void* implementation;
};

struct method_list {
    struct method_list* next;
    int count;
    struct method methods[];
};

struct class_record {
    struct class_record* meta;
    struct class_record* super;
    const char* name;
    long version;
    unsigned long info;
    long instance_size;
    void* ivars;
    struct method_list* methods;
};

struct category {
    const char* name;
    const char* class_name;
    struct method_list* instance_methods;
    struct method_list* class_methods;
    void* protocols;
};

struct symbol_table {
    unsigned long selector_count;
    void* selectors;
    unsigned short class_count;
    unsigned short category_count;
    void* definitions[];
};

struct selector {
    const char* name;
    const char* types;
};

struct module {
    unsigned long version;
    unsigned long size;
    const char* name;
    struct symbol_table* symbols;
};

struct object {
    struct class_record* isa;
};

enum { max_modules = 8 };
static struct module* modules[max_modules];
static int module_count;

void __objc_exec_class(struct module* module)
{
    if (module_count < max_modules)
        modules[module_count++] = module;
}

struct class_record* objc_get_class(const char* name)
{
    for (int m = 0; m < module_count; m++) {
        struct symbol_table* symbols = modules[m]->symbols;
        for (int i = 0; i < symbols->class_count; i++) {
            struct class_record* kind = symbols->definitions[i];
            if (strcmp(kind->name, name) == 0)
                return kind;
        }
    }
    return 0;
}

struct object* class_create_instance(struct class_record* kind)
{
    struct object* made = calloc(1, (size_t)kind->instance_size);
    if (made)
        made->isa = kind;
    return made;
}

static void* find_in_list(struct method_list* list, const char* name)
{
    for (; list; list = list->next)
        for (int i = 0; i < list->count; i++)
            if (strcmp(list->methods[i].name, name) == 0)
                return list->methods[i].implementation;
    return 0;
}

/* The receiver's class is its first word: an object's class, or a class's meta-class. */
static void* find_method(struct class_record* kind, const char* name)
{
    int is_meta = (kind->info & 2) != 0;
    void* found = find_in_list(kind->methods, name);
    for (int m = 0; !found && m < module_count; m++) {
        struct symbol_table* symbols = modules[m]->symbols;
        for (int i = 0; !found && i < symbols->category_count; i++) {
            struct category* extra = symbols->definitions[symbols->class_count + i];
            if (strcmp(extra->class_name, kind->name) == 0)
                found = find_in_list(is_meta ? extra->class_methods : extra->instance_methods, name);
        }
    }
    /* A root class's meta-class inherits from the class itself. */
    if (!found && is_meta && !kind->super)
        found = find_method(objc_get_class(kind->name), name);
    return found;
}

static int nothing(void)
{
    return 0;
}

void* objc_msg_lookup(struct object* receiver, struct selector* message)
{
    void* found = receiver ? find_method(receiver->isa, message->name) : 0;
    return found ? found : (void*)nothing;
}

int objc_responds_to(struct object* receiver, struct selector* message)
{
    return receiver && find_method(receiver->isa, message->name) != 0;
}

void* objc_method_for(struct object* receiver, struct selector* message)
{
    return receiver ? find_method(receiver->isa, message->name) : 0;
}

/* A selector that no message of the program uses is made, with a copy of its name. */
enum { max_selectors = 16, max_selector_name = 64 };
static struct selector made_selectors[max_selectors];
static char made_names[max_selectors][max_selector_name];
static int made_count;

struct selector* sel_get_any_uid(const char* name)
{
    for (int m = 0; m < module_count; m++)
        for (struct selector* known = modules[m]->symbols->selectors; known && known->name; known++)
            if (strcmp(known->name, name) == 0)
                return known;
    for (int i = 0; i < made_count; i++)
        if (strcmp(made_selectors[i].name, name) == 0)
            return &made_selectors[i];
    if (made_count == max_selectors || strlen(name) >= max_selector_name)
        return 0;
    strcpy(made_names[made_count], name);
    made_selectors[made_count].name = made_names[made_count];
    return &made_selectors[made_count++];
}

struct class_record* objc_lookup_class(const char* name)
{
    return objc_get_class(name);
}

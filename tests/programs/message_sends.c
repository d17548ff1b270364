/* A run-time whose send functions find a method by walking the receiver's class and its superclasses: each class
   record holds its superclass in word 1 and, in word 7, a 0-terminated array of method lists. */
#include "runtime.h"

/* Methods are stored as void* and cast to this type before a call; those that return a struct
   large need another cast, since their calling convention can differ. */
typedef long (*implementation)(void* receiver, void* selector);

struct method { void* selector; const char* types; void* implementation; };
/* There is room for two methods, but count says how many are valid, so a search must stop there. */
struct method_list { void* unused; int count; struct method methods[2]; };
/* The order of the fields is the layout: meta is word 0, super word 1, the five unused words are 2
   to 6, and lists is word 7. */
struct class_record { void* meta; struct class_record* super; void* words[5]; struct method_list** lists; void* rest[2]; };
struct object { struct class_record* isa; };
/* A super send searches from start, yet the method still gets receiver as its self. */
struct super_record { struct object* receiver; struct class_record* start; };
struct large { long words[4]; };

/* A selector is known by the address of its variable alone; the values of these are never read. */
static char sel_speak, sel_walk, sel_size;

static long base_speak(void* self, void* cmd) { return 1; }
static long base_walk(void* self, void* cmd) { return 2; }
static long derived_speak(void* self, void* cmd) { return 3; }
static struct large base_size(void* self, void* cmd) { struct large l = {{4, 0, 0, 0}}; return l; }

static struct method_list base_methods = {0, 2, {{&sel_speak, "l@:", base_speak}, {&sel_walk, "l@:", base_walk}}};
static struct method_list base_more = {0, 1, {{&sel_size, "{large}@:", base_size}}};
/* The closing 0 ends the walk in lookup, so each array of lists needs one. */
static struct method_list* base_lists[] = {&base_methods, &base_more, 0};
static struct method_list derived_methods = {0, 1, {{&sel_speak, "l@:", derived_speak}}};
static struct method_list* derived_lists[] = {&derived_methods, 0};

static struct class_record base = {0, 0, {0}, base_lists, {0}};
/* Has no walk or size method of its own, so those are found in base; its speak hides the one in
   base. */
static struct class_record derived = {0, &base, {0}, derived_lists, {0}};
static struct object thing = {&derived};
static struct object classless = {0};

/* Searches a class fully before its superclass, so the nearest definition wins. Returns 0 once the
   chain of superclasses runs out. */
static implementation lookup(struct class_record* kind, void* selector)
{
    for (; kind; kind = kind->super)
        for (struct method_list** list = kind->lists; *list; list++)
            for (int i = 0; i < (*list)->count; i++)
                if ((*list)->methods[i].selector == selector)
                    return (implementation)(*list)->methods[i].implementation;
    return 0;
}

long objc_msgSend(struct object* receiver, void* selector)
{
    /* Null and other addresses below 4096 count as no object and give 0 before isa is read. This
       is what lets main send to address 4. */
    if ((unsigned long)receiver < 4096)
        return 0;
    /* An object without a class finds no method, so the send gives 0. */
    implementation method = receiver->isa ? lookup(receiver->isa, selector) : 0;
    return method ? method(receiver, selector) : 0;
}

/* The result goes through an explicit first parameter, so receiver and selector each come one
   place later than in objc_msgSend. */
void objc_msgSend_stret(struct large* result, struct object* receiver, void* selector)
{
    *result = ((struct large (*)(void*, void*))lookup(receiver->isa, selector))(receiver, selector);
}

long objc_msgSendSuper(struct super_record* super, void* selector)
{
    /* A null start gives 0, as for the nowhere record in main. */
    implementation method = super->start ? lookup(super->start, selector) : 0;
    return method ? method(super->receiver, selector) : 0;
}

void objc_msgSendSuper_stret(struct large* result, struct super_record* super, void* selector)
{
    *result = ((struct large (*)(void*, void*))lookup(super->start, selector))(super->receiver, selector);
}

/* Gives base whatever the name is. */
void* objc_getClass(const char* name)
{
    return &base;
}

int main(void)
{
    struct super_record to_base = {&thing, &base};
    struct super_record nowhere = {&thing, 0};
    struct large size;
    /* Finds derived_speak, which gives 3. */
    long total = objc_msgSend(&thing, &sel_speak);
    /* Not in derived, so the search goes on to base_walk, which gives 2. */
    total += objc_msgSend(&thing, &sel_walk);
    objc_msgSend_stret(&size, &thing, &sel_size);
    /* Starts at base and so passes over derived_speak; base_speak gives 1. */
    total += objc_msgSendSuper(&to_base, &sel_speak);
    objc_msgSendSuper_stret(&size, &to_base, &sel_size);
    /* This send and the next three find no method and add 0: null receiver, null class, low
       address, null start. */
    total += objc_msgSend(0, &sel_speak);
    total += objc_msgSend(&classless, &sel_speak);
    total += objc_msgSend((struct object*)4, &sel_speak);
    total += objc_msgSendSuper(&nowhere, &sel_speak);
    total += objc_getClass("base") != 0;
    return (int)total + (int)size.words[0] - 15;
}

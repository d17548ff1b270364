/* The task registry of an Ada run-time whose task images are said to be longer than the names they hold. */
#include "runtime.h"

typedef struct system__task_primitives__private_data {
    unsigned long thread;
    int lwp;
} system__task_primitives__private_data;

struct atcb;

typedef struct system__tasking__entry_call_record {
    struct atcb *self;
} system__tasking__entry_call_record;

typedef struct system__tasking__common_atcb {
    int state;
    int base_priority;
    char task_image[16];
    int task_image_len;
    system__tasking__entry_call_record *call;
    system__task_primitives__private_data ll;
} system__tasking__common_atcb;

typedef struct atcb {
    system__tasking__common_atcb common;
} system__tasking__ada_task_control_block;

system__tasking__ada_task_control_block padded = {{1, 3, "short", 12}}, full = {{1, 4, "sixteen letters!", 16}};
system__tasking__ada_task_control_block *system__tasking__debug__known_tasks[2] = {&padded, &full};

int main(void)
{
    return 0;
}

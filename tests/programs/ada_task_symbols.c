/* The task registry of an Ada run-time whose control blocks hold no task names: a task is named after the variable
   that holds its control block, and one on the stack, which no variable holds, has a name of its own. */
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
    system__tasking__entry_call_record *call;
    system__task_primitives__private_data ll;
} system__tasking__common_atcb;

typedef struct atcb {
    system__tasking__common_atcb common;
} system__tasking__ada_task_control_block;

system__tasking__ada_task_control_block main__pkg__environment, pck__workerTKV;
system__tasking__ada_task_control_block *system__tasking__debug__known_tasks[3];

void ready(void)
{
}

int main(void)
{
    system__tasking__ada_task_control_block anonymous = {{1, 5}};

    main__pkg__environment.common.state = 1;
    pck__workerTKV.common.state = 7;
    system__tasking__debug__known_tasks[0] = &main__pkg__environment;
    system__tasking__debug__known_tasks[1] = &pck__workerTKV;
    system__tasking__debug__known_tasks[2] = &anonymous;
    ready();
    return 0;
}

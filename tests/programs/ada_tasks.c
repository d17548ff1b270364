/* The task registry of an Ada run-time, laid out by hand: three tasks, one waiting on another's entry. */
#include "runtime.h"

typedef struct system__task_primitives__private_data {
    unsigned long thread;
    int lwp;
} system__task_primitives__private_data;

struct atcb;

typedef struct system__tasking__entry_call_record {
    /* A waiting call links both sides: self is the task that calls and called_task the one whose
       entry it waits on. */
    struct atcb *self;
    struct atcb *called_task;
} system__tasking__entry_call_record;

typedef struct system__tasking__common_atcb {
    int state;
    struct atcb *parent;
    int base_priority;
    char task_image[32];
    int task_image_len;
    struct atcb *activation_link;
    system__tasking__entry_call_record *call;
    system__task_primitives__private_data ll;
} system__tasking__common_atcb;

typedef struct atcb {
    system__tasking__common_atcb common;
    system__tasking__entry_call_record entry_calls[3];
    int atc_nesting_level;
} system__tasking__ada_task_control_block;

system__tasking__ada_task_control_block main_task, worker, server;
system__tasking__ada_task_control_block *system__tasking__debug__known_tasks[5];

static void name(system__tasking__ada_task_control_block *task, const char *text)
{
    /* The text goes in without its terminating zero, so task_image_len alone marks its end. The
       text must fit the 32 bytes of task_image, as nothing here checks it. */
    task->common.task_image_len = (int) strlen(text);
    memcpy(task->common.task_image, text, strlen(text));
}

void ready(void)
{
}

int main(void)
{
    name(&main_task, "main_task");
    main_task.common.state = 1;
    main_task.common.base_priority = 48;

    name(&worker, "worker");
    worker.common.state = 5;
    worker.common.parent = &main_task;
    worker.common.base_priority = 10;
    worker.common.ll.thread = 2;
    /* The nesting level matches the index of the entry call filled in below: level 1 goes with
       entry_calls[1], while elements 0 and 2 stay zero. */
    worker.atc_nesting_level = 1;
    worker.entry_calls[1].self = &worker;
    worker.entry_calls[1].called_task = &server;

    /* The server gets no name, so its task_image_len stays 0. */
    server.common.state = 17;
    server.common.parent = &main_task;
    server.common.base_priority = 12;
    server.common.ll.thread = 3;
    /* Points at the worker's own record, not a copy, so both tasks lead to the same call. */
    server.common.call = &worker.entry_calls[1];

    system__tasking__debug__known_tasks[0] = &main_task;
    /* Slots 1 and 4 stay null, so whoever walks the registry has to step over a gap and not stop
       at it. */
    system__tasking__debug__known_tasks[2] = &worker;
    system__tasking__debug__known_tasks[3] = &server;
    ready();
    return 0;
}

// Tasks, their signals and their debug hooks, and the scheduler, which is the debugger's Wait.
#include "platform/kernel.h"

#include <algorithm>
#include <csignal>
#include <deque>
#include <poll.h>
#include <utility>
#include <vector>

namespace kiv::platform {

namespace {

constexpr std::int32_t first_task_id = 1000;
constexpr std::int32_t code_of_crashed_task = 20;

struct scheduler {
    scheduler()
    {
        current = &tasks.emplace_back();
        current->name = "kiv";
        current->id = first_task_id;
        current->state = TS_RUN;
    }

    memory space; // outlives the tasks that are mapped in it
    std::deque<task_record> tasks;
    task_record* current;
    ExecBase base{.library = &exec_library};
};

scheduler& kernel()
{
    static scheduler instance;
    return instance;
}

volatile std::sig_atomic_t ctrl_c_arrived = 0;
bool ctrl_c_held = false;
struct sigaction host_interrupt_action;

bool collect_ctrl_c()
{
    if (!ctrl_c_arrived)
        return false;
    ctrl_c_arrived = 0;
    return true;
}

std::vector<Task*>* list_for(TaskState state)
{
    return state == TS_READY ? &kernel().base.TaskReady : state == TS_WAIT ? &kernel().base.TaskWait : nullptr;
}

void change_state(Task& task, TaskState state)
{
    if (auto* list = list_for(task.state))
        std::erase(*list, &task);
    task.state = state;
    if (auto* list = list_for(state))
        list->push_back(&task);
}

int call_debug_hook(task_record& task, const KernelDebugMessage& message)
{
    if (!task.debug_hook)
        return 0;
    task_record* caller = std::exchange(kernel().current, &task);
    const int answer = task.debug_hook->entry(task.debug_hook, &task, &message);
    kernel().current = caller;
    return answer;
}

void remove_task(task_record& task, std::int32_t return_code)
{
    call_debug_hook(task, {.type = DBHMT_REMTASK, .return_code = return_code});
    change_state(task, TS_REMOVED);
    task.debug_hook = nullptr;
    task.program.reset();
    task.owned_segments.reset();
}

struct signal_action {
    int signal;
    SignalAction action;
};

// Every other signal ends the program.
constexpr signal_action default_signal_actions[] = {
    {sigurg, SIGACTION_IGNORE}, {sigcont, SIGACTION_IGNORE}, {sigchld, SIGACTION_IGNORE}, {sigwinch, SIGACTION_IGNORE},
    {sigstop, SIGACTION_STOP},  {sigtstp, SIGACTION_STOP},   {sigttin, SIGACTION_STOP},   {sigttou, SIGACTION_STOP},
};

struct exception_signal {
    TrapType trap;
    int signal;
};

constexpr exception_signal exception_signals[] = {
    {TRAP_MACHINE_CHECK, sigsegv},     {TRAP_DATA_STORAGE, sigsegv}, {TRAP_INSTRUCTION_STORAGE, sigbus},
    {TRAP_EXTERNAL_INTERRUPT, sigint}, {TRAP_ALIGNMENT, sigbus},     {TRAP_FLOAT_UNAVAILABLE, sigfpe},
    {TRAP_DECREMENTER, sigalrm},       {TRAP_RESERVED_A, sigill},    {TRAP_RESERVED_B, sigill},
    {TRAP_SYSTEM_CALL, sigchld},       {TRAP_TRACE, sigtrap},        {TRAP_FLOAT_ASSIST, sigfpe},
};

// An exception that no debugger takes goes to the program's handler of its signal, and without one has that signal's
// default action, as a signal that a debugger gives would have.
void handle_exception(task_record& task)
{
    const ExceptionContext context = task.program->exception_context();
    if (call_debug_hook(task, {.type = DBHMT_EXCEPTION, .context = &context}) == 1) {
        change_state(task, TS_SUSPENDED);
        return;
    }
    const int signal = SignalOfException(context);
    if (task.program->deliver_signal(signal)) {
        change_state(task, TS_READY);
        return;
    }
    switch (DefaultSignalAction(signal)) {
    case SIGACTION_IGNORE: change_state(task, TS_READY); break;
    case SIGACTION_STOP: change_state(task, TS_SUSPENDED); break;
    case SIGACTION_END: remove_task(task, code_of_crashed_task); break;
    }
}

// A store that no hook takes is made, over whatever was planted.
void hand_over_planted_stores(task_record& task)
{
    for (const PlantedStore& store : kernel().space.take_planted_stores()) {
        if (call_debug_hook(task, {.type = DBHMT_PLANTEDSTORE, .store = &store}) == 1)
            continue;
        for (std::uint32_t i = 0; i < store.bytes.size(); i++)
            if (store.stored >> i & 1)
                kernel().space.write(store.address + i, std::span(store.bytes).subspan(i, 1));
    }
}

std::vector<task_record*> tasks_awaiting_input()
{
    std::vector<task_record*> waiting;
    for (Task* task : kernel().base.TaskWait)
        if (record_of(task).program && record_of(task).awaited_input >= 0)
            waiting.push_back(&record_of(task));
    return waiting;
}

// Sleeps until a Ctrl-C, or until input comes for a process that waits for it, which is then ready. A Ctrl-C that
// came before the sleep is seen before it begins. Any other signal wakes it, and each process that waits reads again,
// as a read that a signal cuts short is made again: a debugger continued in the background then stops at once, as any
// reader of the terminal there does, rather than when someone types at the shell.
void sleep_until_input_or_ctrl_c()
{
    const std::vector<task_record*> waiting = tasks_awaiting_input();
    std::vector<pollfd> descriptors;
    for (const task_record* task : waiting)
        descriptors.push_back({.fd = task->awaited_input, .events = POLLIN});

    sigset_t interrupt, before;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigprocmask(SIG_BLOCK, &interrupt, &before);
    const int found = ctrl_c_arrived ? 0 : ppoll(descriptors.data(), descriptors.size(), nullptr, &before);
    sigprocmask(SIG_SETMASK, &before, nullptr);

    // A poll that failed for another reason leaves it to the reads to find out why. A Ctrl-C ends the Wait, and the
    // processes go on waiting.
    const bool read_again = found < 0 && !ctrl_c_arrived;
    for (std::size_t i = 0; i < waiting.size(); i++)
        if (read_again || (found > 0 && descriptors[i].revents))
            change_state(*waiting[i], TS_READY);
}

void give_turn(task_record& task)
{
    change_state(task, TS_RUN);
    task.awaited_input = -1;
    const process::outcome outcome = task.program->run();
    if (kernel().space.has_planted_stores())
        hand_over_planted_stores(task);
    switch (outcome) {
    case process::outcome::interrupted: change_state(task, TS_READY); break;
    case process::outcome::waiting_for_input:
        task.awaited_input = task.program->awaited_input();
        change_state(task, TS_WAIT);
        break;
    case process::outcome::exception: handle_exception(task); break;
    case process::outcome::finished: remove_task(task, task.program->return_code()); break;
    }
}

process* program_of(const Task* task)
{
    return task ? static_cast<const task_record*>(task)->program.get() : nullptr;
}

} // namespace

memory& system_memory()
{
    return kernel().space;
}

const ExecBase& SysBase()
{
    return kernel().base;
}

int SignalOfException(const ExceptionContext& context)
{
    if (context.trap_type == TRAP_PROGRAM)
        return context.msr & MSR_FLOAT_EXCEPTION                                      ? sigfpe
               : context.msr & (MSR_ILLEGAL_INSTRUCTION | MSR_PRIVILEGED_INSTRUCTION) ? sigill
                                                                                      : sigtrap;
    for (const exception_signal& row : exception_signals)
        if (row.trap == context.trap_type)
            return row.signal;
    return 0;
}

SignalAction DefaultSignalAction(int signal)
{
    for (const signal_action& row : default_signal_actions)
        if (row.signal == signal)
            return row.action;
    return SIGACTION_END;
}

task_record& add_task(std::string_view name, std::unique_ptr<process> program)
{
    const auto id = first_task_id + static_cast<std::int32_t>(kernel().tasks.size());
    task_record& task = kernel().tasks.emplace_back();
    task.name = name;
    task.id = id;
    task.program = std::move(program);
    change_state(task, TS_READY);
    return task;
}

Task* FindTask()
{
    return kernel().current;
}

Task* FindTask(std::string_view name)
{
    for (task_record& task : kernel().tasks)
        if (task.state != TS_REMOVED && task.name == name)
            return &task;
    return nullptr;
}

void SuspendTask(Task* task, std::uint32_t)
{
    if (program_of(task))
        change_state(*task, TS_SUSPENDED);
}

void RestartTask(Task* task, std::uint32_t)
{
    if (program_of(task))
        change_state(*task, TS_READY);
}

void RemTask(Task* task)
{
    if (program_of(task))
        remove_task(record_of(task), 0);
}

std::int8_t AllocSignal(std::int8_t bit)
{
    std::uint32_t& allocated = kernel().current->signals_allocated;
    for (std::int8_t candidate = 31; candidate >= 0; --candidate) {
        if ((bit == -1 || bit == candidate) && !(allocated >> candidate & 1)) {
            allocated |= 1u << candidate;
            kernel().current->signals_received &= ~(1u << candidate);
            return candidate;
        }
    }
    return -1;
}

void FreeSignal(std::int8_t bit)
{
    if (bit >= 0)
        kernel().current->signals_allocated &= ~(1u << bit);
}

void Signal(Task* task, std::uint32_t signals)
{
    record_of(task).signals_received |= signals;
}

// The handler does not restart system calls, so Ctrl-C also reaches a process that is waiting for input.
void HoldCtrlC(bool hold)
{
    if (std::exchange(ctrl_c_held, hold) == hold)
        return;
    if (hold) {
        struct sigaction action = {};
        action.sa_handler = [](int) { ctrl_c_arrived = 1; };
        sigaction(SIGINT, &action, &host_interrupt_action);
    } else {
        sigaction(SIGINT, &host_interrupt_action, nullptr);
        if (collect_ctrl_c())
            std::raise(SIGINT);
    }
}

std::uint32_t Wait(std::uint32_t signals)
{
    task_record& waiter = *kernel().current;
    const auto& ready = kernel().base.TaskReady;
    const bool held_before = ctrl_c_held;
    HoldCtrlC(true);
    change_state(waiter, TS_WAIT);

    while (!(waiter.signals_received & signals)) {
        if (collect_ctrl_c())
            Signal(&waiter, SIGBREAKF_CTRL_C);
        else if (ready.empty())
            sleep_until_input_or_ctrl_c();
        else
            give_turn(record_of(ready.front()));
    }

    change_state(waiter, TS_RUN);
    HoldCtrlC(held_before);
    const std::uint32_t received = waiter.signals_received & signals;
    waiter.signals_received &= ~received;
    return received;
}

int AddDebugHook(Task* task, Hook* hook)
{
    if (!program_of(task))
        return 0;
    record_of(task).debug_hook = hook;
    return 1;
}

int RaiseTaskSignal(Task* task, int signal)
{
    process* program = program_of(task);
    return program && program->deliver_signal(signal);
}

void AddPlantedWord(std::uint32_t address)
{
    kernel().space.plant(address);
}

void RemPlantedWord(std::uint32_t address)
{
    kernel().space.lift(address);
}

bool ReadTaskContext(const Task* task, ExceptionContext& context)
{
    process* program = program_of(task);
    if (program)
        context = program->registers();
    return program;
}

bool WriteTaskContext(Task* task, const ExceptionContext& context)
{
    process* program = program_of(task);
    if (program)
        program->registers() = context;
    return program;
}

} // namespace kiv::platform

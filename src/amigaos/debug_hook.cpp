// The debug hook and its messages. The hook runs inside the kernel's handling of the process, so it never waits.
#include "amigaos/debug_hook.h"

#include "amigaos/trace.h"
#include "breakpoint/locations.h"

#include <algorithm>
#include <new>
#include <optional>
#include <span>

namespace kiv::amigaos {

using namespace platform;

namespace {

// What the hook sends through the port. The header has to stay the first member, because
// take_debug_messages casts the Message it gets back to this type. A message carries a store, an
// end or an exception, and the reader tests for them in that order.
struct DebugMessage {
    Message header;
    Task* process;
    kiv_signal signal; // of an exception
    bool process_ended;
    std::int32_t return_code;
    std::optional<PlantedStore> store; // what the process stored into a planted word
};

DebugMessage* AllocateDebugMessage(Task* process)
{
    const routine_trace scope(__func__);
    auto* header = static_cast<Message*>(AllocSysObjectTags(ASOT_MESSAGE, {{ASOMSG_Size, sizeof(DebugMessage)}}));
    if (!header) {
        trace("Failed to allocate DebugMessage (process=0x%x)\n", id_of(process));
        return nullptr;
    }
    // The system has already set up the header inside the block. Constructing the message there
    // would wipe it, so it is copied out first and put back as the first member. Members not named
    // start out as zero, false or empty.
    const Message filled_in = *header;
    return new (header) DebugMessage{.header = filled_in, .process = process};
}

void FreeDebugMessage(DebugMessage* message)
{
    const routine_trace scope(__func__);
    FreeSysObject(ASOT_MESSAGE, message);
}

void post_exception(const DebugInfo& info, const ExceptionContext* context)
{
    trace("Received DBHMT_EXCEPTION (process=0x%x)\n", id_of(info.process));
    if (DebugMessage* message = AllocateDebugMessage(info.process)) {
        // The signal is worked out here, inside the hook, so the message need not carry the
        // context pointer out of the call.
        message->signal = trap_to_signal(context, 0);
        trace("Sending DBHMT_EXCEPTION message (process=0x%x)\n", id_of(info.process));
        PutMsg(info.port, &message->header);
    }
}

void post_removal(const DebugInfo& info, std::int32_t return_code)
{
    trace("Recieved DBHMT_REMTASK (process=0x%x)\n", id_of(info.process));
    if (DebugMessage* message = AllocateDebugMessage(info.process)) {
        message->process_ended = true;
        message->return_code = return_code;
        PutMsg(info.port, &message->header);
    }
}

// The process goes on running. Without a message the kernel makes the store, which is better than losing it.
bool post_planted_store(const DebugInfo& info, const PlantedStore& store)
{
    trace("Received DBHMT_PLANTEDSTORE at 0x%x (process=0x%x)\n", store.address, id_of(info.process));
    DebugMessage* message = AllocateDebugMessage(info.process);
    if (!message)
        return false;
    // Copies the store into the message, since the debugger reads it only after this call has
    // returned and the process has moved on.
    message->store = store;
    PutMsg(info.port, &message->header);
    return true;
}

// Answers 1 when the kernel is to leave the rest to the debugger: a process stays stopped after an exception.
bool handle_kernel_message(const DebugInfo& info, const KernelDebugMessage& message)
{
    const std::int32_t process = id_of(info.process);
    switch (message.type) {
    case DBHMT_EXCEPTION: post_exception(info, message.context); return true;
    case DBHMT_PLANTEDSTORE: return post_planted_store(info, *message.store);
    // Breaks out to answer false, so the kernel carries on with the removal; the message merely
    // tells the debugger about it.
    case DBHMT_REMTASK: post_removal(info, message.return_code); break;
    case DBHMT_OPENLIB: trace("Received DBHMT_OPENLIB (process=0x%x)\n", process); break;
    case DBHMT_CLOSELIB: trace("Received DBHMT_CLOSELIB (process=0x%x)\n", process); break;
    default: trace("Received unknown message type %lu (process=0x%x)\n", message.type, process); break;
    }
    return false;
}

int amigaos_debug_callback(Hook* hook, Task* task, const KernelDebugMessage* message)
{
    const routine_trace scope(__func__);
    // AllocateDebugInfo put the address of the DebugInfo that contains this hook into its data
    // field.
    const auto& info = *static_cast<const DebugInfo*>(hook->data);
    trace("amigaos_debug_callback task_p 0x%x (process=0x%x)\n", id_of(task), id_of(info.process));

    int answer = 0;
    // A call for a task other than the debugged one posts nothing and answers 0.
    if (task == info.process)
        answer = handle_kernel_message(info, *message);
    else
        trace("amigaos_debug_callback task_p 0x%x (process=0x%x) don't match\n", id_of(task), id_of(info.process));
    trace("amigaos_debug_callback returning %d\n", answer);
    return answer;
}

wait_status_record status_from(const DebugMessage& message)
{
    // Tested first because the signal means something only in a message about an exception.
    // Messages with a store never get here.
    if (message.process_ended)
        return {.kind = TARGET_WAITKIND_EXITED, .exit_code = message.return_code};
    return {.kind = TARGET_WAITKIND_STOPPED, .signal = message.signal};
}

} // namespace

// Maps a stop to the debugger's signal. A missing context gives KIV_SIGNAL_QUIT, and a trap for
// which the system has no signal number gives KIV_SIGNAL_UNKNOWN. The flags affect the trace
// output only.
kiv_signal trap_to_signal(const ExceptionContext* context, std::uint32_t flags)
{
    const routine_trace scope(__func__);
    trace("trap_to_signal (flags=0x%x)\n", flags);
    if (!context) {
        trace("trap_to_signal returning KIV_SIGNAL_QUIT, context = 0x0, flags & TASK_TERMINATED %u\n",
              flags & TASK_TERMINATED);
        return KIV_SIGNAL_QUIT;
    }

    trace("traptype = 0x%x\n", context->trap_type);
    // The system's own numbering, which the debugger's agrees with.
    if (const int number = SignalOfException(*context))
        return kiv_signal_from_host(number);
    trace("Unknown trap  0x%x\n", context->trap_type);
    return KIV_SIGNAL_UNKNOWN;
}

void take_planted_store(const PlantedStore& store)
{
    // Bit i of stored says whether byte i was written. With address 0x1000 and stored equal to 6,
    // bits 1 and 2 are set, so just the bytes for 0x1001 and 0x1002 are passed on, and the others
    // keep what the shadow has.
    for (std::uint32_t i = 0; i < store.bytes.size(); i++)
        if (store.stored >> i & 1)
            breakpoint_take_program_store(store.address + i, std::span(store.bytes).subspan(i, 1));
}

// Runs until GetMsg has no more to give. If an exception and then a removal are queued, the
// exception is answered and the removal is dropped, but stores are taken wherever they stand in
// the queue. The result is empty when there were only stores or nothing at all.
std::optional<wait_status_record> take_debug_messages(DebugInfo& info)
{
    std::optional<wait_status_record> first;
    while (Message* header = GetMsg(info.port)) {
        auto* message = reinterpret_cast<DebugMessage*>(header);
        if (message->store)
            take_planted_store(*message->store);
        else if (!first)
            first = status_from(*message);
        // Replying still uses the header, so it comes before the free. Whatever is needed from the
        // message has been copied out by now.
        ReplyMsg(header);
        FreeDebugMessage(message);
    }
    return first;
}

bool is_process_alive(const Task* process)
{
    const routine_trace scope(__func__);
    if (!process)
        return false;
    const auto is_on = [&](const std::vector<Task*>& list) { return std::ranges::count(list, process) != 0; };
    // Keeps the state and both lists from changing during the look-up. There must be no return
    // between this and Enable, or the system would stay disabled.
    Disable();
    const bool alive = process->state == TS_SUSPENDED || is_on(SysBase().TaskWait) || is_on(SysBase().TaskReady);
    Enable();
    return alive;
}

debug_info_ptr AllocateDebugInfo()
{
    const routine_trace scope(__func__);
    auto* port = static_cast<MsgPort*>(AllocSysObjectTags(ASOT_PORT, {{ASOPORT_Name, std::string_view("KIV")}}));
    if (!port)
        return nullptr;
    const std::int8_t signal = AllocSignal(-1);
    // Skipped when no signal bit was free, so the one test of block below covers both failures.
    void* block = signal == -1 ? nullptr : AllocVecTags(sizeof(DebugInfo), {});
    if (!block) {
        FreeSignal(signal);
        FreeSysObject(ASOT_PORT, port);
        return nullptr;
    }

    // From here the deleter owns the port, the signal and the block, and FreeDebugInfo releases
    // all three.
    debug_info_ptr info(new (block) DebugInfo{.port = port, .debugger_task = FindTask(), .signal = signal});
    // Set only now because the hook points back at its own DebugInfo. The block must therefore
    // stay where it is; moving the debug_info_ptr is fine, as that leaves the block in place.
    info->hook = {.entry = amigaos_debug_callback, .sub_entry = nullptr, .data = info.get()};
    return info;
}

void FreeDebugInfo(DebugInfo* info)
{
    const routine_trace scope(__func__);
    // False for a null process too, so an info whose process was never created can be freed as
    // well. The process is ended before the port is emptied, so that it can post nothing
    // afterwards.
    if (is_process_alive(info->process))
        RemTask(info->process);
    // Has to come before the port goes: it frees the messages still queued and hands over their
    // stores. The status it answers is of no use any more.
    take_debug_messages(*info);
    FreeSysObject(ASOT_PORT, info->port);
    FreeSignal(info->signal);
    FreeVec(info);
}

} // namespace kiv::amigaos

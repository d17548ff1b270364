// Displaced stepping. A process has one scratch pad, so its threads take turns; meanwhile every breakpoint stays in
// and the other threads keep running.
#include "run/displaced_stepping.h"

#include "arch/kivarch.h"
#include "breakpoint/locations.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/scope_guard.h"
#include "run/control_state.h"
#include "symtab/objfile.h"
#include "target/memory.h"
#include "target/target.h"

#include <algorithm>
#include <array>
#include <deque>
#include <map>

namespace kiv {

namespace {

struct closure_deleter {
    // Kept beside the closure so that it is freed through the architecture that made it, wherever
    // the step is moved.
    kivarch* arch;
    void operator()(displaced_step_closure* closure) const { kivarch_displaced_step_free_closure(arch, closure); }
};

// All that is needed to undo one step. It owns the closure, so pointers to the closure handed out
// elsewhere last only as long as the step.
struct displaced_step {
    ptid thread;
    kivarch* arch;
    std::unique_ptr<displaced_step_closure, closure_deleter> closure;
    core_addr insn_pc;
    core_addr copy_pc;
    std::vector<byte> saved_bytes; // what the scratch pad held
};

// One process's turn-taking: a thread that asks while a step is in progress joins the queue, and
// finishing that step serves the queue.
struct displaced_step_state {
    std::optional<displaced_step> in_progress;
    std::deque<ptid> queue; // oldest first
};

// By process.
std::map<int, displaced_step_state> displaced_step_states;

template <typename... Args>
void trace_displaced(format_text<Args...> format, const Args&... args)
{
    if (debug_displaced_stepping)
        log_printf("displaced: %s", string_printf(format, args...));
}

displaced_step* step_in_progress(int pid)
{
    const auto state = displaced_step_states.find(pid);
    // Looks up without creating an entry. The pointer leads into the map's own state and dangles
    // once the step is finished or the process's entry is erased.
    return state != displaced_step_states.end() && state->second.in_progress ? &*state->second.in_progress : nullptr;
}

displaced_step* step_of_thread(ptid thread)
{
    displaced_step* step = step_in_progress(thread.pid);
    return step && step->thread == thread ? step : nullptr;
}

std::vector<byte> save_scratch_pad(kivarch* arch, core_addr address)
{
    std::vector<byte> bytes(kivarch_max_insn_length(arch));
    // A nonzero status ends the attempt before anything has been recorded or written, so the
    // thread is not left marked as stepping.
    if (const int status = target_read_memory(address, bytes))
        throw_error(error_code::memory, "Error accessing memory address %s (%s) for displaced-stepping scratch space.",
                    format_target_address(arch, address), system_error_text(status));
    trace_displaced("saved 0x%x: ", address);
    if (debug_displaced_stepping)
        dump_bytes(*std_log_stream, bytes);
    return bytes;
}

// The thread is passed apart from the step because a forked child has its own copy of the scratch
// pad, to be restored from the same saved bytes.
void restore_scratch_pad(const displaced_step& step, ptid thread)
{
    const scoped_restore in_that_process(inferior_ptid, thread);
    write_memory(step.copy_pc, step.saved_bytes);
    trace_displaced("restored %s 0x%x\n", target_pid_to_str(thread), step.copy_pc);
}

// Makes it look as if the instruction had been executed, or tried, at its own address.
void put_thread_back(const displaced_step& step, kiv_signal signal)
{
    restore_scratch_pad(step, step.thread);
    regcache* registers = get_thread_regcache(step.thread);
    // After a trap the instruction has run, and the architecture corrects its effects. After any
    // other signal only the pc is moved, keeping its offset: with the original at 0x1000 and the
    // copy at 0x200, a pc of 0x200 becomes 0x1000.
    if (signal == KIV_SIGNAL_TRAP)
        kivarch_displaced_step_fixup(step.arch, step.closure.get(), step.insn_pc, step.copy_pc, registers);
    else
        regcache_write_pc(registers, step.insn_pc + (regcache_read_pc(registers) - step.copy_pc));
}

void start_queued_steps(displaced_step_state& state)
{
    // A queued thread that no longer needs a displaced step is simply resumed and leaves the pad
    // free, so the loop goes on until one thread takes the pad or the queue is empty.
    while (!state.in_progress && !state.queue.empty()) {
        const ptid id = state.queue.front();
        state.queue.pop_front();
        switch_context(id);
        // The breakpoint may have been removed while the thread waited, and then it can run from
        // its own address.
        if (breakpoint_here_p(get_regcache_aspace(get_current_regcache()), thread_pc(id)) != breakpoint_here::none) {
            trace_displaced("stepping queued %s now\n", target_pid_to_str(id));
            // The result can be dereferenced because the loop condition has just established that
            // no step is in progress, the one case in which preparing gives nothing.
            const bool hardware_step = *displaced_step_prepare(id);
            trace_displaced_run(id);
            target_resume(id, hardware_step, KIV_SIGNAL_0);
        } else {
            thread_record* thread = inferior_thread();
            thread->control.trap_expected = false;
            const bool step = thread_is_stepping(thread);
            trace_displaced("breakpoint is gone: %s, step(%d)\n", target_pid_to_str(id), step);
            target_resume(id, step, KIV_SIGNAL_0);
            thread->stop_signal = KIV_SIGNAL_0;
        }
    }
}

} // namespace

bool displaced_stepping_in_use(kivarch* arch)
{
    return displaced_stepping_wanted() && kivarch_displaced_step_copy_insn_p(arch) &&
           current_target.to_stratum != record_stratum;
}

std::optional<bool> displaced_step_prepare(ptid thread)
{
    // Creates an idle entry the first time a process steps this way.
    displaced_step_state& state = displaced_step_states[thread.pid];
    if (state.in_progress) {
        trace_displaced("defering step of %s\n", target_pid_to_str(thread));
        state.queue.push_back(thread);
        return std::nullopt;
    }
    trace_displaced("stepping %s now\n", target_pid_to_str(thread));

    const scoped_restore in_that_process(inferior_ptid, thread);
    regcache* registers = get_thread_regcache(thread);
    kivarch* arch = get_regcache_arch(registers);
    const core_addr original = regcache_read_pc(registers);
    const core_addr copy = kivarch_displaced_step_location(arch);
    // The pad must be saved before the instruction is copied over it.
    std::vector<byte> saved_bytes = save_scratch_pad(arch, copy);
    displaced_step step{thread,   arch, {kivarch_displaced_step_copy_insn(arch, original, copy, registers), {arch}},
                        original, copy, std::move(saved_bytes)};
    KIV_ASSERT(step.closure);
    regcache_write_pc(registers, copy);
    trace_displaced("displaced pc to 0x%x\n", copy);
    // The step is recorded only now, after everything that may throw. Until then the local step
    // owns the closure and frees it on an error.
    return kivarch_displaced_step_hw_singlestep(arch, state.in_progress.emplace(std::move(step)).closure.get());
}

void trace_displaced_run(ptid thread)
{
    // Tested first so that the pc and the memory are read only when tracing.
    if (!debug_displaced_stepping)
        return;
    const core_addr pc = thread_pc(thread);
    std::array<byte, 4> instruction;
    read_memory(pc, instruction);
    trace_displaced("run 0x%x: ", pc);
    dump_bytes(*std_log_stream, instruction);
}

void finish_displaced_step(ptid thread, kiv_signal signal)
{
    if (!step_of_thread(thread))
        return;
    displaced_step_state& state = displaced_step_states[thread.pid];
    // The exchange marks the pad as free before the queue is served, while the temporary keeps the
    // closure and saved bytes alive until the thread has been put back.
    put_thread_back(*std::exchange(state.in_progress, std::nullopt), signal);
    start_queued_steps(state);
}

// The fork was made from the scratch pad, where the child now stands as well.
void finish_displaced_fork(const event_control_record& ecs)
{
    const displaced_step* step = step_of_thread(ecs.ptid);
    if (!step)
        return;
    const ptid child = ecs.status.related_ptid;
    // Copied out now because finishing the step below destroys what the pointer refers to.
    kivarch* arch = step->arch;
    if (ecs.status.kind == TARGET_WAITKIND_FORKED) // the child of a vfork shares its parent's memory
        restore_scratch_pad(*step, child);
    // Passed as a trap because the forking instruction has been executed, so the parent gets the
    // full fixup.
    finish_displaced_step(ecs.ptid, KIV_SIGNAL_TRAP);

    // The child has no inferior yet from which to learn its address space.
    const core_addr parent_pc = thread_pc(ecs.ptid);
    // The child's pc still points into the scratch pad. It takes the parent's pc, which is read
    // after the fixup and so lies in the original code.
    regcache* registers = get_thread_arch_aspace_regcache(child, arch, find_inferior_pid(ecs.ptid.pid)->aspace.get());
    trace_displaced("write child pc from 0x%x to 0x%x\n", regcache_read_pc(registers), parent_pc);
    regcache_write_pc(registers, parent_pc);
}

void finish_displaced_step_before_detach()
{
    inferior* inf = current_inferior();
    const int pid = inf->pid;
    if (!step_in_progress(pid))
        return;
    if (debug_displaced_stepping)
        log_printf("displaced-stepping in-process while detaching");
    scoped_restore detaching(inf->detaching, true);
    // Finishing one step may start a queued one in the same process, so this goes on handling
    // events until no step is left in progress there.
    while (step_in_progress(pid))
        if (take_and_handle_event(ptid_from_pid(pid)) == verdict::stop)
            throw_formatted_error("Program exited while detaching");
    detaching.release();
}

void cancel_displaced_step_requests(ptid filter)
{
    // Only waiting requests are dropped. A step already in progress stays, since its saved bytes
    // are still needed to restore the pad.
    for (auto& [pid, state] : displaced_step_states)
        std::erase_if(state.queue, [filter](ptid queued) { return ptid_match(queued, filter); });
}

void rename_displaced_stepping_thread(ptid old_ptid, ptid new_ptid)
{
    // Must come before the entry is moved, because the step is looked up under the old process id.
    if (displaced_step* step = step_of_thread(old_ptid))
        step->thread = new_ptid;
    // Extracting the node changes the key without moving the state itself. When only the thread
    // part differs, the entry goes back under the same key.
    if (auto state = displaced_step_states.extract(old_ptid.pid)) {
        std::ranges::replace(state.mapped().queue, old_ptid, new_ptid);
        state.key() = new_ptid.pid;
        displaced_step_states.insert(std::move(state));
    }
}

void remove_displaced_stepping_state(int pid)
{
    // Frees the closure and forgets the queue without writing to the process's memory or
    // registers.
    displaced_step_states.erase(pid);
}

core_addr displaced_step_scratch_at_entry(kivarch* arch)
{
    // The entry point itself holds the breakpoint that calls into the program return to.
    core_addr address = entry_point_address();
    size_t breakpoint_length = kivarch_breakpoint_from_pc(arch, address).size();
    // With a breakpoint of 4 bytes and an entry point of 0x1000 the pad starts at 0x1008, clear of
    // the breakpoint at 0x1000 to 0x1003.
    return address + 2 * breakpoint_length;
}

displaced_step_closure* displaced_step_closure_at(core_addr address)
{
    const displaced_step* step = step_in_progress(inferior_ptid.pid);
    // Matches only the exact start of the copy in the current process. The step keeps ownership of
    // the closure.
    return step && step->copy_pc == address ? step->closure.get() : nullptr;
}

void dump_bytes(ui_file& out, std::span<const byte> bytes)
{
    // Two digits and a space for each byte, then a newline that ends the trace line the caller
    // began.
    for (const byte part : bytes)
        unfiltered_fprintf(out, "%02x ", part);
    unfiltered_fputs("\n", out);
}

} // namespace kiv

// The execution log, the "record" target that keeps it while the program runs and replays it, and the record
// commands.
#include "run/record.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "arch/user_registers.h"
#include "breakpoint/internal.h"
#include "breakpoint/location_list.h"
#include "cli/command.h"
#include "cli/execute.h"
#include "cli/help.h"
#include "cli/setting.h"
#include "common/catchers.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/scope_guard.h"
#include "expr/evaluate.h"
#include "frame/frame.h"
#include "frame/frame_printing.h"
#include "ruk/section.h"
#include "run/run_control.h"
#include "run/thread.h"
#include "target/core_file.h"
#include "target/memory.h"
#include "target/section_table.h"
#include "target/target.h"
#include "target/target_vector.h"
#include "target/transfer.h"
#include "ui/event_loop.h"
#include "ui/output.h"
#include "ui/query.h"
#include "ui/ui_file.h"

#include <algorithm>

namespace kiv {

// Keeps a log of the old register and memory values each instruction is about to change, and
// replays it by swapping those values with the live ones. While recording, a resume logs one
// instruction and steps it, and the wait loop does the same for the instructions that follow.
// While replaying, the wait loop walks the log cursor instead of running the program. All this
// rests on record_log, whose cursor marks the state the program is in, and on record_state, filled
// when a record target is opened and emptied when it closes. Replay and breakpoint work set
// record_suspended, so that their own writes are not logged.
record_log_state record_log;
command_list record_commands;
// Both 0 and 0xffffffff mean unlimited, as has_limit() decides. Code that compares with this value
// must ask has_limit() first.
unsigned record_insn_max_num = 200000;
// Not only the user's setting: answering yes to the question in record_check_insn_num() turns it
// off, so that the question comes once and old instructions are then dropped silently.
bool record_stop_at_limit = true;
// Level 1 traces the target operations and the reasons for a stop, level 2 also each entry as it
// is logged or replayed.
int record_debug = 0;

namespace {

bool record_memory_query = false;

// The operations of the targets beneath, found when a record target is opened.
struct beneath_slots {
    // Operations that take their target as first argument are kept as the target itself, which
    // must be handed back to them in the call. The others are kept as bare function pointers. Each
    // slot may come from a different target of the stack.
    target_vector* resume = nullptr;
    target_vector* wait = nullptr;
    target_vector* store = nullptr;
    target_vector* transfer = nullptr;
    decltype(target_vector::to_insert_breakpoint) insert_breakpoint = nullptr;
    decltype(target_vector::to_remove_breakpoint) remove_breakpoint = nullptr;
    decltype(target_vector::to_stopped_by_watchpoint) stopped_by_watchpoint = nullptr;
    target_vector* stopped_data_address = nullptr;
    decltype(target_vector::to_async) async = nullptr;
};

// A breakpoint set through the record target. The flag tells whether the target beneath really
// holds it: one inserted during replay was only noted here, and its removal must not be asked of
// the target beneath.
struct record_breakpoint {
    const address_space* aspace;
    core_addr address;
    bool in_target_beneath;
};

// What the record target remembers between its operations.
struct record_target_state {
    beneath_slots beneath;
    // Tells record_wait() how the run ends. True means the first event is reported as it is; false
    // means that plain step traps are swallowed and the run goes on. record_resume_beneath() may
    // raise it even for a continue.
    bool resume_step = false;
    // Set by a resume and cleared by the wait that reports something other than
    // TARGET_WAITKIND_IGNORE, so an unfinished run can be waited for again.
    bool resumed = false;
    exec_direction direction = exec_direction::forward;
    // Raised by record_exec_insn() when a replayed memory change touches an inserted hardware
    // watchpoint. The replay loop looks at it only at the end of an instruction, so all of that
    // instruction's changes are in place when the stop is reported.
    bool hw_watchpoint = false;
    std::vector<record_breakpoint> breakpoints;
    // Marked by a resume on an asynchronous stack, so that the loop waits: in replay nothing beneath will have an
    // event to announce.
    async_handler* event_token = nullptr;
};

record_target_state record_state;

// What "record-core" keeps: the registers and the sections of the core file that replay has changed.
struct record_core_state {
    // Register n starts at byte n * 64, so register 3 is at 192. The fixed slot makes the offset
    // independent of the other registers' sizes, and a raw register wider than 64 bytes would run
    // into the next slot.
    std::vector<byte> registers; // 64 bytes for each raw register
    section_table sections;
    // Keyed by the address of an entry in sections, so sections must not be rebuilt or resized
    // while a buffer exists. Each buffer holds the whole section, not just the changed bytes.
    std::list<std::pair<const section_table_entry*, std::vector<byte>>> buffers; // newest first
};

record_core_state record_core;
constexpr std::size_t core_register_slot = 64;

// True means there is no process to run: record_resume() then passes nothing down and
// record_wait() goes to the replay loop, even at the end of the log.
bool core_is_below()
{
    return core_file != nullptr && target_is_pushed(core_target);
}

// The arguments are evaluated before the level is tested, so a string built for a trace costs its
// time even when tracing is off.
template <typename... Args>
void trace_record(int level, format_text<Args...> format, const Args&... args)
{
    if (record_debug >= level)
        log_printf(format, args...);
}

bool has_limit()
{
    return record_insn_max_num != 0 && record_insn_max_num != 0xffffffffu;
}

// The first element is a permanent marker and no part of a recorded instruction. The functions
// that empty or shorten the log start behind it, which gives the cursor a place to stand in an
// empty log or before the oldest instruction.
record_list_type::iterator first_entry()
{
    return record_log.entries.begin();
}

// Drops the oldest instruction, up to and including its end.
void record_list_release_first()
{
    auto& entries = record_log.entries;
    while (std::next(first_entry()) != entries.end()) {
        const record_list_type::iterator oldest = std::next(first_entry());
        const bool end = oldest->type == record_type::end;
        // The cursor must leave an entry before it is erased, or it would be a dangling iterator.
        if (record_log.cursor == oldest)
            record_log.cursor = first_entry();
        entries.erase(oldest);
        if (end)
            return;
    }
    // Reached only when the list ran out before an end entry was found, which is allowed only
    // while a single instruction is counted.
    KIV_ASSERT(record_log.insn_num == 1);
}

// Called before an instruction is built, so that a refusal leaves the log as it was. It asks only
// when the log is exactly full and stop-at-limit is on; no throws, yes lets join_instruction()
// drop the oldest from now on. Set set_terminal when the program may own the terminal, so that the
// question can be read and the terminal is given back afterwards.
void record_check_insn_num(bool set_terminal)
{
    if (!has_limit())
        return;
    // Holds because join_instruction() never counts past the limit and set_record_insn_max_num()
    // raises a limit that is too low for the log.
    KIV_ASSERT(static_cast<unsigned>(record_log.insn_num) <= record_insn_max_num);
    if (static_cast<unsigned>(record_log.insn_num) != record_insn_max_num || !record_stop_at_limit)
        return;
    if (set_terminal)
        target_terminal_ours();
    const bool drop = query_user_with_default("Do you want to auto delete previous execution log entries when "
                                              "record/replay buffer becomes full (record stop-at-limit)?",
                                              query_default::yes);
    if (set_terminal)
        target_terminal_inferior();
    if (!drop)
        throw_formatted_error("Process record: stopped by user.");
    // This changes the user's own setting: "show record stop-at-limit" reports off after a yes.
    record_stop_at_limit = false;
}

// The instruction under construction joins the log behind the cursor; a full log loses its oldest instruction.
void join_instruction()
{
    auto& log = record_log;
    if (log.building.empty())
        return;
    // Taken before the splice, which empties the building list. Splicing a std::list moves the
    // nodes without copying, so the iterator stays valid and then points into the log.
    const record_list_type::iterator last = std::prev(log.building.end());
    log.entries.splice(std::next(log.cursor), log.building);
    log.cursor = last;
    // In a full log one instruction comes and one goes, so the count stands still. With a limit of
    // 3 and instructions 1 to 3 logged, the fourth leaves 2 to 4 and insn_num stays 3.
    if (has_limit() && static_cast<unsigned>(log.insn_num) == record_insn_max_num)
        record_list_release_first();
    else
        log.insn_num++;
}

// Numbering restarts too: the next instruction logged gets number 1. The marker at the front
// survives.
void record_list_release()
{
    record_log.entries.erase(std::next(first_entry()), record_log.entries.end());
    record_log.cursor = first_entry();
    record_log.insn_num = 0;
    record_log.insn_count = 0;
    record_log.building.clear();
}

// Throws away a half-built instruction when its maker leaves by an exception or an early return.
// After join_instruction() the list is empty already and the destructor changes nothing.
struct building_guard {
    ~building_guard() { record_log.building.clear(); }
};

// Tests whether two half-open ranges overlap. With 4 bytes watched at 0x1000, a change of 2 bytes
// at 0x1003 hits, since 0x1000 < 0x1005 and 0x1003 < 0x1004; a change at 0x1004 does not.
bool hw_watchpoint_in_range(core_addr address, int length)
{
    for (const bp_location_ref& location : bp_locations())
        if (location->loc_type == bp_loc_type::hardware_watchpoint && location->inserted &&
            location->address < address + length && address < location->address + location->length)
            return true;
    return false;
}

// How the traces name an entry of the log.
std::string record_entry_name(const record_entry& entry)
{
    return host_address_string(&entry);
}

} // namespace

// Swaps the entry's value with the live one, which is why one log serves both directions. If the
// entry holds 5 and the register 7, the register becomes 5 and the entry 7, and the next pass over
// it puts 7 back. An entry must therefore be applied exactly once each time the cursor crosses it.
// The caller sets record_suspended, or the writes made here would themselves be logged.
void record_exec_insn(regcache* cache, record_entry& entry)
{
    switch (entry.type) {
    case record_type::reg: {
        trace_record(2, "Process record: record_reg %s to inferior num = %d.\n", record_entry_name(entry),
                     int{entry.regnum});
        std::vector<byte> old(entry.value.size());
        regcache_cooked_read(cache, entry.regnum, old);
        regcache_cooked_write(cache, entry.regnum, entry.value);
        entry.value = std::move(old);
        break;
    }
    case record_type::mem: {
        // Once a read or write of this memory has failed, the entry is passed over in both
        // directions. Its value was not swapped at the failure, so trying again later could put a
        // value from the wrong side of the instruction into memory.
        if (entry.not_accessible)
            break;
        const int length = static_cast<int>(entry.value.size());
        trace_record(2, "Process record: record_mem %s to inferior addr = %s len = %d.\n", record_entry_name(entry),
                     address_hex_string(entry.address), length);
        // The old bytes must be read before the write destroys them, and they enter the entry only
        // after the write succeeded.
        std::vector<byte> old(entry.value.size());
        if (target_read_memory(entry.address, old) != 0) {
            entry.not_accessible = true;
            if (record_debug)
                report_warning("Process record: error reading memory at addr = %s len = %d.",
                               address_hex_string(entry.address), length);
            break;
        }
        if (target_write_memory(entry.address, entry.value) != 0) {
            entry.not_accessible = true;
            if (record_debug)
                report_warning("Process record: error writing memory at addr = %s len = %d.",
                               address_hex_string(entry.address), length);
            break;
        }
        entry.value = std::move(old);
        if (hw_watchpoint_in_range(entry.address, length))
            record_state.hw_watchpoint = true;
        break;
    }
    // An end changes no state; it only marks the boundary where the replay loop may stop.
    case record_type::end: break;
    }
}

namespace {

bool breakpoint_at(regcache* cache, core_addr pc)
{
    return breakpoint_inserted_here_p(get_regcache_aspace(cache), pc);
}

// The pc as it is after a trap at a breakpoint whose architecture reports the pc past it.
void adjust_pc_after_break(regcache* cache, core_addr pc)
{
    const core_addr decrement = kivarch_decr_pc_after_break(get_regcache_arch(cache));
    if (decrement != 0 && software_breakpoint_inserted_here_p(get_regcache_aspace(cache), pc))
        regcache_write_pc(cache, pc + decrement);
}

// Waits for a program that is being recorded. record_resume_beneath() has logged the first
// instruction before the run; each trap that proves to be a mere step makes this loop log the next
// one and step it. Any event with another meaning goes back to the caller with its status.
ptid record_wait_record_mode(ptid thread, wait_status_record& status, int options)
{
    target_vector* below = record_state.beneath.wait;
    target_vector* resume_below = record_state.beneath.resume;
    if (record_state.resume_step)
        return below->to_wait(below, thread, status, options);
    for (;;) {
        const ptid event = below->to_wait(below, thread, status, options);
        // Nothing has happened yet, so the single-step breakpoints stay in place for the step
        // still under way.
        if (status.kind == TARGET_WAITKIND_IGNORE) {
            trace_record(1, "Process record: record_wait target beneath not done yet\n");
            return event;
        }
        // The step is over. Its temporary breakpoints must go before the pc is compared with
        // breakpoints and before new ones are placed for the next step.
        if (single_step_breakpoints_placed())
            remove_single_step_breakpoints();
        if (record_state.resume_step)
            return event;
        // Only a trap can be one of our own steps. An exit or any other signal ends the loop, and
        // the signal is logged later, when the program is resumed with it.
        if (status.kind != TARGET_WAITKIND_STOPPED || status.signal != KIV_SIGNAL_TRAP)
            return event;
        // An interrupt that came while an instruction was being recorded ends the run after it, as it would have
        // ended the run of the program.
        if (quit_flag) {
            trace_record(1, "Process record: get a signal\n");
            quit_flag = 0;
            status.signal = KIV_SIGNAL_INT;
            return event;
        }
        // The program has moved since the registers were last cached, so the pc must be read
        // afresh. inferior_ptid is switched to the thread of the event as well, because the
        // current register cache is chosen by it.
        registers_changed();
        const scoped_restore for_event(inferior_ptid, event);
        regcache* cache = get_current_regcache();
        const core_addr pc = regcache_read_pc(cache);
        if (record_state.beneath.stopped_by_watchpoint && record_state.beneath.stopped_by_watchpoint())
            return event;
        if (breakpoint_at(cache, pc)) {
            adjust_pc_after_break(cache, pc);
            return event;
        }
        // The trap was the step: the next instruction is recorded and stepped in its turn.
        try {
            // Must come before the resume below, since the old values can be read only while the
            // instruction has not run. If it cannot be logged, the error is printed and the
            // program is reported as stopped in front of that instruction, with signal 0.
            record_message(cache, KIV_SIGNAL_0);
        } catch (const error_exception& failure) {
            exception_print(*std_err_stream, failure);
            status = {.kind = TARGET_WAITKIND_STOPPED, .signal = KIV_SIGNAL_0};
            return event;
        }
        bool step = true;
        if (kivarch_software_single_step_p(get_regcache_arch(cache))) {
            // The architecture reads the stopped thread's frame, which a thread that is executing does not have.
            set_executing(event, false);
            reinit_frame_cache();
            // Runs also when the architecture's code throws, so the thread is marked as executing
            // again on every way out.
            scope_exit executing_again([&] {
                set_executing(event, true);
                reinit_frame_cache();
            });
            // A true result means the architecture placed breakpoints for the step, so the target
            // beneath is told to run freely up to them instead of stepping.
            step = !kivarch_software_single_step(get_regcache_arch(cache), get_current_frame());
        }
        trace_record(1, "Process record: record_wait issuing one more step in the target beneath\n");
        // Goes straight to the target beneath. Going through record_resume() would log the same
        // instruction twice.
        resume_below->to_resume(resume_below, event, step, KIV_SIGNAL_0);
    }
}

// The replay loop: through the log until a stop, or an end of it.
void record_wait_replay(wait_status_record& status)
{
    const bool forward = execution_direction != exec_direction::reverse;
    record_state.hw_watchpoint = false;
    status = {.kind = TARGET_WAITKIND_STOPPED};
    regcache* cache = get_current_regcache();
    auto& log = record_log;
    // Serves only the ways out by an exception, by moving the cursor one entry against the
    // direction of travel. Each regular way out calls release(), because the cursor then stands
    // where it belongs.
    scope_exit step_back([&] {
        if (forward && log.cursor != first_entry())
            --log.cursor;
        else if (!forward && std::next(log.cursor) != log.entries.end())
            ++log.cursor;
    });

    const core_addr start_pc = regcache_read_pc(cache);
    // A breakpoint at the starting pc ends a forward replay before any entry is applied, so the
    // cursor does not move.
    if (forward && breakpoint_at(cache, start_pc)) {
        trace_record(1, "Process record: break at %s.\n", address_hex_string(start_pc));
        if (!record_state.resume_step)
            adjust_pc_after_break(cache, start_pc);
        step_back.release();
        status.signal = KIV_SIGNAL_TRAP;
        return;
    }
    target_terminal_ours();
    // At the end of the log the program stands on an instruction that has been replayed already: there is nothing
    // to go forward to, and stopping there again as a step would leave a step or a watch going round for ever.
    if (forward && std::next(log.cursor) == log.entries.end()) {
        step_back.release();
        status.kind = TARGET_WAITKIND_NO_HISTORY;
        registers_changed();
        return;
    }
    // The entry under the cursor is in effect already; applying it again would undo it.
    if (forward)
        ++log.cursor;

    // In reverse the first end met is the one the replay starts from, which is not yet a new
    // stopping place. Forward, the cursor has already moved past it, so the first end met counts.
    bool first_end_passed = forward;
    bool got_interrupt = false;
    for (;;) {
        // The marker has nothing to undo. Reaching it means that the program is back before the
        // oldest logged instruction.
        if (!forward && log.cursor == first_entry()) {
            status.kind = TARGET_WAITKIND_NO_HISTORY;
            break;
        }
        record_exec_insn(cache, *log.cursor);
        if (log.cursor->type == record_type::end) {
            trace_record(2, "Process record: record_end %s to inferior.\n", record_entry_name(*log.cursor));
            // An interrupt stops the replay at the next boundary of an instruction.
            if (quit_flag) {
                trace_record(1, "Process record: get a signal\n");
                quit_flag = 0;
                got_interrupt = true;
                break;
            }
            if (!first_end_passed) {
                first_end_passed = true;
            } else {
                const core_addr pc = regcache_read_pc(cache);
                if (record_state.resume_step) {
                    trace_record(2, "Process record: step.\n");
                    break;
                }
                if (breakpoint_at(cache, pc)) {
                    trace_record(1, "Process record: break at %s.\n", address_hex_string(pc));
                    if (forward)
                        adjust_pc_after_break(cache, pc);
                    break;
                }
                if (record_state.hw_watchpoint) {
                    trace_record(1, "Process record: hit hw watchpoint.\n");
                    break;
                }
                // The program was resumed with a signal at this boundary when it was recorded, and
                // the replay stops there again to report it.
                if (log.cursor->signal != KIV_SIGNAL_0)
                    break;
            }
        }
        if (forward) {
            // The newest instruction has just been applied. The cursor stays on its end, from
            // where recording can go on.
            if (std::next(log.cursor) == log.entries.end()) {
                status.kind = TARGET_WAITKIND_NO_HISTORY;
                break;
            }
            ++log.cursor;
        } else {
            --log.cursor;
        }
    }
    step_back.release();
    // Whoever stopped the loop is told apart here: an interrupt comes first, then the signal
    // logged at this boundary, and a breakpoint, watchpoint or step reports a trap. When the log
    // ran out, the kind alone says so.
    if (status.kind == TARGET_WAITKIND_STOPPED)
        status.signal = got_interrupt                      ? KIV_SIGNAL_INT
                        : log.cursor->signal != KIV_SIGNAL_0 ? log.cursor->signal
                                                             : KIV_SIGNAL_TRAP;
    registers_changed();
}

// Chooses between running and replaying. Logging is suspended for the whole wait, so register and
// memory writes made by the replay pass straight through the record target's store and transfer
// operations; record_message() builds its entries regardless of that flag.
ptid record_wait(target_vector*, ptid thread, wait_status_record& status, int options)
{
    const scoped_restore suspended(record_suspended, true);
    trace_record(1, "Process record: record_wait record_resume_step = %d, record_resumed = %d, direction=%s\n",
                 int{record_state.resume_step}, int{record_state.resumed},
                 record_state.direction == exec_direction::forward ? "forward" : "reverse");
    // A wait without a resume has no event to deliver. That is legal only for a caller who does
    // not block, who gets TARGET_WAITKIND_IGNORE.
    if (!record_state.resumed) {
        KIV_ASSERT((options & TARGET_WNOHANG) != 0);
        status = {.kind = TARGET_WAITKIND_IGNORE};
        return wildcard_ptid;
    }
    ptid result = inferior_ptid;
    if (!record_is_replaying() && !core_is_below())
        result = record_wait_record_mode(thread, status, options);
    else
        record_wait_replay(status);
    if (status.kind != TARGET_WAITKIND_IGNORE)
        record_state.resumed = false;
    return result;
}

// Logs the instruction at the pc, then starts it. Recording needs a stop after each instruction,
// so even a continue becomes a step here, and record_wait_record_mode() repeats it until something
// worth reporting happens. If logging throws, the program is not started.
void record_resume_beneath(ptid thread, bool step, kiv_signal signal)
{
    regcache* cache = get_current_regcache();
    record_message(cache, signal);
    kivarch* arch = get_regcache_arch(cache);
    if (!step) {
        if (!kivarch_software_single_step_p(arch))
            step = true;
        else if (single_step_breakpoints_placed())
            record_state.resume_step = true;
        else
            step = !kivarch_software_single_step(arch, get_current_frame());
    }
    target_vector* below = record_state.beneath.resume;
    below->to_resume(below, thread, step, signal);
}

// The state is set before record_resume_beneath() runs, since that may raise resume_step and the
// value stored here would overwrite it. In replay, or over a core file, nothing is passed down:
// the movement happens in record_wait().
void record_resume(target_vector*, ptid thread, bool step, kiv_signal signal)
{
    record_state.resume_step = step;
    record_state.resumed = true;
    record_state.direction = execution_direction;
    if (!record_is_replaying() && !core_is_below())
        record_resume_beneath(thread, step, signal);
    if (target_can_async_p()) {
        current_target.to_async(inferior_event_handler);
        mark_async_event_handler(record_state.event_token);
    }
}

// The stack is asynchronous as the setting allows it, whatever lies beneath: a replay needs nothing of it.
bool record_can_async()
{
    return target_async_permitted;
}

// Passes the callback down only if some target beneath takes one. With none, as may be the case
// over a core file, nothing needs registering.
void record_async(void (*callback)(inferior_event))
{
    if (record_state.beneath.async)
        record_state.beneath.async(callback);
}

// Logs the old values of the registers as an instruction of its own, then stores. A reverse step
// can thus undo a change made by the user. regno below 0 means all raw registers. While logging is
// suspended, the store goes straight down.
void record_store_registers(target_vector*, regcache* cache, int regno)
{
    target_vector* below = record_state.beneath.store;
    if (!record_suspended) {
        kivarch* arch = get_regcache_arch(cache);
        if (record_is_replaying()) {
            const bool yes =
                regno < 0 ? query_user("Because KIV is in replay mode, changing the value of a register will make "
                                       "the execution log unusable from this point onward.  Change all registers?")
                          : query_user("Because KIV is in replay mode, changing the value of a register will make "
                                       "the execution log unusable from this point onward.  Change register %s?",
                                       register_name_or_number(arch, regno).c_str());
            if (!yes) {
                // The cache holds the refused value already. Invalidating it makes the next read
                // fetch the real one.
                if (regno < 0)
                    for (int each = 0; each < kivarch_num_regs(arch); each++)
                        regcache_invalidate(cache, each);
                else
                    regcache_invalidate(cache, regno);
                throw_formatted_error("Process record canceled the operation.");
            }
            // The instructions ahead were logged from a state that this change makes untrue, so
            // they go, and recording goes on from here.
            record_list_release_following(record_log.cursor);
        }
        record_check_insn_num(false);
        const building_guard discard;
        // The cache holds the new value already: the old one is the target's.
        regcache_ptr before = regcache_xmalloc_1(arch, get_regcache_aspace(cache), false);
        // The scratch cache must name the same thread, for the fetch below fills it with that
        // thread's registers.
        before->thread = cache->thread;
        for (int each = regno < 0 ? 0 : regno; each < (regno < 0 ? kivarch_num_regs(arch) : regno + 1); each++) {
            register_buffer old{};
            const std::span<byte> bytes = std::span(old).first(register_size(arch, each));
            // The target that stores registers need not be the one that fetches them, so the
            // search goes down from it to the first that can.
            target_vector* fetcher = below;
            while (fetcher && !fetcher->to_fetch_registers)
                fetcher = fetcher->beneath;
            if (fetcher) {
                fetcher->to_fetch_registers(fetcher, before.get(), each);
                if (regcache_register_status(before.get(), each) == REG_VALID)
                    regcache_raw_collect(before.get(), each, bytes);
            }
            record_log.building.push_back(
                {.type = record_type::reg, .regnum = static_cast<uint16_t>(each), .value = {bytes.begin(), bytes.end()}});
        }
        record_arch_list_add_end();
        join_instruction();
    }
    below->to_store_registers(below, cache, regno);
}

// Logs the bytes a memory write is about to replace, as one instruction, before passing the
// request down. Reads and transfers of other objects are not logged, nor is anything while logging
// is suspended, which is how replay writes reach the real memory.
longest record_xfer_partial(target_vector*, const transfer_request& request)
{
    target_vector* below = record_state.beneath.transfer;
    if (!record_suspended && request.is_write() &&
        (request.object == TARGET_OBJECT_MEMORY || request.object == TARGET_OBJECT_DIRECT_MEMORY)) {
        if (record_is_replaying()) {
            if (!query_user("Because KIV is in replay mode, writing to memory will make the execution log unusable "
                            "from this point onward.  Write memory at address %s?",
                            address_hex_string(static_cast<core_addr>(request.offset))))
                throw_formatted_error("Process record canceled the operation.");
            record_list_release_following(record_log.cursor);
        }
        record_check_insn_num(false);
        const building_guard discard;
        // If the old bytes cannot be read, the write is refused with -1 before it is made, since
        // it could not be undone in replay.
        if (record_arch_list_add_mem(static_cast<core_addr>(request.offset), static_cast<int>(request.length())) ||
            record_arch_list_add_end()) {
            trace_record(1, "Process record: failed to record execution log.");
            return -1;
        }
        join_instruction();
    }
    return below->to_xfer_partial(below, request);
}

// In replay the program does not run, so the breakpoint is only noted; the replay loop finds it by
// comparing the pc with the breakpoint tables. Otherwise the target beneath inserts it, and a
// failure there is returned without noting anything.
int record_insert_breakpoint(kivarch* arch, bp_target_info* placement)
{
    bool in_target_beneath = false;
    if (!record_is_replaying()) {
        // Inserting a breakpoint may write to memory through the record target, and that write
        // must not become an instruction of the log.
        const scoped_restore suspended(record_suspended, true);
        if (const int failed = record_state.beneath.insert_breakpoint(arch, placement))
            return failed;
        in_target_beneath = true;
    }
    record_state.breakpoints.push_back(
        {placement->placed_address_space, placement->placed_address, in_target_beneath});
    return 0;
}

// Expects a breakpoint noted by record_insert_breakpoint() or by record_open(); one that is
// unknown is an internal error. If the target beneath fails to remove it, the note stays, so that
// the removal can be tried again.
int record_remove_breakpoint(kivarch* arch, bp_target_info* placement)
{
    auto& breakpoints = record_state.breakpoints;
    const auto found = std::ranges::find_if(breakpoints, [&](const record_breakpoint& each) {
        return each.address == placement->placed_address && each.aspace == placement->placed_address_space;
    });
    if (found == breakpoints.end())
        KIV_INTERNAL_ERROR("removing unknown breakpoint");
    if (found->in_target_beneath) {
        const scoped_restore suspended(record_suspended, true);
        if (const int failed = record_state.beneath.remove_breakpoint(arch, placement))
            return failed;
    }
    *found = breakpoints.back();
    // The last note has been copied over the removed one, so only the tail has to go. The order of
    // the notes is not kept.
    breakpoints.pop_back();
    return 0;
}

void record_goto_entry(record_list_type::iterator target_entry);
void record_goto(std::string_view arg);

// The bookmark is the number of the instruction the cursor stands on, as decimal text that
// record_goto() can read back. With no end under the cursor there is no such number and the result
// is empty.
std::string record_get_bookmark(std::string_view, bool)
{
    if (record_log.cursor->type == record_type::end) {
        const std::string id = std::to_string(record_log.cursor->insn_num);
        trace_record(1, "record_get_bookmark returns %s\n", id);
        return id;
    }
    trace_record(1, "record_get_bookmark returns NULL\n");
    return {};
}

void record_goto_bookmark(std::string_view text, bool)
{
    trace_record(1, "record_goto_bookmark receives %s\n", text);
    std::string_view bookmark = text;
    // Takes off one pair of matching quotes, so '12' becomes 12. A lone quote fails the size test;
    // without that test it would count as its own closing quote.
    if (!bookmark.empty() && (bookmark.front() == '\'' || bookmark.front() == '"')) {
        if (bookmark.size() < 2 || bookmark.back() != bookmark.front())
            throw_formatted_error("Unbalanced quotes: %s", text);
        bookmark = bookmark.substr(1, bookmark.size() - 2);
    }
    record_goto(bookmark);
}

void record_close(bool);
void record_open(std::string_view args, bool from_tty);

// The record target must be off the stack before the operation is called, or the operation would
// come back here. Taking it off first also lets the operation work on the target beneath.
void pop_record_and(void (*then)(), const char* trace)
{
    trace_record(1, "%s", trace);
    unpush_target(record_target_pushed());
    then();
}

// Lies over a live program. It has no to_fetch_registers of its own, so register reads are served
// from beneath, and replay changes the registers and memory of the real process.
target_vector record_ops = {
    .to_shortname = "record",
    .to_longname = "Process record and replay target",
    .to_doc = "Log program while executing and replay execution from log.",
    .to_open = record_open,
    .to_close = record_close,
    .to_detach =
        [](target_vector*, std::string_view args, bool from_tty) {
            trace_record(1, "Process record: record_detach\n");
            unpush_target(record_target_pushed());
            target_detach(args, from_tty);
        },
    .to_disconnect =
        [](target_vector*, std::string_view args, bool from_tty) {
            trace_record(1, "Process record: record_disconnect\n");
            unpush_target(record_target_pushed());
            target_disconnect(args, from_tty);
        },
    .to_resume = record_resume,
    .to_wait = record_wait,
    .to_store_registers = record_store_registers,
    .to_insert_breakpoint = record_insert_breakpoint,
    .to_remove_breakpoint = record_remove_breakpoint,
    .to_stopped_by_watchpoint =
        [] {
            // In replay only the log knows about a watchpoint hit; while recording, the target
            // beneath does.
            if (record_is_replaying())
                return record_state.hw_watchpoint;
            return record_state.beneath.stopped_by_watchpoint && record_state.beneath.stopped_by_watchpoint();
        },
    .to_stopped_data_address = [](target_vector*) -> std::optional<core_addr> {
        target_vector* below = record_state.beneath.stopped_data_address;
        // The log notes that a watched range was changed but not at which address, so replay has
        // no address to give.
        if (record_is_replaying() || !below)
            return std::nullopt;
        return below->to_stopped_data_address(below);
    },
    .to_kill = [](target_vector*) { pop_record_and(target_kill, "Process record: record_kill\n"); },
    .to_create_inferior = find_default_create_inferior,
    .to_mourn_inferior =
        [](target_vector*) { pop_record_and(target_mourn_inferior, "Process record: record_mourn_inferior\n"); },
    .to_stratum = record_stratum,
    .to_can_async_p = record_can_async,
    .to_is_async_p = record_can_async,
    .to_async = record_async,
    .to_get_bookmark = record_get_bookmark,
    .to_goto_bookmark = record_goto_bookmark,
    .to_xfer_partial = record_xfer_partial,
    .to_can_execute_reverse = [] { return true; },
    .to_execution_direction = [] { return record_state.direction; },
    .to_magic = target_magic,
};

// Serves registers from the copy taken when the target was opened, as replay has changed it since,
// and not from the core file. regno below 0 means all raw registers.
void record_core_fetch_registers(target_vector*, regcache* cache, int regno)
{
    kivarch* arch = get_regcache_arch(cache);
    for (int each = regno < 0 ? 0 : regno; each < (regno < 0 ? kivarch_num_regs(arch) : regno + 1); each++)
        regcache_raw_supply(cache, each,
                            std::span(record_core.registers)
                                .subspan(each * core_register_slot, register_size(arch, each)));
}

void record_core_store_registers(target_vector*, regcache* cache, int regno)
{
    // Over a core file only replay may change registers, and it sets record_suspended. A store
    // from anywhere else goes to noprocess().
    if (!record_suspended)
        noprocess();
    kivarch* arch = get_regcache_arch(cache);
    for (int each = regno < 0 ? 0 : regno; each < (regno < 0 ? kivarch_num_regs(arch) : regno + 1); each++)
        regcache_raw_collect(cache, each,
                             std::span(record_core.registers).subspan(each * core_register_slot, register_size(arch, each)));
}

// Shows the core file's memory with the changes of replay laid over it. The file itself is not
// written: the first write to a section copies its contents into a buffer, and from then on reads
// and writes of that section use the buffer. Sections not yet written are read from beneath.
longest record_core_xfer_partial(target_vector*, const transfer_request& request)
{
    target_vector* below = record_state.beneath.transfer;
    if (request.object != TARGET_OBJECT_MEMORY)
        return below->to_xfer_partial(below, request);
    if (request.is_write() && !record_suspended)
        noprocess();
    const auto entry = std::ranges::find_if(record_core.sections, [&](const section_table_entry& each) {
        return each.contains(request.offset);
    });
    if (entry == record_core.sections.end())
        return -1;
    // One call stays within one section. For a section from 0x1000 to 0x1100, a request for 0x40
    // bytes at 0x10f0 is cut to 0x10, and the returned length tells the caller how far it came.
    const transfer_request part = request.first(entry->endaddr - request.offset);
    const std::size_t length = part.length();
    const ruk_section* section = entry->section;
    // Such a section has no bytes in the file to copy. It reads as zeros, and a write is counted
    // as done without being kept.
    if (!(section->flags & ruk_section::HAS_CONTENTS) || (section->flags & ruk_section::CONSTRUCTOR)) {
        if (!part.is_write())
            std::ranges::fill(part.read_buffer, byte{0});
        return static_cast<longest>(length);
    }
    auto buffered = std::ranges::find(record_core.buffers, &*entry,
                                      &std::pair<const section_table_entry*, std::vector<byte>>::first);
    const std::size_t offset = request.offset - entry->addr;
    if (part.is_write()) {
        if (buffered == record_core.buffers.end()) {
            // The whole section is loaded, though the write may cover only a part, because later
            // reads of the section are served from this buffer alone.
            std::vector<byte> contents(section->size);
            if (!ruk_get_section_contents(entry->owner, const_cast<ruk_section*>(section), contents, 0))
                return 0;
            record_core.buffers.emplace_front(&*entry, std::move(contents));
            buffered = record_core.buffers.begin();
        }
        std::ranges::copy(part.write_buffer, buffered->second.begin() + offset);
        return static_cast<longest>(length);
    }
    if (buffered == record_core.buffers.end())
        return below->to_xfer_partial(below, part);
    std::copy_n(buffered->second.begin() + offset, length, part.read_buffer.begin());
    return static_cast<longest>(length);
}

// Makes a core file look like a program that can run. Breakpoint operations do nothing, because no
// code is executed and the replay loop compares the pc itself. to_has_execution answers true, so
// that the core counts as something with execution. Killing it just takes this target off the
// stack.
target_vector record_core_ops = {
    .to_shortname = "record-core",
    .to_longname = "Process record and replay target",
    .to_doc = "Log program while executing and replay execution from log.",
    .to_open = record_open,
    .to_close = record_close,
    .to_resume = record_resume,
    .to_wait = record_wait,
    .to_fetch_registers = record_core_fetch_registers,
    .to_store_registers = record_core_store_registers,
    .to_prepare_to_store = [](regcache*) {},
    .to_insert_breakpoint = [](kivarch*, bp_target_info*) { return 0; },
    .to_remove_breakpoint = [](kivarch*, bp_target_info*) { return 0; },
    .to_stopped_by_watchpoint = [] { return record_state.hw_watchpoint; },
    .to_stopped_data_address = [](target_vector*) -> std::optional<core_addr> { return std::nullopt; },
    .to_kill =
        [](target_vector*) {
            trace_record(1, "Process record: record_core_kill\n");
            unpush_target(&record_core_ops);
        },
    .to_stratum = record_stratum,
    .to_has_execution = [](target_vector*, ptid) { return true; },
    .to_can_async_p = record_can_async,
    .to_is_async_p = record_can_async,
    .to_async = record_async,
    .to_get_bookmark = record_get_bookmark,
    .to_goto_bookmark = record_goto_bookmark,
    .to_xfer_partial = record_core_xfer_partial,
    .to_can_execute_reverse = [] { return true; },
    .to_execution_direction = [] { return record_state.direction; },
    .to_magic = target_magic,
};

// Goes from the top of the stack down and keeps the first target that offers each operation. The
// result is a snapshot: a target pushed beneath afterwards is not noticed until record is opened
// again.
beneath_slots find_beneath_slots()
{
    beneath_slots slots;
    for (target_vector* each = top_target(); each; each = each->beneath) {
        // Finding a record target here would make it call itself without end.
        if (each == &record_ops || each == &record_core_ops)
            continue;
        if (!slots.resume && each->to_resume)
            slots.resume = each;
        if (!slots.wait && each->to_wait)
            slots.wait = each;
        if (!slots.store && each->to_store_registers)
            slots.store = each;
        // The dummy target is passed over, so an empty slot means that no real target can transfer
        // memory, which record_open() refuses.
        if (!slots.transfer && each->to_xfer_partial && each->to_stratum != dummy_stratum)
            slots.transfer = each;
        if (!slots.insert_breakpoint && each->to_insert_breakpoint)
            slots.insert_breakpoint = each->to_insert_breakpoint;
        if (!slots.remove_breakpoint && each->to_remove_breakpoint)
            slots.remove_breakpoint = each->to_remove_breakpoint;
        if (!slots.stopped_by_watchpoint && each->to_stopped_by_watchpoint)
            slots.stopped_by_watchpoint = each->to_stopped_by_watchpoint;
        if (!slots.stopped_data_address && each->to_stopped_data_address)
            slots.stopped_data_address = each;
        if (!slots.async && each->to_async)
            slots.async = each->to_async;
    }
    return slots;
}

// Call it after record_state has been assigned anew, because that assignment would overwrite the
// handler's pointer. record_close() deletes the handler.
void create_event_token()
{
    record_state.event_token = create_async_event_handler([] { inferior_event_handler(inferior_event::ready); });
}

// Opens "record-core" over a core file and "record" over a live program. The checks come before
// the old log is released and before anything is pushed, so a refusal leaves the stack and the log
// alone. Over a core only the transfer slot is required, since replay neither resumes nor waits
// for anything beneath.
void record_open(std::string_view, bool)
{
    trace_record(1, "Process record: record_open\n");
    if (current_target.to_stratum == record_stratum)
        throw_formatted_error(
            "Process record target already running.  Use \"record stop\" to stop record target first.");
    const beneath_slots slots = find_beneath_slots();
    if (!slots.transfer)
        throw_formatted_error("Could not find 'to_xfer_partial' method on the target stack.");
    if (core_is_below()) {
        record_list_release();
        record_state = {.beneath = slots};
        regcache* cache = get_current_regcache();
        // Registers must be fetched before the push: afterwards fetches are answered from
        // record_core.registers, which is filled only from this cache. A register that is not
        // valid keeps zeros in its slot.
        target_fetch_registers(cache, -1);
        kivarch* arch = get_regcache_arch(cache);
        record_core.registers.assign(kivarch_num_regs(arch) * core_register_slot, byte{0});
        for (int each = 0; each < kivarch_num_regs(arch); each++)
            if (regcache_register_status(cache, each) == REG_VALID)
                regcache_raw_collect(cache, each, std::span(record_core.registers)
                                                      .subspan(each * core_register_slot, register_size(arch, each)));
        record_core.sections = section_table_build(core_file);
        push_target(&record_core_ops);
        create_event_token();
        // Comes last, when the log is empty, the core's registers and sections are in place and
        // the target is pushed.
        record_restore();
        return;
    }
    if (!target_has_execution_current_thread())
        throw_formatted_error("Process record: the program is not being run.");
    if (non_stop)
        throw_formatted_error("Process record target can't debug inferior in non-stop mode (non-stop).");
    if (!kivarch_process_record_p(target_kivarch))
        throw_formatted_error("Process record: the current architecture doesn't support record function.");
    const std::pair<bool, const char*> required[] = {
        {slots.resume != nullptr, "Could not find 'to_resume' method on the target stack."},
        {slots.wait != nullptr, "Could not find 'to_wait' method on the target stack."},
        {slots.store != nullptr, "Could not find 'to_store_registers' method on the target stack."},
        {slots.insert_breakpoint != nullptr, "Could not find 'to_insert_breakpoint' method on the target stack."},
        {slots.remove_breakpoint != nullptr, "Could not find 'to_remove_breakpoint' method on the target stack."},
        {slots.stopped_by_watchpoint != nullptr,
         "Could not find 'to_stopped_by_watchpoint' method on the target stack."},
        {slots.stopped_data_address != nullptr,
         "Could not find 'to_stopped_data_address' method on the target stack."},
    };
    for (const auto& [found, refusal] : required)
        if (!found)
            throw_formatted_error("%s", refusal);

    record_list_release();
    record_state = {.beneath = slots};
    push_target(&record_ops);
    create_event_token();
    // Breakpoints inserted before the push are held by the target beneath. They are noted here as
    // such, or record_remove_breakpoint() would take them for unknown ones.
    for (const bp_location_ref& location : bp_locations())
        if (location->loc_type == bp_loc_type::software_breakpoint && location->inserted)
            record_state.breakpoints.push_back(
                {location->target_info.placed_address_space, location->target_info.placed_address, true});
}

// Shared by both record targets. The event handler is deleted before record_state is cleared, for
// its only pointer is kept there. Clearing record_core frees the section table together with the
// buffers that point into it.
void record_close(bool)
{
    trace_record(1, "Process record: record_close\n");
    record_list_release();
    if (record_state.event_token)
        delete_async_event_handler(record_state.event_token);
    record_state = {};
    record_core = {};
}

// Moves to an end entry without looking at breakpoints, signals or watchpoints. Forward, the
// target entry is included; backward, the walk stops on it without undoing what lies before.
// Either way the program is left as it was after that instruction: from end 3 to end 1,
// instructions 3 and 2 are undone.
void record_goto_entry(record_list_type::iterator target_entry)
{
    const scoped_restore suspended(record_suspended, true);
    regcache* cache = get_current_regcache();
    auto& log = record_log;
    const bool forward = target_entry->insn_num > log.cursor->insn_num;
    if (forward) {
        // The entry under the cursor is in effect already, so applying starts with the one behind
        // it.
        ++log.cursor;
        for (;;) {
            record_exec_insn(cache, *log.cursor);
            if (log.cursor == target_entry)
                break;
            ++log.cursor;
        }
    } else {
        while (log.cursor != target_entry) {
            record_exec_insn(cache, *log.cursor);
            --log.cursor;
        }
    }
}

// Takes a number, or a word that starts with "start", "begin" or "end". Only end entries can be
// reached. "start" means the state after the oldest instruction still logged, so once old ones
// have been dropped it need not be number 1.
void record_goto(std::string_view arg)
{
    if (arg.empty())
        throw_formatted_error("Command requires an argument (insn number to go to).");
    auto& entries = record_log.entries;
    record_list_type::iterator target_entry = entries.end();
    const auto is_end = [](const record_entry& entry) { return entry.type == record_type::end; };
    if (arg.starts_with("start") || arg.starts_with("begin")) {
        target_entry = std::find_if(std::next(entries.begin()), entries.end(), is_end);
    } else if (arg.starts_with("end")) {
        // Searches from the back and leaves out the marker, which is the last element in reverse
        // order. base() points one past the element found, so std::prev gives the end entry
        // itself.
        const auto found = std::find_if(entries.rbegin(), std::prev(entries.rend()), is_end);
        if (found != std::prev(entries.rend()))
            target_entry = std::prev(found.base());
    } else {
        const auto number = static_cast<uint64_t>(parse_and_eval_long(arg));
        target_entry = std::find_if(std::next(entries.begin()), entries.end(), [&](const record_entry& entry) {
            return is_end(entry) && entry.insn_num == number;
        });
    }
    if (target_entry == entries.end())
        throw_formatted_error("Target insn '%s' not found.", arg);
    if (target_entry == record_log.cursor)
        throw_formatted_error("Already at insn '%s'.", arg);
    if (target_entry->insn_num > record_log.cursor->insn_num)
        unfiltered_printf("Go forward to insn number %s\n", std::to_string(target_entry->insn_num));
    else
        unfiltered_printf("Go backward to insn number %s\n", std::to_string(target_entry->insn_num));
    record_goto_entry(target_entry);
    // Registers were changed behind the caches' back. Both the register and the frame caches must
    // be dropped before the selected frame is printed, or the old place would be shown.
    registers_changed();
    reinit_frame_cache();
    print_stack_frame(get_selected_frame(), true, SRC_AND_LOC);
}

command_list set_record_cmdlist, show_record_commands, info_record_commands;

void cmd_record_start(std::string_view, bool from_tty)
{
    execute_command_line("target record", from_tty);
}

void cmd_record_stop(std::string_view, bool)
{
    if (target_vector* pushed = record_target_pushed()) {
        unpush_target(pushed);
        unfiltered_printf("Process record is stopped and all execution logs are deleted.\n");
    } else {
        unfiltered_printf("Process record is not started.\n");
    }
}

void cmd_record_delete(std::string_view, bool from_tty)
{
    if (!record_target_pushed()) {
        unfiltered_printf("Process record is not started.\n");
        return;
    }
    if (!record_is_replaying()) {
        unfiltered_printf("Already at end of record list.\n");
        return;
    }
    // Asks only when the command was typed at the terminal; from a script the rest of the log goes
    // without a question. The cursor stays, and recording goes on from its place.
    if (!from_tty || query_user("Delete the log from this point forward and begin to record the running message "
                                "at current PC?"))
        record_list_release_following(record_log.cursor);
}

void cmd_record_goto(std::string_view args, bool)
{
    record_goto(args);
}

void info_record_command(std::string_view, bool)
{
    if (record_target_pushed()) {
        const bool replaying = record_is_replaying();
        unfiltered_printf("%s", replaying ? "Replay mode:\n" : "Record mode:\n");
        const auto& entries = record_log.entries;
        const auto first_end = std::find_if(std::next(entries.begin()), entries.end(),
                                            [](const record_entry& entry) { return entry.type == record_type::end; });
        if (first_end != entries.end()) {
            unfiltered_printf("Lowest recorded instruction number is %s.\n", std::to_string(first_end->insn_num));
            if (replaying)
                unfiltered_printf("Current instruction number is %s.\n",
                                  std::to_string(record_log.cursor->insn_num));
            // insn_count is the newest number given out and insn_num the amount still held. After
            // 5 instructions with a limit of 3, the lowest is 3, the highest 5, and the log
            // contains 3.
            unfiltered_printf("Highest recorded instruction number is %s.\n",
                              std::to_string(record_log.insn_count));
            unfiltered_printf("Log contains %d instructions.\n", record_log.insn_num);
        } else {
            unfiltered_printf("No instructions have been logged.\n");
        }
    } else {
        unfiltered_printf("target record is not active.\n");
    }
    unfiltered_printf("Max logged instructions is %d.\n", has_limit() ? static_cast<int>(record_insn_max_num) : 0);
}

// Runs after the setting has been changed and trims the log to it. With instructions 1 to 10
// logged, the cursor on 4 and a new limit of 3, instructions 1 to 3 go and 7 remain, so the limit
// becomes 7 with a warning.
void set_record_insn_max_num(bool)
{
    if (!has_limit())
        return;
    // Only what lies before the cursor may go; a log that is still too long raises the limit.
    auto& log = record_log;
    while (static_cast<unsigned>(log.insn_num) > record_insn_max_num) {
        const auto first_end = std::find_if(std::next(log.entries.begin()), log.entries.end(),
                                            [](const record_entry& entry) { return entry.type == record_type::end; });
        // The instruction under the cursor and those ahead are still needed for the replay under
        // way, so trimming stops before them.
        if (first_end == log.entries.end() || first_end->insn_num >= log.cursor->insn_num ||
            log.cursor == log.entries.begin())
            break;
        record_list_release_first();
        log.insn_num--;
    }
    if (static_cast<unsigned>(log.insn_num) > record_insn_max_num) {
        record_insn_max_num = static_cast<unsigned>(log.insn_num);
        report_warning("Auto increase record/replay buffer limit to %d.", log.insn_num);
    }
}

} // namespace

// Saves the register's present value, so it must be called before the instruction runs. The entry
// waits in the building list and becomes part of the log only through join_instruction().
int record_arch_list_add_reg(regcache* cache, int regnum)
{
    trace_record(2, "Process record: add register num = %d to record list.\n", regnum);
    kivarch* arch = get_regcache_arch(cache);
    std::vector<byte> value(register_size(arch, regnum));
    regcache_raw_read(cache, regnum, value);
    record_log.building.push_back(
        {.type = record_type::reg, .regnum = static_cast<uint16_t>(regnum), .value = std::move(value)});
    return 0;
}

int record_arch_list_add_mem(core_addr address, int length)
{
    trace_record(2, "Process record: add mem addr = %s len = %d to record list.\n", address_hex_string(address),
                 length);
    // Address 0 is passed over and counted as success, so the instruction is still logged, without
    // this piece of memory.
    if (address == 0)
        return 0;
    std::vector<byte> value(static_cast<std::size_t>(std::max(length, 0)));
    if (target_read_memory(address, value) != 0) {
        trace_record(1, "Process record: error reading memory at addr = %s len = %d.\n", address_hex_string(address),
                     length);
        return -1;
    }
    record_log.building.push_back({.type = record_type::mem, .address = address, .value = std::move(value)});
    return 0;
}

int record_arch_list_add_end()
{
    trace_record(2, "Process record: add end to arch list.\n");
    // The number is given out before the instruction has joined the log. The first after a release
    // gets 1, and record_message() takes the number back if building fails later.
    record_log.building.push_back({.type = record_type::end, .insn_num = ++record_log.insn_count});
    return 0;
}

// Builds and joins the log entries for what happens next at the pc: the delivery of a signal, if
// the architecture can record that, or else the instruction there. Call it before resuming.
// Failure is told by an exception and leaves no entries behind; the result is 1 whenever it
// returns.
int record_message(regcache* cache, kiv_signal signal)
{
    const building_guard discard;
    record_log.building.clear();
    const uint64_t count_before = record_log.insn_count;
    try {
        record_check_insn_num(true);
        // The signal belongs to the boundary at which the program stood when it was resumed, so it
        // goes on the end of the previous instruction. At the marker there is no such end and the
        // signal is not noted. The assertion states that recording goes on only from an
        // instruction boundary.
        if (record_log.cursor != first_entry()) {
            KIV_ASSERT(record_log.cursor->type == record_type::end);
            record_log.cursor->signal = signal;
        }
        kivarch* arch = get_regcache_arch(cache);
        const int result = signal != KIV_SIGNAL_0 && kivarch_process_record_signal_p(arch)
                               ? kivarch_process_record_signal(arch, cache, signal)
                               : kivarch_process_record(arch, cache, regcache_read_pc(cache));
        if (result > 0)
            throw_formatted_error("Process record: inferior program stopped.");
        if (result < 0)
            throw_formatted_error("Process record: failed to record execution log.");
    } catch (...) {
        // An end entry may already have taken a number. Giving it back keeps the numbers in the
        // log without gaps.
        record_log.insn_count = count_before;
        throw;
    }
    join_instruction();
    return 1;
}

// Entries ahead of the cursor mean that the program stands in its past. Reverse execution counts
// as replay even at the end of the log, since it can be served only from there.
bool record_is_replaying()
{
    return std::next(record_log.cursor) != record_log.entries.end() ||
           execution_direction == exec_direction::reverse;
}

// Makes the given entry the newest. Both counters go down, so the numbers are used again: cutting
// 1 to 5 behind end 3 sets insn_count back to 3, and the next instruction is 4. Pass an end entry
// or the marker, because recording asserts that the cursor stands on one of them.
void record_list_release_following(record_list_type::iterator entry)
{
    auto& log = record_log;
    for (auto each = std::next(entry); each != log.entries.end();) {
        if (each->type == record_type::end) {
            log.insn_num--;
            log.insn_count--;
        }
        each = log.entries.erase(each);
    }
    log.cursor = entry;
}

target_vector* record_target_pushed()
{
    if (target_is_pushed(&record_ops))
        return &record_ops;
    return target_is_pushed(&record_core_ops) ? &record_core_ops : nullptr;
}

// Makes record_open(), which is private to this file, available to callers outside it.
void record_restore_open(std::string_view args, bool from_tty)
{
    record_open(args, from_tty);
}

// Registers both targets, then the commands and settings. Each prefix is added before its alias.
// "record" alone runs "target record", while its subcommands are looked up in record_commands.
void _initialize_record()
{
    add_target(&record_ops);
    add_target(&record_core_ops);
    cmd_list_element* record = add_prefix_cmd("record", command_class::obscure, cmd_record_start,
                                              "Abbreviated form of \"target record\" command.", record_commands,
                                              "record ", false, cmdlist);
    (void)record;
    add_top_alias("rec", "record", command_class::obscure, true);
    add_cmd("stop", command_class::obscure, cmd_record_stop, "Stop the record/replay target.", record_commands);
    add_alias_cmd("s", "stop", command_class::obscure, true, record_commands);
    add_cmd("delete", command_class::obscure, cmd_record_delete,
            "Delete the rest of execution log and start recording it anew.", record_commands);
    add_alias_cmd("d", "delete", command_class::obscure, true, record_commands);
    add_alias_cmd("del", "delete", command_class::obscure, true, record_commands);
    add_cmd("goto", command_class::obscure, cmd_record_goto,
            "Restore the program to its state at instruction number N.\n"
            "Argument is instruction number, as shown by 'info record'.",
            record_commands);

    add_prefix_cmd("record", command_class::support,
                   [](std::string_view, bool) {
                       unfiltered_printf("\"set record\" must be followed by an apporpriate subcommand.\n");
                       help_list(set_record_cmdlist, "set record ", command_class::none, *std_out_stream);
                   },
                   "Set record options", set_record_cmdlist, "set record ", false, setlist);
    add_alias_cmd("rec", "record", command_class::obscure, true, setlist);
    add_prefix_cmd("record", command_class::support,
                   [](std::string_view, bool from_tty) { cmd_show_list(show_record_commands, from_tty, ""); },
                   "Show record options", show_record_commands, "show record ", false, showlist);
    add_alias_cmd("rec", "record", command_class::obscure, true, showlist);
    add_prefix_cmd("record", command_class::support, info_record_command, "Info record options",
                   info_record_commands, "info record ", false, infolist);
    add_alias_cmd("rec", "record", command_class::obscure, true, infolist);

    const setting_lists record_settings{&set_record_cmdlist, &show_record_commands};
    add_setshow_boolean_cmd(record_stop_at_limit,
                            {.name = "stop-at-limit",
                             .lists = record_settings,
                             .set_doc = "Set whether record/replay stops when record/replay buffer becomes full.",
                             .show_doc = "Show whether record/replay stops when record/replay buffer becomes full.",
                             .help_doc = "Default is ON.\n"
                                         "When ON, if the record/replay buffer becomes full, ask user what to do.\n"
                                         "When OFF, if the record/replay buffer becomes full,\n"
                                         "delete the oldest recorded instruction to make room for each new one."});
    // The after_set function trims the log as soon as the value changes, because
    // record_check_insn_num() asserts that the log is never longer than the limit.
    add_setshow_uinteger_cmd(record_insn_max_num,
                             {.name = "insn-number-max",
                              .lists = record_settings,
                              .set_doc = "Set record/replay buffer limit.",
                              .show_doc = "Show record/replay buffer limit.",
                              .help_doc = "Set the maximum number of instructions to be stored in the\n"
                                          "record/replay buffer.  Zero means unlimited.  Default is 200000.",
                              .after_set = set_record_insn_max_num});
    add_setshow_boolean_cmd(
        record_memory_query,
        {.name = "memory-query",
         .lists = record_settings,
         .set_doc = "Set whether query if PREC cannot record memory change of next instruction.",
         .show_doc = "Show whether query if PREC cannot record memory change of next instruction.",
         .help_doc = "Default is OFF.\nWhen ON, query if PREC cannot record memory change of next instruction."});
    add_setshow_zinteger_cmd(record_debug, {.name = "record",
                                            .lists = debug_settings,
                                            .set_doc = "Set debugging of record/replay feature.",
                                            .show_doc = "Show debugging of record/replay feature.",
                                            .help_doc = "When enabled, debugging output for record/replay feature "
                                                        "is displayed.",
                                            .show_format = "Debugging of process record target is %s.\n"});
}

} // namespace kiv

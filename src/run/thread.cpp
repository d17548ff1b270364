// The list of threads, their states, and the current thread.
#include "run/thread.h"

#include "arch/register_cache.h"
#include "breakpoint/internal.h"
#include "common/catchers.h"
#include "common/errors.h"
#include "common/observers.h"
#include "frame/frame.h"
#include "frame/frame_printing.h"
#include "run/control_state.h"
#include "run/run_control.h"
#include "target/target.h"
#include "ui/annotate.h"
#include "ui/output.h"
#include "ui/ui_out.h"

#include <algorithm>

namespace kiv {

// Never destroyed: at exit, what the records refer to may be gone already.
std::list<thread_record>& thread_list = *new std::list<thread_record>;
// switch_to_thread changes it together with the frame cache, the register cache and stop_pc; an
// assignment alone would leave those describing the former thread.
ptid inferior_ptid = null_ptid;
bool print_thread_events = true;

namespace {

// Deleting a thread does not lower it, so a number is not given out again until init_thread_list
// starts over. The first thread gets 1, which leaves 0 to mean no thread.
int highest_thread_number = 0;

// The search runs from the front, where new_thread puts its records, so of two records that share
// an identifier the newer one is found.
thread_record* find_thread(auto test)
{
    const auto found = std::ranges::find_if(thread_list, test);
    return found == thread_list.end() ? nullptr : &*found;
}

thread_record& existing_thread(ptid id)
{
    thread_record* tp = find_thread_ptid(id);
    KIV_ASSERT(tp);
    return *tp;
}

thread_record* new_thread(ptid id)
{
    // In a std::list a record keeps its address while others come and go, so pointers to it hold
    // until that record itself is removed.
    thread_record& thread = thread_list.emplace_front();
    thread.ptid = id;
    thread.number = ++highest_thread_number;
    return &thread;
}

// The program may be running, so its breakpoints cannot be lifted now.
void release_thread_resources(thread_record* thread)
{
    // Each handle is emptied first, so the dying record no longer leads to a breakpoint that is
    // now only waiting for the next stop to be deleted.
    for (breakpoint_handle* held :
         {&thread->control.step_resume_breakpoint, &thread->control.exception_resume_breakpoint})
        if (breakpoint* doomed = std::exchange(*held, {}))
            doomed->disposition = bp_disposition::delete_at_next_stop;
    delete_longjmp_at_next_stop(thread->number);
    thread->control.stop_chain.clear();
    discard_intermediate_continuations_thread(thread);
    discard_continuations_thread(thread);
}

// A thread becomes THREAD_EXITED first and is unlisted only if nothing needs its record. A later
// call for a record that was kept skips the notice and the release, and just tries the unlisting
// again.
void delete_thread_common(ptid id, bool silent)
{
    thread_record* thread = find_thread_ptid(id);
    if (!thread)
        return;
    if (thread->state != THREAD_EXITED) {
        // Observers are told while the record still has its old state, its breakpoints and its
        // continuations.
        observer_notify_thread_exit(thread, silent);
        thread->state = THREAD_EXITED;
        release_thread_resources(thread);
    }
    // When a holder lets go it merely lowers the count; the exited record stays listed until
    // another deletion, such as the one in prune_threads, comes by.
    if (thread->refcount == 0 && id != inferior_ptid)
        thread_list.remove_if([thread](const thread_record& listed) { return &listed == thread; });
}

// A filter for one thread asserts that the thread is listed, while a process or the wildcard may
// match none. The action must not unlist records, since the loop holds its place in the list.
void for_each_selected_thread(ptid filter, auto action)
{
    if (filter != wildcard_ptid && !ptid_is_process_only(filter)) {
        action(existing_thread(filter));
        return;
    }
    for (thread_record& thread : thread_list)
        if (ptid_match(thread.ptid, filter))
            action(thread);
}

// Front ends hear once of a resume, however many threads it starts.
void set_visible_states(ptid filter, auto is_to_run)
{
    bool any_started = false;
    for_each_selected_thread(filter, [&](thread_record& thread) {
        if (thread.state == THREAD_EXITED)
            return;
        // The old state has to be read before the next line overwrites it. With two threads
        // stopped and one running, set_running(filter, true) gives one notice; a second such call
        // finds none stopped and gives none.
        any_started |= thread.state == THREAD_STOPPED && is_to_run(thread);
        thread.state = is_to_run(thread) ? THREAD_RUNNING : THREAD_STOPPED;
    });
    if (any_started)
        observer_notify_target_resumed(filter);
}

void delete_held_breakpoint(breakpoint_handle& held)
{
    if (breakpoint* doomed = std::exchange(held, {}))
        delete_breakpoint(doomed);
}

bool target_has_frames()
{
    return target_has_registers() && target_has_stack() && target_has_memory();
}

void restore_selected_frame(const frame_id& id, int level)
{
    // The level keeps its initial -1 when no frame was saved, and then none is selected.
    if (level == -1) {
        select_frame(nullptr);
        return;
    }
    // The level is tried first: on a damaged stack two frames may have one identity.
    int rest = level;
    frame_record* frame = find_relative_frame(get_current_frame(), rest);
    if (!frame_id_p(id)) {
        select_frame(rest == 0 && frame ? frame : get_current_frame());
        return;
    }
    // The frame at the old level counts only if its identity agrees. If calls made meanwhile have
    // moved the saved frame from level 2 to level 3, level 2 holds another frame and the search by
    // identity finds the right one.
    if (rest != 0 || !frame || !frame_id_eq(get_frame_id(frame), id))
        frame = frame_find_by_id(id);
    select_frame(frame ? frame : get_current_frame());
    // Losing frame 0 is not reported, as the fallback is frame 0 as well.
    if (!frame && level > 0 && !current_uiout->is_mi_like_p()) {
        report_warning("Couldn't restore frame #%d in current thread, at reparsed frame #0\n", level);
        print_stack_frame(get_selected_frame(), true, SRC_LINE);
    }
}

} // namespace

thread_record* add_thread_silent(ptid id)
{
    // A stale record of the same name cannot go while it is current.
    const bool replaces_current = id == inferior_ptid && in_thread_list(id);
    // delete_thread keeps the record of the current thread listed, so for the moment no thread may
    // be current.
    if (replaces_current)
        switch_to_thread(null_ptid);
    delete_thread(id);
    thread_record* thread = new_thread(id);
    // Only now is there a live record to switch to: switch_to_thread looks the identifier up, and
    // the newest record answers.
    if (replaces_current)
        switch_to_thread(id);
    observer_notify_new_thread(thread);
    return thread;
}

thread_record* add_thread_with_private_data(ptid id, std::unique_ptr<thread_private_data> data)
{
    thread_record* thread = add_thread_silent(id);
    // The observers of the new thread have already run inside add_thread_silent, so they see the
    // record without this data.
    thread->private_data = std::move(data);
    if (print_thread_events)
        unfiltered_printf("[New %s]\n", target_pid_to_str(id));
    annotate_new_thread();
    return thread;
}

thread_record* add_thread(ptid id)
{
    return add_thread_with_private_data(id, nullptr);
}

void delete_thread(ptid id)
{
    delete_thread_common(id, false);
}

void delete_thread_silent(ptid id)
{
    delete_thread_common(id, true);
}

void init_thread_list()
{
    // Clearing the list alone would drop the handles and leave their breakpoints unmarked. Held
    // records and the current one go too, whatever their refcount.
    for (thread_record& thread : thread_list)
        release_thread_resources(&thread);
    thread_list.clear();
    highest_thread_number = 0;
}

void prune_threads()
{
    iterate_over_threads([](thread_record* thread) {
        // An exited record may share its identifier with a live one, which must not go in its place.
        if (!thread_alive(thread) && find_thread_ptid(thread->ptid) == thread)
            delete_thread(thread->ptid);
        return false;
    });
}

void update_thread_list()
{
    prune_threads();
    target_find_new_threads();
}

void thread_change_ptid(ptid old_ptid, ptid new_ptid)
{
    // Both the old process and the old thread must be listed. The process is looked up by its old
    // pid, and of the threads only this one is renamed.
    find_inferior_pid(old_ptid.pid)->pid = new_ptid.pid;
    existing_thread(old_ptid).ptid = new_ptid;
    observer_notify_thread_ptid_changed(old_ptid, new_ptid);
}

thread_record* find_thread_ptid(ptid id)
{
    return find_thread([id](const thread_record& thread) { return thread.ptid == id; });
}

thread_record* find_thread_id(longest number)
{
    return find_thread([number](const thread_record& thread) { return thread.number == number; });
}

thread_record* inferior_thread()
{
    return &existing_thread(inferior_ptid);
}

bool in_thread_list(ptid id)
{
    return find_thread_ptid(id) != nullptr;
}

bool valid_thread_id(int number)
{
    return find_thread_id(number) != nullptr;
}

int thread_number_of_ptid(ptid id)
{
    const thread_record* thread = find_thread_ptid(id);
    return thread ? thread->number : 0;
}

ptid ptid_of_thread_number(int number)
{
    const thread_record* thread = find_thread_id(number);
    return thread ? thread->ptid : wildcard_ptid;
}

thread_record* first_thread_of_process(int pid)
{
    // New records go in front, so the last match on the walk is the oldest.
    thread_record* oldest = nullptr;
    for (thread_record& thread : thread_list)
        if (pid == -1 || thread.ptid.pid == pid)
            oldest = &thread;
    return oldest;
}

thread_record* any_thread_of_process(int pid)
{
    return find_thread([pid](const thread_record& thread) { return thread.ptid.pid == pid; });
}

thread_record* any_live_thread_of_process(int pid)
{
    // A thread that is not executing is returned at once; an executing one is merely remembered in
    // case no better turns up. The result is null if all threads of the process have exited.
    thread_record* executing = nullptr;
    for (thread_record& thread : thread_list) {
        if (thread.ptid.pid != pid || thread.state == THREAD_EXITED)
            continue;
        if (!thread.executing)
            return &thread;
        executing = &thread;
    }
    return executing;
}

int thread_count()
{
    return thread_list.size();
}

bool any_running()
{
    return std::ranges::any_of(thread_list, [](const thread_record& thread) { return thread.state == THREAD_RUNNING; });
}

bool thread_alive(const thread_record* thread)
{
    // The state is tested first because the target knows only identifiers: it would call an exited
    // record alive if a live thread had taken over its identifier.
    return thread->state != THREAD_EXITED && target_thread_alive(thread->ptid);
}

thread_record* iterate_over_threads(function_ref<bool(thread_record*)> callback)
{
    // The iterator moves on before the callback runs, so the callback may delete its own thread,
    // but not the one after it.
    for (auto next = thread_list.begin(); next != thread_list.end();)
        if (thread_record* thread = &*next++; callback(thread))
            return thread;
    return nullptr;
}

bool ptid_match(ptid id, ptid filter)
{
    // A filter for the whole process 42 matches each thread whose pid is 42; a filter for one
    // thread matches that thread alone.
    return filter == wildcard_ptid || id == filter || (ptid_is_process_only(filter) && id.pid == filter.pid);
}

void set_running(ptid filter, bool running)
{
    set_visible_states(filter, [running](const thread_record&) { return running; });
}

void finish_thread_state(ptid filter)
{
    set_visible_states(filter, [](const thread_record& thread) { return thread.executing; });
}

void set_executing(ptid filter, bool executing)
{
    for_each_selected_thread(filter, [executing](thread_record& thread) { thread.executing = executing; });
}

void set_stop_requested(ptid filter, bool requested)
{
    for_each_selected_thread(filter, [requested](thread_record& thread) { thread.stop_requested = requested; });
    // Observers hear of a request once the flags are set, and hear nothing when it is withdrawn.
    if (requested)
        observer_notify_thread_stop_requested(filter);
}

bool is_stopped(ptid id)
{
    return existing_thread(id).state == THREAD_STOPPED;
}

bool is_running(ptid id)
{
    return existing_thread(id).state == THREAD_RUNNING;
}

bool is_exited(ptid id)
{
    return existing_thread(id).state == THREAD_EXITED;
}

bool is_executing(ptid id)
{
    return existing_thread(id).executing;
}

void delete_step_resume_breakpoint(thread_record* thread)
{
    if (thread)
        delete_held_breakpoint(thread->control.step_resume_breakpoint);
}

void delete_exception_resume_breakpoint(thread_record* thread)
{
    if (thread)
        delete_held_breakpoint(thread->control.exception_resume_breakpoint);
}

void switch_to_thread(ptid id)
{
    // This comes before the early return because the inferior or program space may have been
    // changed while the thread stayed the same. For null_ptid both are left as they are.
    if (id != null_ptid) {
        inferior* inf = find_inferior_pid(id.pid);
        KIV_ASSERT(inf != nullptr);
        set_current_program_space(inf->pspace);
        set_current_inferior(inf);
    }
    if (id == inferior_ptid)
        return;
    inferior_ptid = id;
    reinit_frame_cache();
    registers_changed();
    // Registers are read only from a thread that is neither exited nor executing; otherwise
    // stop_pc gets all ones to say that there is no pc. The identifier must be listed, or
    // is_exited asserts.
    const bool has_pc = id != null_ptid && !is_exited(id) && !is_executing(id);
    current_run_control().stop_pc = has_pc ? regcache_read_pc(get_thread_regcache(id)) : ~core_addr{0};
}

scoped_restore_current_thread::scoped_restore_current_thread()
    : saved_ptid(inferior_ptid), inferior_number(current_inferior()->number),
      was_removable(current_inferior()->removable)
{
    // The frame is kept as level and identity, not as a pointer, since switching threads discards
    // the frame cache.
    if (thread_record* thread = find_thread_ptid(inferior_ptid)) {
        was_stopped = thread->state == THREAD_STOPPED;
        if (frame_record* frame = was_stopped && target_has_frames() ? selected_frame_or_null() : nullptr) {
            selected_frame_level = frame_relative_level(frame);
            // A frame without a pc has no identity; its level alone finds it again, and that is no reason to refuse
            // the command that wanted it kept.
            selected_frame_id = get_frame_id_if_available(frame);
        }
        // The destructor finds the held record by number, which stays the same even if
        // thread_change_ptid renames the thread.
        thread_number = thread->number;
        ++thread->refcount;
    }
    // The inferior must outlast this object. In a nested one was_removable is false, so only the
    // outermost makes the inferior removable again.
    current_inferior()->removable = false;
}

void scoped_restore_current_thread::restore() const
{
    // Both are checked because switch_to_thread asserts that the process has an inferior.
    if (in_thread_list(saved_ptid) && in_inferior_list(saved_ptid.pid)) {
        switch_to_thread(saved_ptid);
        if (was_stopped && is_stopped(saved_ptid) && target_has_frames())
            restore_selected_frame(selected_frame_id, selected_frame_level);
        return;
    }
    // This leaves the current inferior alone, so the saved one is put back separately, if it still
    // exists.
    switch_to_thread(null_ptid);
    if (inferior* inf = find_inferior_id(inferior_number)) {
        set_current_inferior(inf);
        set_current_program_space(inf->pspace);
    }
}

scoped_restore_current_thread::~scoped_restore_current_thread()
{
    // An exception leaving a destructor would end the program, and the two holds below must be
    // released even when restoring fails.
    catch_errors([this] { restore(); }, "", catch_mask::all);
    // The list may have been emptied meanwhile, and the number given to another thread.
    if (thread_record* thread = find_thread_id(thread_number); thread && thread->refcount > 0)
        --thread->refcount;
    if (inferior* inf = find_inferior_id(inferior_number))
        inf->removable = was_removable;
}

} // namespace kiv

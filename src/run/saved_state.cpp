// Putting the state of a stopped program aside for a call into it, and bringing it back.
#include "run/saved_state.h"

#include "arch/kivarch.h"
#include "common/catchers.h"
#include "common/errors.h"
#include "frame/frame.h"
#include "frame/inline_frames.h"
#include "run/control_state.h"
#include "target/target.h"
#include "value/type.h"

namespace kiv {

// Sets aside what a call into the program would overwrite, in two separate records, and puts it
// back afterwards. One record holds the program's side, such as registers and signal; the other
// holds the debugger's stepping state and selected frame. Saving also clears part of the live
// thread, so that the call starts without the old stop signal and resume breakpoints. Restoring
// takes the owning pointer by value, so a record is used once and is freed on early returns too.
struct saved_program_state {
    kiv_signal stop_signal;
    core_addr stop_pc;
    regcache_ptr registers;
    int hidden_inline_frames;
    std::vector<byte> siginfo_data; // empty when there is none
};

struct saved_command_state {
    thread_step_state thread_control;
    quiet_stop stop_soon;
    run_control_state run_control;
    // An id and not a frame pointer, since frame records do not outlive a rebuild of the frame
    // cache.
    frame_id selected_frame_id;
};

namespace {

// Returns the bytes only when all of them were read: if the type has 128 bytes and 64 arrive, the
// result is empty, as it is for an architecture without such a type.
std::vector<byte> read_siginfo(kivarch* arch)
{
    std::vector<byte> data(kivarch_get_siginfo_type_p(arch) ? kivarch_get_siginfo_type(arch)->length : 0);
    if (target_read(&current_target, TARGET_OBJECT_SIGINFO, {}, data, 0) != std::ssize(data))
        data.clear();
    return data;
}

// Running has made the thread forget that it was shown at an inlined call rather than inside it.
void hide_inline_frames_again(int count)
{
    clear_inline_frame_state(inferior_ptid);
    reinit_frame_cache();
    if (count == 0)
        return;
    skip_inline_frames(inferior_ptid);
    // Skipping may hide more frames than were hidden before, and each step in reveals one. With a
    // count of 1 and 3 now hidden, two steps leave 1.
    while (inline_skipped_frames(inferior_ptid) > count)
        step_into_inline_frame(inferior_ptid);
}

// Marks the breakpoints for deletion instead of deleting them on the spot. Either may be null.
void abandon_resume_breakpoints(const thread_step_state& control)
{
    for (breakpoint* doomed : {control.step_resume_breakpoint.get(), control.exception_resume_breakpoint.get()})
        if (doomed)
            doomed->disposition = bp_disposition::delete_at_next_stop;
}

// The call may have damaged the stack.
void reselect_frame(const frame_id& id)
{
    frame_record* frame = nullptr;
    // A search that failed with an error has printed its message already, so the warning is for
    // one that ran and found nothing. In both cases the current frame is selected.
    const bool searched = catch_errors([&] { frame = frame_find_by_id(id); },
                                       "Unable to restore previously selected frame:\n", catch_mask::error);
    if (searched && !frame)
        report_warning("Unable to restore previously selected frame.");
    select_frame(frame ? frame : get_current_frame());
}

} // namespace

saved_program_state_ptr save_program_state()
{
    regcache* registers = get_current_regcache();
    // The registers are duplicated because the live cache changes as the call runs.
    saved_program_state_ptr state(new saved_program_state{.stop_signal = inferior_thread()->stop_signal,
                                                          .stop_pc = current_run_control().stop_pc,
                                                          .registers = regcache_dup(registers),
                                                          .hidden_inline_frames = inline_skipped_frames(inferior_ptid),
                                                          .siginfo_data = read_siginfo(get_regcache_arch(registers))});
    inferior_thread()->stop_signal = KIV_SIGNAL_0;
    return state;
}

void restore_program_state(saved_program_state_ptr state)
{
    // The call may have ended the program, as calling exit does, and then there is nothing to
    // write to.
    if (!target_has_execution_current_thread())
        return;
    inferior_thread()->stop_signal = state->stop_signal;
    current_run_control().stop_pc = state->stop_pc;
    // The bytes are laid out for the architecture they were read under, so they go back only under
    // the same one.
    if (get_regcache_arch(state->registers.get()) == get_regcache_arch(get_current_regcache()))
        target_write(&current_target, TARGET_OBJECT_SIGINFO, {}, state->siginfo_data, 0);
    // Comes before the inline frames, which are worked out anew from the restored registers.
    regcache_cpy(get_current_regcache(), state->registers.get());
    hide_inline_frames_again(state->hidden_inline_frames);
}

// The record keeps ownership, so the pointer is good only while the record lives.
regcache* program_state_registers(saved_program_state* state)
{
    return state->registers.get();
}

// The header only declares the record, so it must be deleted here, where the type is complete.
void discard_program_state::operator()(saved_program_state* state) const
{
    delete state;
}

saved_command_state_ptr save_command_state()
{
    thread_step_state& control = inferior_thread()->control;
    saved_command_state_ptr state(new saved_command_state{.thread_control = control,
                                                          .stop_soon = current_inferior()->stop_soon,
                                                          .run_control = current_run_control(),
                                                          .selected_frame_id = get_frame_id(get_selected_frame())});
    // The record has its copy by now; emptying the thread's handles keeps the command's
    // breakpoints apart from those of the call.
    control.step_resume_breakpoint = {};
    control.exception_resume_breakpoint = {};
    return state;
}

void restore_command_state(saved_command_state_ptr state)
{
    // If the thread is gone, the record is dropped unused, and the breakpoints saved in it are
    // marked for deletion.
    thread_record* thread = find_thread_ptid(inferior_ptid);
    if (!thread)
        return;
    // What the call left in the thread is discarded with the record.
    std::swap(thread->control, state->thread_control);
    current_inferior()->stop_soon = state->stop_soon;
    // What describes the program itself is as the call has left it.
    run_control_state& present = current_run_control();
    state->run_control.stop_pc = present.stop_pc;
    state->run_control.single_step = present.single_step;
    present = std::move(state->run_control);
    if (target_has_stack())
        reselect_frame(state->selected_frame_id);
}

void discard_command_state::operator()(saved_command_state* state) const
{
    // After a restore, the swap has left the call's breakpoints here. Without one, these are the
    // breakpoints of the command that was put aside.
    abandon_resume_breakpoints(state->thread_control);
    delete state;
}

} // namespace kiv

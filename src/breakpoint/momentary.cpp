// Momentary breakpoints, which run control plants for the length of one command, and the command "until LOCATION".
#include "breakpoint/momentary.h"

#include "breakpoint/chain.h"
#include "breakpoint/code_breakpoint.h"
#include "breakpoint/creation.h"
#include "breakpoint/internal.h"
#include "breakpoint/location_list.h"
#include "breakpoint/locations.h"
#include "common/continuation.h"
#include "common/errors.h"
#include "common/scope_guard.h"
#include "frame/dummy_frames.h"
#include "frame/frame.h"
#include "frame/frame_printing.h"
#include "run/program_space.h"
#include "run/run_control.h"
#include "run/thread.h"
#include "symtab/location.h"
#include "symtab/overlay.h"
#include "symtab/source_position.h"
#include "target/target.h"
#include "target/transfer.h"
#include "ui/ui_out.h"

#include <algorithm>
#include <array>
#include <utility>

namespace kiv {

namespace {

// Makes the breakpoints that a running command needs for itself, either from a position or by
// copying an existing breakpoint, puts them on the chain and has the location list rebuilt. The
// chain owns them; callers get a plain pointer and must delete through it or hold it in a
// `scoped_breakpoint`. Those for longjmp, exceptions and terminate are copies of master
// breakpoints in the current program space. A thread's `command_start_frame` is set along with its
// longjmp and exception copies and cleared when one of them is destroyed. The until command uses
// these parts together and cleans up on return, or in a continuation if the program is still
// running.
bool is_longjmp_or_exception(const breakpoint* b, int thread)
{
    return (b->type == bp_longjmp || b->type == bp_exception) && b->thread == thread;
}

struct momentary_breakpoint final : code_breakpoint {
    using code_breakpoint::code_breakpoint;

    // Undoes what `set_longjmp_breakpoints_for_thread` stored in the thread, as soon as the first
    // of its copies goes. The thread may have ended already, in which case there is nothing to
    // clear. Breakpoints of type `bp_longjmp_call_dummy` do not match the test and leave the frame
    // alone.
    ~momentary_breakpoint() override
    {
        if (thread_record* owner = is_longjmp_or_exception(this, thread) ? find_thread_id(thread) : nullptr)
            owner->command_start_frame = null_frame_id;
    }

    // Run control prints the place.
    print_stop_action print_it(const bpstat&) const override
    {
        // The reason is written for the machine interface alone, and the answer is `print_unknown`
        // whether or not it was.
        if (current_uiout->is_mi_like_p() && (type == bp_until || type == bp_finish))
            current_uiout->field_string("reason", type == bp_until ? "location-reached" : "function-finished");
        return print_unknown;
    }

    void print_mention() const override {}

    // Set by `wait_for_trampoline_return`, carried over by `copy_as`, and cleared when the
    // breakpoint is moved.
    bool waits_for_trampoline_return = false;
};

// The original must have at least one location, and only the first is copied. The type is given
// separately so that a master can yield a copy of another type. Conditions and commands are not
// carried over.
breakpoint* copy_as(const breakpoint* original, bptype type)
{
    auto copy = std::make_unique<momentary_breakpoint>(original->arch, type);
    const bp_location& from = *original->first_location();
    bp_location& to = *copy->locations.emplace_back(copy->allocate_location());
    to.arch = from.arch;
    to.pspace = from.pspace;
    // Both addresses are taken as they stand, so an adjustment made for the original holds for the
    // copy without being worked out again.
    to.requested_address = from.requested_address;
    to.address = from.address;
    to.section = from.section;
    to.probe = from.probe;
    to.source_file = from.source_file;
    to.line_number = from.line_number;

    copy->frame_id = original->frame_id;
    copy->thread = original->thread;
    copy->pspace = original->pspace;
    copy->number = take_internal_breakpoint_number();
    copy->waits_for_trampoline_return = waits_for_trampoline_return(original);
    breakpoint* b = append_to_chain(std::move(copy));
    // Passing false leaves the copy out of the target for now; `copy_masters` still has to set its
    // thread after this returns.
    update_global_location_list_nothrow(false);
    return b;
}

// A master in code that the process does not hold, as in a symbol file added at an address where nothing was loaded,
// can be neither reached nor planted, and planting it would stop the command that wants the copy.
bool is_in_readable_code(const breakpoint* master)
{
    // Only the status of the read matters; the bytes are thrown away.
    std::array<byte, 4> instruction{};
    return target_read_memory(master->first_location()->address, instruction) == 0;
}

// Answers the copies, or an empty vector if no master qualifies. A thread of -1 ties them to no
// thread.
std::vector<breakpoint*> copy_masters(bptype master_type, bptype type, int thread)
{
    std::vector<breakpoint*> copies;
    for (breakpoint* b : breakpoint_chain())
        if (b->type == master_type && b->pspace == current_program_space && is_in_readable_code(b))
            copies.push_back(b);
    // Copying appends to the chain, so it waits until the walk over the chain is done. Each slot
    // changes from the master to its copy.
    for (breakpoint*& b : copies) {
        b = copy_as(b, type);
        b->thread = thread;
    }
    return copies;
}

sal_record position_at(core_addr pc)
{
    sal_record position = find_pc_line(pc, false);
    position.pspace = current_program_space;
    // The lookup supplies the file and line, but the address must remain the one asked for, even
    // in the middle of a line.
    position.pc = pc;
    position.section = find_pc_overlay(pc);
    position.explicit_pc = true;
    return position;
}

sal_record decode_until_location(std::string_view text)
{
    std::vector<sal_record> positions = decode_line_1(text, DECODE_LINE_FIRST_LINE | DECODE_LINE_OUT_OF_LINE,
                                                      get_last_displayed_symtab(), get_last_displayed_line());
    // The command has a single goal, so a text that yields two positions is refused just like one
    // that yields none.
    if (positions.size() != 1)
        throw_formatted_error("Couldn't get information on specified line.");
    // Decoding consumes what it understands from the front of `text`; whatever remains is an
    // error.
    if (!text.empty())
        throw_formatted_error("Junk at end of arguments.");
    resolve_sal_address(positions.front());
    return positions.front();
}

} // namespace

// A null frame id lets the breakpoint stop in any frame. If the thread is not in the thread list,
// the breakpoint is not tied to one.
breakpoint* set_momentary_breakpoint(kivarch* arch, const sal_record& position, const frame_id& frame, bptype type,
                                     ptid thread)
{
    KIV_ASSERT(!frame_id_inlined_p(frame));
    auto record = std::make_unique<momentary_breakpoint>(arch, type);
    init_raw_breakpoint(record.get(), position);
    record->frame_id = frame;
    if (in_thread_list(thread))
        record->thread = thread_number_of_ptid(thread);

    breakpoint* b = append_to_chain(std::move(record));
    // The breakpoint is on the chain by now, so an exception here would leave the caller without
    // the pointer it needs to delete it.
    update_global_location_list_nothrow(true);
    return b;
}

breakpoint* momentary_breakpoint_at_address(kivarch* arch, core_addr pc, bptype type, ptid thread)
{
    return set_momentary_breakpoint(arch, position_at(pc), null_frame_id, type, thread);
}

// Deletes itself when hit. The caller's frame id distinguishes the return that ends the watched
// scope from a deeper recursive call passing the same address.
breakpoint* make_watchpoint_scope_breakpoint(kivarch* arch, core_addr return_address, const frame_id& caller)
{
    breakpoint* b =
        make_internal_breakpoint(std::make_unique<momentary_breakpoint>(arch, bp_watchpoint_scope), return_address);
    b->disposition = bp_disposition::delete_when_hit;
    b->frame_id = caller;
    return b;
}

// A null original gives null, so a caller may pass on a breakpoint that it does not have.
breakpoint* copy_momentary_breakpoint(const breakpoint* original)
{
    return original ? copy_as(original, original->type) : nullptr;
}

// A breakpoint tied to no thread is left entirely alone. With a thread that is not listed the old
// number stays, but the program space is still updated.
void update_momentary_thread(breakpoint* b, ptid thread)
{
    if (b->thread == -1)
        return;
    if (in_thread_list(thread))
        b->thread = thread_number_of_ptid(thread);
    b->first_location()->pspace = current_program_space;
}

// Asserts that the breakpoint is a momentary one, while the query below answers false for other
// kinds.
void wait_for_trampoline_return(breakpoint* b)
{
    auto* momentary = dynamic_cast<momentary_breakpoint*>(b);
    KIV_ASSERT(momentary);
    momentary->waits_for_trampoline_return = true;
}

bool waits_for_trampoline_return(const breakpoint* b)
{
    const auto* momentary = dynamic_cast<const momentary_breakpoint*>(b);
    return momentary && momentary->waits_for_trampoline_return;
}

// Keeps the same breakpoint object, so pointers and `scoped_breakpoint` holders remain good across
// the move.
void move_momentary_breakpoint(breakpoint* b, core_addr pc, const frame_id& frame)
{
    KIV_ASSERT(!frame_id_inlined_p(frame));
    if (auto* momentary = dynamic_cast<momentary_breakpoint*>(b))
        momentary->waits_for_trampoline_return = false;
    // Held until the function ends, so that the old locations outlive the rebuild that takes them
    // out of the target.
    const std::vector<bp_location_ref> old_locations = take_locations(b);
    add_location_to_breakpoint(b, position_at(pc));
    b->frame_id = frame;
    update_global_location_list_nothrow(true);
}

void set_longjmp_breakpoints_for_thread(thread_record* thread, const frame_id& frame)
{
    copy_masters(bp_longjmp_master, bp_longjmp, thread->number);
    copy_masters(bp_exception_master, bp_exception, thread->number);
    thread->command_start_frame = frame;
}

void delete_longjmp_breakpoints(int thread)
{
    delete_breakpoints_if([&](const breakpoint* b) { return is_longjmp_or_exception(b, thread); });
}

// Marks rather than deletes, so the breakpoints and the thread's `command_start_frame` last until
// the next stop.
void delete_longjmp_at_next_stop(int thread)
{
    for (breakpoint* b : breakpoint_chain())
        if (is_longjmp_or_exception(b, thread))
            b->disposition = bp_disposition::delete_at_next_stop;
}

breakpoint* set_longjmp_breakpoint_for_call_dummy()
{
    const std::vector<breakpoint*> ring =
        copy_masters(bp_longjmp_master, bp_longjmp_call_dummy, thread_number_of_ptid(inferior_ptid));
    // Links the copies in a ring: of three, the last has i = 2 and points to (2 + 1) % 3 = 0, the
    // first. A single copy points to itself.
    for (std::size_t i = 0; i < ring.size(); ++i)
        ring[i]->related_breakpoint = ring[(i + 1) % ring.size()];
    return ring.empty() ? nullptr : ring.front();
}

// A longjmp out of a called function leaves behind the call's dummy frame and its breakpoints.
void check_call_dummy_longjmp(int thread)
{
    const auto belongs_here = [&](const breakpoint* b) {
        return b->type == bp_longjmp_call_dummy && b->thread == thread;
    };
    if (std::ranges::none_of(breakpoint_chain(), belongs_here))
        return;

    for_each_breakpoint([&](breakpoint* b) {
        if (!belongs_here(b))
            return;
        const breakpoint* dummy = b->related_breakpoint;
        // Goes round the ring until it meets the breakpoint of the dummy frame, or comes back to
        // `b` if the ring has none, in which case nothing is deleted.
        while (dummy != b && dummy->type != bp_call_dummy)
            dummy = dummy->related_breakpoint;
        // A dummy frame that is still on the stack means that the longjmp stayed inside the called
        // function, so its breakpoints are kept.
        if (dummy != b && !frame_find_by_id(dummy->frame_id)) {
            // Comes before the deletion, which takes the whole ring, including the `dummy` whose
            // frame id is read here.
            dummy_frame_discard(dummy->frame_id);
            delete_with_related(b);
        }
    });
}

void set_terminate_breakpoint()
{
    copy_masters(bp_std_terminate_master, bp_std_terminate, -1);
}

void delete_terminate_breakpoint()
{
    // Goes by type alone, whatever the thread or program space of the copies.
    delete_breakpoints_if([](const breakpoint* b) { return b->type == bp_std_terminate; });
}

void until_location_command(std::string_view args, bool, bool anywhere)
{
    // Decoding may evaluate an expression, which would take the frames away.
    const sal_record goal = decode_until_location(args);
    frame_record* frame = get_selected_frame();
    kivarch* arch = get_frame_arch(frame);
    const frame_id here = get_stack_frame_id(frame);
    const frame_id caller = frame_unwind_caller_id(frame);
    thread_record* thread = inferior_thread();
    // The cleanup keeps the number, not the record, since the thread may be gone when it runs.
    const int thread_number = thread->number;

    // The command also ends when the frame returns, or is jumped or thrown out of. A signal trampoline that runs
    // returns to the place that its context holds when the handlers inside it have returned, which they may change
    // until then: the breakpoint waits in the trampoline, and run control moves it on from there.
    scoped_breakpoint at_caller;
    // In place before any longjmp breakpoint exists, so an error anywhere below also cleans up;
    // with none planted it finds nothing to delete.
    scope_exit forget_longjmp([&] { delete_longjmp_breakpoints(thread_number); });
    if (get_frame_type(frame) == SIGTRAMP_FRAME && frame_relative_level(frame) > 0) {
        at_caller = scoped_breakpoint(
            set_momentary_breakpoint(arch, position_at(get_frame_pc(frame)), here, bp_until, thread->ptid));
        // The breakpoint sits in the trampoline's own frame, not in the caller's, and the flag
        // tells run control that it still has to be moved on.
        wait_for_trampoline_return(at_caller.get());
    } else if (frame_id_p(caller)) {
        kivarch* caller_arch = frame_unwind_caller_arch(frame);
        const sal_record resumption = position_at(frame_unwind_caller_pc(frame));
        at_caller =
            scoped_breakpoint(set_momentary_breakpoint(caller_arch, resumption, caller, bp_until, thread->ptid));
    }
    // Unless `anywhere` is set, the goal counts in the selected frame alone, so a recursive call
    // that reaches the same line does not end the command.
    scoped_breakpoint at_goal(
        set_momentary_breakpoint(arch, goal, anywhere ? null_frame_id : here, bp_until, thread->ptid));

    clear_proceed_status();
    if (frame_id_p(caller))
        set_longjmp_breakpoints_for_thread(thread, caller);
    proceed(where_stopped, KIV_SIGNAL_DEFAULT, proceed_mode::run);

    // If the program is still running, the breakpoints must outlive this function. They move into
    // the continuation, and the guard is released so that the longjmp breakpoints are not deleted
    // on return. Otherwise the command is over and the destructors clean up.
    if (target_can_async_p() && inferior_ptid != null_ptid && is_running(inferior_ptid)) {
        forget_longjmp.release();
        add_continuation(inferior_thread(),
                         [at_caller = std::move(at_caller), at_goal = std::move(at_goal), thread_number](bool) mutable {
                             at_goal.reset();
                             at_caller.reset();
                             delete_longjmp_breakpoints(thread_number);
                         });
    }
}

// Does nothing if no breakpoint fits. One that does must belong to the current thread, be
// temporary and carry the dummy's frame id; its related breakpoints go with it.
void delete_call_return_breakpoint(const frame_id& dummy)
{
    const int thread = thread_number_of_ptid(inferior_ptid);
    auto is_for_this_call = [&](breakpoint* b) {
        return b->thread == thread && b->is_temporary() && frame_id_eq(b->frame_id, dummy);
    };
    if (breakpoint* b = find_breakpoint_matching(is_for_this_call))
        delete_with_related(b);
}

} // namespace kiv

// Walking the chain of frames: finding a frame's caller, the checks that end a corrupt stack, and the limits that
// the user sets on a backtrace.

#include "arch/kivarch.h"
#include "cli/help.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "common/observers.h"
#include "frame/frame_record.h"
#include "frame/register_location.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "target/target.h"
#include "ui/output.h"

#include <limits>

namespace kiv {

namespace {

// These limits are applied in why_caller_is_hidden alone, so they bind get_prev_frame but not
// get_prev_frame_1.
bool backtrace_past_main = false;
bool backtrace_past_entry = false;
// The largest int serves as no limit, since no real chain grows that long.
int backtrace_limit = std::numeric_limits<int>::max();
command_list set_backtrace_list, show_backtrace_list;

// Callers should lie outward of their callees. On a stack that grows downward, a frame at 0x6ff0
// whose callee is at 0x7000 breaks that order. Only two normal frames are compared, for a signal
// handler, say, may run on a stack of its own.
bool is_inner_to_callee(frame_record* frame)
{
    if (get_frame_type(frame) != NORMAL_FRAME || get_frame_type(frame->next) != NORMAL_FRAME ||
        !frame_id_inner(get_frame_arch(frame->next), get_frame_id(frame), get_frame_id(frame->next)))
        return false;

    // A program with a split stack goes on in a new segment, which may lie anywhere.
    const minimal_symbol* function = lookup_minimal_symbol_by_pc(get_frame_address_in_block(frame));
    // Code without a symbol gets no exemption: its wrong order counts as corruption.
    return !function || !function->name || std::string_view(function->name) != "__morestack";
}

// Whether the caller's pc would be read from the very place that gave this frame its own.
bool has_no_saved_pc(frame_record* frame)
{
    // An architecture without a pc register gives a negative number, and then there is nothing to
    // compare.
    int pc_regnum = kivarch_pc_regnum(get_frame_arch(frame));
    frame_type callee_type = get_frame_type(frame->next);
    if (pc_regnum < 0 || get_frame_type(frame) != NORMAL_FRAME ||
        (callee_type != NORMAL_FRAME && callee_type != INLINE_FRAME))
        return false;

    // Unwinding from `frame` finds the caller's pc, and unwinding from `frame->next` finds this
    // frame's own. If both are in the stack slot at 0x7ff8, the caller would get this frame's pc
    // again, and so would its caller. Other kinds of place are no evidence, for they name no
    // storage that the two could share.
    register_location callers = frame_register_unwind_location(frame, pc_regnum);
    return (callers.place == register_place::memory || callers.place == register_place::in_register) &&
           callers == frame_register_unwind_location(frame->next, pc_regnum);
}

frame_stop_reason stop_unwinding(frame_stop_reason reason, const char* explanation)
{
    if (frame_debug)
        log_printf("-> <NULL frame> // %s }\n", explanation);
    return reason;
}

// Needs `frame->unwind`, so unwinder_of must have run. The checks go from the unwinder's own
// verdict to comparisons with the frames further in. If levels 2 and 5 have the same identity, the
// chain ends at 5, because the lookup returns the frame at level 2.
frame_stop_reason find_stop_reason(frame_record* frame)
{
    using enum frame_stop_reason;

    // The caller of an inlined function is in the same real frame, and the identity of the one depends on the other's.
    const frame_unwinder& unwinder = *frame->unwind;
    if (unwinder.type == INLINE_FRAME)
        return none;
    // Asked before the identity is needed, so a frame that the unwinder has given up on ends the
    // chain without a call to get_frame_id here.
    if (frame_stop_reason reason = unwinder.stop_reason(frame, frame->prologue_cache); reason != none)
        return reason;
    // The outermost identity is an orderly end of the stack, and null_id is not among the errors.
    // The sentinel, at level -1, is left out.
    if (frame->level >= 0 && frame_id_eq(get_frame_id(frame), outer_frame_id))
        return stop_unwinding(null_id, "this ID is NULL");
    // The innermost frame has only the sentinel inside it, so the comparisons below have nothing
    // to work on.
    if (frame->level < 1)
        return none;

    if (is_inner_to_callee(frame))
        return stop_unwinding(inner_id, "this frame ID is inner");

    // Not only the callee's identity counts: a longer cycle would go on for ever as well.
    if (first_frame_with_same_id(frame)->level < frame->level)
        return stop_unwinding(same_id, "this frame has same ID");
    if (has_no_saved_pc(frame))
        return stop_unwinding(no_saved_pc, "no saved PC");
    return none;
}

// The new frame has only its place in the chain; its unwinder and identity are worked out when
// asked for. It lives in the frame pool until the next reinit_frame_cache. The caller of this
// function sets the link from `frame` to it.
frame_record* create_prev_frame(frame_record* frame)
{
    frame_record* caller = frame_obstack().make<frame_record>();
    caller->level = frame->level + 1;
    caller->pspace = frame->pspace;
    caller->aspace = frame->aspace;
    // Identities are looked up among frames with the same flag, so a chain begun at a user's
    // address must carry it on, or the check for repeated identities would search the wrong chain.
    caller->detached = frame->detached;
    caller->next = frame;
    if (frame_debug)
        log_printf("-> %s }\n", frame_to_string(caller));
    return caller;
}

// Compares function entries, so any pc within main counts. Without a program file or a symbol for
// main the answer is false, and main sets no limit. The conversion is for architectures where a
// function's symbol may name a descriptor instead of its code.
bool is_inside_main(frame_record* frame)
{
    objfile* program = symfile_objfile();
    const minimal_symbol* main = program ? lookup_minimal_symbol(main_name(), {}, program) : nullptr;
    return main && kivarch_convert_from_func_ptr_addr(get_frame_arch(frame), main->address, &current_target) ==
                       get_frame_func(frame);
}

bool is_inside_entry(frame_record* frame)
{
    std::optional<core_addr> entry = entry_point_address_query();
    return entry && *entry == get_frame_func(frame);
}

// Null if the user is to see the frame's caller.
const char* why_caller_is_hidden(frame_record* frame)
{
    std::optional<core_addr> pc = get_frame_pc_if_available(frame);
    // The sentinel's caller is the innermost frame, which no limit may hide.
    if (frame->level < 0)
        return nullptr;

    frame_type type = get_frame_type(frame);
    // Both tests that use this call get_frame_func, which raises an error if the pc is not
    // available.
    bool is_placed = type == NORMAL_FRAME && pc;
    if (!backtrace_past_main && is_placed && is_inside_main(frame))
        return "inside main func";
    // Levels count from 0: with a limit of 3, the frame at level 2 is the last one shown, as 2 + 1
    // reaches the limit.
    if (frame->level + 1 >= backtrace_limit)
        return "backtrace limit exceeded";
    if (!backtrace_past_entry && is_placed && is_inside_entry(frame))
        return "inside entry func";

    // In the innermost frame, or under a signal handler, a zero pc is a call through a null pointer: that has a caller.
    if (frame->level > 0 && (type == NORMAL_FRAME || type == INLINE_FRAME) &&
        get_frame_type(frame->next) == NORMAL_FRAME && pc == 0u)
        return "zero PC";
    // A frame whose pc is unavailable can get here too, for an empty optional does not equal 0.
    return nullptr;
}

void set_backtrace_command(std::string_view, bool)
{
    help_list(set_backtrace_list, "set backtrace ", command_class::none, *std_out_stream);
}

void show_backtrace_command(std::string_view, bool from_tty)
{
    cmd_show_list(show_backtrace_list, from_tty, "");
}

void add_backtrace_settings()
{
    add_prefix_cmd("backtrace", command_class::internals, set_backtrace_command,
                   "Set backtrace specific variables.\nConfigure backtrace variables such as the backtrace limit",
                   set_backtrace_list, "set backtrace ", false, setlist);
    add_prefix_cmd("backtrace", command_class::internals, show_backtrace_command,
                   "Show backtrace specific variables\nShow backtrace variables such as the backtrace limit",
                   show_backtrace_list, "show backtrace ", false, showlist);

    constexpr setting_lists backtrace_settings{&set_backtrace_list, &show_backtrace_list};
    add_setshow_boolean_cmd(backtrace_past_main,
                            {.name = "past-main",
                             .category = command_class::obscure,
                             .lists = backtrace_settings,
                             .set_doc = "Set whether backtraces should continue past \"main\".",
                             .show_doc = "Show whether backtraces should continue past \"main\".",
                             .help_doc = "Normally the caller of \"main\" is not of interest, so KIV will terminate\n"
                                         "the backtrace at \"main\".  Set this variable if you need to see the rest\n"
                                         "of the stack trace.",
                             .show_format = "Whether backtraces should continue past \"main\" is %s.\n"});
    add_setshow_boolean_cmd(
        backtrace_past_entry,
        {.name = "past-entry",
         .category = command_class::obscure,
         .lists = backtrace_settings,
         .set_doc = "Set whether backtraces should continue past the entry point of a program.",
         .show_doc = "Show whether backtraces should continue past the entry point of a program.",
         .help_doc = "Normally there are no callers beyond the entry point of a program, so KIV\n"
                     "will terminate the backtrace there.  Set this variable if you need to see\n"
                     "the rest of the stack trace.",
         .show_format = "Whether backtraces should continue past the entry point of a program is %s.\n"});
    add_setshow_integer_cmd(
        backtrace_limit,
        {.name = "limit",
         .category = command_class::obscure,
         .lists = backtrace_settings,
         .set_doc = "Set an upper bound on the number of backtrace levels.",
         .show_doc = "Show the upper bound on the number of backtrace levels.",
         .help_doc = "No more than the specified number of frames can be displayed or examined.\nZero is unlimited.",
         .show_format = "An upper bound on the number of backtrace levels is %s.\n"});
}

} // namespace

// The outcome is kept in the frame, so the search for a caller is made once in the life of the
// cache. Null means that the chain ends here, and `stop_reason` tells why.
frame_record* get_prev_frame_1(frame_record* frame)
{
    KIV_ASSERT(frame);
    if (frame_debug)
        log_printf("{ get_prev_frame_1 (this_frame=%d) ", frame->level);
    // A null `prev` alone could not tell a frame without a caller from one that has not been
    // tried.
    if (frame->prev_p) {
        if (frame_debug)
            log_printf("-> %s // cached \n", frame_to_string(frame->prev));
        return frame->prev;
    }

    // Marked first, so that an attempt that ends in an error is not repeated.
    unwinder_of(frame);
    frame->prev_p = true;
    // If this raises an error, later calls return from the cached branch above and do not raise it
    // again.
    frame->stop_reason = find_stop_reason(frame);
    if (frame->stop_reason == frame_stop_reason::none)
        frame->prev = create_prev_frame(frame);
    return frame->prev;
}

// The limits are tested on every call, before the cached link is followed, so a changed setting
// takes effect on frames that already exist.
frame_record* get_prev_frame(frame_record* frame)
{
    KIV_ASSERT(frame);
    const char* reason = why_caller_is_hidden(frame);
    if (!reason)
        return get_prev_frame_1(frame);
    if (frame_debug)
        log_printf("{ get_prev_frame (this_frame=%d) -> // %s}\n", frame->level, reason);
    return nullptr;
}

frame_record* get_next_frame(frame_record* frame)
{
    // At level 0 `next` is the sentinel, which callers are not to see.
    return frame->level > 0 ? frame->next : nullptr;
}

frame_record* skip_artificial_frames(frame_record* frame)
{
    // Goes by get_prev_frame_1, so that a backtrace limit cannot hide the real frame that an
    // inlined function belongs to. A null frame comes back as null.
    while (frame && (get_frame_type(frame) == INLINE_FRAME || get_frame_type(frame) == TAIL_CALL_FRAME))
        frame = get_prev_frame_1(frame);
    return frame;
}

// From level 1 an offset of -3 reaches level 0 and leaves -2 in `offset`. A caller has to look at
// what is left to learn whether the whole move was made.
frame_record* find_relative_frame(frame_record* frame, int& offset)
{
    while (offset != 0) {
        // Lets the user interrupt a walk along a very long stack.
        check_quit();
        frame_record* neighbour = offset > 0 ? get_prev_frame(frame) : get_next_frame(frame);
        if (!neighbour)
            break;
        frame = neighbour;
        offset += offset > 0 ? -1 : 1;
    }
    return frame;
}

frame_id get_stack_frame_id(frame_record* frame)
{
    // If no real frame is found, get_frame_id turns the null into null_frame_id.
    return get_frame_id(skip_artificial_frames(frame));
}

frame_id frame_unwind_caller_id(frame_record* frame)
{
    frame_record* real = skip_artificial_frames(frame);
    // Artificial frames are skipped on both sides of the call. If level 0 is inlined into 1, and
    // 2, the caller of 1, is inlined into 3, the result is the identity of 3.
    return real ? get_stack_frame_id(get_prev_frame_1(real)) : null_frame_id;
}

frame_stop_reason get_frame_unwind_stop_reason(frame_record* frame)
{
    // Means something only after get_prev_frame_1 has looked for the caller. A backtrace that
    // ended at one of the user's limits leaves no trace here.
    return frame->stop_reason;
}

const char* frame_stop_reason_string(frame_stop_reason reason)
{
    using enum frame_stop_reason;
    // There is no default case, so a value outside the enumeration falls through to the internal
    // error below.
    switch (reason) {
    case none: return "no reason";
    case null_id: return "unwinder did not report frame ID";
    case outermost: return "outermost";
    case unavailable: return "not enough registers or memory available to unwind further";
    case inner_id: return "previous frame inner to this frame (corrupt stack?)";
    case same_id: return "previous frame identical to this frame (corrupt stack?)";
    case no_saved_pc: return "frame did not save the PC";
    }
    KIV_INTERNAL_ERROR("Invalid frame stop reason");
}

void _initialize_frame()
{
    // Cached frames hold what was read from the old target, so they cannot outlive a change of
    // target.
    observer_attach_target_changed([](target_vector*) { reinit_frame_cache(); });
    add_backtrace_settings();
    add_setshow_zinteger_cmd(frame_debug, {.name = "frame",
                                           .category = command_class::internals,
                                           .lists = debug_settings,
                                           .set_doc = "Set frame debugging.",
                                           .show_doc = "Show frame debugging.",
                                           .help_doc = "When non-zero, frame specific internal debugging is enabled.",
                                           .show_format = "Frame debugging is %s.\n"});
}

} // namespace kiv

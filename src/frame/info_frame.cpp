// "info frame": all that is known about one frame.

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "arch/register_groups.h"
#include "arch/user_registers.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "frame/frame.h"
#include "frame/frame_printing.h"
#include "frame/frame_variables.h"
#include "frame/register_location.h"
#include "frame/stack_commands.h"
#include "lang/demangle_settings.h"
#include "lang/language.h"
#include "symtab/source_position.h"
#include "symtab/symtab.h"
#include "ui/escapes.h"
#include "ui/output.h"

namespace kiv {

namespace {

// An absent address turns into text here, so callers hand over the optional result of a lookup
// without testing it. A plain address converts to a filled optional and is formatted for the
// frame's architecture.
std::string address_text(frame_record* frame, std::optional<core_addr> address)
{
    return address ? format_target_address(get_frame_arch(frame), *address) : "<unavailable>";
}

// The pc of the caller as the backtrace shows it, which for a function that has made a tail call is the call's site.
std::optional<core_addr> saved_pc(frame_record* frame)
{
    // Either step can come back null: there may be no real frame to start from, or none outside
    // it. The caller's pc is then asked for through the given frame itself.
    frame_record* real = skip_artificial_frames(frame);
    frame_record* caller = real ? get_prev_frame_1(real) : nullptr;
    return caller ? get_frame_pc_if_available(caller) : frame_unwind_caller_pc_if_available(frame);
}

// An address that the frame's unwinder finds; none when the registers or memory that it needs are not there.
std::optional<core_addr> if_available(core_addr (*question)(frame_record*), frame_record* frame)
{
    // Only the not_available error becomes an empty result. Any other error goes on to the caller,
    // so that a real failure is not shown as missing data.
    try {
        return question(frame);
    } catch (const error_exception& error) {
        if (error.code != error_code::not_available)
            throw;
        return std::nullopt;
    }
}

// A frame that could not be unwound for want of registers or memory may have no identity of its own, and so no base.
std::optional<core_addr> frame_base_if_known(frame_record* frame)
{
    // Both tests must hold. A frame that stopped for want of data but has an identity other than
    // outer_frame_id still has its base looked up, and so does an outermost frame that stopped for
    // another reason.
    if (get_frame_unwind_stop_reason(frame) == frame_stop_reason::unavailable &&
        frame_id_eq(get_frame_id(frame), outer_frame_id))
        return std::nullopt;
    return if_available(get_frame_base, frame);
}

void print_code_position(frame_record* frame, const sal_record& position)
{
    kivarch* arch = get_frame_arch(frame);
    // A negative number means that the architecture has no pc register. It must not be used to
    // look up a register name, so a fixed label takes its place.
    std::string_view pc_name =
        kivarch_pc_regnum(arch) >= 0 ? kivarch_register_name(arch, kivarch_pc_regnum(arch)) : "pc";

    filtered_printf(" %s = %s", pc_name, address_text(frame, get_frame_pc_if_available(frame)));
    set_wrap_point("   ");
    if (frame_function_name function = find_frame_function_name(frame); !function.name.empty()) {
        filtered_puts(" in ");
        filtered_print_symbol_name(*std_out_stream, function.name, function.language, demangle_params | demangle_ansi);
    }
    set_wrap_point("   ");
    if (position.symtab)
        filtered_printf(" (%s:%d)", with_visible_controls(position.symtab->filename), position.line);
    filtered_puts("; ");
    set_wrap_point("    ");
    filtered_printf("saved %s ", pc_name);
    filtered_printf("%s\n", address_text(frame, saved_pc(frame)));
}

// Caller and callee share one line, with a comma only if both exist, and the final newline belongs
// to that pair. The outermost-frame text ends its own line, so a frame with a callee but no caller
// can give two lines. With neither neighbour and no stop reason nothing is printed.
void print_neighbours(frame_record* frame, frame_record* caller)
{
    frame_record* callee = get_next_frame(frame);
    if (!caller) {
        if (frame_stop_reason reason = get_frame_unwind_stop_reason(frame); reason != frame_stop_reason::none)
            filtered_printf(" Outermost frame: %s\n", frame_stop_reason_string(reason));
    } else if (get_frame_type(frame) == TAIL_CALL_FRAME)
        filtered_puts(" tail call frame");
    else if (get_frame_type(frame) == INLINE_FRAME)
        filtered_printf(" inlined into frame %d", frame_relative_level(caller));
    else
        filtered_printf(" called by frame at %s", address_text(frame, get_frame_base(caller)));

    if (caller && callee)
        filtered_puts(",");
    set_wrap_point("   ");
    if (callee)
        filtered_printf(" caller of frame at %s", address_text(frame, get_frame_base(callee)));
    if (caller || callee)
        filtered_puts("\n");
}

void print_argument_area(frame_record* frame)
{
    const std::optional<core_addr> area = if_available(get_frame_args_address, frame);
    // An address of 0 counts as unknown, just like an empty result. The arguments themselves are
    // then not printed either.
    if (area.value_or(0) == 0) {
        filtered_puts(" Arglist at unknown address.\n");
        return;
    }
    filtered_printf(" Arglist at %s,", address_text(frame, *area));

    kivarch* arch = get_frame_arch(frame);
    // An architecture that cannot count arguments gives -1, and any negative count gets the label
    // without a number.
    int word_count = kivarch_frame_num_args_p(arch) ? kivarch_frame_num_args(arch, frame) : -1;
    if (word_count < 0)
        filtered_puts(" args: ");
    else if (word_count == 0)
        filtered_puts(" no args.");
    else if (word_count == 1)
        filtered_puts(" 1 arg: ");
    else
        filtered_printf(" %d args: ", word_count);
    // This runs for a count of 0 too, after " no args." has been printed. A null function and a
    // count of -1 are both accepted, so neither is tested here.
    print_frame_args(get_frame_function(frame), frame, word_count, *std_out_stream);
    filtered_puts("\n");
}

// False if nothing is known, and so nothing was printed.
bool print_callers_sp(frame_record* frame)
{
    kivarch* arch = get_frame_arch(frame);
    int sp_regnum = kivarch_sp_regnum(arch);
    if (sp_regnum < 0)
        return false;
    // Unwinding a register from this frame tells where the caller's value of it is. If that is
    // memory or another register, the place is printed; otherwise the value itself is worked out
    // and shown.
    auto [location, availability] = frame_register_unwind(frame, sp_regnum);
    if (availability != register_availability::available)
        return false;

    if (location.place == register_place::memory)
        filtered_printf(" Previous frame's sp at %s\n", address_text(frame, location.address));
    else if (location.place == register_place::in_register)
        filtered_printf(" Previous frame's sp in %s\n", register_name_or_number(arch, location.regnum).c_str());
    else
        filtered_printf(" Previous frame's sp is %s\n",
                        address_text(frame, frame_unwind_register_unsigned(frame, sp_regnum)));
    return true;
}

// Leaves the last line open. False if there were none.
bool print_saved_registers(frame_record* frame)
{
    kivarch* arch = get_frame_arch(frame);
    bool printed = false;
    for (int regnum = 0; regnum < kivarch_num_cooked_regs(arch); regnum++) {
        // The stack pointer is left out because print_callers_sp reports it on a line of its own.
        if (regnum == kivarch_sp_regnum(arch) || !kivarch_register_reggroup_p(arch, regnum, all_reggroup))
            continue;
        auto [location, availability] = frame_register_unwind(frame, regnum);
        if (availability != register_availability::available || location.place != register_place::memory)
            continue;
        // The exchange yields the old flag, so the heading comes with the first register found and
        // a comma before each later one: "  r1 at X, r2 at Y". Without such a register there is no
        // heading at all.
        filtered_puts(std::exchange(printed, true) ? "," : " Saved registers:\n ");
        set_wrap_point(" ");
        filtered_printf(" %s at %s", kivarch_register_name(arch, regnum), address_text(frame, location.address));
    }
    return printed;
}

} // namespace

void info_frame_command(std::string_view args, bool)
{
    // The frame, its source position and its caller are found before the first heading is printed,
    // so an error in these lookups does not cut off a half-written report.
    frame_record* frame = parse_frame_specification(args, "No stack.");
    sal_record position = find_frame_sal(frame);
    frame_record* caller = get_prev_frame(frame);

    // The level appears only if the command was given no argument and the level is not negative.
    if (args.empty() && frame_relative_level(frame) >= 0)
        filtered_printf("Stack level %d, frame at ", frame_relative_level(frame));
    else
        filtered_puts("Stack frame at ");
    filtered_printf("%s:\n", address_text(frame, frame_base_if_known(frame)));

    print_code_position(frame, position);
    print_neighbours(frame, caller);
    if (position.symtab)
        filtered_printf(" source language %s.\n", language_name_of(position.symtab->language));
    print_argument_area(frame);

    // Both branches leave the line open, since the line about the caller's stack pointer is meant
    // to follow on it.
    if (const std::optional<core_addr> locals = if_available(get_frame_locals_address, frame); locals.value_or(0) != 0)
        filtered_printf(" Locals at %s,", address_text(frame, *locals));
    else
        filtered_puts(" Locals at unknown address,");
    bool line_ended = print_callers_sp(frame);
    // The register list must stay the left operand: in the other order it would be skipped
    // whenever no stack pointer line was printed. The newline is needed after a list, which leaves
    // its line open, or if nothing has closed the "Locals" line.
    if (print_saved_registers(frame) || !line_ended)
        filtered_puts("\n");
}

} // namespace kiv

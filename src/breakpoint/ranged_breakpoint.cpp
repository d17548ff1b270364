// Ranged breakpoints: one hardware breakpoint on every instruction between two addresses.
#include "arch/kivarch.h"
#include "breakpoint/kind_ops.h"
#include "breakpoint/mention.h"
#include "breakpoint/module.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "target/target.h"
#include "ui/annotate.h"
#include "ui/output.h"
#include "ui/ui_out.h"
#include "utility/text.h"

#include <climits>

namespace kiv {

namespace {

// Its one location has a length, which is all that the test for a hit needs to know.
struct ranged_breakpoint final : user_breakpoint {
    // Only the printing and the register count differ from other user breakpoints. Re-setting is
    // inherited: user_breakpoint::re_set decodes both ends again and hands them to
    // replace_breakpoint_locations, which works out the length anew.
    explicit ranged_breakpoint(kivarch* arch) : user_breakpoint(arch, bp_hardware_breakpoint, bkpt_breakpoint_ops) {}

    // The location is ignored because the target gives one figure for a range, however long it is.
    int resources_needed(const bp_location&) const override { return target_ranged_break_num_registers(); }

    print_stop_action print_it(const bpstat&) const override
    {
        ui_out& out = *current_uiout;
        annotate_breakpoint(number);
        out.text(is_temporary() ? "\nTemporary ranged breakpoint " : "\nRanged breakpoint ");
        print_stop_reason_fields(this, "breakpoint-hit");
        out.field_int("bkptno", number);
        out.text(", ");
        return print_src_and_loc;
    }

    void print_one_detail(ui_out& out) const override
    {
        // The location can be gone while the breakpoint stays, as after
        // forget_program_space_breakpoints, and last_address() must not be called then.
        const bp_location* range = first_location();
        if (!range)
            return;
        out.text("\taddress range: ");
        out.field_string("addr", string_printf("[%s, %s]", format_target_address_padded(range->arch, range->address),
                                               format_target_address_padded(range->arch, last_address())));
        out.text("\n");
    }

    void print_mention() const override
    {
        const bp_location* range = first_location();
        if (!current_uiout->is_mi_like_p())
            filtered_printf("Hardware assisted ranged breakpoint %d from %s to %s.", number,
                            format_target_address(range->arch, range->address),
                            format_target_address(range->arch, last_address()));
    }

    // Writes the texts the user typed, not addresses, so the range is looked up afresh when the
    // script is read. Since range_end_string is set, saving.cpp writes this line without its
    // prefix for pending breakpoints.
    void print_recreate(ui_file& stream) const override
    {
        unfiltered_fprintf(stream, "break-range %s, %s", addr_string, range_end_string);
        print_recreate_thread_task(this, stream);
    }

    // The last address inside the range, not the one after it: a start of 0x1000 with length 16
    // gives 0x100f. Needs a location.
    core_addr last_address() const { return first_location()->address + first_location()->length - 1; }
};

void require_range_registers()
{
    // A negative count means the target has no ranged breakpoints; otherwise it is added to the
    // registers already in use before asking whether they all fit.
    const int registers = target_ranged_break_num_registers();
    if (registers < 0)
        throw_formatted_error("This target does not support hardware ranged breakpoints.");
    if (current_target.to_can_use_hw_breakpoint(bp_hardware_breakpoint, hardware_breakpoints_in_use() + registers, 0) <
        0)
        throw_formatted_error("Hardware breakpoints used exceeds limit.");
}

sal_record only_position(const linespec_result& found, std::string_view which_end)
{
    if (found.sal_groups.empty())
        throw_formatted_error("Could not find location of the %s of the range.", which_end);
    // One length can describe only one stretch of code, so each end must be a single position.
    // replace_breakpoint_locations holds to the same rule later, but disables the breakpoint
    // instead of throwing.
    if (found.sal_groups.size() > 1 || found.sal_groups.front().sals.size() != 1)
        throw_formatted_error("Cannot create a ranged breakpoint with multiple locations.");
    return found.sal_groups.front().sals.front();
}

void break_range_command(std::string_view args, bool)
{
    require_range_registers();
    if (args.empty())
        throw_formatted_error("No address range specified.");

    std::string_view text = args;
    const linespec_result found_start = bkpt_breakpoint_ops.create_sals_from_address(text);
    // Decoding moved text past the start location, so the difference in sizes is what it consumed:
    // for "foo, +3" with ", +3" left, 7 - 4 keeps "foo".
    const std::string_view start_text = remove_trailing_whitespace(args.substr(0, args.size() - text.size()));
    if (!consume_prefix(text, ","))
        throw_formatted_error("Too few arguments.");
    sal_record start = only_position(found_start, "beginning");
    // The comparisons below need start.pc, so the address must be settled first.
    resolve_sal_address(start);

    // "+N" counts from the start of the range.
    const std::string_view after_comma = text = skip_spaces(text);
    const linespec_result found_end = decode_line_full(text, DECODE_LINE_FIRST_LINE, start.symtab, start.line);
    const core_addr end = range_end_address(only_position(found_end, "end"));
    if (end < start.pc)
        throw_formatted_error("Invalid address range, end precedes start.");
    // The length is an int and counts both ends, so the difference may be at most INT_MAX - 1. The
    // check above has already ruled out an end before the start.
    if (end - start.pc >= INT_MAX)
        throw_formatted_error("Address range too large.");
    // A single address needs no range: the start text alone goes the way of an ordinary break
    // command, and no end is recorded.
    if (end == start.pc) {
        break_command_common(start_text, false, true, true);
        return;
    }

    auto b = std::make_unique<ranged_breakpoint>(get_current_arch());
    init_raw_breakpoint(b.get(), start);
    // Both ends count: 0x1000 to 0x100f is 15 + 1 = 16. This must precede add_new_breakpoint,
    // which takes the breakpoint over.
    b->first_location()->length = static_cast<int>(end - start.pc + 1);
    b->addr_string = start_text;
    // A non-empty end text is what makes a re-set restore the length; without it the new location
    // would be left with none from here.
    b->range_end_string = after_comma.substr(0, after_comma.size() - text.size());
    add_new_breakpoint(false, std::move(b), true);
}

} // namespace

core_addr range_end_address(const sal_record& position)
{
    // An end given as an address is taken as it stands, not stretched to the end of its line.
    if (position.explicit_pc)
        return position.pc;
    const std::optional<pc_range> line = find_line_pc_range(position);
    if (!line)
        throw_formatted_error("Could not find location of the end of the range.");
    // The line's range excludes its end, so a line from 0x1010 up to 0x1018 ends the breakpoint at
    // 0x1017, which takes in the whole line.
    return line->end - 1;
}

void register_ranged_breakpoint_command()
{
    add_top_command("break-range", command_class::breakpoints, break_range_command,
                    "Set a breakpoint for an address range.\n"
                    "break-range START-LOCATION, END-LOCATION\n"
                    "Each of the two is one of:\n"
                    "  LINENUM or FILE:LINENUM, for that line,\n"
                    "  +OFFSET, counted from the current line or from the start of the range,\n"
                    "  FUNCTION or FILE:FUNCTION, for the first line of that function,\n"
                    "  *ADDRESS, for the instruction at that address.\n"
                    "\n"
                    "The program stops whenever it executes an instruction of the range, which\n"
                    "includes both ends.");
}

} // namespace kiv

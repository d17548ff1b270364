// Address ranges: a DIE's pair of bounds, or its list in .debug_ranges.
#include "dwarf/ranges.h"

#include "common/stack_guard.h"
#include "dwarf/diagnostics.h"
#include "dwarf/die.h"
#include "dwarf/per_objfile.h"
#include "symtab/builder.h"

namespace kiv {
namespace {

// `high` is either an address or a length from the low bound: with a low bound of 0x1000, a plain
// 0x40 gives 0x1040. Without a low bound there is nothing to state.
std::optional<pc_bounds> stated_bounds(const die_record* die, const attribute& high)
{
    const attribute* low = die_find_attribute(die, DW_AT_low_pc);
    if (!low)
        return std::nullopt;
    return pc_bounds{low->address(), high.is_address() ? high.address() : low->address() + high.address()};
}

// Visits the intervals that are not empty. False, after a complaint, for a list that is invalid.
bool walk_range_list(const dwarf_loaded_unit& unit, std::uint64_t offset, function_ref<void(pc_bounds)> visit)
{
    // The call to read also brings the section in, if that has not happened yet, before the cursor
    // is taken from it.
    if (offset >= unit.dwarf.read(unit.dwarf.ranges).size()) {
        complaint("Offset %d out of bounds for DW_AT_ranges attribute", offset);
        return false;
    }

    // May be absent at first; the list can supply a base itself.
    std::optional<core_addr> base = unit.base_address;
    byte_cursor in = unit.dwarf.ranges.cursor();
    // A unit's list has an entry for each of its functions; most addresses take four bytes.
    const std::string& module = unit.module();
    const bool four_bytes = unit.header.address_size == 4;
    for (in.seek(offset);;) {
        const core_addr start = four_bytes ? core_addr{in.u32()} : read_address(in, unit.header, module);
        const core_addr end = four_bytes ? core_addr{in.u32()} : read_address(in, unit.header, module);
        // A pair of zeros ends the list. Running off the end of the section is taken as an end
        // too, not as an error.
        if (!in.ok() || (start == 0 && end == 0))
            return true;
        // Tested before the check for a missing base, so that a list may begin by setting one. The
        // new base holds for the entries after it: with base 0x4000, the entry 0x10, 0x30 stands
        // for 0x4010 up to 0x4030.
        if (unit.header.selects_base(start)) {
            base = end;
        } else if (!base) {
            complaint("Invalid .debug_ranges data (no base address)");
            return false;
        } else if (end < start) {
            complaint("Invalid .debug_ranges data (inverted range)");
            // Intervals in front of a bad entry have been visited by now, so a visitor may have
            // acted on part of a list that ends up as invalid.
            return false;
        } else if (const pc_bounds interval{*base + start, *base + end}; !interval.empty()) {
            visit(interval);
        }
    }
}

bool walk_range_list(const die_record* die, const attribute& list, function_ref<void(pc_bounds)> visit)
{
    // The top DIE of a split unit has the attribute from its skeleton, where it is a plain section offset.
    return walk_range_list(*die->unit, list.number() + (die->parent ? die->unit->ranges_base : 0), visit);
}

// The low bound must be the final one, with any base already added, as it is the address that is
// compared with zero.
bool is_real_code(const dwarf_loaded_unit& unit, pc_bounds bounds)
{
    return !bounds.empty() && !unit.dwarf.was_discarded(bounds.low);
}

// In Ada a nested subprogram need not lie within the code of its parent.
void widen_pc_bounds_by_function(const die_record* die, pc_bounds& hull)
{
    check_host_stack();
    if (const auto bounds = die_pc_bounds(die))
        hull.widen(*bounds);
    // Lexical blocks are searched as well because a subprogram may be nested inside one.
    if (die->unit->is(language_number::ada))
        for (const die_record* child : die->children())
            if (child->tag == DW_TAG_subprogram || child->tag == DW_TAG_lexical_block)
                widen_pc_bounds_by_function(child, hull);
}

} // namespace

// DW_AT_high_pc takes precedence, and the list is not looked at when it is there. A list that
// turns out invalid gives no bounds at all, even if `visit` has been given some of its intervals.
std::optional<pc_bounds> die_pc_bounds(const die_record* die, function_ref<void(pc_bounds)> visit)
{
    pc_bounds hull;
    const auto add = [&](pc_bounds interval) {
        if (!is_real_code(*die->unit, interval))
            return;
        hull.widen(interval);
        if (visit)
            visit(interval);
    };

    if (const attribute* high = die_find_attribute(die, DW_AT_high_pc))
        add(stated_bounds(die, *high).value_or(pc_bounds{}));
    else if (const attribute* list = die_find_attribute(die, DW_AT_ranges); list && !walk_range_list(die, *list, add))
        return std::nullopt;
    return hull.empty() ? std::nullopt : std::optional(hull);
}

// The result is empty if neither the DIE nor anything searched below it has code. Widening by such
// an empty hull changes nothing, so children without code need no test.
pc_bounds die_scope_pc_bounds(const die_record* die)
{
    check_host_stack();
    if (const auto own = die_pc_bounds(die))
        return *own;

    pc_bounds hull;
    for (const die_record* child : die->children()) {
        if (child->tag == DW_TAG_subprogram)
            widen_pc_bounds_by_function(child, hull);
        else if (child->tag == DW_TAG_namespace || child->tag == DW_TAG_module)
            hull.widen(die_scope_pc_bounds(child));
    }
    return hull;
}

// Unlike die_pc_bounds, this takes both attributes if both are there, and lets through intervals
// that start at a discarded address. The intervals in front of a bad entry in a list are kept.
void visit_block_ranges(const die_record* die, function_ref<void(pc_bounds)> visit)
{
    const auto visit_nonempty = [&](pc_bounds interval) {
        if (!interval.empty())
            visit(interval);
    };
    if (const attribute* high = die_find_attribute(die, DW_AT_high_pc))
        visit_nonempty(stated_bounds(die, *high).value_or(pc_bounds{}));
    if (const attribute* list = die_find_attribute(die, DW_AT_ranges))
        walk_range_list(die, *list, visit_nonempty);
}

void dwarf2_record_block_ranges(const die_record* die, block* scope, symtab_builder& builder)
{
    const core_addr offset = die->unit->dwarf.text_offset();
    visit_block_ranges(die, [&](pc_bounds interval) {
        // The builder is given the last address inside the interval: 0x1000 up to 0x1040 with an
        // offset of 0x400000 is recorded as 0x401000 to 0x40103f. An empty interval would come out
        // with its end below its start, which is why none may reach this.
        builder.record_block_range(scope, interval.low + offset, interval.high + offset - 1);
    });
}

bool range_list_has_code(const dwarf_loaded_unit& unit, std::uint64_t list)
{
    bool has_code = false;
    const auto note = [&](pc_bounds interval) { has_code |= is_real_code(unit, interval); };
    // The walk has to stand first, as it is what sets has_code. An invalid list counts as having
    // no code, whatever was found before the bad entry.
    return walk_range_list(unit, list + unit.ranges_base, note) && has_code;
}

} // namespace kiv

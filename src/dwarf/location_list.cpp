// Decoding location lists, in their ordinary format and in that of split units.
#include "dwarf/location_list.h"

#include "common/errors.h"
#include "dwarf/die_reader.h"
#include "dwarf/per_objfile.h"
#include "symtab/block.h"

namespace kiv {
namespace {

using entry_kind = location_list_entry::kind_type;

// False where no block covers the pc. Inlined functions are passed over, so the start of an
// inlined body inside a larger function does not count as an entry.
bool is_function_entry(core_addr pc)
{
    const block* scope = block_for_pc(pc);
    const symbol* function = scope ? block_containing_noninlined_function(scope) : nullptr;
    return function && function->function_block->start == pc;
}

// An empty range at the start of a function tells where a parameter arrives, even if the first instruction moves it.
bool covers(const location_list_entry& entry, core_addr pc)
{
    // The end is exclusive: a range 0x10-0x20 covers 0x10 and 0x1f but not 0x20. An empty range
    // 0x10-0x10 matches pc 0x10 alone, and then only if a function starts there.
    return entry.low == entry.high ? pc == entry.low && is_function_entry(pc) : entry.low <= pc && pc < entry.high;
}

} // namespace

location_list_reader::location_list_reader(const loclist_baton& list)
    : unit_(*list.per_cu), is_split_(list.dwo_format), text_offset_(per_cu_text_offset(unit_)),
      base_(list.base_address + text_offset_), in_(list.data, unit_.section->cursor().order())
{}

location_list_entry location_list_reader::next()
{
    // One test after the whole entry stands for a test after each read, so the decoders below may
    // go on with meaningless values once the data runs out. Stop at an end entry: the data reaches
    // to the end of the section, and another call would decode what follows the list.
    const location_list_entry entry = is_split_ ? next_split() : next_ordinary();
    return in_.ok() ? entry : location_list_entry{entry_kind::corrupt};
}

location_list_entry location_list_reader::next_ordinary()
{
    const comp_unit_head& header = per_cu_header_of(unit_);
    const core_addr low = read_address(in_, header, unit_.owner->module());
    const core_addr high = read_address(in_, header, unit_.owner->module());
    // Here `low` is a marker and `high` the new base, so this is tested before anything is added
    // to the pair.
    if (header.selects_base(low))
        return change_base(high);
    if (low == 0 && high == 0)
        return {entry_kind::end};
    // The base already includes the text offset. With a base of 0x1000 the pair 0x10, 0x20 becomes
    // 0x1010-0x1020.
    return finish_range(base_ + low, base_ + high);
}

// The address table holds whole addresses, so no base is added to them.
location_list_entry location_list_reader::next_split()
{
    switch (const unsigned kind = in_.u8()) {
    case DW_LLE_GNU_end_of_list: return {entry_kind::end};
    case DW_LLE_GNU_base_address: return change_base(read_indexed_address());
    case DW_LLE_GNU_start_end:
    case DW_LLE_GNU_start_length: {
        const core_addr low = read_indexed_address();
        // The second field is either another index or a four-byte length: a start of 0x400 with
        // length 0x20 ends at 0x420.
        const core_addr high = kind == DW_LLE_GNU_start_end ? read_indexed_address() : low + in_.u32();
        return finish_range(low + text_offset_, high + text_offset_);
    }
    default: return {entry_kind::corrupt};
    }
}

location_list_entry location_list_reader::change_base(core_addr address)
{
    base_ = address + text_offset_;
    return {entry_kind::base_address, base_};
}

location_list_entry location_list_reader::finish_range(core_addr low, core_addr high)
{
    // A two-byte length stands before the expression.
    return {entry_kind::range, low, high, in_.bytes(in_.u16())};
}

core_addr location_list_reader::read_indexed_address()
{
    const std::uint64_t index = in_.uleb128();
    // The 0 is never seen as an address by callers of next(), which turns the entry into a corrupt
    // one.
    return in_.ok() ? unit_address_at_index(unit_, index) : 0;
}

std::span<const byte> dwarf2_find_location_expression(const loclist_baton& list, core_addr pc)
{
    for (location_list_reader reader(list);;) {
        const location_list_entry entry = reader.next();
        if (entry.kind == entry_kind::corrupt)
            throw_formatted_error("dwarf2_find_location_expression: Corrupted DWARF expression.");
        // The first range that covers the pc wins. An end entry carries an empty expression, which
        // is the answer for a pc that no range covers.
        if (entry.kind == entry_kind::end || (entry.kind == entry_kind::range && covers(entry, pc)))
            return entry.expression;
    }
}

} // namespace kiv

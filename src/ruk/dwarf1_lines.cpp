// The library's line lookup in the DWARF 1 of old compilers: a ".debug" section of entries and a ".line" section of
// line tables. Units are parsed from the front of ".debug" only until one holds the address, and a unit's lines and
// functions are read when it is first asked.
#include "ruk/line_lookup.h"

#include "ruk/elf/dwarf1_entry.h"
#include "ruk/file.h"
#include "ruk/section.h"
#include "ruk/target.h"
#include "utility/byte_cursor.h"

#include <deque>

namespace kiv {

namespace {

// Finds the source position of an address from DWARF 1 entries, with its state kept in the
// caller's cache between queries. A query asks the units parsed so far, then parses more from
// next_entry on until a unit holds the address; that unit's answer is final, even when it is
// nothing. ask_unit reads the unit's line table and function list on first use and then searches
// both by address.
enum : uint16_t { TAG_compile_unit = 0x0011 };

bool is_function_tag(uint16_t tag)
{
    return tag == 3 || tag == 6 || tag == 11 || tag == 20 || tag == 29;
}

struct line_entry {
    ruk_vma address;
    uint32_t line;
};

struct function_record {
    const char* name;
    ruk_vma low;
    ruk_vma high;
};

struct unit_record {
    const char* name = nullptr;
    ruk_vma low = 0;
    ruk_vma high = 0;
    bool has_line_table = false;
    uint32_t line_table_offset = 0;
    // Offset in .debug of the entry after the unit's own, set only when that entry is a child and
    // not the unit's sibling.
    std::optional<size_t> first_child;
    bool lines_read = false;
    std::vector<line_entry> lines;
    bool functions_read = false;
    std::vector<function_record> functions; // in the order of the section; the newest is asked first
};

struct dwarf1_state : ruk_private_data {
    ruk_file* file = nullptr;
    std::vector<ruk_symbol*> symbols;
    std::vector<byte> debug;
    bool has_debug = false;
    std::optional<std::vector<byte>> line; // read when a unit first needs it
    // Set after a failed read, so that the section is not sought again for each unit.
    bool line_missing = false;
    std::deque<unit_record> units; // oldest first
    size_t next_entry = 0;
};

std::optional<std::vector<byte>> read_relocated(dwarf1_state& state, const char* name)
{
    ruk_section* section = ruk_get_section_by_name(state.file, name);
    if (!section)
        return std::nullopt;
    const auto contents = ruk_simple_get_relocated_section_contents(state.file, section, state.symbols);
    if (!contents)
        return std::nullopt;
    // The smaller of the recorded size and what was returned bounds the copy, so the iterators
    // stay within the contents.
    const size_t length = std::min<size_t>(section->rawsize ? section->rawsize : section->size, contents->size());
    return std::vector<byte>(contents->begin(), contents->begin() + static_cast<ptrdiff_t>(length));
}

bool read_lines(dwarf1_state& state, unit_record& unit)
{
    if (!state.line && !state.line_missing) {
        state.line = read_relocated(state, ".line");
        state.line_missing = !state.line;
    }
    if (!state.line)
        return false;
    const std::vector<byte>& line = *state.line;
    if (unit.line_table_offset >= line.size())
        return true;
    byte_cursor in(line, state.file->target->data_order());
    in.seek(unit.line_table_offset);
    const uint32_t total = in.u32();
    const ruk_vma base = in.u32();
    // The total counts its own 8 header bytes, and each row takes 10: 4 for the line, 2 for the
    // position and 4 for the address offset. A total of 48 gives (48 - 8) / 10 = 4 rows. A total
    // under 8 gives none, since the subtraction would wrap.
    uint64_t count = total >= 8 ? (total - 8) / 10 : 0;
    // Rows claimed beyond the end of the section are not counted, which also bounds the reserve
    // below.
    count = std::min<uint64_t>(count, in.remaining() / 10);
    unit.lines.reserve(count);
    for (uint64_t i = 0; i < count && in.ok(); ++i) {
        const uint32_t number = in.u32();
        in.u16(); // the position in the line
        unit.lines.push_back({base + in.u32(), number});
    }
    return true;
}

bool read_functions(dwarf1_state& state, unit_record& unit)
{
    unit.functions_read = true;
    if (!unit.first_child)
        return true;
    // Walks the sibling chain and does not go down into children, so a function nested in another
    // entry is not recorded.
    for (size_t at = *unit.first_child; at < state.debug.size();) {
        ruk_dwarf1_entry entry;
        if (!ruk_dwarf1_parse_die(state.file, entry, state.debug, at))
            return false;
        if (is_function_tag(entry.tag))
            unit.functions.push_back({entry.name, entry.low_pc, entry.high_pc});
        // A sibling offset of 0 marks the last entry of the chain.
        if (entry.sibling_offset == 0)
            break;
        if (entry.sibling_offset <= at)
            return false; // a chain that does not move forward
        at = entry.sibling_offset;
    }
    return true;
}

ruk_line_result ask_unit(dwarf1_state& state, unit_record& unit, ruk_vma address)
{
    if (!unit.has_line_table)
        return std::nullopt;
    if (!unit.lines_read) {
        unit.lines_read = true;
        if (!read_lines(state, unit))
            return std::nullopt;
    }
    if (!unit.functions_read && !read_functions(state, unit))
        return std::nullopt;

    ruk_source_position position;
    bool found = false;
    for (size_t i = 0; i + 1 < unit.lines.size(); ++i) {
        if (unit.lines[i].address <= address && address < unit.lines[i + 1].address) {
            position.file_name = unit.name ? unit.name : "";
            position.line = unit.lines[i].line;
            found = true;
            break;
        }
    }
    for (auto function = unit.functions.rbegin(); function != unit.functions.rend(); ++function) {
        if (function->low <= address && address < function->high) {
            position.function_name = function->name ? function->name : "";
            found = true;
            break;
        }
    }
    return found ? ruk_line_result(position) : std::nullopt;
}

bool contains(const unit_record& unit, ruk_vma address)
{
    return unit.low <= address && address < unit.high;
}

} // namespace

ruk_line_result ruk_dwarf1_find_nearest_line(ruk_file* file, ruk_section* section, ruk_symbol_span symbols,
                                             ruk_vma offset, ruk_line_cache& cache)
{
    // The first query for a cache fixes the symbols and loads the bytes. A missing .debug also
    // leaves a state behind, so later queries end at has_debug without looking for the section
    // again.
    if (!cache) {
        auto state = std::make_unique<dwarf1_state>();
        state->file = file;
        state->symbols.assign(symbols.begin(), symbols.end());
        if (std::optional<std::vector<byte>> debug = read_relocated(*state, ".debug")) {
            state->debug = std::move(*debug);
            state->has_debug = true;
        }
        cache = std::move(state);
    }
    // The cast holds only for a cache that was empty or filled by this function.
    dwarf1_state& state = static_cast<dwarf1_state&>(*cache);
    if (!state.has_debug)
        return std::nullopt;
    const ruk_vma address = offset + section->vma;

    for (auto unit = state.units.rbegin(); unit != state.units.rend(); ++unit)
        if (contains(*unit, address))
            return ask_unit(state, *unit, address);

    while (state.next_entry < state.debug.size()) {
        const size_t at = state.next_entry;
        ruk_dwarf1_entry entry;
        if (!ruk_dwarf1_parse_die(file, entry, state.debug, at))
            return std::nullopt;
        unit_record* unit = nullptr;
        if (entry.tag == TAG_compile_unit) {
            unit = &state.units.emplace_back();
            unit->name = entry.name;
            unit->low = entry.low_pc;
            unit->high = entry.high_pc;
            unit->has_line_table = entry.has_line_table;
            unit->line_table_offset = entry.line_table_offset;
            const size_t after = at + entry.entry_length;
            // An entry that ends right where its sibling begins has no children.
            if (entry.sibling_offset != 0 && after < state.debug.size() && after != entry.sibling_offset)
                unit->first_child = after;
        }
        if (entry.sibling_offset != 0) {
            if (entry.sibling_offset <= at)
                return std::nullopt; // a sibling that does not move forward would hold the scan here
            state.next_entry = entry.sibling_offset;
        } else {
            // Without a sibling the scan goes on to the entry right after this one.
            state.next_entry = at + entry.entry_length;
        }
        if (unit && contains(*unit, address))
            return ask_unit(state, *unit, address);
    }
    return std::nullopt;
}

} // namespace kiv

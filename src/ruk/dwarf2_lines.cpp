// The library's own answer to "which file, function and line hold this address", and "where is this symbol
// defined", from DWARF 2 to 4. It reads only what that takes, and only as far into the file as a query needs: units
// are read from the front until one answers, and a unit's line program and entries are decoded when it is first
// asked. It is separate from the debugger's own reader.
#include "ruk/line_lookup.h"

#include "ruk/debug_link.h"
#include "ruk/elf/backend.h"
#include "ruk/file.h"
#include "ruk/format.h"
#include "ruk/report.h"
#include "ruk/section.h"
#include "ruk/target.h"
#include "utility/byte_cursor.h"
#include "utility/dwarf_constants.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <unordered_map>

namespace kiv {

namespace {

// Answers address and symbol queries from DWARF 2 to 4, keeping what it has decoded in a
// debug_state behind the caller's cache. A query places the sections of an unlinked object, loads
// the information once, then asks the known units newest first and reads further units until one
// answers. prepare_unit decodes a unit's line program before its entries, because the entries name
// files by numbers from the line header. Units and records are held in deques, whose elements stay
// put as others are added at the ends, so pointers to them remain valid. Frequent symbol queries
// move to hash tables.
constexpr const char* info_name = ".debug_info";
constexpr const char* compressed_info_name = ".zdebug_info";
constexpr const char* linkonce_info_prefix = ".gnu.linkonce.wi.";
// The tables are built from the 101st symbol query on, since the count must exceed this.
constexpr int hash_table_threshold = 100;
// Bounds the stack of open levels in scan_unit_for_symbols when damaged entries nest without end.
constexpr size_t max_scan_depth = 1 << 16;

struct address_range {
    ruk_vma low;
    ruk_vma high; // exclusive
};

// A record's ranges: the first that it met, and those joined on after it.
struct range_list {
    std::vector<address_range> ranges;

    void add(ruk_vma low, ruk_vma high)
    {
        // An empty range holds no address, and leaving it out keeps an empty list meaning that no
        // range is known.
        if (low == high)
            return;
        // A range that touches an existing one extends it: after 0x100-0x120, adding 0x120-0x140
        // leaves the single range 0x100-0x140. Only one neighbour is joined, so a range that fills
        // a gap leaves two entries that touch.
        for (address_range& range : ranges) {
            if (range.high == low) {
                range.high = high;
                return;
            }
            if (range.low == high) {
                range.low = low;
                return;
            }
        }
        ranges.push_back({low, high});
    }

    // The length of the range that holds the address, if one does.
    std::optional<ruk_vma> containing(ruk_vma address) const
    {
        for (const address_range& range : ranges)
            if (range.low <= address && address < range.high)
                return range.high - range.low;
        return std::nullopt;
    }
    ruk_vma first_length() const { return ranges.empty() ? 0 : ranges.front().high - ranges.front().low; }
};

struct attribute_spec {
    uint32_t name;
    uint32_t form;
};

struct abbreviation {
    uint32_t tag = 0;
    bool has_children = false;
    std::vector<attribute_spec> attributes;
};

// One decoded attribute. Which of number, string and block is set depends on the form, and the
// others keep their empty defaults.
struct attribute_value {
    uint32_t name = 0;
    uint32_t form = 0;
    uint64_t number = 0;
    const char* string = nullptr; // null for an empty one
    std::span<const byte> block = {};
};

struct function_record {
    const function_record* caller = nullptr; // for an inlined subroutine: the nearest enclosing function
    std::string call_file;
    uint32_t call_line = 0;
    std::string file;
    uint32_t line = 0;
    uint32_t tag = 0;
    const char* name = nullptr;
    range_list ranges;
    const ruk_section* section = nullptr; // where it was last matched
};

struct variable_record {
    std::string file;
    uint32_t line = 0;
    uint32_t tag = 0;
    const char* name = nullptr;
    ruk_vma address = 0;
    const ruk_section* section = nullptr;
    bool on_stack = true;
};

struct line_row {
    ruk_vma address;
    int file; // into line_table::names; -1 for none
    uint32_t line;
    uint32_t column;
    // Position among the operations of one instruction; it stays 0 unless the header allows more
    // than one.
    uint8_t op_index;
    bool end_sequence;
};

struct line_sequence {
    // Start of the addresses this sequence answers for. finish may raise it above the first row's
    // address to cut an overlap.
    ruk_vma low;
    std::vector<line_row> rows; // in address order
};

// After finish the sequences are sorted and do not overlap, which lookup_line needs for its binary
// search.
struct line_table {
    std::vector<std::string> names; // the full names that rows use
    std::vector<line_sequence> sequences;
};

struct debug_state;

struct comp_unit {
    debug_state* owner = nullptr;
    range_list ranges;
    const char* name = nullptr;
    std::unordered_map<uint32_t, abbreviation> abbrevs;
    bool error = false;
    // Set before decoding starts, so each unit is decoded at most once, whether or not that
    // succeeds.
    bool prepared = false;
    const char* comp_dir = nullptr;
    bool has_line_program = false;
    uint64_t line_offset = 0;
    size_t header = 0;        // where the unit begins in the information data
    size_t section_start = 0; // where its section begins there
    // Offset just past the unit's own entry, where the scan for functions and variables begins.
    size_t first_child = 0;
    size_t end = 0;
    std::unique_ptr<line_table> lines;
    std::deque<function_record> functions; // newest first
    std::deque<variable_record> variables; // newest first
    uint16_t version = 0;
    uint8_t address_size = 0;
    uint8_t offset_size = 0;
    ruk_vma base_address = 0;
    bool hashed = false;
};

// TRIED is set on the first attempt, so a section that cannot be loaded is reported as missing
// only once.
struct loaded_section {
    bool tried = false;
    std::vector<byte> bytes;
};

struct debug_state : ruk_private_data {
    std::deque<comp_unit> units; // oldest first
    std::vector<byte> info;
    // Offset in INFO of the next unit header to read. A unit that is rejected after its length was
    // read leaves it unchanged, so later queries stop there too.
    size_t next_unit = 0;
    // Maps a stretch of INFO back to its section, since the bytes of several sections are joined
    // end to end.
    struct info_section {
        ruk_section* section;
        size_t start;
    };
    std::vector<info_section> info_sections;
    size_t current_section = 0;
    ruk_file* file = nullptr; // that holds the information
    ruk_file_ptr separate;    // when that is a debug file of its own
    std::vector<ruk_symbol*> symbols;
    loaded_section abbrev, line, str, ranges;
    // The inlined subroutine found by the last address query, moved one caller outward by each
    // call of ruk_dwarf2_find_inliner_info.
    const function_record* inliner = nullptr;
    std::vector<std::pair<ruk_section*, ruk_vma>> placed;
    bool placement_known = false;
    int symbol_queries = 0;
    // ON is reached from UNDECIDED alone, and OFF is final, so a unit that cannot be decoded ends
    // the use of the tables for good.
    enum class hashing { undecided, on, off } hash_state = hashing::undecided;
    // Keyed by views of the records' own names, with pointers into the units' deques; both need
    // the units to stay where they are.
    std::unordered_map<std::string_view, std::vector<function_record*>> function_names;
    std::unordered_map<std::string_view, std::vector<variable_record*>> variable_names;
    // How many units from the front of UNITS are in the tables.
    size_t hashed_units = 0;
    bool loaded = false;
};

bool dwarf_error(ruk_error_type code = ruk_error_type::bad_value)
{
    return ruk_fail(code);
}

template <typename... Args>
bool report(format_text<Args...> format, const Args&... args)
{
    ruk_error_handler(format, args...);
    return ruk_fail(ruk_error_type::bad_value);
}

// The format's own name for a standard section, or null when it has no such section.
const char* format_name(const ruk_file* file, const char* standard)
{
    const ruk_dwarf_section_names* names = file && file->target ? file->target->dwarf_section_names : nullptr;
    // A format without a table of its own uses the standard names. The same pointer then comes
    // back, and callers compare it with the one they passed to tell the two cases apart.
    if (!names)
        return standard;
    const std::string_view wanted = standard;
    return wanted == ".debug_info"     ? names->info
           : wanted == ".debug_abbrev" ? names->abbrev
           : wanted == ".debug_line"   ? names->line
           : wanted == ".debug_str"    ? names->str
           : wanted == ".debug_ranges" ? names->ranges
                                       : nullptr;
}

bool is_info_section(const ruk_section* section, bool first)
{
    const std::string_view name = section->name;
    if (const char* own = format_name(section->owner, info_name); own != info_name)
        return own && name == own;
    return name == info_name || (first && name == compressed_info_name) || name.starts_with(linkonce_info_prefix) ||
           (!first && name == compressed_info_name);
}

// The bytes of the section, read once. An offset at or beyond its end is an error.
const std::vector<byte>* load_section(debug_state& state, loaded_section& slot, const char* name,
                                      const char* compressed, uint64_t offset)
{
    const char* standard = name;
    name = format_name(state.file, standard);
    if (!slot.tried) {
        slot.tried = true;
        ruk_file* file = state.file;
        if (!name) {
            report("Dwarf Error: Can't find %s section.", standard);
            return nullptr;
        }
        ruk_section* section = ruk_get_section_by_name(file, name);
        const char* found_by = name;
        if (!section && (section = ruk_get_section_by_name(file, compressed)))
            found_by = compressed;
        if (!section) {
            report("Dwarf Error: Can't find %s section.", name);
            return nullptr;
        }
        const auto contents = ruk_simple_get_relocated_section_contents(file, section, state.symbols);
        if (!contents)
            return nullptr;
        slot.bytes.assign(contents->begin(), contents->end());
        (void)found_by;
    }
    // An offset of 0 passes even when the section is empty, so callers must check their own reads
    // against the size.
    if (offset != 0 && offset >= slot.bytes.size()) {
        report("Dwarf Error: Offset (%lu) greater than or equal to %s size (%lu).", offset, name ? name : standard,
               slot.bytes.size());
        return nullptr;
    }
    return &slot.bytes;
}

byte_order order_of(const debug_state& state)
{
    return state.file->target->data_order();
}

bool sign_extends(const ruk_file* file)
{
    return file->flavour() == ruk_flavour::elf && elf_backend(file).flags.sign_extend_addresses;
}

ruk_vma read_address(const comp_unit& unit, byte_cursor& in)
{
    // ELF targets that ask for it get their addresses sign extended: a 2-byte 0x8000 becomes
    // 0xffff8000 in 32 bits. read_ranges has to mask its marker for this reason.
    const int64_t value = sign_extends(unit.owner->file) ? in.signed_of_size(unit.address_size)
                                                         : static_cast<int64_t>(in.unsigned_of_size(unit.address_size));
    return static_cast<ruk_vma>(value);
}

const char* pool_string(debug_state& state, std::string_view text)
{
    return text.empty() ? nullptr : ruk_copy_string(state.file, text);
}

bool read_attribute(comp_unit& unit, const attribute_spec& spec, byte_cursor& in, attribute_value& value, int depth = 0)
{
    debug_state& state = *unit.owner;
    value = {.name = spec.name, .form = spec.form};
    auto block = [&](uint64_t size) {
        value.block = in.bytes(size);
        return in.ok();
    };
    switch (spec.form) {
    case DW_FORM_addr: value.number = read_address(unit, in); break;
    case DW_FORM_block2: return block(in.u16());
    case DW_FORM_block4: return block(in.u32());
    case DW_FORM_block:
    case DW_FORM_exprloc: return block(in.uleb128());
    case DW_FORM_block1: return block(in.u8());
    case DW_FORM_data1:
    case DW_FORM_flag:
    case DW_FORM_ref1: value.number = in.u8(); break;
    case DW_FORM_data2:
    case DW_FORM_ref2: value.number = in.u16(); break;
    case DW_FORM_data4:
    case DW_FORM_ref4: value.number = in.u32(); break;
    case DW_FORM_data8:
    case DW_FORM_ref8:
    case DW_FORM_ref_sig8: value.number = in.u64(); break;
    case DW_FORM_string: {
        const std::string_view text = in.string();
        value.string = text.empty() ? nullptr : text.data();
        break;
    }
    case DW_FORM_strp: {
        const uint64_t offset = in.unsigned_of_size(unit.offset_size);
        const std::vector<byte>* strings = load_section(state, state.str, ".debug_str", ".zdebug_str", offset);
        if (!strings)
            return false;
        if (offset < strings->size()) {
            const char* text = reinterpret_cast<const char*>(strings->data() + offset);
            const size_t length = ::strnlen(text, strings->size() - offset);
            // A string with its zero byte inside the section is used in place. One cut off by the
            // end of the section is copied, since no terminator follows it there.
            value.string = length == 0                         ? nullptr
                           : length < strings->size() - offset ? text
                                                               : pool_string(state, {text, length});
        }
        break;
    }
    // Cut to 32 bits and then sign extended, so -1 is stored as all ones.
    case DW_FORM_sdata: value.number = static_cast<uint64_t>(static_cast<int32_t>(in.sleb128())); break;
    case DW_FORM_udata:
    case DW_FORM_ref_udata: value.number = static_cast<uint32_t>(in.uleb128()); break;
    case DW_FORM_ref_addr:
        // DWARF 2 gave this form the size of an address, later versions the size of an offset.
        value.number = in.unsigned_of_size(unit.version <= 2 ? unit.address_size : unit.offset_size);
        break;
    case DW_FORM_sec_offset: value.number = in.unsigned_of_size(unit.offset_size); break;
    case DW_FORM_indirect: {
        // The real form stands in the entry itself. It may be indirect again, and the depth limit
        // ends a chain of such forms.
        const uint32_t form = static_cast<uint32_t>(in.uleb128());
        if (depth > 4 || !in.ok())
            return report("Dwarf Error: Invalid or unhandled FORM value: %u.", form);
        return read_attribute(unit, {spec.name, form}, in, value, depth + 1);
    }
    case DW_FORM_flag_present: value.number = 1; break;
    default: return report("Dwarf Error: Invalid or unhandled FORM value: %u.", spec.form);
    }
    return in.ok() || dwarf_error();
}

bool read_abbreviations(comp_unit& unit, uint64_t offset)
{
    debug_state& state = *unit.owner;
    const std::vector<byte>* bytes = load_section(state, state.abbrev, ".debug_abbrev", ".zdebug_abbrev", offset);
    if (!bytes)
        return false;
    byte_cursor in(*bytes, order_of(state));
    in.seek(offset);
    while (!in.at_end()) {
        const uint32_t code = static_cast<uint32_t>(in.uleb128());
        // A table ends at code 0. A code already present ends it too, which keeps the first
        // definition and stops at the next table when the final 0 is left out.
        if (code == 0 || unit.abbrevs.contains(code))
            break;
        abbreviation entry;
        entry.tag = static_cast<uint32_t>(in.uleb128());
        entry.has_children = in.u8() != 0;
        for (;;) {
            const uint32_t name = static_cast<uint32_t>(in.uleb128());
            const uint32_t form = static_cast<uint32_t>(in.uleb128());
            if (name == 0 || !in.ok())
                break;
            entry.attributes.push_back({name, form});
        }
        unit.abbrevs.emplace(code, std::move(entry));
    }
    return true;
}

void read_ranges(comp_unit& unit, uint64_t offset, range_list& into)
{
    debug_state& state = *unit.owner;
    const std::vector<byte>* bytes = load_section(state, state.ranges, ".debug_ranges", ".zdebug_ranges", offset);
    if (!bytes)
        return;
    byte_cursor in(*bytes, order_of(state));
    in.seek(offset);
    ruk_vma base = unit.base_address;
    // The mask covers the unit's address size, 0xffff for 2 bytes, so the test below works whether
    // or not addresses were sign extended.
    const ruk_vma all_ones = unit.address_size >= 4 ? 0xffffffff : (ruk_vma{1} << (8 * unit.address_size)) - 1;
    while (in.has(2, unit.address_size)) {
        const ruk_vma low = read_address(unit, in);
        const ruk_vma high = read_address(unit, in);
        // Two zeros end the list. A pair that is empty but not zero goes on to add, which drops
        // it.
        if (low == 0 && high == 0)
            break;
        // A low half of all ones marks a base entry, whose high half is the new base for the pairs
        // after it. With base 0x1000, the pair 0x10, 0x30 adds 0x1010-0x1030; after a base entry
        // of 0x4000 the same pair adds 0x4010-0x4030.
        if ((low & all_ones) == all_ones && (high & all_ones) != all_ones)
            base = high;
        else
            into.add(base + low, base + high);
    }
}

// The header of a line program: what its opcodes mean, and its directories and files.
struct line_header {
    uint8_t min_instruction_length = 1;
    uint8_t max_ops = 1;
    int8_t line_base = 0;
    uint8_t line_range = 0;
    uint8_t opcode_base = 1;
    std::vector<uint8_t> opcode_lengths;
    std::vector<std::string_view> directories;
    struct file {
        std::string_view name;
        uint64_t directory;
    };
    std::vector<file> files;
};

std::string full_file_name(const line_header& header, const char* comp_dir, uint64_t number)
{
    // File numbers start at 1. Number 0 gives the placeholder without an error, while a number
    // past the end also reports one.
    if (number == 0 || number > header.files.size()) {
        if (number > header.files.size())
            report("Dwarf Error: mangled line number section (bad file number).");
        return "<unknown>";
    }
    const line_header::file& file = header.files[number - 1];
    if (file.name.starts_with('/'))
        return std::string(file.name);
    std::string_view subdirectory;
    if (file.directory != 0 && file.directory <= header.directories.size())
        subdirectory = header.directories[file.directory - 1];
    std::string_view base;
    // The compilation directory is put in front of a relative directory only. With it as /src,
    // directory lib and file a.c give /src/lib/a.c, while directory /usr/include gives
    // /usr/include/a.c.
    if (subdirectory.empty() || !subdirectory.starts_with('/'))
        base = comp_dir ? comp_dir : "";
    // Moves the directory into the base when there is nothing before it, so that no leading slash
    // is added.
    if (base.empty()) {
        base = subdirectory;
        subdirectory = {};
    }
    if (base.empty())
        return std::string(file.name);
    if (!subdirectory.empty())
        return string_printf("%s/%s/%s", base, subdirectory, file.name);
    return string_printf("%s/%s", base, file.name);
}

bool read_file_entry(byte_cursor& in, line_header& header, std::string_view name)
{
    const uint64_t directory = in.uleb128();
    in.uleb128();
    in.uleb128();
    header.files.push_back({name, directory});
    return in.ok();
}

// Builds the sequences of a table from rows as they come.
class line_builder {
public:
    explicit line_builder(line_table& table) : table(table) {}

    // Gives each distinct name one index, so rows store a number and equal paths share a string.
    // An empty name gives -1.
    int intern(const std::string& name)
    {
        if (name.empty())
            return -1;
        auto [found, added] = indices.try_emplace(name, static_cast<int>(table.names.size()));
        if (added)
            table.names.push_back(name);
        return found->second;
    }

    void add(const line_row& row)
    {
        if (current && !current->rows.empty()) {
            line_row& last = current->rows.back();
            if (last.address == row.address && last.op_index == row.op_index && last.end_sequence == row.end_sequence) {
                last = row;
                return;
            }
        }
        // An end row closes its sequence, so the next row opens a new one. CURRENT is taken again
        // after push_back because the vector may have moved its elements.
        if (!current || current->rows.empty() || current->rows.back().end_sequence) {
            table.sequences.push_back({.low = row.address, .rows = {}});
            current = &table.sequences.back();
        }
        current->rows.push_back(row);
    }

    // Sorts the rows and then the sequences, and cuts overlaps so that lookup_line can use binary
    // search. It must come after the last add, since CURRENT does not survive the reordering.
    void finish()
    {
        // False sorts before true, so at the same address and operation an end row comes before an
        // ordinary one.
        auto key = [](const line_row& row) { return std::tuple(row.address, row.op_index, !row.end_sequence); };
        for (line_sequence& sequence : table.sequences) {
            std::ranges::stable_sort(sequence.rows, {}, key);
            sequence.low = sequence.rows.front().address;
        }
        // For the same start the longest sequence comes first, so the shorter ones are seen as
        // covered and dropped below.
        std::ranges::sort(table.sequences, [](const line_sequence& a, const line_sequence& b) {
            if (a.low != b.low)
                return a.low < b.low;
            if (a.rows.back().address != b.rows.back().address)
                return a.rows.back().address > b.rows.back().address;
            return a.rows.back().op_index > b.rows.back().op_index;
        });
        std::vector<line_sequence> kept;
        for (line_sequence& sequence : table.sequences) {
            if (!kept.empty()) {
                const ruk_vma previous_end = kept.back().rows.back().address;
                if (sequence.low < previous_end) {
                    // With 0x100-0x200 kept, 0x140-0x160 lies inside it and is dropped, while
                    // 0x180-0x240 is cut to start at 0x200. The rows before the cut stay, because
                    // one of them may still give the line for the addresses just after it.
                    if (sequence.rows.back().address <= previous_end)
                        continue;
                    sequence.low = previous_end;
                }
            }
            kept.push_back(std::move(sequence));
        }
        table.sequences = std::move(kept);
    }

private:
    line_table& table;
    line_sequence* current = nullptr;
    std::unordered_map<std::string, int> indices;
};

bool decode_line_program(comp_unit& unit, line_header& header)
{
    debug_state& state = *unit.owner;
    const std::vector<byte>* bytes = load_section(state, state.line, ".debug_line", ".zdebug_line", unit.line_offset);
    if (!bytes)
        return false;
    byte_cursor in(*bytes, order_of(state));
    in.seek(unit.line_offset);
    uint64_t length = in.u32();
    size_t offset_size = 4;
    // This value announces the 64-bit form: the real length follows in 8 bytes, and offsets take 8
    // bytes too.
    if (length == 0xffffffff) {
        length = in.u64();
        offset_size = 8;
    } else if (length == 0 && unit.address_size == 8) {
        length = in.u32();
        offset_size = 8;
    }
    // The inner minimum keeps a huge length from wrapping the sum, and the outer one keeps the end
    // within the section.
    const size_t end = std::min<uint64_t>(in.offset() + std::min<uint64_t>(length, bytes->size()), bytes->size());
    byte_cursor program(std::span<const byte>(*bytes).first(end), in.order());
    program.seek(in.offset());
    const uint16_t version = program.u16();
    if (version < 2 || version > 4)
        return report("Dwarf Error: Unhandled .debug_line version %d.", version);
    // The header's length is read past and not used: the program is taken to start right after the
    // file table.
    program.unsigned_of_size(offset_size);
    header.min_instruction_length = program.u8();
    if (version >= 4) {
        // Only version 4 has this field; the earlier ones keep 1. It is a divisor in ADVANCE, so 0
        // is refused.
        header.max_ops = program.u8();
        if (header.max_ops == 0)
            return report("Dwarf Error: Invalid maximum operations per instruction.");
    }
    program.u8(); // whether rows are statements
    header.line_base = program.s8();
    header.line_range = program.u8();
    header.opcode_base = program.u8();
    if (header.line_range == 0 || !program.ok())
        return report("Dwarf Error: mangled line number section.");
    header.opcode_lengths.assign(header.opcode_base, 0);
    for (unsigned code = 1; code < header.opcode_base; ++code)
        header.opcode_lengths[code] = program.u8();
    for (std::string_view directory; !(directory = program.string()).empty();)
        header.directories.push_back(directory);
    for (std::string_view name; !(name = program.string()).empty();)
        if (!read_file_entry(program, header, name))
            break;
    if (!program.ok())
        return report("Dwarf Error: mangled line number section.");

    unit.lines = std::make_unique<line_table>();
    line_builder builder(*unit.lines);
    while (!program.at_end()) {
        ruk_vma address = 0;
        uint32_t op_index = 0;
        int file = header.files.empty() ? -1 : builder.intern(full_file_name(header, unit.comp_dir, 1));
        uint32_t line = 1, column = 0;
        ruk_vma lowest = 0xffffffff, highest = 0;
        auto add_row = [&](bool end_sequence) {
            builder.add({address, file, line, column, static_cast<uint8_t>(op_index), end_sequence});
            lowest = std::min(lowest, address);
            highest = std::max(highest, address);
        };
        auto advance = [&](uint64_t amount) {
            if (header.max_ops == 1) {
                address += static_cast<ruk_vma>(amount * header.min_instruction_length);
            } else {
                // With several operations per instruction the address moves by whole instructions
                // and the rest stays in op_index. For max_ops 4, op_index 3 and an amount of 6,
                // ops is 9: two instructions on, with op_index 1.
                const uint64_t ops = op_index + amount;
                address += static_cast<ruk_vma>(ops / header.max_ops * header.min_instruction_length);
                op_index = static_cast<uint32_t>(ops % header.max_ops);
            }
        };
        for (bool sequence_ended = false; !sequence_ended && !program.at_end();) {
            const uint8_t opcode = program.u8();
            if (opcode >= header.opcode_base) {
                // One special opcode moves both address and line and adds a row. With opcode_base
                // 13, line_base -5 and line_range 14, opcode 75 gives 62: the address advances by
                // 62 / 14 = 4 instructions and the line by -5 + 62 % 14 = 1.
                const unsigned adjusted = opcode - header.opcode_base;
                advance(adjusted / header.line_range);
                line += header.line_base + static_cast<int>(adjusted % header.line_range);
                add_row(false);
                continue;
            }
            switch (opcode) {
            case 0: {
                const uint64_t size = program.uleb128();
                const uint8_t sub = program.u8();
                switch (sub) {
                case 1:
                    // The end row's address is the first one past the sequence, so it can serve as
                    // the exclusive end of a range. That range joins the unit's own, which lets a
                    // unit that named no ranges be passed over for other addresses later.
                    add_row(true);
                    unit.ranges.add(lowest, highest);
                    sequence_ended = true;
                    break;
                case 2:
                    address = read_address(unit, program);
                    op_index = 0;
                    break;
                case 3: {
                    const std::string_view name = program.string();
                    // Adds to the file table while the program runs, so that later opcodes can
                    // select the new number.
                    read_file_entry(program, header, name);
                    break;
                }
                case 4: program.uleb128(); break;
                // The size counts the sub-opcode already read, so one byte fewer is left to skip.
                case 0x80: program.skip(size == 0 ? 0 : size - 1); break;
                default: return report("Dwarf Error: mangled line number section.");
                }
                break;
            }
            case 1: add_row(false); break;
            case 2: advance(program.uleb128()); break;
            case 3: line += static_cast<uint32_t>(static_cast<int32_t>(program.sleb128())); break;
            case 4: file = builder.intern(full_file_name(header, unit.comp_dir, program.uleb128())); break;
            case 5: column = static_cast<uint32_t>(program.uleb128()); break;
            case 6:
            case 7: break;
            // Advances the address as special opcode 255 would, without touching the line or
            // adding a row: with opcode_base 13 and line_range 14, (255 - 13) / 14 = 17.
            case 8: advance((255u - header.opcode_base) / header.line_range); break;
            case 9:
                // Takes its 2 bytes as they are, without multiplying by the instruction length.
                address += program.u16();
                op_index = 0;
                break;
            default:
                // An opcode without a case here is stepped over by the number of operands that the
                // header gives for it.
                for (unsigned i = 0; i < header.opcode_lengths[opcode]; ++i)
                    program.uleb128();
                break;
            }
        }
        // A program cut short keeps the rows decoded so far, and the unit still counts as decoded.
        if (!program.ok())
            break;
    }
    if (!unit.lines->sequences.empty())
        builder.finish();
    return true;
}

// The line of ADDRESS, when a sequence of the table holds it.
std::optional<std::pair<int, uint32_t>> lookup_line(const line_table& table, ruk_vma address)
{
    const auto& sequences = table.sequences;
    size_t low = 0, high = sequences.size();
    while (low < high) {
        const size_t middle = (low + high) / 2;
        const line_sequence& sequence = sequences[middle];
        // Each sequence covers the addresses from LOW up to that of its last row, exclusive.
        if (address < sequence.low)
            high = middle;
        else if (address >= sequence.rows.back().address)
            low = middle + 1;
        else {
            const auto& rows = sequence.rows;
            // The last row at or below the address decides, so with rows at 0x100 and 0x108,
            // address 0x104 takes the first. An end row there means that the address belongs to no
            // line.
            for (size_t i = rows.size(); i-- > 0;) {
                if (rows[i].address <= address) {
                    if (rows[i].end_sequence || i + 1 == rows.size())
                        return std::nullopt;
                    return std::pair(rows[i].file, rows[i].line);
                }
            }
            return std::nullopt;
        }
    }
    return std::nullopt;
}

std::string table_name(const comp_unit& unit, int file)
{
    return file >= 0 && unit.lines && static_cast<size_t>(file) < unit.lines->names.size() ? unit.lines->names[file]
                                                                                           : std::string();
}

const char* abstract_instance_name(comp_unit& unit, const attribute_value& reference, int depth);

// Reads the attributes of the entry at AT into VALUES; false on an error.
bool read_entry_at(comp_unit& unit, size_t at, size_t end, const abbreviation*& found,
                   std::vector<attribute_value>& values, size_t& next)
{
    debug_state& state = *unit.owner;
    // END bounds what may be read: the unit's end in a scan, the end of all information for a
    // reference that may lead outside the unit.
    byte_cursor in(std::span<const byte>(state.info).first(end), order_of(state));
    in.seek(at);
    const uint32_t code = static_cast<uint32_t>(in.uleb128());
    found = nullptr;
    values.clear();
    // Code 0 is a null entry, which closes a list of children. It leaves FOUND null and is no
    // error.
    if (code != 0) {
        const auto abbrev = unit.abbrevs.find(code);
        if (abbrev == unit.abbrevs.end())
            return report("Dwarf Error: Could not find abbrev number %u.", code);
        found = &abbrev->second;
        for (const attribute_spec& spec : found->attributes) {
            if (!read_attribute(unit, spec, in, values.emplace_back()))
                return false;
        }
    }
    next = in.offset();
    return in.ok() || dwarf_error();
}

const char* abstract_instance_name(comp_unit& unit, const attribute_value& reference, int depth)
{
    debug_state& state = *unit.owner;
    // References can form a loop in damaged data, and the depth limit ends it with no name.
    if (depth > 16)
        return nullptr;
    // DW_FORM_ref_addr counts from the start of the section, the other forms from the unit's
    // header. For a section at 0x400 and a unit at 0x500, a value of 0x20 means 0x420 or 0x520.
    const uint64_t target =
        reference.form == DW_FORM_ref_addr ? unit.section_start + reference.number : unit.header + reference.number;
    if (target >= state.info.size())
        return nullptr;
    const abbreviation* abbrev = nullptr;
    std::vector<attribute_value> values;
    size_t next = 0;
    if (!read_entry_at(unit, target, state.info.size(), abbrev, values, next) || !abbrev)
        return nullptr;
    const char* name = nullptr;
    for (const attribute_value& value : values) {
        switch (value.name) {
        case DW_AT_name:
            // A linkage name beats the plain one in either order: it overwrites NAME, while
            // DW_AT_name fills only an empty one.
            if (!name)
                name = value.string;
            break;
        case DW_AT_linkage_name:
        case DW_AT_MIPS_linkage_name: name = value.string; break;
        case DW_AT_specification:
            if (const char* specified = abstract_instance_name(unit, value, depth + 1))
                name = specified;
            break;
        default: break;
        }
    }
    return name;
}

bool scan_unit_for_symbols(comp_unit& unit, const line_header& header)
{
    debug_state& state = *unit.owner;
    // One slot for each open level of children, holding the function of the latest entry at that
    // level, or null when that entry is no function. A null entry closes its level, and the scan
    // ends when the outermost one closes.
    std::vector<function_record*> stack(1, nullptr);
    size_t at = unit.first_child;
    std::vector<attribute_value> values;
    while (at < unit.end) {
        const abbreviation* abbrev = nullptr;
        size_t next = at;
        if (!read_entry_at(unit, at, unit.end, abbrev, values, next))
            return false;
        if (next <= at)
            break;
        at = next;
        if (!abbrev) {
            stack.pop_back();
            if (stack.empty())
                break;
            continue;
        }
        function_record* function = nullptr;
        variable_record* variable = nullptr;
        if (abbrev->tag == DW_TAG_subprogram || abbrev->tag == DW_TAG_entry_point ||
            abbrev->tag == DW_TAG_inlined_subroutine) {
            // Adding at the front leaves references to older records valid, which CALLER and the
            // stack rely on.
            function = &unit.functions.emplace_front();
            function->tag = abbrev->tag;
            if (abbrev->tag == DW_TAG_inlined_subroutine)
                for (size_t i = stack.size(); i-- > 0;)
                    if (stack[i]) {
                        function->caller = stack[i];
                        break;
                    }
        } else if (abbrev->tag == DW_TAG_variable) {
            variable = &unit.variables.emplace_front();
            variable->tag = abbrev->tag;
        }

        ruk_vma low = 0, high = 0;
        bool high_relative = false;
        for (const attribute_value& value : values) {
            if (function) {
                switch (value.name) {
                case DW_AT_name:
                    if (!function->name)
                        function->name = value.string;
                    break;
                case DW_AT_linkage_name:
                case DW_AT_MIPS_linkage_name: function->name = value.string; break;
                case DW_AT_abstract_origin:
                // The entry referred to holds the name, as for an inlined copy or a definition
                // outside its class.
                case DW_AT_specification: function->name = abstract_instance_name(unit, value, 0); break;
                case DW_AT_low_pc: low = static_cast<ruk_vma>(value.number); break;
                case DW_AT_high_pc:
                    high = static_cast<ruk_vma>(value.number);
                    // From DWARF 4 on the high end may be a constant, which is then a length and
                    // not an address. It is added to the low end after the loop, because the
                    // attributes may come in either order.
                    high_relative = value.form != DW_FORM_addr;
                    break;
                case DW_AT_ranges: read_ranges(unit, value.number, function->ranges); break;
                case DW_AT_decl_file: function->file = full_file_name(header, unit.comp_dir, value.number); break;
                case DW_AT_decl_line: function->line = static_cast<uint32_t>(value.number); break;
                case DW_AT_call_file: function->call_file = full_file_name(header, unit.comp_dir, value.number); break;
                case DW_AT_call_line: function->call_line = static_cast<uint32_t>(value.number); break;
                default: break;
                }
            } else if (variable) {
                switch (value.name) {
                case DW_AT_name: variable->name = value.string; break;
                case DW_AT_decl_file: variable->file = full_file_name(header, unit.comp_dir, value.number); break;
                case DW_AT_decl_line: variable->line = static_cast<uint32_t>(value.number); break;
                case DW_AT_external:
                    if (value.number != 0)
                        variable->on_stack = false;
                    break;
                case DW_AT_location:
                    // A location that starts with DW_OP_addr is a fixed place. The address is
                    // taken only when the operation is the whole expression, 1 + 4 = 5 bytes for
                    // 4-byte addresses.
                    if (!value.block.empty() && value.block[0] == DW_OP_addr) {
                        variable->on_stack = false;
                        if (value.block.size() == size_t{unit.address_size} + 1) {
                            byte_cursor in(value.block.subspan(1), order_of(state));
                            variable->address = read_address(unit, in);
                        }
                    }
                    break;
                default: break;
                }
            }
        }
        if (function) {
            if (high_relative)
                high += low;
            if (high != 0)
                function->ranges.add(low, high);
        }
        stack.back() = function;
        if (abbrev->has_children) {
            if (stack.size() >= max_scan_depth)
                return report("Dwarf Error: Could not find abbrev number %u.", 0u);
            stack.push_back(nullptr);
        }
    }
    return true;
}

bool prepare_unit(comp_unit& unit)
{
    if (unit.prepared)
        return !unit.error;
    unit.prepared = true;
    line_header header;
    // The line program comes first because the scan needs its file table for declaration files. A
    // unit without a line program counts as an error, so its functions are not looked for either.
    unit.error = !unit.has_line_program || !decode_line_program(unit, header) ||
                 (unit.first_child < unit.end && !scan_unit_for_symbols(unit, header));
    if (unit.error && !unit.has_line_program)
        ruk_set_error(ruk_error_type::bad_value);
    return !unit.error;
}

// The function of smallest range that holds the address.
template <typename Accept>
function_record* best_function(std::deque<function_record>& functions, ruk_vma address, Accept accept)
{
    function_record* best = nullptr;
    for (function_record& function : functions) {
        const std::optional<ruk_vma> length = function.ranges.containing(address);
        // The strict comparison keeps the earlier record of the deque on a tie. With the newest
        // first, that is the one later in the section, which favours a nested function over one
        // around it with the same range.
        if (length && accept(function) && (!best || *length < best->ranges.first_length()))
            best = &function;
    }
    return best;
}

ruk_line_result nearest_line_in(comp_unit& unit, ruk_vma address)
{
    if (!prepare_unit(unit))
        return std::nullopt;
    ruk_source_position position;
    bool found = false;
    // The function and the line are looked up apart, so an answer may hold either one alone.
    if (function_record* function = best_function(unit.functions, address, [](auto&) { return true; })) {
        if (function->tag == DW_TAG_inlined_subroutine)
            unit.owner->inliner = function;
        position.function_name = function->name ? function->name : "";
        found = true;
    }
    if (unit.lines)
        if (const auto line = lookup_line(*unit.lines, address)) {
            position.file_name = table_name(unit, line->first);
            position.line = line->second;
            found = true;
        }
    return found ? ruk_line_result(position) : std::nullopt;
}

bool section_matches(const ruk_section* remembered, const ruk_symbol* symbol)
{
    // A record not yet tied to a section fits any symbol. Once matched, it answers only for
    // symbols of that section.
    return !remembered || remembered == symbol->section;
}

ruk_line_result symbol_line_in(comp_unit& unit, const ruk_symbol* symbol, ruk_vma address)
{
    if (!prepare_unit(unit))
        return std::nullopt;
    const std::string_view name = symbol->name;
    if (symbol->flags & SYM_FUNCTION) {
        function_record* function = best_function(unit.functions, address, [&](const function_record& each) {
            return each.name && name == each.name && section_matches(each.section, symbol);
        });
        if (!function)
            return std::nullopt;
        function->section = symbol->section;
        return ruk_source_position{.file_name = function->file, .function_name = {}, .line = function->line};
    }
    for (variable_record& variable : unit.variables) {
        // A variable has no range, so it must lie exactly at the symbol's address, and one without
        // a fixed place is passed over.
        if (!variable.on_stack && !variable.file.empty() && variable.name && variable.address == address &&
            name == variable.name && section_matches(variable.section, symbol)) {
            variable.section = symbol->section;
            return ruk_source_position{.file_name = variable.file, .function_name = {}, .line = variable.line};
        }
    }
    return std::nullopt;
}

std::optional<std::vector<byte>> read_info(ruk_file* file, ruk_section* section, ruk_symbol_span symbols)
{
    const auto contents = ruk_simple_get_relocated_section_contents(file, section, symbols);
    if (!contents)
        return std::nullopt;
    return std::vector<byte>(contents->begin(), contents->end());
}

ruk_section* first_info_section(ruk_file* file)
{
    if (const char* own = format_name(file, info_name); own != info_name)
        return own ? ruk_get_section_by_name(file, own) : nullptr;
    if (ruk_section* section = ruk_get_section_by_name(file, info_name))
        return section;
    if (ruk_section* section = ruk_get_section_by_name(file, compressed_info_name))
        return section;
    for (ruk_section* section : file->sections)
        if (std::string_view(section->name).starts_with(linkonce_info_prefix))
            return section;
    return nullptr;
}

bool load_information(debug_state& state, ruk_file* file, ruk_symbol_span symbols)
{
    state.loaded = true;
    state.file = file;
    state.symbols.assign(symbols.begin(), symbols.end());
    ruk_section* first = first_info_section(file);
    if (!first) {
        // The file has no information of its own, so its debug link is followed. From then on
        // STATE.file is the debug file, and the symbols, which belong to the file first asked
        // about, are dropped.
        const std::optional<std::string> path = ruk_follow_debuglink(file, "/usr/local/lib/debug");
        if (!path)
            return false;
        ruk_file_ptr debug = ruk_openr(*path, file->target_defaulted ? "" : file->target_name());
        if (!debug || !ruk_check_format(debug.get(), ruk_format::object) || !(first = first_info_section(debug.get())))
            return false;
        state.separate = std::move(debug);
        state.file = state.separate.get();
        state.symbols.clear();
    }
    bool after_first = false;
    for (ruk_section* section : state.file->sections) {
        // Takes FIRST and the information sections after it, so the joined bytes stand in file
        // order and START can map an offset back to its section.
        if (section != first && !(after_first && is_info_section(section, false)))
            continue;
        after_first = true;
        const size_t start = state.info.size();
        if (section->size != 0) {
            const std::optional<std::vector<byte>> bytes = read_info(state.file, section, state.symbols);
            if (!bytes)
                return false;
            state.info.insert(state.info.end(), bytes->begin(), bytes->end());
        }
        state.info_sections.push_back({section, start});
    }
    return true;
}

bool is_relocatable(const ruk_file* file)
{
    return !(file->flags & (FILE_EXEC_P | FILE_DYNAMIC));
}

// In an unlinked object every section starts at 0, so for the time of a query each gets an address of its own.
class placement_during_query {
public:
    explicit placement_during_query(debug_state& state, ruk_file* file) : state(state)
    {
        if (!is_relocatable(file))
            return;
        // The addresses are worked out once and reused, because ranges decoded in one query must
        // still fit the addresses of the next.
        if (!state.placement_known) {
            state.placement_known = true;
            ruk_vma info_address = 0, address = 0;
            bool first_other = true;
            for (ruk_section* section : file->sections) {
                const uint32_t size = section->rawsize ? section->rawsize : section->size;
                const bool info = is_info_section(section, true);
                // Sections with an address of their own are left alone, so setting 0 at the end
                // restores exactly what was there.
                if (section->vma != 0 || size == 0 || !(section->has(ruk_section::LOAD) || info))
                    continue;
                if (info) {
                    // End to end, as their bytes lie in the information data, whatever alignment they claim.
                    state.placed.emplace_back(section, info_address);
                    info_address += size;
                } else if (first_other) {
                    state.placed.emplace_back(section, 0);
                    address = size;
                    first_other = false;
                } else {
                    const ruk_vma alignment =
                        section->alignment_power < 32 ? ruk_vma{1} << section->alignment_power : 0;
                    // Rounds up to the alignment so that loaded sections do not overlap: after a
                    // first section of 0x25 bytes, one aligned to 16 is placed at 0x30.
                    const ruk_vma placed = alignment > 1 ? (address + alignment - 1) & ~(alignment - 1) : address;
                    state.placed.emplace_back(section, placed);
                    address = placed + size;
                }
            }
        }
        for (auto [section, address] : state.placed)
            section->vma = address;
        active = true;
    }
    // Runs on each way out of a query, so that the sections do not keep the made-up addresses.
    ~placement_during_query()
    {
        if (active)
            for (auto [section, address] : state.placed)
                section->vma = 0;
    }

private:
    debug_state& state;
    bool active = false;
};

// Reads the header of the next unit; null with an error set when it is damaged.
comp_unit* read_next_unit(debug_state& state)
{
    byte_cursor in(state.info, order_of(state));
    in.seek(state.next_unit);
    const size_t start = state.next_unit;
    uint64_t length = in.u32();
    uint8_t offset_size = 4;
    if (length == 0xffffffff) {
        length = in.u64();
        offset_size = 8;
    } else if (length == 0) {
        // A first word of 0 is taken as a 64-bit form whose length follows in 4 bytes.
        length = in.u32();
        offset_size = 8;
    }
    const size_t header_end = in.offset();
    // An empty unit is stepped over and the scan can go on. A length cut off by the end of the
    // data ends the scan.
    if (length == 0 || !in.ok()) {
        state.next_unit = in.ok() ? header_end : state.info.size();
        return nullptr;
    }
    const uint16_t version = in.u16();
    if (version < 2 || version > 4) {
        report("Dwarf Error: found dwarf version '%u', this reader only handles version 2, 3 and 4 information.",
               version);
        return nullptr;
    }
    const uint64_t abbrev_offset = in.unsigned_of_size(offset_size);
    const uint8_t address_size = in.u8();
    if (address_size > 4) {
        report("Dwarf Error: found address size '%u', this reader can not handle sizes greater than '%u'.",
               address_size, 4u);
        return nullptr;
    }
    if (address_size != 2 && address_size != 4) {
        report("Dwarf Error: found address size '%u', this reader can only handle address sizes '2', '4' and '8'.",
               address_size);
        return nullptr;
    }
    if (!in.ok()) {
        report("Dwarf Error: found dwarf version '%u', this reader only handles version 2, 3 and 4 information.",
               version);
        return nullptr;
    }

    // Built apart and moved into UNITS only at the end, so a damaged unit leaves nothing there. No
    // pointer to it may be kept before the move.
    comp_unit unit;
    unit.owner = &state;
    unit.version = version;
    unit.address_size = address_size;
    unit.offset_size = offset_size;
    unit.header = start;
    unit.end = static_cast<size_t>(std::min<uint64_t>(header_end + length, state.info.size()));
    const size_t current = std::min(state.current_section, state.info_sections.size() - 1);
    // Needed for DW_FORM_ref_addr, whose offsets count from the section and not from the joined
    // bytes.
    unit.section_start = state.info_sections[current].start;
    if (!read_abbreviations(unit, abbrev_offset))
        return nullptr;

    const size_t first_entry = in.offset();
    const abbreviation* abbrev = nullptr;
    std::vector<attribute_value> values;
    size_t next = first_entry;
    {
        byte_cursor peek(std::span<const byte>(state.info).first(unit.end), in.order());
        peek.seek(first_entry);
        const uint32_t code = static_cast<uint32_t>(peek.uleb128());
        if (code == 0) {
            report("Dwarf Error: Bad abbrev number: %u.", code);
            return nullptr;
        }
    }
    if (!read_entry_at(unit, first_entry, unit.end, abbrev, values, next) || !abbrev)
        return nullptr;
    ruk_vma low = 0, high = 0;
    bool high_relative = false;
    for (const attribute_value& value : values) {
        switch (value.name) {
        case DW_AT_name: unit.name = value.string; break;
        case DW_AT_stmt_list:
            unit.has_line_program = true;
            unit.line_offset = value.number;
            break;
        case DW_AT_low_pc:
            low = static_cast<ruk_vma>(value.number);
            if (abbrev->tag == DW_TAG_compile_unit)
                unit.base_address = low;
            break;
        case DW_AT_high_pc:
            high = static_cast<ruk_vma>(value.number);
            high_relative = value.form != DW_FORM_addr;
            break;
        case DW_AT_comp_dir: {
            const char* directory = value.string;
            if (directory) {
                // A directory may carry a host in front, as in host.:/src, which becomes /src.
                // Both the dot before the colon and the slash after it are required, so other
                // names with colons stay whole.
                const char* colon = std::strchr(directory, ':');
                if (colon && colon != directory && colon[-1] == '.' && colon[1] == '/')
                    directory = colon + 1;
            }
            unit.comp_dir = directory;
            break;
        }
        case DW_AT_ranges: read_ranges(unit, value.number, unit.ranges); break;
        default: break;
        }
    }
    if (high_relative)
        high += low;
    if (high != 0)
        unit.ranges.add(low, high);
    unit.first_child = next;

    // The maximum keeps the scan moving forward even when a huge length wraps the sum for the
    // unit's end.
    state.next_unit = std::max(unit.end, header_end);
    while (state.current_section + 1 < state.info_sections.size() &&
           state.next_unit >= state.info_sections[state.current_section + 1].start)
        ++state.current_section;
    return &state.units.emplace_back(std::move(unit));
}

debug_state& debug_state_of(ruk_line_cache& cache)
{
    if (!cache)
        cache = std::make_unique<debug_state>();
    return static_cast<debug_state&>(*cache);
}

// The information is read once, after the sections of an unlinked object have been placed.
bool information_ready(debug_state& state, ruk_file* file, ruk_symbol_span symbols)
{
    if (!state.loaded)
        load_information(state, file, symbols);
    // Loading is tried once, and without a single section each later query ends here.
    return !state.info_sections.empty();
}

ruk_vma address_of(const ruk_section* section, ruk_vma offset)
{
    // A section that has been given a place in an output file answers with its address there.
    if (section->output_section)
        return offset + section->output_section->vma + section->output_offset;
    return offset + section->vma;
}

// Reads further units until one answers.
template <typename Ask>
ruk_line_result ask_unread_units(debug_state& state, ruk_vma address, bool test_ranges, Ask ask)
{
    while (state.next_unit < state.info.size()) {
        const size_t before = state.next_unit;
        comp_unit* unit = read_next_unit(state);
        if (!unit) {
            if (state.next_unit == before)
                return std::nullopt; // damaged: not trusted further
            continue;
        }
        // A unit with no known ranges cannot be ruled out, so it is asked. Decoding it then may
        // add ranges from its line program.
        if (test_ranges && !unit->ranges.ranges.empty() && !unit->ranges.containing(address))
            continue;
        if (ruk_line_result found = ask(*unit))
            return found;
    }
    return std::nullopt;
}

// Asks the cached units, newest first, and then reads further ones until one answers.
template <typename Ask>
ruk_line_result ask_units(debug_state& state, ruk_vma address, bool test_ranges, Ask ask)
{
    for (auto unit = state.units.rbegin(); unit != state.units.rend(); ++unit) {
        if (test_ranges && !unit->ranges.ranges.empty() && !unit->ranges.containing(address))
            continue;
        if (ruk_line_result found = ask(*unit))
            return found;
    }
    return ask_unread_units(state, address, test_ranges, ask);
}

bool enter_into_tables(debug_state& state)
{
    // Only units read since the last call are entered, so each record gets in once.
    for (; state.hashed_units < state.units.size(); ++state.hashed_units) {
        comp_unit& unit = state.units[state.hashed_units];
        if (!prepare_unit(unit))
            return false;
        // Entered oldest first and searched from the back in lookup_in_tables, which gives the
        // same order as the linear search and so the same choice on ties.
        for (auto function = unit.functions.rbegin(); function != unit.functions.rend(); ++function)
            if (function->name)
                state.function_names[function->name].push_back(&*function);
        // The same conditions as in symbol_line_in, so the tables hold only variables that could
        // match.
        for (auto variable = unit.variables.rbegin(); variable != unit.variables.rend(); ++variable)
            if (variable->name && !variable->on_stack && !variable->file.empty())
                state.variable_names[variable->name].push_back(&*variable);
        unit.hashed = true;
    }
    return true;
}

ruk_line_result lookup_in_tables(debug_state& state, const ruk_symbol* symbol, ruk_vma address)
{
    const std::string_view name = symbol->name;
    if (symbol->flags & SYM_FUNCTION) {
        const auto found = state.function_names.find(name);
        if (found == state.function_names.end())
            return std::nullopt;
        function_record* best = nullptr;
        for (auto each = found->second.rbegin(); each != found->second.rend(); ++each) {
            const std::optional<ruk_vma> length = (*each)->ranges.containing(address);
            if (length && section_matches((*each)->section, symbol) && (!best || *length < best->ranges.first_length()))
                best = *each;
        }
        if (!best)
            return std::nullopt;
        best->section = symbol->section;
        return ruk_source_position{.file_name = best->file, .function_name = {}, .line = best->line};
    }
    const auto found = state.variable_names.find(name);
    if (found == state.variable_names.end())
        return std::nullopt;
    for (auto each = found->second.rbegin(); each != found->second.rend(); ++each) {
        if ((*each)->address == address && section_matches((*each)->section, symbol)) {
            (*each)->section = symbol->section;
            return ruk_source_position{.file_name = (*each)->file, .function_name = {}, .line = (*each)->line};
        }
    }
    return std::nullopt;
}

} // namespace

ruk_line_result ruk_dwarf2_find_nearest_line(ruk_file* file, ruk_section* section, ruk_symbol_span symbols,
                                             ruk_vma offset, ruk_line_cache& cache)
{
    debug_state* state = &debug_state_of(cache);
    // The contents are relocated as they are read, so the made-up addresses must stand by then.
    // The object puts them back when the query returns.
    placement_during_query placement(*state, file);
    if (!information_ready(*state, file, symbols))
        return std::nullopt;
    // Cleared so that a query that finds no inlined code leaves no chain from an earlier one.
    state->inliner = nullptr;
    const ruk_vma address = address_of(section, offset);
    return ask_units(*state, address, true, [&](comp_unit& unit) { return nearest_line_in(unit, address); });
}

ruk_line_result ruk_dwarf2_find_line(ruk_file* file, ruk_symbol_span symbols, const ruk_symbol* symbol,
                                     ruk_line_cache& cache)
{
    debug_state* state = &debug_state_of(cache);
    if (!symbol->section)
        return std::nullopt;
    placement_during_query placement(*state, file);
    if (!information_ready(*state, file, symbols))
        return std::nullopt;
    const ruk_vma address = address_of(symbol->section, symbol->value);

    if (++state->symbol_queries > hash_table_threshold && state->hash_state == debug_state::hashing::undecided)
        state->hash_state = debug_state::hashing::on;
    // Variables lie outside the code ranges of their unit, so only functions are tested against
    // those ranges.
    const bool function = symbol->flags & SYM_FUNCTION;
    const auto ask = [&](comp_unit& unit) { return symbol_line_in(unit, symbol, address); };
    if (state->hash_state == debug_state::hashing::on) {
        // The tables stand for the units read so far; those not read yet are still to be searched.
        if (enter_into_tables(*state)) {
            if (ruk_line_result found = lookup_in_tables(*state, symbol, address))
                return found;
            return ask_unread_units(*state, address, function, ask);
        }
        // A unit that fails to decode turns the tables off, and the linear search goes on past
        // that unit.
        state->hash_state = debug_state::hashing::off;
    }
    return ask_units(*state, address, function, ask);
}

ruk_line_result ruk_dwarf2_find_inliner_info(ruk_file*, ruk_line_cache& cache)
{
    debug_state* state = static_cast<debug_state*>(cache.get());
    if (!state || !state->inliner || state->inliner->tag != DW_TAG_inlined_subroutine)
        return std::nullopt;
    const function_record* inlined = state->inliner;
    state->inliner = inlined->caller;
    return ruk_source_position{.file_name = inlined->call_file,
                               .function_name = inlined->caller && inlined->caller->name ? inlined->caller->name : "",
                               .line = inlined->call_line};
}

} // namespace kiv

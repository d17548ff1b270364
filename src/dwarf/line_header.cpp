// Reading the header of a line-number program, and naming the files that it lists.
#include "dwarf/line_header.h"

#include "common/paths.h"
#include "dwarf/diagnostics.h"
#include "dwarf/die.h"
#include "dwarf/per_objfile.h"
#include "utility/file_name.h"
#include "utility/text.h"

namespace kiv {
namespace {

constexpr unsigned newest_version = 4;

// The fields are read in the order they stand in the header. Before version 4 there is no
// operations field, so the count keeps its default of 1.
void read_machine_parameters(line_program_header& header, byte_cursor& in, unsigned version)
{
    header.minimum_instruction_length = in.u8();
    if (version >= 4) {
        header.maximum_operations = in.u8();
        // The line machine divides by this count whenever it isn't 1, so a zero must not get
        // through.
        if (header.maximum_operations == 0) {
            complaint("invalid maximum_ops_per_instruction in `.debug_line' section");
            header.maximum_operations = 1;
        }
    }
    header.default_is_stmt = in.u8() != 0;
    header.line_base = in.s8();
    header.line_range = in.u8();
    header.opcode_base = in.u8();
    // Opcodes count from 1, so a base of 13 is followed by 12 lengths. Raising a base of 0 to 1
    // keeps the subtraction from wrapping round.
    header.standard_opcode_lengths = in.bytes(std::max(header.opcode_base, 1u) - 1);
}

void read_file_tables(line_program_header& header, byte_cursor& in)
{
    // An empty string ends each table. No fields follow it, so the loop must stop before reading
    // an entry's numbers.
    for (std::string_view directory; !(directory = in.string()).empty();)
        header.include_directories.push_back(directory);
    for (std::string_view name; !(name = in.string()).empty();)
        add_line_file_entry(header, name, in);
}

} // namespace

std::optional<line_program_header> read_line_program_header(const die_record* top)
{
    const attribute* offset = die_own_attribute(top, DW_AT_stmt_list);
    if (!offset)
        return std::nullopt;

    const dwarf_loaded_unit& unit = *top->unit;
    // Only a type unit in a split file takes its table from that file; other split units use the
    // main file's section.
    const bool is_split = unit.split_unit && unit.per_cu.is_debug_types;
    dwarf2_section_info& section = is_split ? unit.split_unit->file->line : unit.dwarf.line;
    if (unit.dwarf.read(section).empty()) {
        complaint("missing .debug_line%s section", is_split ? ".dwo" : "");
        return std::nullopt;
    }

    byte_cursor in = section.cursor();
    in.seek(offset->number());
    const initial_length length = read_initial_length(in);
    if (in.ok() && length.field_size != unit.header.initial_length_size)
        complaint("intermixed 32-bit and 64-bit DWARF sections");
    if (in.at_end() || !in.has(length.length)) {
        complaint("statement list doesn't fit in .debug_line section");
        return std::nullopt;
    }
    // The length counts from just after its own field. With a four-byte field at 0x40 holding
    // 0x30, `start` is 0x44 and the cursor is cut at 0x74. Cutting from the section's beginning
    // keeps offsets relative to the section.
    const std::size_t start = in.offset();
    in = section.cursor().take(start + length.length);
    in.seek(start);

    const unsigned version = in.u16();
    if (version > newest_version) {
        complaint("unsupported version %d in .debug_line section", version);
        return std::nullopt;
    }
    in.skip(length.offset_width()); // the length of the header: we find its end by reading it

    line_program_header header;
    read_machine_parameters(header, in, version);
    read_file_tables(header, in);
    // The header is still returned, with whatever was read of its tables.
    if (!in.ok())
        complaint("line number info header doesn't fit in `.debug_line' section");
    header.program = in;
    return header;
}

// Also serves DW_LNE_define_file while a program runs. Entries are only appended, so file numbers
// already in use stay valid.
void add_line_file_entry(line_program_header& header, std::string_view name, byte_cursor& in)
{
    header.files.push_back({.name = name, .directory_index = in.uleb128()});
    in.uleb128(); // the time of modification
    in.uleb128(); // the length
}

std::string join_file_name(std::string_view directory, std::string_view name)
{
    if (directory.empty() || is_absolute_path(name))
        return std::string(name);
    return std::string(directory).append("/").append(name);
}

std::string line_file_full_name(std::uint64_t number, const line_program_header& header, std::string_view comp_dir)
{
    if (!header.has_file(number)) {
        complaint("bad file number in macro information (%d)", number);
        return string_printf("<bad macro file number %d>", number);
    }
    const line_file_entry& file = header.files[number - 1];
    // Index 0 means the compilation directory, and index 2 is `include_directories[1]`. A relative
    // listed directory is not joined to `comp_dir`, so the result may be relative.
    return join_file_name(file.directory_index ? header.directory_of(file) : comp_dir, file.name);
}

file_and_directory unit_file_and_directory(const die_record* top)
{
    const char* name = die_string(top, DW_AT_name);
    std::string directory(text_or_empty(die_string(top, DW_AT_comp_dir)));
    if (directory.empty() && name && is_absolute_path(name))
        directory = directory_part_copy(name).value_or("");

    // Some compilers put the name of their machine in front: "host.:/path".
    const std::size_t colon = directory.find(':');
    // In "host.:/path" the colon is at 5, so six characters go and "/path" remains. "C:/src" has
    // no dot before its colon and is kept.
    if (colon != std::string::npos && colon > 0 && directory[colon - 1] == '.' && char_at(directory, colon + 1) == '/')
        directory.erase(0, colon + 1);
    return {name ? name : "<unknown>", std::move(directory)};
}

} // namespace kiv

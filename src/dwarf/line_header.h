// The header of a line-number program, with its table of source files.
#pragma once

#include "dwarf/unit.h"

namespace kiv {

struct line_file_entry {
    std::string_view name;
    std::uint64_t directory_index = 0; // from 1; 0 is the directory of the compilation
    bool included = false;             // some row of the program is in this file
    kiv::symtab* symtab = nullptr;     // null for the unit's primary file
};

// Its texts point into the section.
struct line_program_header {
    unsigned minimum_instruction_length = 0;
    unsigned maximum_operations = 1; // per instruction
    bool default_is_stmt = false;
    int line_base = 0;
    unsigned line_range = 0;
    unsigned opcode_base = 0;
    std::span<const byte> standard_opcode_lengths; // the operand counts of opcodes 1, 2, ...
    std::vector<std::string_view> include_directories;
    std::vector<line_file_entry> files;
    byte_cursor program; // its offsets are section offsets

    bool has_file(std::uint64_t number) const { return number >= 1 && number <= files.size(); }

    // The operand count of a standard opcode below the opcode base. A header cut short before its lengths has none
    // to give, and its program is empty; an opcode without a length is then taken to have no operands.
    std::uint8_t standard_opcode_operands(unsigned opcode) const
    {
        return opcode - 1 < standard_opcode_lengths.size() ? standard_opcode_lengths[opcode - 1] : 0;
    }

    // Empty when the entry names none.
    std::string_view directory_of(const line_file_entry& file) const
    {
        return file.directory_index - 1 < include_directories.size() ? include_directories[file.directory_index - 1]
                                                                     : std::string_view();
    }
};

// The header that the top DIE of a unit names; none if it names none, or after a complaint.
std::optional<line_program_header> read_line_program_header(const die_record* top);

// Reads what follows the name in a file entry.
void add_line_file_entry(line_program_header& header, std::string_view name, byte_cursor& in);

// A name that is absolute, or has no directory to go with it, stands as it is.
std::string join_file_name(std::string_view directory, std::string_view name);

std::string line_file_full_name(std::uint64_t number, const line_program_header& header, std::string_view comp_dir);

struct file_and_directory {
    std::string_view name;
    std::string directory; // empty when unknown
};

// The unit's primary source file, and where it was compiled.
file_and_directory unit_file_and_directory(const die_record* top);

} // namespace kiv

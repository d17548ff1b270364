// Reads a symtab's source file by line number.
#pragma once

#include "symtab/source_path.h"
#include "utility/function_ref.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace kiv {

// The memory that reading a source file takes does not grow with the file: it is read through a window of fixed
// size, and its table of lines holds only every `source_line_table::stride`th start.
class source_reader {
public:
    // Builds the symtab's table of lines if it has none.
    source_reader(symtab* table, found_file file);

    int line_count() const;
    // Where the line starts in the file; 1 <= number <= line_count().
    std::uint64_t line_start(int number);
    // Hands the line over in pieces, the last with its line end if it has one; false when nothing is left of it, as
    // when the file has shrunk. A piece ends in a carriage return only where the line does.
    bool read_line(int number, function_ref<void(std::string_view)> take);
    // The whole line, for a search; empty past the end of the file.
    std::string line(int number);

private:
    void find_source_lines();
    std::string_view bytes_from(std::uint64_t offset, std::size_t least = 1);

    symtab* table_;
    found_file file_;
    std::uint64_t file_size_ = 0;
    std::string window_; // the part of the file that was read last
    std::uint64_t window_start_ = 0;
    // Where the line after the one read last begins, so that a listing goes on from there.
    int next_line_ = 0;
    std::uint64_t next_start_ = 0;
};

} // namespace kiv

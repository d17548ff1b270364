// Reads a symtab's source file by line number.
#pragma once

#include "symtab/source_path.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace kiv {

class source_reader {
public:
    // Builds the symtab's table of line starts if it has none.
    source_reader(symtab* table, found_file file);

    int line_count() const;
    // With its line end, if it has one; empty past the end of the file. The view lasts until the next call.
    std::string_view line(int number);

private:
    void find_source_lines();
    void fill_window(std::size_t start, std::size_t least_size);

    symtab* table_;
    found_file file_;
    std::size_t file_size_ = 0;
    std::string window_; // the part of the file that was read last
    std::size_t window_start_ = 0;
};

} // namespace kiv

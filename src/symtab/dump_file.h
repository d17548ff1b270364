// The arguments of the maintenance commands that dump symbols: an output file and, optionally, what to select.
#pragma once

#include "ui/ui_file.h"

#include <memory>
#include <string>
#include <string_view>

namespace kiv {

struct dump_request {
    std::unique_ptr<replacing_file> stream;
    std::string name;     // of the file
    std::string selected; // empty for everything

    // Opens the file, or raises "NAME: the system's words.".
    void open();
    // Puts the finished file in place, or raises "NAME: the system's words." and leaves the name as it was.
    void finish();
};

// The arguments alone, for a dump that checks what it selects before it opens the file, which a FIFO's reader would
// otherwise be given, empty, for an error. `usage` is the error for no arguments.
dump_request parse_dump_arguments(std::string_view args, std::string_view usage);

// The arguments, and the file opened.
dump_request open_dump_file(std::string_view args, std::string_view usage);

} // namespace kiv

// The arguments of the maintenance commands that dump symbols: an output file and, optionally, what to select.
#pragma once

#include "ui/ui_file.h"

#include <memory>
#include <string>
#include <string_view>

namespace kiv {

struct dump_request {
    std::unique_ptr<ui_file> stream;
    std::string selected; // empty for everything
};

// `usage` is the error for no arguments.
dump_request open_dump_file(std::string_view args, std::string_view usage);

} // namespace kiv

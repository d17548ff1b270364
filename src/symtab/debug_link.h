// Finding the separate debug file that a stripped program names in its ".gnu_debuglink" section.
#pragma once

#include <optional>
#include <string>

namespace kiv {

struct objfile;

std::optional<std::string> find_separate_debug_file_by_debuglink(objfile* file);

} // namespace kiv

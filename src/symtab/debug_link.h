// Finding the separate debug file that a stripped program names in its ".gnu_debuglink" section.
#pragma once

#include <optional>
#include <string>

namespace kiv {

struct objfile;

// The "debug-file-directory" setting: a colon-separated list.
extern std::string debug_file_directory;

std::optional<std::string> find_separate_debug_file_by_debuglink(objfile* file);

} // namespace kiv

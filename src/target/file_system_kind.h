// How the target spells the file names that it reports.
#pragma once

#include <string_view>

namespace kiv {

enum class file_system_kind { automatic, unix_like, dos_based };

// Never `automatic`.
file_system_kind effective_target_file_system_kind();

std::string_view target_file_basename(file_system_kind kind, std::string_view name);

} // namespace kiv

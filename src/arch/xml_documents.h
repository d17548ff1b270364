// The DTDs that are compiled into the debugger. They supply attribute defaults; nothing is validated against them.

#pragma once

#include <optional>
#include <string_view>

namespace kiv {

std::optional<std::string_view> xml_builtin_document(std::string_view file_name);

} // namespace kiv

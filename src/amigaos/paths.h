// Unix paths as AmigaDOS writes them.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace kiv::amigaos {

// "/Work/src/x" is "Work:src/x", and "../x" is "/x". Nothing if the result and its terminator need more than `size`.
std::optional<std::string> Ux2DOS(std::string_view path, std::size_t size);

} // namespace kiv::amigaos

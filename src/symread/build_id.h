// Finding a separate debug file by the identifier that the linker wrote into the program.
#pragma once

#include "utility/byte_order.h"

#include <optional>
#include <span>
#include <string>

namespace kiv {

struct ruk_file;

// Empty when the file is no ELF object, or has none. It lasts as long as the file.
std::span<const byte> read_build_id(ruk_file* file);

// The canonical path of the first file with that identifier below the debug-file directories.
std::optional<std::string> build_id_debug_file(std::span<const byte> build_id);

} // namespace kiv

// Where the remote protocol carries each register.

#pragma once

#include <optional>

namespace kiv {

struct kivarch;

struct remote_register_place {
    int number; // in the protocol
    int offset; // in the data of the "g" and "G" packets
};

// For a raw register; nothing if the protocol does not transfer it.
std::optional<remote_register_place> remote_register_number_and_offset(kivarch* arch, int regnum);

} // namespace kiv

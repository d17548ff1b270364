// Writing blocks of memory of which some may lie in flash, as a download does.
#pragma once

#include "common/basic_types.h"
#include "utility/byte_order.h"
#include "utility/function_ref.h"

#include <span>

namespace kiv {

struct memory_write_request {
    ulongest begin = 0;
    std::span<const byte> data{};
    int baton = -1; // tells the progress function which request a piece belongs to

    ulongest end() const { return begin + data.size(); }
};

// What becomes of the bytes that are erased but not rewritten.
enum class flash_preserve_mode { preserve, discard };

// Gives 0, -1 when ordinary memory could not be written, or the status of a failed read of preserved bytes.
// `progress` is called with 0 before each block and then with the size of each piece written; preserved bytes are
// reported with the baton -1.
int target_write_memory_blocks(std::span<const memory_write_request> requests, flash_preserve_mode mode,
                               function_ref<void(ulongest bytes, int baton)> progress);

} // namespace kiv

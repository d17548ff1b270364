// Loads a PowerPC ELF executable into the address space.
#pragma once

#include "platform/memory.h"
#include "utility/byte_order.h"
#include "utility/function_ref.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace kiv::platform {

struct ElfHandle {
    struct section {
        std::string name;
        std::uint32_t linked_address;
    };

    std::vector<section> sections; // those that occupy memory
    std::uint32_t displacement = 0;
};

// A program in memory. Destroying it unmaps the program.
struct SegList {
    explicit SegList(memory& space) : space(space) {}
    SegList(const SegList&) = delete;
    SegList& operator=(const SegList&) = delete;
    ~SegList();

    memory& space;
    std::vector<address_range> ranges;
    std::uint32_t entry_point = 0;
    ElfHandle elf;
};

// An executable that kept its relocations is moved as a whole; any other goes where it was linked. Answers null, and
// leaves memory as it was, when the image is damaged or there is no room for it.
std::unique_ptr<SegList> load_executable(memory& space, std::span<const byte> image);

// Fills the buffer with the bytes of the file from an offset; false when the file does not have them all.
using image_reader = function_ref<bool(std::uint64_t offset, std::span<byte> buffer)>;
// The same for a file of `size` bytes that is read as the loader comes to its parts, so that what loading does not
// need, such as the debugging information, is never read.
std::unique_ptr<SegList> load_executable(memory& space, std::uint64_t size, image_reader read);

} // namespace kiv::platform

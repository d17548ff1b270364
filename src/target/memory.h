// Access to the program's memory for callers without failure paths: what cannot be done raises the memory error.
#pragma once

#include "common/basic_types.h"
#include "target/transfer.h"
#include "utility/byte_order.h"

#include <optional>
#include <span>
#include <string>

namespace kiv {

struct type;

[[noreturn]] void memory_error(int status, core_addr address);

void read_memory(core_addr address, std::span<byte> buffer);
void read_stack(core_addr address, std::span<byte> buffer);
// Raises the memory error of the first byte of the range that cannot be read, if there is one. It reads a piece at a
// time, so a range too large to be held is tried without room being made for it.
void check_memory_readable(core_addr address, ulongest length, bool in_stack);
longest read_memory_integer(core_addr address, int length, byte_order order);
ulongest read_memory_unsigned_integer(core_addr address, int length, byte_order order);
core_addr read_memory_typed_address(core_addr address, type* pointer_type);

// A NUL-terminated string of fewer than `buffer_length` characters.
std::string read_memory_string(core_addr address, int buffer_length);

void write_memory(core_addr address, std::span<const byte> bytes);
void write_memory_with_notification(core_addr address, std::span<const byte> bytes);
void write_memory_unsigned_integer(core_addr address, int length, byte_order order, ulongest value);
void write_memory_signed_integer(core_addr address, int length, byte_order order, longest value);

} // namespace kiv

// Integers and addresses as the debugged program stores them. The length of a number is that of its span.

#pragma once

#include "common/basic_types.h"
#include "utility/byte_order.h"

#include <optional>
#include <span>

namespace kiv {

struct kivarch;
struct type;

// An error for more than eight bytes.
longest extract_signed_integer(std::span<const byte> bytes, byte_order order);
ulongest extract_unsigned_integer(std::span<const byte> bytes, byte_order order);

// For any length; nothing if the number does not fit in eight bytes.
std::optional<ulongest> extract_long_unsigned_integer(std::span<const byte> bytes, byte_order order);

void store_signed_integer(std::span<byte> bytes, byte_order order, longest number);
void store_unsigned_integer(std::span<byte> bytes, byte_order order, ulongest number);

// The type is a pointer or a reference. These and the four below use the first bytes of the span, as many as the type
// is long.
core_addr extract_typed_address(std::span<const byte> bytes, type* pointer_type);
void store_typed_address(std::span<byte> bytes, type* pointer_type, core_addr address);

core_addr unsigned_pointer_to_address(kivarch* arch, type* pointer_type, std::span<const byte> bytes);
void unsigned_address_to_pointer(kivarch* arch, type* pointer_type, std::span<byte> bytes, core_addr address);

// For an architecture whose short pointers are sign-extended to addresses.
core_addr signed_pointer_to_address(kivarch* arch, type* pointer_type, std::span<const byte> bytes);
void address_to_signed_pointer(kivarch* arch, type* pointer_type, std::span<byte> bytes, core_addr address);

} // namespace kiv

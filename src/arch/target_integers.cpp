/*
 * Converts between host integers and the bytes of the debugged program, for either byte order and
 * for lengths that need not match a host type. The signed functions build on the unsigned ones and
 * add the handling of the sign. Typed addresses go through the architecture of the pointer type,
 * while the signed and unsigned pointer functions are plain conversions that cut the span to the
 * type's length and use the architecture's byte order.
 */
#include "arch/target_integers.h"

#include "arch/kivarch.h"
#include "common/errors.h"
#include "value/type.h"

#include <algorithm>
#include <type_traits>

namespace kiv {

namespace {

constexpr size_t widest_integer = sizeof(longest);

// The bytes of a wide number beyond those that a host integer holds.
template <typename Byte>
std::span<Byte> excess_bytes(std::span<Byte> bytes, byte_order order)
{
    // The excess holds the most significant bytes: for 12 bytes it is the last 4 in little endian
    // and the first 4 in big endian. For 8 bytes or fewer the subtraction gives 0 and the span is
    // empty.
    size_t excess = bytes.size() - std::min(bytes.size(), widest_integer);
    return order == byte_order::little ? bytes.last(excess) : bytes.first(excess);
}

template <typename Byte>
std::span<Byte> pointer_bytes(std::span<Byte> bytes, const type* pointer_type)
{
    // The span may be longer than the pointer, as when it covers a whole register, but never
    // shorter.
    KIV_ASSERT(pointer_type->length <= bytes.size());
    return bytes.first(pointer_type->length);
}

bool is_pointer_or_reference(const type* t)
{
    return t->code() == TYPE_CODE_PTR || t->code() == TYPE_CODE_REF;
}

} // namespace

ulongest extract_unsigned_integer(std::span<const byte> bytes, byte_order order)
{
    if (bytes.size() > widest_integer)
        throw_formatted_error("That operation is not available on integers of more than %d bytes.", widest_integer);
    return load_unsigned(bytes.data(), bytes.size(), order);
}

longest extract_signed_integer(std::span<const byte> bytes, byte_order order)
{
    ulongest number = extract_unsigned_integer(bytes, order);
    // The width in bits tells sign_extend where the sign is: the single byte 0xff is read as 255
    // and becomes -1. No bytes means no sign bit, so that case is answered separately with 0.
    return bytes.empty() ? 0 : sign_extend(number, bytes.size() * 8);
}

std::optional<ulongest> extract_long_unsigned_integer(std::span<const byte> bytes, byte_order order)
{
    std::span<const byte> excess = excess_bytes(bytes, order);
    // Any non-zero byte in the excess means that the value needs more than 64 bits. A 10-byte
    // big-endian number fits if its first two bytes are zero.
    if (std::ranges::any_of(excess, [](byte b) { return b != 0; }))
        return std::nullopt;
    size_t kept = bytes.size() - excess.size();
    // At most 8 bytes are kept, so the length check in extract_unsigned_integer cannot throw here.
    return extract_unsigned_integer(order == byte_order::little ? bytes.first(kept) : bytes.last(kept), order);
}

void store_unsigned_integer(std::span<byte> bytes, byte_order order, ulongest number)
{
    store_unsigned(bytes.data(), bytes.size(), order, number);
}

void store_signed_integer(std::span<byte> bytes, byte_order order, longest number)
{
    store_unsigned_integer(bytes, order, number);
    // Extends the sign over the bytes that a host integer does not reach: -2 stored in 12
    // little-endian bytes gets 0xff in the last 4. This follows the store, which is given the
    // whole span and could otherwise overwrite them.
    if (number < 0)
        std::ranges::fill(excess_bytes(bytes, order), 0xff);
}

core_addr extract_typed_address(std::span<const byte> bytes, type* pointer_type)
{
    if (!is_pointer_or_reference(pointer_type))
        KIV_INTERNAL_ERROR("extract_typed_address: type is not a pointer or reference");
    return kivarch_pointer_to_address(get_type_arch(pointer_type), pointer_type, bytes);
}

void store_typed_address(std::span<byte> bytes, type* pointer_type, core_addr address)
{
    if (!is_pointer_or_reference(pointer_type))
        KIV_INTERNAL_ERROR("store_typed_address: type is not a pointer or reference");
    kivarch_address_to_pointer(get_type_arch(pointer_type), pointer_type, bytes, address);
}

core_addr unsigned_pointer_to_address(kivarch* arch, type* pointer_type, std::span<const byte> bytes)
{
    return extract_unsigned_integer(pointer_bytes(bytes, pointer_type), kivarch_byte_order(arch));
}

void unsigned_address_to_pointer(kivarch* arch, type* pointer_type, std::span<byte> bytes, core_addr address)
{
    store_unsigned_integer(pointer_bytes(bytes, pointer_type), kivarch_byte_order(arch), address);
}

core_addr signed_pointer_to_address(kivarch* arch, type* pointer_type, std::span<const byte> bytes)
{
    // The signed result converts to an unsigned address. With a 64-bit core_addr, the 4-byte
    // pointer 0x80000000 becomes 0xffffffff80000000, where unsigned_pointer_to_address gives
    // 0x80000000.
    return extract_signed_integer(pointer_bytes(bytes, pointer_type), kivarch_byte_order(arch));
}

void address_to_signed_pointer(kivarch* arch, type* pointer_type, std::span<byte> bytes, core_addr address)
{
    // A pointer longer than an address takes the address's sign.
    store_signed_integer(pointer_bytes(bytes, pointer_type), kivarch_byte_order(arch),
                         static_cast<std::make_signed_t<core_addr>>(address));
}

} // namespace kiv

// Numbers out of target bytes and values, and back.

#include "value/scalars.h"

#include "arch/kivarch.h"
#include "arch/target_integers.h"
#include "common/errors.h"
#include "utility/float_format.h"
#include "value/arrays.h"
#include "value/decimal_float.h"
#include "value/memory.h"
#include "value/target_float.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace kiv {

namespace {

// The bytes that hold a bit-field, and where each of its bits lies in them. A packed field can span nine bytes, so
// it is taken bit by bit rather than as one word.
class bitfield_layout {
public:
    // The count covers each byte the field touches: bit position 7 with 64 bits gives (7 + 64 + 7)
    // / 8 = 9.
    bitfield_layout(const type* t, int bitpos, int bitsize)
        : first_byte(bitpos / 8), byte_count((bitpos % 8 + bitsize + 7) / 8), order_(type_byte_order(t))
    {
        if (bitpos < 0 || bitsize < 0 || bitsize > 64)
            throw_formatted_error("Can't handle bitfields which don't fit in a %d bit word.", 64);
        // `shift_` is the distance of the field's lowest bit from the lowest bit of these bytes
        // taken as one number. Where bits are numbered from the top, a 4-bit field at position 3
        // of one byte gives 8 - 3 - 4 = 1; otherwise it is 3.
        shift_ = kivarch_bits_big_endian(get_type_arch(t)) ? byte_count * 8 - bitpos % 8 - bitsize : bitpos % 8;
    }

    // Bit 0 is the field's least significant.
    int byte_of(int bit) const
    {
        // Counts bytes from the least significant, which big-endian order stores last. With a
        // shift of 6 in two bytes, bit 2 has significance 1, so it lies in byte 1 on a
        // little-endian target and byte 0 on a big-endian one.
        int significance = (shift_ + bit) / 8;
        return order_ == byte_order::big ? byte_count - 1 - significance : significance;
    }
    // The remainder is taken before the shift, so the mask is one bit within the byte that byte_of
    // names.
    byte mask_of(int bit) const { return 1 << (shift_ + bit) % 8; }

    const int first_byte;
    const int byte_count;

private:
    byte_order order_;
    int shift_;
};

// Looks at the type code as it stands, so callers resolve typedefs first. Member pointers count as
// integers here, not as addresses.
bool is_stored_as_integer(const type* t)
{
    switch (t->code()) {
    case TYPE_CODE_INT:
    case TYPE_CODE_CHAR:
    case TYPE_CODE_ENUM:
    case TYPE_CODE_FLAGS:
    case TYPE_CODE_BOOL:
    case TYPE_CODE_RANGE:
    case TYPE_CODE_MEMBERPTR: return true;
    default: return false;
    }
}

bool is_stored_as_address(const type* t)
{
    return t->code() == TYPE_CODE_PTR || t->code() == TYPE_CODE_REF;
}

} // namespace

longest truncate_to_longest(double number)
{
    if (std::isnan(number))
        return 0;
    // Converting a double that is out of range is undefined, so it is clamped first. The bound is
    // 2^63 because the largest longest, 2^63 - 1, has no exact double. 1e30 gives the maximum and
    // -2.7 gives -2.
    if (number >= 0x1p63)
        return std::numeric_limits<longest>::max();
    return number <= -0x1p63 ? std::numeric_limits<longest>::min() : static_cast<longest>(number);
}

int longest_to_int(longest number)
{
    if (!std::in_range<int>(number))
        throw_formatted_error("Value out of range.");
    return static_cast<int>(number);
}

longest unpack_long(type* t, std::span<const byte> bytes)
{
    t = check_typedef(t);
    bytes = contents_part(bytes, 0, t->length);
    // An unsigned 64-bit number above the signed maximum comes back negative with the same bits,
    // so a caller that cares must cast it back, as unpack_double does. Four bytes of ff give
    // 4294967295 when unsigned and -1 when signed.
    if (is_stored_as_integer(t))
        return t->is_unsigned() ? static_cast<longest>(extract_unsigned_integer(bytes, type_byte_order(t)))
                                : extract_signed_integer(bytes, type_byte_order(t));
    if (is_stored_as_address(t))
        return extract_typed_address(bytes, t);
    if (t->code() == TYPE_CODE_FLT)
        return truncate_to_longest(extract_typed_float(bytes, t));
    if (t->code() == TYPE_CODE_DECFLOAT)
        return truncate_to_longest(decimal_to_host_double({bytes, type_byte_order(t)}));
    throw_formatted_error("Value can't be converted to integer.");
}

core_addr unpack_pointer(type* t, std::span<const byte> bytes)
{
    return static_cast<core_addr>(unpack_long(t, bytes));
}

// An empty result means that a binary float holds no valid number. A type that can't be converted
// at all throws from unpack_long instead.
std::optional<double> unpack_double(type* t, std::span<const byte> bytes)
{
    t = check_typedef(t);
    bytes = contents_part(bytes, 0, t->length);
    if (t->code() == TYPE_CODE_FLT) {
        if (!float_format_is_valid(floatformat_from_type(t), bytes))
            return std::nullopt;
        return extract_typed_float(bytes, t);
    }
    if (t->code() == TYPE_CODE_DECFLOAT)
        return decimal_to_host_double({bytes, type_byte_order(t)});
    longest number = unpack_long(t, bytes);
    // Goes through ulongest so that eight bytes of ff in an unsigned type become about 1.8e19 and
    // not -1.
    return t->is_unsigned() ? static_cast<double>(static_cast<ulongest>(number)) : static_cast<double>(number);
}

longest value_as_long(value* v)
{
    v = coerce_array_or_function(v);
    return unpack_long(value_type(v), value_contents(v));
}

double value_as_double(value* v)
{
    std::optional<double> number = unpack_double(value_type(v), value_contents(v));
    if (!number)
        throw_formatted_error("Invalid floating value found in program.");
    return *number;
}

core_addr value_as_address(value* v)
{
    // For a function the address wanted is where the value itself lives, not something read from
    // its contents.
    if (value_type(v)->code() == TYPE_CODE_FUNC || value_type(v)->code() == TYPE_CODE_METHOD)
        return value_address(v);
    v = coerce_array_or_function(v);
    type* t = check_typedef(value_type(v));
    kivarch* arch = get_type_arch(t);
    // Some architectures have their own way of turning an integer into an address. Pointers and
    // references already hold one and skip this.
    if (!is_stored_as_address(t) && kivarch_integer_to_address_p(arch))
        return kivarch_integer_to_address(arch, t, value_contents(v));
    return unpack_pointer(t, value_contents(v));
}

longest unpack_bits_as_long(type* field_type, std::span<const byte> bytes, int bitpos, int bitsize)
{
    field_type = check_typedef(field_type);
    // A bitsize of 0 marks an ordinary member, which is read whole from the byte it starts in.
    if (bitsize == 0)
        return unpack_long(field_type, contents_part(bytes, bitpos / 8, field_type->length));

    bitfield_layout layout(field_type, bitpos, bitsize);
    bytes = contents_part(bytes, layout.first_byte, layout.byte_count);
    auto bit_at = [&](int bit) { return (bytes[layout.byte_of(bit)] & layout.mask_of(bit)) != 0; };
    // Starting from all ones extends the sign of a negative field as its bits are shifted in from
    // the top. The bits 101 give -3 in a signed type and 5 in an unsigned one. A 64-bit field
    // pushes the starting value out entirely.
    ulongest number = !field_type->is_unsigned() && bit_at(bitsize - 1) ? ~ulongest{0} : 0;
    for (int bit = bitsize - 1; bit >= 0; --bit)
        number = number << 1 | bit_at(bit);
    return static_cast<longest>(number);
}

longest unpack_field_as_long(type* aggregate, std::span<const byte> bytes, int fieldno)
{
    // `bytes` must begin where the aggregate begins, because the member's bit position is counted
    // from there.
    const field& member = aggregate->fields()[fieldno];
    return unpack_bits_as_long(member.type, bytes, member.bitpos(), member.bitsize);
}

bool bit_size_fits_type(type* field_type, std::uint32_t bitsize)
{
    // Multiplied in 64 bits, since a type of 2^29 bytes or more would overflow 32. A type of
    // length 0 sets no upper bound, and a size with its top bit set counts as negative and is
    // refused.
    const std::uint64_t type_bits = std::uint64_t{check_typedef(field_type)->length} * 8;
    return static_cast<std::int32_t>(bitsize) >= 0 && (type_bits == 0 || bitsize <= type_bits);
}

std::optional<longest> unpack_value_bits_as_long(type* field_type, const value* whole, int offset, int bitpos,
                                                 int bitsize)
{
    if (!bit_size_fits_type(field_type, static_cast<std::uint32_t>(bitsize)))
        return std::nullopt;
    // Move whole bytes into the offset so that only the bytes in use are checked. Position 35 with
    // 6 bits becomes 4 bytes further on, position 3 and a length of 2.
    offset += bitpos / 8;
    bitpos %= 8;
    int length = bitsize ? (bitpos + bitsize + 7) / 8 : check_typedef(field_type)->length;
    // Must come before the contents are used. The caller gets the same empty result for
    // unavailable bytes as for a size that doesn't fit the type.
    if (!value_bytes_available(whole, offset, length))
        return std::nullopt;
    return unpack_bits_as_long(field_type, contents_part(value_contents_for_printing_const(whole), offset, length),
                               bitpos, bitsize);
}

std::optional<longest> unpack_value_field_as_long(type* aggregate, const value* whole, int offset, int fieldno)
{
    const field& member = aggregate->fields()[fieldno];
    return unpack_value_bits_as_long(member.type, whole, offset, member.bitpos(), member.bitsize);
}

// Takes integer and address kinds only; floating types throw, so value_from_longest can't build
// them either.
void pack_long(std::span<byte> bytes, type* t, longest number)
{
    t = check_typedef(t);
    if (is_stored_as_integer(t))
        store_signed_integer(writable_contents_part(bytes, 0, t->length), type_byte_order(t), number);
    else if (is_stored_as_address(t))
        store_typed_address(writable_contents_part(bytes, 0, t->length), t, static_cast<core_addr>(number));
    else
        throw_formatted_error("Unexpected type (%d) encountered for integer constant.", t->code());
}

void store_bitfield(type* t, std::span<byte> bytes, longest number, int bitpos, int bitsize)
{
    bitfield_layout layout(t, bitpos, bitsize);
    bytes = writable_contents_part(bytes, layout.first_byte, layout.byte_count);
    // A number fits if it does so either as unsigned or as signed: 3 bits take -4 to 7 without a
    // warning. The 64-bit case is left out because a shift by the full width is undefined.
    if (bitsize < 64 && number >> bitsize != 0 && number >> (bitsize - 1) != -1)
        report_warning("Value does not fit in %d bits.", bitsize);
    for (int bit = 0; bit < bitsize; ++bit) {
        byte& holder = bytes[layout.byte_of(bit)];
        // Touches only the field's own bits, so its neighbours in a shared byte keep their values.
        // After a warning the low bits are stored all the same: 9 in 3 bits becomes 001.
        holder = number >> bit & 1 ? holder | layout.mask_of(bit) : holder & ~layout.mask_of(bit);
    }
}

value* value_from_longest(type* t, longest number)
{
    // The value keeps the type as given, typedef included; pack_long resolves it just for the
    // layout.
    value* v = allocate_value(t);
    pack_long(value_contents_raw(v), t, number);
    return v;
}

value* value_from_ulongest(type* t, ulongest number)
{
    type* resolved = check_typedef(t);
    // Addresses go through store_typed_address, as their stored form may differ from a plain
    // integer's.
    if (is_stored_as_address(resolved))
        return value_from_pointer(t, static_cast<core_addr>(number));
    if (!is_stored_as_integer(resolved))
        throw_formatted_error("Unexpected type (%d) encountered for unsigned integer constant.", resolved->code());
    value* v = allocate_value(t);
    store_unsigned_integer(value_contents_raw(v), type_byte_order(t), number);
    return v;
}

value* value_from_pointer(type* t, core_addr address)
{
    value* v = allocate_value(t);
    store_typed_address(value_contents_raw(v), check_typedef(t), address);
    return v;
}

value* value_from_double(type* t, double number)
{
    type* resolved = check_typedef(t);
    // Only binary floats are built here; value_one makes its decimal from text instead.
    if (resolved->code() != TYPE_CODE_FLT)
        throw_formatted_error("Unexpected type encountered for floating constant.");
    value* v = allocate_value(t);
    store_typed_float(value_contents_raw(v), resolved, number);
    return v;
}

value* value_from_bytes(type* t, std::span<const byte> bytes)
{
    value* v = allocate_value(t);
    std::ranges::copy(contents_part(bytes, 0, t->length), value_contents_raw(v).begin());
    return v;
}

value* value_one(type* t)
{
    type* resolved = check_typedef(t);
    if (resolved->code() == TYPE_CODE_DECFLOAT) {
        value* one = allocate_value(t);
        decimal_from_text(decimal_contents_raw(one), "1");
        return one;
    }
    if (resolved->code() == TYPE_CODE_FLT)
        return value_from_double(t, 1);
    if (is_integral_type(resolved))
        return value_from_longest(t, 1);
    // Each element is built by this same function, so a vector of four ints gives four ones, and
    // an element type that has no 1 throws.
    if (resolved->is_vector())
        return make_vector_value(t, [&](longest) { return value_one(check_typedef(resolved->target_type())); });
    throw_formatted_error("Not a numeric type.");
}

} // namespace kiv

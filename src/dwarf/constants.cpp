// Reading a constant in any of the forms that it may have.
#include "dwarf/constants.h"

#include "dwarf/diagnostics.h"
#include "dwarf/location.h"
#include "dwarf/per_objfile.h"
#include "utility/text.h"
#include "value/type.h"
#include "value/type_lookup.h"

#include <algorithm>

namespace kiv {
namespace {

// A type may claim any length, so there is a limit to what is padded.
constexpr std::size_t longest_padded_constant = 1 << 20;

// Only complains: the caller goes on with the value as it was given.
void check_length(std::string_view name, std::size_t given, std::size_t expected)
{
    if (given != expected)
        complaint("const value length mismatch for '%s', got %d, expected %d", name, given, expected);
}

const dwarf_symbol_location* make_expression(std::span<const byte> bytes, const dwarf_loaded_unit& unit)
{
    return unit.dwarf.pool().make<dwarf_symbol_location>(exprloc_baton{bytes, &unit.per_cu});
}

// Builds a small expression that yields the address itself as the value, not what is stored there.
// For 8-byte addresses it takes 10 bytes: the opcode, bytes 1 to 8 for the address in the
// section's byte order, and the closing opcode.
die_constant address_constant(core_addr address, const dwarf_loaded_unit& unit)
{
    const std::size_t size = unit.header.address_size;
    const std::span<byte> expression = unit.dwarf.pool().make_array<byte>(size + 2);
    expression.front() = DW_OP_addr;
    store_unsigned(&expression[1], size, unit.per_cu.section->cursor().order(), address);
    expression.back() = DW_OP_stack_value;
    return {.computed = make_expression(expression, unit)};
}

die_constant bytes_constant(std::span<const byte> bytes, std::size_t length, const dwarf_loaded_unit& unit)
{
    // Enough bytes are used where they lie, without a copy, so they must outlive the constant; any
    // beyond the type's length are left in place.
    if (bytes.size() >= length)
        return {.bytes = bytes.data()};
    // A type over 1048576 bytes gets an empty expression instead, so that a bogus length does not
    // make the pool allocate that much.
    if (length > longest_padded_constant)
        return {.computed = make_expression({}, unit)};
    const std::span<byte> padded = unit.dwarf.pool().make_array<byte>(length);
    std::ranges::copy(bytes, padded.begin());
    return {.bytes = padded.data()};
}

} // namespace

die_constant dwarf2_const_value_attr(const attribute& given, type* constant_type, std::string_view name,
                                     const dwarf_loaded_unit& unit)
{
    // The fixed-size forms are taken as unsigned: compilers use DW_FORM_sdata for a negative number.
    if (given.is_constant())
        return {.number = given.constant_or(0)};

    const std::size_t length = check_typedef(constant_type)->length;
    if (given.is_address()) {
        // Only the complaint depends on the type's length; the expression is built with the unit's
        // address size.
        check_length(name, unit.header.address_size, length);
        return address_constant(given.address(), unit);
    }
    if (given.is_block()) {
        check_length(name, given.block().size(), length);
        return bytes_constant(given.block(), length, unit);
    }
    // The lengths are not compared here, and a string shorter than its type is padded. The reader
    // stores an empty string as null, hence text_or_empty().
    if (given.is_string())
        return bytes_constant(bytes_of(text_or_empty(given.string())), length, unit);

    complaint("unsupported const value attribute form: '%s'", printable_form(given.form));
    // With neither `computed` nor `bytes` set, this reads as the number 0.
    return {};
}

} // namespace kiv

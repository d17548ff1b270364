// Where the System V conventions return values.

#include "arch/target_integers.h"
#include "common/errors.h"
#include "ppc/abi_support.h"
#include "ppc/calling_convention.h"
#include "symtab/source_position.h"
#include "symtab/symtab.h"
#include "utility/text.h"
#include "value/builtin_types.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/target_float.h"
#include "value/type.h"
#include "value/type_lookup.h"

#include <algorithm>

namespace kiv {

namespace {

// Moves a value between a buffer and the registers that a convention names. With no buffer it does nothing.
// Each operation answers true, so that a rule can say "in registers, like this" in one statement.
class result_mover {
public:
    // The spans are borrowed and either may be empty. One that is not must hold the type's whole
    // length, since offsets into it go unchecked.
    result_mover(kivarch* arch, type* result_type, regcache* registers, std::span<byte> read,
                 std::span<const byte> write)
        : m_arch(arch), m_type(result_type), m_registers(registers), m_read(read), m_write(write)
    {}

    // The value as it is, `each` bytes to a register; what is left for the last one is left-aligned.
    bool in_pieces(int first_regnum, size_t each) const
    {
        for (size_t offset = 0; offset < m_type->length; offset += each)
            move_bytes(first_regnum++, 0, offset, std::min(each, m_type->length - offset));
        return true;
    }

    // The same with the shortfall in the first register, and so ending with the last byte of the last.
    bool right_aligned_in(int first_regnum, size_t each) const
    {
        // The negation wraps, and the remainder is the padding up to a whole register: 2 for a
        // length of 6 with `each` of 4, 0 for a length of 8. This works because `each` is a power
        // of two.
        size_t gap = -size_t{m_type->length} % each;
        // Only the first step is shortened, since the exchange clears the gap. For 6 bytes and
        // `each` of 4, bytes 0 and 1 go to offset 2 of the first register and bytes 2 to 5 fill
        // the second.
        for (size_t offset = 0; offset < m_type->length; offset += each - std::exchange(gap, 0))
            move_bytes(first_regnum++, gap, offset, each - gap);
        return true;
    }

    bool has_buffer() const { return !m_read.empty() || !m_write.empty(); }

    // As numbers of the type, one to a register from f1 or r3 on.
    bool as_numbers(type* number_type) const
    {
        // A zero length would make the division fail. A complex double has 16 / 8 = 2 parts, which
        // go to f1 and f2.
        for (size_t i = 0; number_type->length != 0 && i < m_type->length / number_type->length; i++) {
            if (number_type->code() == TYPE_CODE_FLT)
                move_float(ppc_fpr(1 + i), number_type, i * number_type->length);
            else
                move_integer(ppc_gpr(3 + i), number_type, i * number_type->length);
        }
        return true;
    }

    // The widest takes an even and an odd register.
    bool as_decimal_float() const
    {
        return m_type->length > 8 ? in_pieces(ppc_fpr(2), 8) : right_aligned_in(ppc_fpr(1), 8);
    }

    bool as_opencl_vector() const
    {
        // Four shorts, 8 bytes in all, take r3 to r6, one each, while 32 bytes fill v2 and v3.
        return m_type->length < ppc_vector_size ? as_numbers(vector_element_type(m_type))
                                                : in_pieces(ppc_vr(2), ppc_vector_size);
    }

private:
    void move_bytes(int regnum, size_t register_offset, size_t offset, size_t length) const
    {
        if (!m_read.empty())
            std::copy_n(ppc_read_register(m_registers, regnum).begin() + register_offset, length,
                        m_read.begin() + offset);
        if (!m_write.empty())
            ppc_write_register(m_registers, regnum,
                               right_aligned(m_write.subspan(offset, length), register_offset + length));
    }

    void move_float(int regnum, type* t, size_t offset) const
    {
        // The register holds a double whatever the type is, so a 4-byte float has to be converted
        // both ways, not copied.
        if (!m_read.empty())
            convert_typed_floating(ppc_read_register(m_registers, regnum), arch_builtin_types(m_arch).builtin_double,
                                   m_read.subspan(offset, t->length), t);
        if (!m_write.empty())
            ppc_write_register(m_registers, regnum, double_image(m_arch, t, m_write.subspan(offset, t->length)));
    }

    void move_integer(int regnum, type* t, size_t offset) const
    {
        // Going through a number, not bytes, ties a narrow value to the low end of the register in
        // either byte order.
        if (!m_read.empty())
            store_unsigned_integer(m_read.subspan(offset, t->length), kivarch_byte_order(m_arch),
                                   regcache_cooked_read_unsigned(m_registers, regnum).value);
        if (!m_write.empty())
            regcache_cooked_write_unsigned(m_registers, regnum, unpack_long(t, m_write.subspan(offset, t->length)));
    }

    kivarch* m_arch;
    type* m_type;
    regcache* m_registers;
    std::span<byte> m_read;
    std::span<const byte> m_write;
};

// The ABI puts a small structure in the leading bytes of its registers, but GCC and Clang treat it as an integer.
bool returns_structures_as_integers(value* function)
{
    // Without a function, or a symtab for its address, no producer is known, and the structure is
    // then placed as the ABI says.
    const symtab* unit = function ? find_pc_symtab(find_function_addr(function).address) : nullptr;
    std::string_view producer = text_or_empty(unit ? unit->producer : nullptr);
    return producer.starts_with("GNU ") || producer.find("clang") != std::string_view::npos;
}

// These two answer false for a value that is returned in memory.

bool move_result32(kivarch* arch, type* t, value* function, const result_mover& move)
{
    const ppc_tdep& tdep = get_ppc_tdep(arch);
    bool is_decimal = t->code() == TYPE_CODE_DECFLOAT;
    // Under soft float these types fall through to the general registers: an 8-byte double reaches
    // the last line and takes r3 and r4.
    if (!tdep.soft_float) {
        if (is_float_of_one_register(t))
            return move.as_numbers(t);
        if (is_ibm_long_double(arch, t))
            return move.in_pieces(ppc_fpr(1), 8);
        if (is_decimal)
            return move.as_decimal_float();
    }
    // With hard float both kinds have returned by now, so this serves soft float alone. It must
    // precede the length test below, which would send 16 bytes to memory.
    if (t->length == 16 && (is_decimal || is_ibm_long_double(arch, t)))
        return move.in_pieces(ppc_gpr(3), 4);
    if ((is_integer_like(t) || is_pointer_like(t)) && t->length <= 4)
        return move.as_numbers(t);

    // The OpenCL convention of the function outranks the vector ABI of the architecture. A vector
    // that no case takes is judged by length alone: 8 bytes go to r3 and r4, 16 to memory.
    if (t->is_vector()) {
        if (ppc_opencl_calling_convention_p(function))
            return move.as_opencl_vector();
        if (t->length == ppc_vector_size && tdep.vector_abi == ppc_vector_abi::altivec)
            return move.in_pieces(ppc_vr(2), ppc_vector_size);
        if (t->length == ppc_vector_size && tdep.vector_abi == ppc_vector_abi::generic)
            return move.in_pieces(ppc_gpr(3), 4);
        if (t->length == 8 && tdep.vector_abi == ppc_vector_abi::spe)
            return move.in_pieces(tdep.ppc_ev0_regnum + 3, 8);
    }
    if (t->length > 8)
        return false;
    // Both placements answer true, so the producer is looked up only when there are bytes to move.
    // A 6-byte structure treated as an integer ends with the last byte of r4; otherwise it starts
    // with the first byte of r3.
    if (t->is_struct_or_union() && move.has_buffer() && returns_structures_as_integers(function))
        return move.right_aligned_in(ppc_gpr(3), 4);
    return move.in_pieces(ppc_gpr(3), 4);
}

bool move_result64(kivarch* arch, type* t, value* function, const result_mover& move)
{
    if (t->code() == TYPE_CODE_DECFLOAT)
        return move.as_decimal_float();
    if (is_float_of_one_register(t) || (is_integer_like(t) && t->length <= 8))
        return move.as_numbers(t);
    if (is_pointer_like(t))
        return move.in_pieces(ppc_gpr(3), 8);
    if (t->is_vector() && ppc_opencl_calling_convention_p(function))
        return move.as_opencl_vector();

    // Each array is settled in this block. Five chars take the last five bytes of r3, and an array
    // that is neither so small nor a vector goes to memory.
    if (t->code() == TYPE_CODE_ARRAY) {
        type* element = check_typedef(t->target_type());
        if (t->length <= 8 && element->code() == TYPE_CODE_INT && element->length == 1)
            return move.right_aligned_in(ppc_gpr(3), 8);
        // The move stands last because it has effects: it must not run unless the tests before it
        // hold.
        return t->is_vector() && get_ppc_tdep(arch).vector_abi == ppc_vector_abi::altivec &&
               move.in_pieces(ppc_vr(2), ppc_vector_size);
    }

    // The parts are placed singly, so a complex float of 8 bytes takes f1 and f2, each part
    // widened to a double.
    bool is_complex = t->code() == TYPE_CODE_COMPLEX;
    if (is_complex && (t->length == 8 || t->length == 16))
        return move.as_numbers(check_typedef(t->target_type()));
    // These are copied in 8-byte pieces without conversion: 16 bytes take f1 and f2, 32 take f1 to
    // f4. Whatever else gets here, such as a structure, is answered with false.
    return (is_complex || t->code() == TYPE_CODE_FLT) && (t->length == 16 || t->length == 32) &&
           move.in_pieces(ppc_fpr(1), 8);
}

return_value_convention convention_for(bool in_registers)
{
    return in_registers ? RETURN_VALUE_REGISTER_CONVENTION : RETURN_VALUE_STRUCT_CONVENTION;
}

} // namespace

return_value_convention ppc_sysv_return_value(kivarch* arch, value* function, type* result_type, regcache* registers,
                                              std::span<byte> read, std::span<const byte> write)
{
    // The rules test the type's code and length, so typedefs are resolved first, and the mover
    // gets the same resolved type.
    type* t = check_typedef(result_type);
    return convention_for(move_result32(arch, t, function, {arch, t, registers, read, write}));
}

return_value_convention ppc64_sysv_abi_return_value(kivarch* arch, value* function, type* result_type,
                                                    regcache* registers, std::span<byte> read,
                                                    std::span<const byte> write)
{
    type* t = check_typedef(result_type);
    return convention_for(move_result64(arch, t, function, {arch, t, registers, read, write}));
}

} // namespace kiv

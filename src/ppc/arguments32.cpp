// Passing arguments by the 32-bit System V convention.

#include "common/errors.h"
#include "common/number_format.h"
#include "ppc/abi_support.h"
#include "ppc/calling_convention.h"
#include "target/memory.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_lookup.h"
#include "value/value.h"

#include <algorithm>

namespace kiv {

namespace {

constexpr int word_size = 4;
constexpr int last_gpr = 10;
constexpr int last_fpr = 8;
constexpr int last_vr = 13;

// The back chain, and the word in which the callee saves the link register.
constexpr core_addr link_area_size = 8;

// Tells a callee with a variable argument list that the floating-point registers hold some.
constexpr ulongest cr_has_float_arguments = 0x02000000;

// From the new stack pointer upwards lie the link area, the arguments for which there was no register, and the copies
// of those that are passed by address. Their sizes are found by a first pass that writes nothing.
class argument_placer {
public:
    // Without `registers` it only measures.
    argument_placer(kivarch* arch, bool opencl, regcache* registers, core_addr sp, core_addr argument_space)
        : m_arch(arch), m_tdep(get_ppc_tdep(arch)), m_opencl(opencl), m_registers(registers), m_sp(sp),
          m_copy_offset(link_area_size + argument_space)
    {}

    void place_all(std::span<value* const> args, std::optional<core_addr> struct_address);

    core_addr argument_end() const { return m_argument_offset; }
    core_addr copies_end() const { return m_copy_offset; }
    bool used_float_registers() const { return m_freg > 1; }

private:
    using bytes = std::span<const byte>;

    void place(type* t, bytes contents);
    bool place_in_float_registers(type* t, bytes contents);
    bool place_vector(type* t, bytes contents);
    void place_element(type* t, bytes contents);
    void place_as_word(type* t, bytes contents);

    void place_float(bytes image, bytes contents);
    void place_word(bytes word);
    void place_words(bytes contents);
    void place_register_pair(bytes contents);

    void write_registers(int first_regnum, bytes contents, size_t each);
    core_addr write_stack(core_addr& offset, bytes contents, int alignment);
    void spill(bytes contents, int alignment) { write_stack(m_argument_offset, contents, alignment); }

    kivarch* m_arch;
    const ppc_tdep& m_tdep;
    bool m_opencl;
    regcache* m_registers;
    core_addr m_sp;

    // The next free register of each file, and the next free byte of each area.
    int m_greg = 3;
    int m_freg = 1;
    int m_vreg = 2;
    core_addr m_argument_offset = link_area_size;
    core_addr m_copy_offset;
};

void argument_placer::write_registers(int first_regnum, bytes contents, size_t each)
{
    for (size_t offset = 0; m_registers && offset < contents.size(); offset += each)
        ppc_write_register(m_registers, first_regnum++, contents.subspan(offset, each));
}

core_addr argument_placer::write_stack(core_addr& offset, bytes contents, int alignment)
{
    core_addr start = align_up(offset, alignment);
    offset = start + contents.size();
    if (m_registers && !contents.empty())
        write_memory(m_sp + start, contents);
    return m_sp + start;
}

void argument_placer::place_word(bytes word)
{
    if (m_greg <= last_gpr)
        write_registers(ppc_gpr(m_greg++), word, word_size);
    else
        spill(word, word_size);
}

// A value is never split between registers and the stack, and once one has gone there no later one goes in a register.
void argument_placer::place_words(bytes contents)
{
    int count = static_cast<int>(contents.size()) / word_size;
    if (m_greg + count - 1 <= last_gpr)
        write_registers(ppc_gpr(m_greg), contents, word_size);
    else
        spill(contents, 8);
    m_greg = std::min(m_greg + count, last_gpr + 1);
}

void argument_placer::place_register_pair(bytes contents)
{
    m_greg |= 1;
    place_words(contents);
}

void argument_placer::place_float(bytes image, bytes contents)
{
    if (m_freg <= last_fpr)
        write_registers(ppc_fpr(m_freg++), image, image.size());
    else
        spill(contents, contents.size() > word_size ? 8 : word_size);
}

bool argument_placer::place_in_float_registers(type* t, bytes contents)
{
    bool is_decimal = t->code() == TYPE_CODE_DECFLOAT;
    if (is_float_of_one_register(t))
        place_float(double_image(m_arch, t, contents), contents);
    else if (is_decimal && contents.size() <= 8)
        place_float(right_aligned(contents, 8), contents);
    else if (is_ibm_long_double(m_arch, t)) {
        if (m_freg < last_fpr)
            write_registers(ppc_fpr(std::exchange(m_freg, m_freg + 2)), contents, 8);
        else
            spill(contents, 8);
    } else if (is_decimal && contents.size() == 16) {
        // It takes an even and an odd register, and uses up the last two if it cannot have them.
        if (m_freg <= last_fpr - 2) {
            m_freg += m_freg % 2;
            write_registers(ppc_fpr(m_freg), contents, 8);
        } else
            spill(contents, 8);
        m_freg += 2;
    } else
        return false;
    return true;
}

void argument_placer::place_element(type* t, bytes contents)
{
    if (is_float_of_one_register(t) && !m_tdep.soft_float)
        place_float(double_image(m_arch, t, contents), contents);
    else if (contents.size() == 8)
        place_register_pair(contents);
    else
        place_as_word(t, contents);
}

bool argument_placer::place_vector(type* t, bytes contents)
{
    if (m_opencl && contents.size() < ppc_vector_size) {
        type* element = vector_element_type(t);
        for (; contents.size() >= element->length; contents = contents.subspan(element->length))
            place_element(element, contents.first(element->length));
    } else if (m_opencl || (contents.size() == ppc_vector_size && m_tdep.vector_abi == ppc_vector_abi::altivec)) {
        for (; contents.size() >= ppc_vector_size; contents = contents.subspan(ppc_vector_size)) {
            if (m_vreg <= last_vr)
                write_registers(ppc_vr(m_vreg++), contents.first(ppc_vector_size), ppc_vector_size);
            else
                spill(contents.first(ppc_vector_size), ppc_vector_size);
        }
    } else if (contents.size() == 8 && m_tdep.vector_abi == ppc_vector_abi::spe) {
        if (m_greg <= last_gpr)
            write_registers(m_tdep.ppc_ev0_regnum + m_greg++, contents, 8);
        else
            spill(contents, 8);
    } else
        return false;
    return true;
}

void argument_placer::place_as_word(type* t, bytes contents)
{
    if (contents.size() > word_size || t->is_struct_or_union()) {
        int alignment = t->is_vector() && contents.size() >= ppc_vector_size ? ppc_vector_size : 8;
        place_word(integer_image(m_arch, write_stack(m_copy_offset, contents, alignment)));
    } else if (is_integer_like(t))
        place_word(integer_image(m_arch, unpack_long(t, contents)));
    else
        place_word(left_aligned(contents, word_size));
}

void argument_placer::place(type* t, bytes contents)
{
    if (!m_tdep.soft_float && place_in_float_registers(t, contents))
        return;
    if (t->is_vector() && place_vector(t, contents))
        return;

    bool is_decimal = t->code() == TYPE_CODE_DECFLOAT;
    if (contents.size() == 8 && (is_integer_like(t) || t->code() == TYPE_CODE_FLT || is_decimal))
        place_register_pair(contents);
    else if (contents.size() == 16 && (is_ibm_long_double(m_arch, t) || is_decimal))
        place_words(contents);
    else
        place_as_word(t, contents);
}

void argument_placer::place_all(std::span<value* const> args, std::optional<core_addr> struct_address)
{
    if (struct_address)
        place_word(integer_image(m_arch, *struct_address));
    for (value* argument : args)
        place(check_typedef(value_type(argument)), value_contents(argument));
}

} // namespace

core_addr ppc_sysv_abi_push_dummy_call(kivarch* arch, value* function, regcache* registers, core_addr return_address,
                                       std::span<value* const> args, core_addr sp,
                                       std::optional<core_addr> struct_address)
{
    KIV_ASSERT(get_ppc_tdep(arch).wordsize == word_size);
    bool opencl = ppc_opencl_calling_convention_p(function);
    core_addr back_chain = regcache_cooked_read_unsigned(registers, PPC_SP_REGNUM).value;

    // The copies follow the arguments, which a first pass measures. Laid out where they really go, the copies may
    // need more room for their alignment than measured from the start of the area; they must never reach into the
    // caller's frame.
    argument_placer measurer(arch, opencl, nullptr, sp, 0);
    measurer.place_all(args, struct_address);
    const core_addr argument_space = measurer.argument_end();
    argument_placer copies(arch, opencl, nullptr, sp, argument_space);
    copies.place_all(args, struct_address);
    const core_addr needed = std::max(argument_space + measurer.copies_end(), copies.copies_end());
    sp = align_down(sp - needed, ppc_vector_size);

    argument_placer writer(arch, opencl, registers, sp, argument_space);
    writer.place_all(args, struct_address);

    ulongest cr = regcache_cooked_read_unsigned(registers, PPC_CR_REGNUM).value & ~cr_has_float_arguments;
    regcache_cooked_write_unsigned(registers, PPC_CR_REGNUM,
                                   writer.used_float_registers() ? cr | cr_has_float_arguments : cr);
    regcache_cooked_write_unsigned(registers, PPC_SP_REGNUM, sp);
    write_memory(sp, integer_image(arch, back_chain));
    regcache_cooked_write_unsigned(registers, PPC_LR_REGNUM, return_address);
    return sp;
}

} // namespace kiv

// Passing arguments by the 64-bit ELF convention.

#include "common/errors.h"
#include "common/number_format.h"
#include "ppc/abi_support.h"
#include "ppc/calling_convention.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "target/memory.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_lookup.h"
#include "value/value.h"

#include <algorithm>

namespace kiv {

namespace {

constexpr int doubleword = 8;
// The last register of each kind that can carry an argument. The counters in `argument_placer` run
// on past these, and it is the functions that write registers which stop at them.
constexpr int last_gpr = 10;
constexpr int last_fpr = 13;
constexpr int last_vr = 13;

// The back chain, the condition and link registers, two reserved doublewords and the TOC.
constexpr core_addr link_area_size = 48;
// Reserved even for a call without arguments: the eight doublewords that r3 to r10 mirror, 64
// bytes, which a callee may use to store those registers.
constexpr core_addr least_parameter_area = 8 * doubleword;

// A function's code is named ".f", and its descriptor "f".
std::optional<core_addr> ppc64_find_function_descriptor(core_addr code_address)
{
    const minimal_symbol* code = lookup_minimal_symbol_by_pc(code_address);
    const objfile_section* section = find_pc_section(code_address);
    // No symbol, a name without the dot or an address outside the sections of an object file gives
    // no descriptor, and the callers then do without one.
    if (!code || code->name[0] != '.' || !section || !section->objfile)
        return std::nullopt;
    // Skipping the dot turns ".f" into "f". The search is kept to the object file that holds the
    // code, so that a function of the same name elsewhere is not taken for it.
    const minimal_symbol* descriptor = lookup_minimal_symbol(code->name + 1, {}, section->objfile);
    return descriptor ? std::optional(descriptor->address) : std::nullopt;
}

bool points_to_code(const type* t)
{
    // The target type is asked for only of a pointer-like type; everything else counts as
    // undefined and so as no code.
    type_code target = is_pointer_like(t) ? check_typedef(t->target_type())->code() : TYPE_CODE_UNDEF;
    return target == TYPE_CODE_FUNC || target == TYPE_CODE_METHOD;
}

// Every argument has a place in the parameter area, whose first doublewords the general registers mirror.
class argument_placer {
public:
    // Without `registers` it only measures, and the two areas start at 0.
    argument_placer(kivarch* arch, bool opencl, regcache* registers, core_addr parameters, core_addr vectors)
        : m_arch(arch), m_opencl(opencl), m_registers(registers), m_gparam(parameters), m_vparam(vectors)
    {}

    void place_all(std::span<value* const> args, std::optional<core_addr> struct_address);

    core_addr parameters_end() const { return m_gparam; }
    core_addr vectors_end() const { return m_vparam; }

private:
    using bytes = std::span<const byte>;

    void place(type* t, bytes contents);
    void place_float(type* t, bytes contents);
    void place_decimal(bytes contents);
    bool place_vector(type* t, bytes contents);
    void place_scalar(type* t, bytes contents);
    void place_aggregate(type* t, bytes contents);
    void place_doublewords(bytes image);

    // Each uses up its registers or its room, whether or not there is any left to write to.
    void next_gprs(bytes contents);
    void next_fprs(bytes contents);
    void next_slots(bytes contents);

    // Does nothing while measuring. The counters are moved by the callers, so that both passes go
    // through the same states.
    void write_register(int regnum, bytes image) const
    {
        if (m_registers)
            ppc_write_register(m_registers, regnum, image);
    }

    kivarch* m_arch;
    bool m_opencl;
    regcache* m_registers;
    // The next free slot of the parameter area, moved on while measuring too.
    core_addr m_gparam;
    core_addr m_vparam; // where vectors that are passed by address are copied to
    // The next register of each kind: r3, f1 and v2 are the first to carry arguments.
    int m_greg = 3;
    int m_freg = 1;
    int m_vreg = 2;
};

// A tail shorter than a doubleword is left-aligned: 20 bytes from r3 on fill r3 and r4 and the
// first four bytes of r5. The counter goes on beyond r10, in step with the slots.
void argument_placer::next_gprs(bytes contents)
{
    for (size_t offset = 0; offset < contents.size(); offset += doubleword, m_greg++)
        if (m_greg <= last_gpr)
            write_register(ppc_gpr(m_greg), left_aligned(contents.subspan(offset), doubleword));
}

// The size must be a multiple of 8, since whole doublewords are cut from the contents.
void argument_placer::next_fprs(bytes contents)
{
    for (size_t offset = 0; offset < contents.size(); offset += doubleword, m_freg++)
        if (m_freg <= last_fpr)
            write_register(ppc_fpr(m_freg), contents.subspan(offset, doubleword));
}

void argument_placer::next_slots(bytes contents)
{
    if (m_registers && !contents.empty())
        write_memory(m_gparam, contents);
    // Rounding up keeps the cursor on a doubleword: 12 bytes from 0 lead to 16. Empty contents
    // leave it where it is.
    m_gparam = align_up(m_gparam + contents.size(), doubleword);
}

void argument_placer::place_doublewords(bytes image)
{
    next_gprs(image);
    next_slots(image);
}

void argument_placer::place_float(type* t, bytes contents)
{
    // Callees differ on which word of its slot holds a single, so it is put in both.
    ppc_image slot = right_aligned(contents, doubleword);
    std::ranges::copy(contents, slot.begin());

    ppc_image converted = double_image(m_arch, t, contents);
    // The general registers get the number as a double while a floating-point register is left for
    // it, and the plain slot afterwards. This must come before `next_fprs`, which moves the
    // counter that is tested here.
    next_gprs(m_freg <= last_fpr ? converted : slot);
    next_fprs(converted);
    next_slots(slot);
}

void argument_placer::place_decimal(bytes contents)
{
    ppc_image image = right_aligned(contents, contents.size() > doubleword ? 2 * doubleword : doubleword);
    // A 16-byte decimal needs an even register and the odd one after it. From f1 it skips to f2
    // and f3; from f13 it moves to 14, and no register is written.
    if (image.size() > doubleword)
        m_freg += m_freg % 2;
    next_fprs(image);
    next_slots(image);
    // The general registers that mirror the slots are used up but not written: after a 16-byte
    // decimal, r3 gives way to r5.
    m_greg += static_cast<int>(image.size()) / doubleword;
}

// Answers false, with nothing used up, for a short vector outside OpenCL, which `place` then
// treats as an aggregate. Otherwise a short vector goes element by element, a long one in vector
// registers, or a copy is passed by address.
bool argument_placer::place_vector(type* t, bytes contents)
{
    bool is_altivec = contents.size() == ppc_vector_size && get_ppc_tdep(m_arch).vector_abi == ppc_vector_abi::altivec;
    if (contents.size() < ppc_vector_size) {
        if (!m_opencl)
            return false;
        type* element = vector_element_type(t);
        for (; contents.size() >= element->length; contents = contents.subspan(element->length))
            place(element, contents.first(element->length));
    } else if (m_opencl || is_altivec) {
        for (; contents.size() >= ppc_vector_size; contents = contents.subspan(ppc_vector_size), m_vreg++) {
            // The slot is aligned, and the general registers that mirror it are passed over.
            m_gparam = align_up(m_gparam, ppc_vector_size);
            // From r3 the vector covers r3 and r4, and r5 is next. From r4 the aligned slot starts
            // at r5, so r7 is next: (4 | 1) + 2.
            m_greg = (m_greg | 1) + 2;
            if (m_vreg <= last_vr)
                write_register(ppc_vr(m_vreg), contents.first(ppc_vector_size));
            next_slots(contents.first(ppc_vector_size));
        }
    } else {
        if (m_registers)
            write_memory(m_vparam, contents);
        // The argument proper is the address of the copy, so it must be taken before the cursor
        // moves on.
        place_doublewords(integer_image(m_arch, m_vparam));
        m_vparam = align_up(m_vparam + contents.size(), ppc_vector_size);
    }
    return true;
}

void argument_placer::place_scalar(type* t, bytes contents)
{
    // Going through a number widens a narrow argument to its whole doubleword.
    ulongest number = unpack_long(t, contents);
    // A pointer to code must hold the descriptor's address, for the callee calls through that. If
    // none is found, the number stays as it is.
    if (points_to_code(t))
        if (std::optional<core_addr> descriptor = ppc64_find_function_descriptor(number))
            number = *descriptor;
    place_doublewords(integer_image(m_arch, number));
}

void argument_placer::place_aggregate(type* t, bytes contents)
{
    // Three bytes are padded in front and end up in bytes 5 to 7 of the doubleword, while 12 bytes
    // start at the front of the first. An empty structure takes neither register nor slot.
    place_doublewords(contents.empty() ? ppc_image()
                                       : right_aligned(contents, std::max<size_t>(contents.size(), doubleword)));

    // A structure that is nothing but one floating-point number goes in floating-point registers as well.
    auto is_wrapper = [](const type* s) { return s->code() == TYPE_CODE_STRUCT && s->nfields() == 1; };
    if (m_freg > last_fpr || !is_wrapper(t) || contents.size() > 16)
        return;
    // Peels structures within structures down to the innermost field. The limit on depth ends the
    // loop for a type that would lead back to itself.
    for (int depth = 0; is_wrapper(t) && depth < 64; depth++)
        t = check_typedef(t->fields()[0].type);
    // A field longer than the structure would make the conversion read past the contents.
    if (t->length > contents.size())
        return;
    if (is_float_of_one_register(t))
        next_fprs(double_image(m_arch, t, contents));
    else if (is_ibm_long_double(m_arch, t))
        next_fprs(contents);
}

// Expects a type without typedefs. The order matters: a vector or a 16-byte integer comes to the
// last branch because the earlier ones have not claimed it, and whatever is not a vector is an
// aggregate.
void argument_placer::place(type* t, bytes contents)
{
    if (is_float_of_one_register(t))
        place_float(t, contents);
    else if (t->code() == TYPE_CODE_DECFLOAT)
        place_decimal(contents);
    else if (is_ibm_long_double(m_arch, t)) {
        // Two floating-point registers, from whichever is next, without the even start that a
        // decimal needs.
        if (!get_ppc_tdep(m_arch).soft_float)
            next_fprs(contents);
        place_doublewords(contents);
    } else if ((is_integer_like(t) || is_pointer_like(t)) && contents.size() <= doubleword)
        place_scalar(t, contents);
    else if (!t->is_vector() || !place_vector(t, contents))
        place_aggregate(t, contents);
}

void argument_placer::place_all(std::span<value* const> args, std::optional<core_addr> struct_address)
{
    // The address for the result goes ahead of the arguments and takes r3, so the first argument
    // begins at r4.
    if (struct_address)
        place_doublewords(integer_image(m_arch, *struct_address));
    for (value* argument : args)
        place(check_typedef(value_type(argument)), value_contents(argument));
}

// The second doubleword of a function's descriptor is the TOC pointer that the function expects.
void load_toc(kivarch* arch, value* function, regcache* registers)
{
    // A function pointer's value is already the address of a descriptor; a function itself has
    // only its code address, from which the descriptor is looked up.
    std::optional<core_addr> descriptor = check_typedef(value_type(function))->code() == TYPE_CODE_PTR
                                              ? value_as_address(function)
                                              : ppc64_find_function_descriptor(find_function_addr(function).address);
    // Without a descriptor the TOC register keeps its value.
    if (descriptor)
        regcache_cooked_write_unsigned(
            registers, PPC_TOC_REGNUM,
            read_memory_unsigned_integer(*descriptor + doubleword, doubleword, kivarch_byte_order(arch)));
}

} // namespace

// Lays out the frame downwards from `sp`: vector copies, parameter area, link area. A first pass
// measures and a second one writes. The result is the new stack pointer.
core_addr ppc64_sysv_abi_push_dummy_call(kivarch* arch, value* function, regcache* registers, core_addr return_address,
                                         std::span<value* const> args, core_addr sp,
                                         std::optional<core_addr> struct_address)
{
    KIV_ASSERT(get_ppc_tdep(arch).wordsize == doubleword);
    bool opencl = ppc_opencl_calling_convention_p(function);
    // Must be read before the stack pointer is overwritten below, for the new frame links back to
    // the old one.
    ulongest back_chain = regcache_cooked_read_unsigned(registers, PPC_SP_REGNUM).value;

    // Measuring from 0 gives the right sizes because the real areas also start at multiples of the
    // vector size, so that the padding is the same in both passes.
    argument_placer measurer(arch, opencl, nullptr, 0, 0);
    measurer.place_all(args, struct_address);
    // With `sp` at 0x1000, no vectors and three integers, the 24 bytes are raised to 64: the
    // parameters start at 0xfc0, and the stack pointer becomes 0xf90.
    core_addr vectors = align_down(sp - measurer.vectors_end(), ppc_vector_size);
    core_addr parameters =
        align_down(vectors - std::max(measurer.parameters_end(), least_parameter_area), ppc_vector_size);
    sp = parameters - link_area_size;
    argument_placer(arch, opencl, registers, parameters, vectors).place_all(args, struct_address);

    regcache_cooked_write_unsigned(registers, PPC_SP_REGNUM, sp);
    write_memory(sp, integer_image(arch, back_chain));
    regcache_cooked_write_unsigned(registers, PPC_LR_REGNUM, return_address);
    load_toc(arch, function, registers);
    return sp;
}

} // namespace kiv

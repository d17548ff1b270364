/*
 * Sorts types into the classes that calling conventions distinguish and turns values into the
 * bytes a register holds. A convention resolves typedefs, asks the predicates for the class,
 * builds an image and passes it to ppc_write_register. No state is kept between calls: word size,
 * byte order and long double format come from the architecture passed in.
 */
#include "ppc/abi_support.h"

#include "arch/target_integers.h"
#include "common/errors.h"
#include "value/builtin_types.h"
#include "value/target_float.h"
#include "value/type.h"
#include "value/type_lookup.h"
#include "value/value.h"

#include <algorithm>

namespace kiv {

namespace {

constexpr unsigned opencl_convention = 0xff;

void require_register(const regcache* registers, int regnum)
{
    if (register_size(get_regcache_arch(registers), regnum) == 0)
        throw_error(error_code::not_available, "Register %d is not available", regnum);
}

} // namespace

bool ppc_opencl_calling_convention_p(value* function)
{
    // One level of pointer is followed, so a pointer to a function counts but a pointer to such a
    // pointer does not.
    type* called = function ? check_typedef(value_type(function)) : nullptr;
    if (called && called->code() == TYPE_CODE_PTR)
        called = check_typedef(called->target_type());
    return called && called->code() == TYPE_CODE_FUNC && called->func_info() &&
           called->func_info()->calling_convention == opencl_convention;
}

bool is_integer_like(const type* t)
{
    type_code code = t->code();
    // A range, such as an Ada subtype or fixed-point type, is an integer of its length in a register too.
    return code == TYPE_CODE_INT || code == TYPE_CODE_CHAR || code == TYPE_CODE_BOOL || code == TYPE_CODE_ENUM ||
           code == TYPE_CODE_RANGE;
}

bool is_pointer_like(const type* t)
{
    return t->code() == TYPE_CODE_PTR || t->code() == TYPE_CODE_REF;
}

bool is_float_of_one_register(const type* t)
{
    return t->code() == TYPE_CODE_FLT && t->length <= 8;
}

bool is_ibm_long_double(kivarch* arch, const type* t)
{
    // The format is compared by address, so a 16-byte float of another format does not match.
    return t->code() == TYPE_CODE_FLT && t->length == 16 &&
           kivarch_long_double_format(arch) == &ibm_long_double_formats;
}

type* vector_element_type(const type* vector)
{
    type* element = check_typedef(vector->target_type());
    // A caller that steps through a vector by element length, as place_vector does, would never
    // finish with a length of zero.
    if (element->length == 0)
        throw_formatted_error("Cannot pass a vector whose elements have no size.");
    return element;
}

ppc_image integer_image(kivarch* arch, ulongest number)
{
    ppc_image image(get_ppc_tdep(arch).wordsize);
    store_unsigned_integer(image, kivarch_byte_order(arch), number);
    return image;
}

ppc_image double_image(kivarch* arch, type* float_type, std::span<const byte> bytes)
{
    // Floating-point registers hold singles in double format, so a 4-byte float becomes 8 bytes.
    type* held = arch_builtin_types(arch).builtin_double;
    ppc_image image(held->length);
    convert_typed_floating(bytes, float_type, image, held);
    return image;
}

ppc_image left_aligned(std::span<const byte> bytes, size_t size)
{
    // Padding and cutting both happen at the end: 3 bytes at size 4 gain one zero, 20 bytes at
    // size 16 lose the last four.
    ppc_image image(bytes.begin(), bytes.end());
    image.resize(size);
    return image;
}

ppc_image right_aligned(std::span<const byte> bytes, size_t size)
{
    ppc_image image(size);
    // The zeros come first: 4 bytes at size 8 land in positions 4 to 7. Input that is too long
    // keeps its leading bytes.
    std::ranges::copy_backward(bytes.first(std::min(bytes.size(), size)), image.end());
    return image;
}

void ppc_write_register(regcache* registers, int regnum, std::span<const byte> image)
{
    require_register(registers, regnum);
    regcache_cooked_write(registers, regnum, left_aligned(image, MAX_REGISTER_SIZE));
}

register_buffer ppc_read_register(regcache* registers, int regnum)
{
    require_register(registers, regnum);
    register_buffer image{};
    regcache_cooked_read(registers, regnum, image);
    return image;
}

} // namespace kiv

// What the calling conventions have in common: their classes of types, and the images that values have in registers.

#pragma once

#include "arch/register_cache.h"
#include "ppc/registers.h"

namespace kiv {

constexpr int ppc_vector_size = 16;

constexpr int ppc_gpr(int number)
{
    return PPC_R0_REGNUM + number;
}

constexpr int ppc_fpr(int number)
{
    return PPC_F0_REGNUM + number;
}

constexpr int ppc_vr(int number)
{
    return PPC_VR0_REGNUM + number;
}

// The function, which may be null, passes vectors element by element or in the vector registers.
bool ppc_opencl_calling_convention_p(value* function);

// These take types whose typedefs are resolved.
bool is_integer_like(const type* t); // integers, characters, booleans, enumerations and ranges
bool is_pointer_like(const type* t);
bool is_float_of_one_register(const type* t);
bool is_ibm_long_double(kivarch* arch, const type* t);
type* vector_element_type(const type* vector);

// Bytes of any length, as a register's worth or a stack slot's worth.
using ppc_image = std::vector<byte>;

ppc_image integer_image(kivarch* arch, ulongest number); // one word
ppc_image double_image(kivarch* arch, type* float_type, std::span<const byte> bytes);
ppc_image left_aligned(std::span<const byte> bytes, size_t size);
ppc_image right_aligned(std::span<const byte> bytes, size_t size);

// An error if the variant has no such register. An image that is too short is filled up with zeros.
void ppc_write_register(regcache* registers, int regnum, std::span<const byte> image);
register_buffer ppc_read_register(regcache* registers, int regnum);

} // namespace kiv

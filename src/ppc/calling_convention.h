// The System V calling conventions for 32-bit and 64-bit PowerPC: where arguments go and where results come back.

#pragma once

#include "arch/arch_types.h"

#include <optional>

namespace kiv {

struct type;
struct value;

core_addr ppc_sysv_abi_push_dummy_call(kivarch* arch, value* function, regcache* registers, core_addr return_address,
                                       std::span<value* const> args, core_addr sp,
                                       std::optional<core_addr> struct_address);
// Writes the arguments below `sp`, sets the stack pointer, link register and, where a descriptor
// is found, the TOC register, and returns the new stack pointer. A `struct_address` is passed
// ahead of the arguments. The architecture must have 8-byte words.
core_addr ppc64_sysv_abi_push_dummy_call(kivarch* arch, value* function, regcache* registers, core_addr return_address,
                                         std::span<value* const> args, core_addr sp,
                                         std::optional<core_addr> struct_address);

// The spans show the direction: `read` can be filled with a result, while `write` is only a source
// of bytes.
return_value_convention ppc_sysv_return_value(kivarch* arch, value* function, type* result_type, regcache* registers,
                                              std::span<byte> read, std::span<const byte> write);
return_value_convention ppc64_sysv_abi_return_value(kivarch* arch, value* function, type* result_type,
                                                    regcache* registers, std::span<byte> read,
                                                    std::span<const byte> write);

} // namespace kiv

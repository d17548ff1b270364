// Registers that the target reports in pieces (SPE, decimal floating point and VSX), and the conversion between the
// floating-point registers, which always hold doubles, and values of other floating-point types.

#pragma once

#include "arch/arch_types.h"

#include <string_view>

namespace kiv {

struct frame_record;
struct reggroup;
struct type;

std::string_view rs6000_pseudo_register_name(kivarch* arch, int regnum);
type* rs6000_pseudo_register_type(kivarch* arch, int regnum);
bool rs6000_pseudo_register_reggroup_p(kivarch* arch, int regnum, const reggroup* group);
register_status rs6000_pseudo_register_read(kivarch* arch, regcache* cache, int regnum, std::span<byte> buffer);
void rs6000_pseudo_register_write(kivarch* arch, regcache* cache, int regnum, std::span<const byte> bytes);

bool rs6000_convert_register_p(kivarch* arch, int regnum, type* value_type);
register_availability rs6000_register_to_value(frame_record* frame, int regnum, type* value_type, std::span<byte> to);
void rs6000_value_to_register(frame_record* frame, int regnum, type* value_type, std::span<const byte> from);

} // namespace kiv

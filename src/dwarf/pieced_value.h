// Values that the compiler has scattered over several places, and pointers that it has done away with.
#pragma once

#include "dwarf/expression.h"

namespace kiv {

struct frame_record;

// The pieces must cover the value. The frame, in which their registers are, may be null.
value* make_pieced_value(type* value_type, std::vector<dwarf_piece> pieces, frame_record* frame, dwarf2_per_cu& unit);

} // namespace kiv

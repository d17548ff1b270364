// The values of a frame's registers and of the program's variables.

#pragma once

#include "common/basic_types.h"

namespace kiv {

struct frame_record;
struct symbol;
struct type;
struct value;

// Any register, user registers included, already fetched.
value* value_of_register(int regnum, frame_record* frame);

// A raw or pseudo register, to be fetched through the frame when it is first used.
value* value_of_register_lazy(frame_record* frame, int regnum);

// A value of the type that is held in the register, and in those after it if need be.
value* value_from_register(type* value_type, int regnum, frame_record* frame);
core_addr address_from_register(type* pointer_type, int regnum, frame_record* frame);

// An empty value placed in the register, and the routine that fills such a value.
value* default_value_from_register(type* value_type, int regnum, frame_record* frame);
void read_frame_register_value(value* result, frame_record* frame);

bool symbol_read_needs_frame(symbol* variable);

// The frame may be null if the symbol needs none.
value* read_var_value(symbol* variable, frame_record* frame);
value* default_read_var_value(symbol* variable, frame_record* frame);

} // namespace kiv

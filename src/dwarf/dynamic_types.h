// Types whose bounds, lengths or data only the running program knows: a Fortran dummy array takes its shape from a
// descriptor that the caller passes, and a dummy string its length from a hidden argument. The compiler says how to
// work each out for one object, and they are worked out whenever a variable of such a type is read.
#pragma once

#include "common/basic_types.h"

#include <span>

namespace kiv {

struct die_record;
struct dwarf2_per_cu;
struct frame_record;
struct type;
struct value;

// One such property, as its attribute gives it.
struct dwarf_dynamic_property {
    enum class form : std::uint8_t {
        absent,
        number,   // an expression that computes it
        location, // an expression that says where it is stored
        constant,
    };
    form how = form::absent;
    std::span<const byte> expression;
    type* number_type = nullptr; // of what `location` points at
    unsigned address_size = 0;   // the width of what `number` computes
    longest constant = 0;
    dwarf2_per_cu* unit = nullptr;

    explicit operator bool() const { return how != form::absent; }
};

// What the program decides of one type: the bounds and stride of a subrange, where an array's elements are.
struct dwarf_dynamic_shape {
    dwarf_dynamic_property low, high, count, byte_stride;
    dwarf_dynamic_property data_location;
    dwarf_dynamic_property allocated, associated; // when either gives 0 there are no elements
};

// Each remembers what the attributes of the DIE leave to the program, if anything. A string's length becomes the
// upper bound of its range.
void note_dynamic_range(const die_record* subrange, type* range);
void note_dynamic_data_location(const die_record* array, type* made);
void note_dynamic_string_length(const die_record* string, type* range);

// The value of a variable that was read with a type of that kind, with the type that holds for it in `frame`.
// Any other value is returned as it is.
value* resolve_dynamic_value(value* v, frame_record* frame);

} // namespace kiv

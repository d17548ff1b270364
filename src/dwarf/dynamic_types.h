// Types whose bounds, lengths or data only the running program knows: a Fortran dummy array takes its shape from a
// descriptor that the caller passes, and a dummy string its length from a hidden argument; an Ada record is as long
// as its discriminants make it, and an aliased Ada array keeps its bounds in front of its elements. The compiler says
// how to work each out for one object, and they are worked out whenever a variable of such a type is read.
#pragma once

#include "common/basic_types.h"

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace kiv {

struct die_record;
struct dwarf2_per_cu;
struct frame_record;
struct type;
struct type_core;
struct value;

// One such property, as its attribute gives it.
struct dwarf_dynamic_property {
    enum class form : std::uint8_t {
        absent,
        number,   // an expression that computes it
        location, // an expression that says where it is stored
        constant,
        member, // a member of the enclosing record, `constant` bytes into it
    };
    form how = form::absent;
    std::span<const byte> expression;
    type* number_type = nullptr; // of what `location` or `member` points at
    unsigned address_size = 0;   // the width of what `number` computes
    longest constant = 0;
    dwarf2_per_cu* unit = nullptr;
    const char* member_name = nullptr; // of `member`

    explicit operator bool() const { return how != form::absent; }
};

// What the program decides of one type: the bounds and stride of a subrange, where an array's elements are; a
// record's length, and where those of its members lie that follow one whose length the object decides.
struct dwarf_dynamic_shape {
    dwarf_dynamic_property low, high, count, byte_stride;
    dwarf_dynamic_property data_location;
    dwarf_dynamic_property allocated, associated; // when either gives 0 there are no elements
    bool is_record = false;
    dwarf_dynamic_property byte_size;
    std::vector<std::pair<std::size_t, dwarf_dynamic_property>> member_locations; // by the member's field index
};

// Each remembers what the attributes of the DIE leave to the program, if anything. A string's length becomes the
// upper bound of its range.
void note_dynamic_range(const die_record* subrange, type* range);
void note_dynamic_data_location(const die_record* array, type* made);
void note_dynamic_string_length(const die_record* string, type* range);
// `members` pairs the field index of each data member with its DIE.
void note_dynamic_record(const die_record* structure, type* made,
                         std::span<const std::pair<std::size_t, const die_record*>> members);

// Whether objects of the type, or of an array of it, take part of their shape from the program.
bool is_dynamic_type(type* t);

// What a type printer can say of a bound of a range, before there is an object: a number, the name of the member
// of the record that holds it, or that only an object tells. None for a range whose bounds are all numbers.
struct dynamic_bound {
    enum class form : std::uint8_t { number, member, object };
    form how = form::number;
    const char* member_name = nullptr;
};
struct dynamic_range_bounds {
    dynamic_bound low, high;
};
std::optional<dynamic_range_bounds> describe_dynamic_range(type* range);

// The value of a variable that was read with a type of that kind, with the type that holds for it in `frame`.
// Any other value is returned as it is.
value* resolve_dynamic_value(value* v, frame_record* frame);
// The same for an object in memory that was reached some other way, as through a reference, whether or not it has
// been read; the bounds that name variables are those of the selected frame.
value* resolve_dynamic_object(value* v);
// The type that holds for a record at `address`, in the selected frame.
type* resolve_dynamic_record(type* record, core_addr address);
// The length that the program gives the record at `address`, for one whose length it decides.
std::optional<ulongest> dynamic_record_length(type* record, core_addr address);

} // namespace kiv

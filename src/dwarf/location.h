// Symbols whose place is worked out, whenever they are used, from a DWARF expression or a list of them.
#pragma once

#include "dwarf/expression.h"
#include "symtab/symbol.h"

#include <variant>

namespace kiv {

// One expression. An empty one means that the object is nowhere.
struct exprloc_baton {
    std::span<const byte> data;
    dwarf2_per_cu* per_cu;
};

// A list of expressions, each for a range of code.
struct loclist_baton {
    std::span<const byte> data; // from the list to the end of its section
    dwarf2_per_cu* per_cu;
    core_addr base_address; // as linked
    bool dwo_format;
};

// The `location_data` of a symbol with exprloc_symbol_ops, which holds an expression, or with loclist_symbol_ops,
// which holds a list.
struct dwarf_symbol_location : symbol_location_data {
    explicit dwarf_symbol_location(std::variant<exprloc_baton, loclist_baton> place) : place(place) {}

    std::variant<exprloc_baton, loclist_baton> place;
};

// Tracing fills in their `tracepoint_ref`: it alone knows the agent's bytecode.
extern symbol_location_ops exprloc_symbol_ops;
extern symbol_location_ops loclist_symbol_ops;

// That of a symbol with either of those.
const dwarf_symbol_location& dwarf_location_of(const symbol* sym);

// The expression of such a symbol that holds at `pc`, which is empty if none does.
exprloc_baton symbol_location_at(const symbol* sym, core_addr pc);

// An error if the function has no frame base there.
std::span<const byte> func_frame_base_block(const symbol* function, core_addr pc);

// The frame may be null. The second form is for the part of an object that an implicit pointer points to.
value* dwarf_evaluate_location(type* value_type, frame_record* frame, std::span<const byte> expression,
                               dwarf2_per_cu& unit);
value* dwarf_evaluate_pointee(type* value_type, frame_record* frame, const exprloc_baton& object, longest byte_offset);

// Runs an expression that computes a number, such as a bound, a length or an address, for the object at
// `object_address`. The frame may be null. An expression that finds a member from the place of its record starts
// with that place on the stack: `with_object_pushed`.
ulongest dwarf_evaluate_number(frame_record* frame, std::span<const byte> expression, dwarf2_per_cu& unit,
                               core_addr object_address, bool with_object_pushed = false);
// Runs an expression of another frame and unit on the stack of `context`.
void dwarf_evaluate_in_frame(dwarf_expr_context& context, frame_record* frame, std::span<const byte> expression,
                             dwarf2_per_cu& unit);

} // namespace kiv

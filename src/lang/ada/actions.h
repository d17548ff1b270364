// The actions of the Ada grammar: each writes the groups of elements that one rule stands for, resolving names
// as it goes.
#pragma once

#include "expr/opcodes.h"
#include "lang/ada/semantic_value.h"
#include "utility/obstack.h"

#include <string_view>

namespace kiv {

struct symbol;

[[noreturn]] void ada_parse_error(std::string_view message);

class ada_actions {
public:
    obstack& pool() { return pool_; }

    // Constants.
    void integer(type* integer_type, longest number); // a null type is the architecture's int
    void character(const ada_typed_integer& literal);
    void floating(const ada_typed_float& literal);
    void string(std::string_view text);
    void boolean(bool truth);
    [[noreturn]] void reject_allocator();

    // Operators.
    void member(std::string_view name);
    void call(longest argument_count);
    void call_or_conversion(type* converted, longest argument_count);
    void slice_of(type* sliced);
    void type_operand(type* named);
    void memory_value(type* shown);
    void address_attribute();
    void dimension_attribute(exp_opcode attribute, longest dimension);
    void type_prefix(type* named);
    void void_type_prefix();
    void in_type(type* range, bool negated);
    void in_bounds(longest dimension, bool negated);
    void counted(exp_opcode op, longest count);

    // Qualified expressions T'(e): a character literal inside takes the enumeration of T.
    type* qualifier() const { return qualifier_; }
    void begin_qualification(type* qualifying);
    void end_qualification(type* qualifying, type* saved);

    // Names: the type that a name denotes, or null after writing the variable that it denotes.
    type* var_or_type(const block* scope, std::string_view name);
    type* access_of(type* target);
    const block* block_lookup(const block* context, std::string_view name);
    void name_association(std::string_view name);

private:
    void write_selectors(std::string_view path);
    void write_object_renaming(const block* original, std::string_view entity, std::string_view steps, int depth);
    void write_variable(const block* original, const block* found_in, symbol* variable);
    type* find_primitive_type(std::string_view name);
    type* select_from_type(type* record, std::string_view path, std::string_view typed);

    obstack pool_;
    type* qualifier_ = nullptr;
};

// The language's type of that name, or "system.address" as a data pointer.
type* ada_system_address_type();

} // namespace kiv

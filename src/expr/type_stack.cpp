// The stack on which the grammars gather the pieces of a declarator, and the type that the pieces describe.

#include "common/errors.h"
#include "common/stack_guard.h"
#include "expr/builder.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <iterator>
#include <limits>
#include <utility>

namespace kiv {

namespace {

// The element on top must hold a Kind, so an operand has to be put on before its piece; the other
// order fails the assertion. An empty stack gives `when_empty`, which is how apply_pieces comes to
// its tp_end.
template <typename Kind>
Kind pop_element(type_stack& stack, Kind when_empty)
{
    if (stack.elements.empty())
        return when_empty;
    Kind* top = std::get_if<Kind>(&stack.elements.back());
    KIV_ASSERT(top);
    Kind taken = std::move(*top);
    stack.elements.pop_back();
    return taken;
}

// Just above the bottom piece and its operand: a qualifier there applies to that piece.
auto qualifier_slot(type_stack& stack)
{
    // Operands lie below their piece, so the search passes over them. In [3, tp_array, tp_pointer]
    // the slot is between tp_array and tp_pointer; with no piece at all it is the end.
    auto piece = std::ranges::find_if(
        stack.elements, [](const type_stack::element& element) { return std::holds_alternative<type_piece>(element); });
    return piece == stack.elements.end() ? piece : std::next(piece);
}

// Qualifiers lie above the pointer or reference that they qualify, so they are popped before it
// and wait here.
struct pending_qualifiers {
    bool is_const = false;
    bool is_volatile = false;
    unsigned space_flags = 0;

    type* apply_to(type* t) const
    {
        t = make_cv_type(is_const || t->is_const(), is_volatile || t->is_volatile(), t);
        return space_flags ? make_type_with_address_space(t, space_flags) : t;
    }
};

type* array_of(type* element, longest count)
{
    // Keeps the size in bytes within 32 bits: with 4-byte elements the largest count is
    // 1073741823. A length of 0 counts as 1, to avoid a division by zero.
    if (count > std::numeric_limits<std::uint32_t>::max() / std::max(check_typedef(element)->length, 1u))
        throw_formatted_error("Value out of range.");
    // A count of 3 gives the bounds 0 to 2, and 0 gives 0 to -1. A negative count stands for a
    // missing bound: 0 to 0, with the upper one marked undefined.
    type* array = lookup_array_range_type(element, 0, count < 0 ? 0 : count - 1);
    array->index_type()->bounds()->high_undefined = count < 0;
    return array;
}

// "int A::*" points to data, "int (A::*)(A * const)" to a method, whose object is its first parameter.
type* member_pointer_to(type* member, type* domain)
{
    if (check_typedef(member)->code() == TYPE_CODE_FUNC)
        return lookup_methodptr_type(lookup_method_type(member, domain));
    return lookup_memberptr_type(member, domain);
}

// Wraps `t` in one piece after another from the top down, so the top piece is nearest the base:
// for int, [3, tp_array, tp_pointer] gives int* first, then an array of three int*.
type* apply_pieces(type_stack stack, type* t)
{
    // A tp_type_stack piece recurses, so deeply nested declarators could use up the host's stack.
    check_host_stack();
    pending_qualifiers pending;
    for (;;) {
        switch (pop_element(stack, tp_end)) {
        case tp_end: return pending.apply_to(t);
        case tp_const: pending.is_const = true; break;
        case tp_volatile: pending.is_volatile = true; break;
        case tp_space_identifier: pending.space_flags = pop_element<longest>(stack, 0); break;
        case tp_pointer: t = std::exchange(pending, {}).apply_to(lookup_pointer_type(t)); break;
        case tp_reference: t = std::exchange(pending, {}).apply_to(lookup_reference_type(t)); break;
        case tp_array: t = array_of(t, pop_element<longest>(stack, 0)); break;
        case tp_function: t = lookup_function_type(t); break;
        case tp_function_with_arguments:
            t = lookup_function_type_with_arguments(t, pop_element<std::vector<type*>>(stack, {}));
            break;
        case tp_type_stack: t = apply_pieces(pop_element<type_stack>(stack, {}), t); break;
        case tp_member_pointer:
            t = std::exchange(pending, {}).apply_to(member_pointer_to(t, pop_element<type*>(stack, nullptr)));
            break;
        }
    }
}

} // namespace

void push_type(type_piece piece)
{
    parser_state.types.elements.emplace_back(piece);
}

void push_type_int(longest number)
{
    parser_state.types.elements.emplace_back(number);
}

void insert_type(type_piece piece)
{
    bool is_qualifier = piece == tp_const || piece == tp_volatile;
    KIV_ASSERT(is_qualifier || piece == tp_pointer || piece == tp_reference);
    type_stack& stack = parser_state.types;
    // A pointer goes to the bottom, to be applied last; a const that follows lands just above it,
    // as [tp_pointer, tp_const], and so qualifies that pointer.
    stack.elements.insert(is_qualifier ? qualifier_slot(stack) : stack.elements.begin(), piece);
}

void insert_member_pointer(type* class_type)
{
    if (!check_typedef(class_type)->is_struct_or_union())
        throw_formatted_error("`%s' is not defined as an aggregate type.", type_name_or_error(class_type));
    type_stack& stack = parser_state.types;
    // The piece goes in first and the class then goes beneath it, where apply_pieces pops it as
    // the operand.
    stack.elements.insert(stack.elements.begin(), tp_member_pointer);
    stack.elements.insert(stack.elements.begin(), class_type);
}

void push_type_address_space(std::string_view name)
{
    longest flags = address_space_name_to_flags(parser_state.arch(), name);
    type_stack& stack = parser_state.types;
    stack.elements.insert(qualifier_slot(stack), {flags, tp_space_identifier});
}

void push_typelist(std::vector<type*> parameters)
{
    parser_state.types.elements.emplace_back(std::move(parameters));
    push_type(tp_function_with_arguments);
}

type_stack get_type_stack()
{
    return std::exchange(parser_state.types, {});
}

void push_type_stack(type_stack saved)
{
    parser_state.types.elements.emplace_back(std::move(saved));
    push_type(tp_type_stack);
}

void append_type_stack(type_stack& to, type_stack from)
{
    // The pieces of `from` end up on top, so they are applied before those already in `to`.
    to.elements.splice(to.elements.end(), from.elements);
}

type* follow_types(type* base)
{
    // The shared stack is emptied before any type is built, so an error on the way leaves no
    // pieces behind for the next declarator.
    return apply_pieces(get_type_stack(), base);
}

} // namespace kiv

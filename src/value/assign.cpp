// Assignment to memory, registers, convenience variables and computed locations.

#include "value/assign.h"

#include "arch/kivarch.h"
#include "common/errors.h"
#include "common/observers.h"
#include "frame/frame.h"
#include "target/memory.h"
#include "target/target.h"
#include "value/cast.h"
#include "value/convenience.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <array>

namespace kiv {

void (*register_changed_hook)(int regnum) = nullptr;

namespace {

using bitfield_word = std::array<byte, sizeof(longest)>;

// How far the object lies from the start of its register or convenience variable.
int offset_in_location(const value* v)
{
    const value* parent = value_parent(v);
    return (parent ? value_offset(parent) : 0) + value_offset(v) + value_embedded_offset(v);
}

// The front of `word`, as long as the bytes that hold the bit-field.
std::span<byte> bitfield_bytes(const value* field, bitfield_word& word)
{
    std::size_t length = (value_bitpos(field) + value_bitsize(field) + 7) / 8;
    if (length > word.size())
        throw_formatted_error("Can't handle bitfields which don't fit in a %d bit word.", 8 * word.size());
    return std::span(word).first(length);
}

// What would run past the end of the address space would come round to another object at its start, so no byte is
// written then.
void assign_to_memory(value* to, value* from)
{
    core_addr address = value_object_address(to);
    type* t = check_typedef(value_type(to));
    if (!value_bitsize(to)) {
        check_within_address_space(address, t->length);
        write_memory_with_notification(address, contents_part(value_contents(from), 0, t->length));
        return;
    }

    // A device register may answer only to an access of its natural width.
    bitfield_word word;
    std::span<byte> bytes = bitfield_bytes(to, word);
    if (bytes.size() < t->length && t->length <= word.size() && address % t->length == 0)
        bytes = std::span(word).first(t->length);
    check_within_address_space(address, bytes.size());
    read_memory(address, bytes);
    store_bitfield(t, bytes, value_as_long(from), value_bitpos(to), value_bitsize(to));
    write_memory_with_notification(address, bytes);
}

void assign_to_register_bitfield(value* to, value* from, frame_record* frame)
{
    bitfield_word word;
    std::span<byte> bytes = bitfield_bytes(to, word);
    switch (get_frame_register_bytes(frame, value_regno_ref(to), offset_in_location(to), bytes)) {
    case register_availability::optimized_out: throw_formatted_error("value has been optimized out");
    case register_availability::unavailable: throw_error(error_code::not_available, "value is not available");
    case register_availability::available: break;
    }
    store_bitfield(value_type(to), bytes, value_as_long(from), value_bitpos(to), value_bitsize(to));
    put_frame_register_bytes(frame, value_regno_ref(to), offset_in_location(to), bytes);
}

void assign_to_register(value* to, value* from)
{
    frame_record* frame = frame_find_by_id(value_frame_id_ref(to));
    if (!frame)
        throw_formatted_error("Value being assigned to is no longer active.");

    kivarch* arch = get_frame_arch(frame);
    type* t = check_typedef(value_type(to));
    int regnum = value_regno_ref(to);
    if (kivarch_convert_register_p(arch, regnum, t))
        kivarch_value_to_register(arch, frame, regnum, t, value_contents(from));
    else if (value_bitsize(to))
        assign_to_register_bitfield(to, from, frame);
    else
        put_frame_register_bytes(frame, regnum, offset_in_location(to),
                                 contents_part(value_contents(from), 0, t->length));

    if (register_changed_hook)
        register_changed_hook(-1);
    observer_notify_target_changed(&current_target);
}

// Whatever was changed may be something that the frames were unwound from.
void assign_to_program(value* to, value* from)
{
    frame_id selected = get_frame_id(get_selected_frame_if_any());
    if (value_lval_const(to) == lval_memory) {
        assign_to_memory(to, from);
        observer_notify_target_changed(&current_target);
    } else if (value_lval_const(to) == lval_register)
        assign_to_register(to, from);
    else
        value_computed_closure(to).write(to, from);

    reinit_frame_cache();
    if (frame_record* frame = frame_find_by_id(selected))
        select_frame(frame);
}

value* assign_to_variable(value* to, value* from)
{
    internalvar* variable = value_internalvar_ref(to);
    set_internalvar(variable, value_must_coerce_to_target(from) ? from : coerce_array_or_function(from));
    return value_of_internalvar(get_type_arch(value_type(to)), variable);
}

// The number as a bit-field of that width reads back.
longest narrow_to_bits(longest number, int bits, bool is_unsigned)
{
    ulongest high = static_cast<ulongest>(number) << (64 - bits);
    return is_unsigned ? static_cast<longest>(high >> (64 - bits)) : static_cast<longest>(high) >> (64 - bits);
}

value* updated_copy(value* to, value* from)
{
    type* t = check_typedef(value_type(to));
    if (value_bitsize(to) > 0 && value_bitsize(to) < 64)
        from = value_from_longest(t, narrow_to_bits(value_as_long(from), value_bitsize(to), t->is_unsigned()));

    value* result = value_copy(to);
    if (value_lazy(result) && value_enclosing_type(result)->length != t->length)
        value_fetch_lazy(result); // the rest of the enclosing object is part of the result
    set_value_lazy(result, false);
    std::ranges::copy(contents_part(value_contents(from), 0, t->length), value_contents_raw(result).begin());
    if (t->code() == TYPE_CODE_PTR) {
        set_value_enclosing_type(result, value_enclosing_type(from));
        set_value_pointed_to_offset(result, value_pointed_to_offset(from));
    }
    return result;
}

} // namespace

value* value_assign(value* to, value* from)
{
    if (!value_modifiable(to))
        throw_formatted_error("Left operand of assignment is not a modifiable lvalue.");
    to = coerce_ref(to);
    if (value_lval_const(to) == lval_internalvar)
        return assign_to_variable(to, from);

    from = value_cast(value_type(to), from);
    if (value_lval_const(to) == not_lval)
        throw_formatted_error("Left operand of assignment is not an lvalue.");
    if (value_lval_const(to) == lval_internalvar_component)
        set_internalvar_component(value_internalvar_ref(to), offset_in_location(to), value_bitpos(to),
                                  value_bitsize(to), from);
    else
        assign_to_program(to, from);
    return updated_copy(to, from);
}

} // namespace kiv

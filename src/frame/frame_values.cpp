/*
 * Turns registers and symbols into values, given the frame they are to be seen from. Variables
 * enter through read_var_value, which hands over to the symbol's language; default_read_var_value
 * then picks constants, registers or an address by the symbol's address class. Register values are
 * first tagged with a frame identity and a register number, then filled piece by piece through the
 * frame, and bytes that could not be had are marked in the value instead of raising an error. Code
 * that adds an address class using the frame has to keep symbol_read_needs_frame in step, since
 * null frames are checked against it.
 */
#include "frame/frame_values.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "arch/target_integers.h"
#include "arch/user_registers.h"
#include "common/errors.h"
#include "frame/frame.h"
#include "frame/register_location.h"
#include "lang/language.h"
#include "ruk/section.h"
#include "symtab/block.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "symtab/overlay.h"
#include "symtab/symbol.h"
#include "symtab/symtab.h"
#include "target/target.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"
#include "value/value.h"

#include <algorithm>

namespace kiv {

namespace {

// Names the frame by identity, not by pointer, so that frame_register_unwind_location can find it
// again with frame_find_by_id. No contents are read here.
value* placed_in_register(value* result, frame_record* frame, int regnum)
{
    value_lval_ref(result) = lval_register;
    value_frame_id_ref(result) = get_frame_id(frame);
    value_regno_ref(result) = regnum;
    return result;
}

// Optimized out applies to the whole value, whatever the range; unavailable marks only the bytes
// given. Available contents need no mark.
void mark_missing_bytes(value* result, register_availability availability, int offset, size_t length)
{
    if (availability == register_availability::optimized_out)
        set_value_optimized_out(result, true);
    else if (availability == register_availability::unavailable)
        mark_value_bytes_unavailable(result, offset, static_cast<int>(length));
}

core_addr present_address(core_addr address, const symbol_common* owner)
{
    return overlay_debugging ? overlay_address_if_unmapped(address, owner->obj_section) : address;
}

// The symbol's constant is an offset from the argument area: 8 in an area at 0x7000 gives 0x7008.
// An area of 0 means that it is unknown.
core_addr argument_slot_address(const symbol* variable, frame_record* frame)
{
    core_addr area = get_frame_args_address(frame);
    if (area == 0)
        throw_formatted_error("Unknown argument list address for `%s'.", variable->print_name());
    return area + variable->constant;
}

value* read_register_variable(const symbol* variable, type* held, frame_record* frame)
{
    int regnum = variable->register_ops->register_number(variable, get_frame_arch(frame));
    value* result = value_from_register(held, regnum, frame);
    if (!result)
        throw_formatted_error("Value of register variable not available for `%s'.", variable->print_name());
    return result;
}

// For a declaration, whose definition only the linker's symbols know.
core_addr unresolved_address(const symbol* variable)
{
    objfile* home = variable->symtab->objfile;
    minimal_symbol* definition = nullptr;
    // True reports a hit. Each call overwrites definition, so the result depends on the search
    // ending at the first hit.
    auto search = [&](objfile* file) {
        return (definition = lookup_minimal_symbol(variable->name, {}, file)) != nullptr;
    };
    kivarch_iterate_over_objfiles_in_search_order(objfile_arch(home), search, home);
    if (!definition)
        throw_formatted_error("No global symbol \"%s\".", variable->name);

    core_addr address = present_address(definition->address, definition);
    const objfile_section* section = definition->obj_section;
    // A thread-local symbol has an offset within its module's thread storage, not an address, so
    // the target has to work out where the current thread's copy is.
    if (section && section->the_ruk_section->has(ruk_section::THREAD_LOCAL))
        return target_translate_tls_address(section->objfile, address);
    return address;
}

// Covers the classes whose value lies in memory. LOC_REF_ARG finds a pointer in the argument slot
// and LOC_REGPARM_ADDR finds one in a register, so both need one more read than LOC_ARG, whose
// slot is the variable itself.
core_addr variable_address(const symbol* variable, frame_record* frame)
{
    switch (variable->aclass) {
    case LOC_STATIC: return present_address(variable->address, variable);
    case LOC_BLOCK: return present_address(variable->function_block->start, variable);
    case LOC_LOCAL: return get_frame_locals_address(frame) + variable->constant;
    case LOC_ARG: return argument_slot_address(variable, frame);
    case LOC_REF_ARG:
        return value_as_address(value_at(lookup_pointer_type(variable->type), argument_slot_address(variable, frame)));
    case LOC_REGPARM_ADDR:
        return value_as_address(read_register_variable(variable, lookup_pointer_type(variable->type), frame));
    case LOC_UNRESOLVED: return unresolved_address(variable);
    case LOC_TYPEDEF: throw_formatted_error("Cannot look up value of a typedef `%s'.", variable->print_name());
    default: throw_formatted_error("Cannot look up value of a botched symbol `%s'.", variable->print_name());
    }
}

} // namespace

// Starts as a value in this frame's register and is changed once the real place is known: memory
// gets its address, and a computed value stops being an lvalue. A register found in another
// register still names this frame and regnum.
value* value_of_register(int regnum, frame_record* frame)
{
    kivarch* arch = get_frame_arch(frame);
    if (regnum >= kivarch_num_cooked_regs(arch))
        return value_of_user_reg(regnum, frame);

    value* result = placed_in_register(allocate_value(register_type(arch, regnum)), frame, regnum);
    std::span<byte> contents = value_contents_raw(result);
    auto [location, availability] = frame_register(frame, regnum, contents);
    mark_missing_bytes(result, availability, 0, contents.size());
    if (location.place == register_place::memory) {
        value_lval_ref(result) = lval_memory;
        set_value_address(result, location.address);
    } else if (location.place == register_place::computed)
        value_lval_ref(result) = not_lval;
    return result;
}

value* value_of_register_lazy(frame_record* frame, int regnum)
{
    kivarch* arch = get_frame_arch(frame);
    check_register_number(arch, regnum);
    // The fetch comes later and finds the frame by its identity, so a frame without a valid one
    // cannot be used.
    KIV_ASSERT(frame_id_p(get_frame_id(frame)));
    return placed_in_register(allocate_value_lazy(register_type(arch, regnum)), frame, regnum);
}

value* default_value_from_register(type* value_type, int regnum, frame_record* frame)
{
    kivarch* arch = get_frame_arch(frame);
    value* result = placed_in_register(allocate_value(value_type), frame, regnum);

    // A short value is in the register's least significant bytes.
    longest spare = register_size(arch, regnum) - longest{check_typedef(value_type)->length};
    // On a big-endian machine those bytes come last: a 4-byte value in an 8-byte register starts
    // at offset 4. A value longer than the register has a negative spare and starts at 0, to go on
    // into the next registers.
    if (kivarch_byte_order(arch) == byte_order::big && spare > 0)
        set_value_offset(result, static_cast<int>(spare));
    return result;
}

// Expects a value already placed by register number and offset. Each piece is marked on its own,
// so one unavailable register leaves the bytes from the others usable.
void read_frame_register_value(value* result, frame_record* frame)
{
    KIV_ASSERT(value_lval_const(result) == lval_register);
    std::span<byte> contents = value_contents_raw(result);
    for (const register_piece& piece :
         split_into_registers(get_frame_arch(frame), value_regno_ref(result), value_offset(result), contents.size())) {
        register_buffer whole;
        mark_missing_bytes(result, frame_register(frame, piece.regnum, whole).availability, piece.position,
                           piece.length);
        std::copy_n(whole.begin() + piece.offset, piece.length, contents.begin() + piece.position);
    }
}

value* value_from_register(type* value_type, int regnum, frame_record* frame)
{
    kivarch* arch = get_frame_arch(frame);
    check_register_number(arch, regnum);
    type* resolved = check_typedef(value_type);
    // Without a conversion, the bytes are copied as they stand, and the architecture's hook must
    // return an lval_register value, as read_frame_register_value asserts. With one, the
    // register's format differs from the type's, and the architecture fills the contents itself.
    if (!kivarch_convert_register_p(arch, regnum, resolved)) {
        value* result = kivarch_value_from_register(arch, value_type, regnum, frame);
        read_frame_register_value(result, frame);
        return result;
    }

    value* result = placed_in_register(allocate_value(value_type), frame, regnum);
    std::span<byte> contents = value_contents_raw(result);
    mark_missing_bytes(result, kivarch_register_to_value(arch, frame, regnum, resolved, contents), 0, contents.size());
    return result;
}

core_addr address_from_register(type* pointer_type, int regnum, frame_record* frame)
{
    // The value is only a step towards the address and is released on return.
    scoped_value_mark free_values;
    return value_as_address(value_from_register(pointer_type, regnum, frame));
}

// True for just those classes whose reading uses the frame in default_read_var_value or
// variable_address; a computed symbol decides for itself.
bool symbol_read_needs_frame(symbol* variable)
{
    switch (variable->aclass) {
    case LOC_COMPUTED: return variable->ops->read_needs_frame(variable);
    case LOC_REGISTER:
    case LOC_ARG:
    case LOC_REF_ARG:
    case LOC_REGPARM_ADDR:
    case LOC_LOCAL: return true;
    default: return false;
    }
}

value* read_var_value(symbol* variable, frame_record* frame)
{
    const language_record* language = language_record_by_number(variable->language);
    KIV_ASSERT(language && language->la_read_var_value);
    return language->la_read_var_value(variable, frame);
}

value* default_read_var_value(symbol* variable, frame_record* frame)
{
    // The value keeps the declared type; resolving it gives a typedef its length.
    type* declared = variable->type;
    size_t length = check_typedef(declared)->length;
    KIV_ASSERT(frame || !symbol_read_needs_frame(variable));

    switch (variable->aclass) {
    case LOC_CONST: {
        value* result = allocate_value(declared);
        store_signed_integer(value_contents_raw(result), type_byte_order(declared), variable->constant);
        return result;
    }
    case LOC_LABEL: return value_from_longest(declared, present_address(variable->address, variable));
    // The symbol holds only a pointer to its bytes, so their number comes from the resolved type.
    case LOC_CONST_BYTES: return value_from_bytes(declared, {variable->constant_bytes, length});
    case LOC_REGISTER: return read_register_variable(variable, declared, frame);
    case LOC_OPTIMIZED_OUT: return allocate_optimized_out_value(declared);
    case LOC_COMPUTED: return variable->ops->read_variable(variable, frame);
    default: return value_from_contents_and_address(declared, {}, variable_address(variable, frame));
    }
}

} // namespace kiv

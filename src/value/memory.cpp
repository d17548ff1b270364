// Values that live in the program's memory: making them, taking their addresses and following pointers to them.

#include "value/memory.h"

#include "arch/kivarch.h"
#include "arch/user_registers.h"
#include "common/errors.h"
#include "frame/frame.h"
#include "frame/frame_values.h"
#include "frame/function_lookup.h"
#include "lang/language.h"
#include "symtab/block.h"
#include "symtab/lookup.h"
#include "symtab/minimal_symbol.h"
#include "symtab/objfile.h"
#include "target/memory.h"
#include "target/target.h"
#include "value/arithmetic.h"
#include "value/builtin_types.h"
#include "value/cast.h"
#include "value/scalars.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"

#include <limits>

namespace kiv {

namespace {

// Makes values that stand for memory of the program, takes their addresses, follows pointers and
// references back to them, and finds and calls functions in the program. A value from
// value_at_lazy has only a type and an address until it is fetched. A pointer also carries the
// type of the whole object around its target and the target's offset in it: value_address_of
// records both, and follow uses them to get the whole object back. Arrays and strings that exist
// only in the debugger are first copied into the program by value_coerce_to_target, which calls
// malloc there.
void require_in_memory(const value* v)
{
    if (value_lval_const(v) != lval_memory)
        throw_formatted_error("Attempt to take address of value not located in memory.");
}

// A pointer remembers the whole object around the part that it points to in its enclosing type.
type* enclosing_target(const value* pointer)
{
    type* enclosing = check_typedef(value_enclosing_type(pointer));
    // The enclosing type is used only if it is itself a pointer or reference. Otherwise the
    // value's own type tells the target.
    return (type_is_pointer_or_reference(enclosing) ? enclosing : check_typedef(value_type(pointer)))->target_type();
}

value* follow(value* pointer, core_addr address)
{
    type* enclosing = enclosing_target(pointer);
    // Steps back to the start of the whole object. A pointer of 0x1008 to a base that lies 8 bytes
    // into its object gives an object at 0x1000, in which the part at offset 8 is then selected.
    value* object = value_at_lazy(enclosing, address - value_pointed_to_offset(pointer));
    return value_readjust_indirect(object, enclosing, check_typedef(value_type(pointer)), pointer);
}

frame_record* frame_for_variable(symbol* variable, const block* scope)
{
    // Null is a normal result here: a variable that does not depend on a frame can be read without
    // one, even when no frame is selected.
    if (!symbol_read_needs_frame(variable))
        return nullptr;
    if (!scope)
        return get_selected_frame("No frame selected.");
    // Of several active calls of the function, the innermost supplies the variable.
    if (frame_record* frame = block_innermost_frame(scope))
        return frame;
    if (scope->function && !block_is_inlined(scope))
        throw_formatted_error("No frame is currently executing in block %s.", scope->function->print_name());
    throw_formatted_error("No frame is currently executing in specified block");
}

} // namespace

value* value_from_contents_and_address(type* t, std::span<const byte> bytes, core_addr address)
{
    // The null data pointer, not the size, asks for a lazy value. An empty span that points
    // somewhere still makes a value with its contents in place, as an object of no bytes needs.
    value* v = bytes.data() ? value_from_bytes(t, bytes) : allocate_value_lazy(t);
    value_lval_ref(v) = lval_memory;
    set_value_address(v, address);
    return v;
}

value* value_at_lazy(type* t, core_addr address)
{
    if (check_typedef(t)->code() == TYPE_CODE_VOID)
        throw_formatted_error("Attempt to dereference a generic pointer.");
    return value_from_contents_and_address(t, {}, address);
}

value* value_at(type* t, core_addr address)
{
    value* v = value_at_lazy(t, address);
    // Fetching at once makes memory that cannot be read fail here, not at some later use of the
    // value.
    value_fetch_lazy(v);
    return v;
}

value* value_address_of(value* v)
{
    type* t = check_typedef(value_type(v));
    // A reference already holds the address, so a copy of it with a pointer type is enough. The
    // copy leaves the caller's reference as it was.
    if (t->code() == TYPE_CODE_REF) {
        value* pointer = value_copy(v);
        set_value_type(pointer, lookup_pointer_type(t->target_type()));
        return pointer;
    }
    if (t->code() == TYPE_CODE_FUNC)
        return value_coerce_function(v);

    // This may call malloc in the program and write to its memory, so taking the address of an
    // array or string can need a running program.
    v = value_coerce_to_target(v);
    require_in_memory(v);
    // The pointer's own value is the address of the part, including its embedded offset. The
    // enclosing type and the offset set next are what follow needs to find the whole object again.
    value* pointer = value_from_pointer(lookup_pointer_type(value_type(v)), value_object_address(v));
    set_value_enclosing_type(pointer, lookup_pointer_type(value_enclosing_type(v)));
    set_value_pointed_to_offset(pointer, value_embedded_offset(v));
    return pointer;
}

value* value_make_reference(value* v)
{
    type* t = check_typedef(value_type(v));
    if (t->code() == TYPE_CODE_REF)
        return v;
    value* reference = value_address_of(v);
    // Since references returned above, value_address_of has made a new pointer here, and changing
    // its type does not affect the value passed in.
    set_value_type(reference, lookup_reference_type(t));
    return reference;
}

value* value_ind(value* v)
{
    v = coerce_array_or_function(v);
    // A computed value may know how to find what it points to. Null from its closure means that it
    // is treated like any other pointer.
    if (value_lval_const(v) == lval_computed)
        if (value* object = value_computed_closure(v).indirect(v))
            return object;
    if (check_typedef(value_type(v))->code() != TYPE_CODE_PTR)
        throw_formatted_error("Attempt to take contents of a non-pointer value.");

    type_code target = check_typedef(enclosing_target(v))->code();
    bool is_code = target == TYPE_CODE_FUNC || target == TYPE_CODE_METHOD;
    // The address of code may not be the pointer's number: find_function_addr also handles
    // descriptors and functions chosen by a resolver.
    return follow(v, is_code ? find_function_addr(v).address : value_as_address(v));
}

value* value_repeat(value* v, int count)
{
    if (value_lval_const(v) != lval_memory)
        throw_formatted_error("Only values in memory can be extended with '@'.");
    if (count < 1)
        throw_formatted_error("Invalid number %d of repetitions.", count);
    // Of an object too long for a length, the range is too long as well: its size says by how much.
    type* element = value_enclosing_type(v);
    if (check_typedef(element)->has(TYPE_FLAG_OVERSIZED))
        checked_type_length(lookup_array_range_type(element, 0, count - 1));
    // Of one that fits, a range that does not would wrap round the address space: it is refused as its type is, before
    // a byte far below its end is read for its last.
    if (ulongest{check_typedef(element)->length} * count > std::numeric_limits<std::uint32_t>::max())
        throw_formatted_error("Value out of range.");
    // Nor may it run past the end of the address space. A range that the program cannot hold fails before room is
    // made for all of it: a read of its last byte tells, and the error names the first byte that cannot be read.
    check_within_address_space(value_address(v), ulongest{check_typedef(element)->length} * count);
    // Ten elements of 4 bytes at 0x1000 make a length of 40, with the last byte at 0x1027. The
    // product is formed in ulongest because it may not fit the type of a length.
    const ulongest length = ulongest{check_typedef(value_enclosing_type(v))->length} * count;
    const core_addr last = value_address(v) + length - 1;
    byte probe;
    const auto read = value_stack(v) ? target_read_stack : target_read_memory;
    // A last byte that can be read does not prove that the rest can. The read of the whole range
    // below still checks that, and this probe only refuses hopeless ranges early.
    if (read(last, std::span(&probe, 1)) != 0)
        check_memory_readable(value_address(v), length, value_stack(v));

    value* array = allocate_repeated_value(value_enclosing_type(v), count);
    value_lval_ref(array) = lval_memory;
    set_value_address(array, value_address(v));
    read_value_memory(array, 0, value_stack(v), value_address(v), value_contents_all_raw(array));
    return array;
}

value* value_readjust_indirect(value* object, type* enclosing, type* pointer_type, const value* pointer)
{
    // The object was made with the type of the whole. It is now seen as the part that the
    // pointer's type names, while the enclosing type and embedded offset keep the whole within
    // reach.
    set_value_type(object, pointer_type->target_type());
    set_value_enclosing_type(object, enclosing);
    set_value_embedded_offset(object, value_pointed_to_offset(pointer));
    return value_full_object(object);
}

value* value_coerce_ref_computed(const value* v)
{
    // Null means that this is not a computed reference or, if it is one, that its closure gave no
    // object. Callers then go on as with an ordinary reference.
    if (value_lval_const(v) != lval_computed || check_typedef(value_type(v))->code() != TYPE_CODE_REF)
        return nullptr;
    return value_computed_closure(v).coerce_reference(v);
}

value* coerce_ref(value* v)
{
    if (check_typedef(value_type(v))->code() != TYPE_CODE_REF)
        return v;
    // The closure is asked first, since the contents of a computed reference need not be an
    // address in the program.
    if (value* object = value_coerce_ref_computed(v))
        return object;
    return follow(v, unpack_pointer(value_type(v), value_contents(v)));
}

value* coerce_array_or_function(value* v)
{
    // References go first, so that a reference to an array or function is turned into a pointer as
    // well.
    v = coerce_ref(v);
    type* t = check_typedef(value_type(v));
    // Vectors are handled as values in their own right, and a language without C-style arrays
    // keeps its arrays whole.
    if (t->code() == TYPE_CODE_ARRAY && !t->is_vector() && current_language->la_c_style_arrays)
        return value_coerce_array(v);
    return t->code() == TYPE_CODE_FUNC ? value_coerce_function(v) : v;
}

value* value_coerce_array(value* array)
{
    type* element = check_typedef(value_type(array))->target_type();
    // An array that is only in the debugger gets an address by being copied into the program. One
    // in a register cannot be copied this way and is refused by the next line.
    array = value_coerce_to_target(array);
    require_in_memory(array);
    return value_from_pointer(lookup_pointer_type(element), value_address(array));
}

value* value_coerce_function(value* function)
{
    require_in_memory(function);
    return value_from_pointer(lookup_pointer_type(value_type(function)), value_address(function));
}

bool value_must_coerce_to_target(value* v)
{
    lval_type kind = value_lval_const(v);
    // Other kinds of value already have a place of their own. Copying those would give the address
    // of a duplicate instead of the object.
    if (kind != not_lval && kind != lval_internalvar && kind != lval_internalvar_component)
        return false;
    type* t = check_typedef(value_type(v));
    // Only arrays and strings are copied without being asked for, as they are used through their
    // address. A structure with no place in memory is left alone, and taking its address fails.
    return (t->code() == TYPE_CODE_ARRAY && !t->is_vector()) || t->code() == TYPE_CODE_STRING;
}

value* value_coerce_to_target(value* v)
{
    if (!value_must_coerce_to_target(v))
        return v;
    std::span<const byte> bytes = value_contents(v);
    // Nothing here frees the block. The program keeps it, so pointers to the copy stay good after
    // this value is gone.
    core_addr address = value_as_address(value_allocate_space_in_inferior(bytes.size()));
    write_memory(address, bytes);
    return value_at_lazy(value_type(v), address);
}

value* value_allocate_space_in_inferior(int length)
{
    inferior_function allocator = find_function_in_inferior("malloc");
    // The length is passed as an int of the architecture that the allocator's file has, which is
    // why find_function_in_inferior returns the file along with the function.
    value* arguments[] = {value_from_longest(arch_builtin_types(objfile_arch(allocator.file)).builtin_int, length)};
    value* space = call_function_by_hand(allocator.function, arguments);
    // A result of zero is malloc's failure. Whether the program is running decides which message
    // explains it.
    if (!value_logical_not(space))
        return space;
    if (!target_has_execution_current_thread())
        throw_formatted_error("No memory available to program now: you need to start the target first");
    throw_formatted_error("No memory available to program: call to malloc failed");
}

value* value_of_variable(symbol* variable, const block* scope)
{
    return read_var_value(variable, frame_for_variable(variable, scope));
}

value* address_of_variable(symbol* variable, const block* scope)
{
    value* v = value_of_variable(variable, scope);
    // The value is still lazy, so its address is known without its contents having been read: a
    // variable in unreadable memory still has an address.
    if ((value_lval_const(v) == lval_memory && value_lazy(v)) || variable->type->code() == TYPE_CODE_FUNC)
        return value_from_pointer(lookup_pointer_type(variable->type), value_address(v));
    if (value_lval_const(v) != lval_register)
        throw_formatted_error("Can't take address of \"%s\" which isn't an lvalue.", variable->print_name());

    // Register names depend on the architecture, so the frame that the value came from is looked
    // up just to word the error.
    frame_record* frame = frame_find_by_id(value_frame_id_ref(v));
    KIV_ASSERT(frame);
    throw_formatted_error("Address requested for identifier \"%s\" which is in register $%s", variable->print_name(),
                          register_name_or_number(get_frame_arch(frame), value_regno_ref(v)).c_str());
}

value* value_of_this(const language_record* language)
{
    if (!language->la_this_name)
        throw_formatted_error("no `this' in current language");
    frame_record* frame = get_selected_frame("no frame selected");
    symbol* self = lookup_language_this(language, get_frame_block(frame)).sym;
    if (!self)
        throw_formatted_error("current stack frame does not contain a variable named `%s'", language->la_this_name);
    return read_var_value(self, frame);
}

value* value_of_this_silent(const language_record* language)
{
    try {
        return value_of_this(language);
    } catch (const error_exception&) {
        return nullptr;
    }
}

inferior_function find_function_in_inferior(std::string_view name)
{
    if (symbol* function = lookup_symbol(name, nullptr, VAR_DOMAIN).sym) {
        // A variable of this name ends the search with an error. The minimal symbols are not tried
        // after it.
        if (function->aclass != LOC_BLOCK)
            throw_formatted_error("\"%s\" exists in this program but is not a function.", name);
        return {value_of_variable(function, nullptr), function->symtab->objfile};
    }
    if (minimal_symbol* function = lookup_minimal_symbol(name)) {
        objfile* file = msymbol_objfile(function);
        // Without debug information the return type is unknown. A pointer to char is assumed, so
        // that an address, such as one from malloc, comes back at full width.
        type* result = lookup_pointer_type(arch_builtin_types(objfile_arch(file)).builtin_char);
        return {value_from_pointer(lookup_pointer_type(lookup_function_type(result)), function->address), file};
    }
    if (!target_has_execution_current_thread())
        throw_formatted_error("evaluation of this expression requires the target program to be active");
    throw_formatted_error("evaluation of this expression requires the program to have a function \"%s\".", name);
}

bool using_struct_return(kivarch* arch, value* function, type* result)
{
    if (result->code() == TYPE_CODE_ERROR)
        throw_formatted_error("Function return type unknown.");
    // No registers and no buffers are handed over: the architecture is only asked which convention
    // it follows. Each answer but the register convention counts as a return in memory.
    return result->code() != TYPE_CODE_VOID &&
           kivarch_return_value(arch, function, result, nullptr, {}, {}) != RETURN_VALUE_REGISTER_CONVENTION;
}

namespace {

bool is_function(const type* t)
{
    return t->code() == TYPE_CODE_FUNC || t->code() == TYPE_CODE_METHOD;
}

// The function that a resolver chooses may have debug information of its own.
function_address resolve_indirect_function(kivarch* arch, core_addr resolver)
{
    const core_addr address = current_ifunc_ops->resolve_address(arch, resolver);
    const symbol* function = find_pc_function(address);
    // The lookup gives the function that contains the address. Its return type applies only if the
    // address is its very start, and otherwise the type is left null.
    const bool described = function && function->function_block->start == address;
    return {address, described ? function->type->target_type() : nullptr};
}

// Without debug information a function is known only as a datum, or by a number.
core_addr address_of_untyped_function(kivarch* arch, value* function)
{
    // A byte is a function without debug information only where it lies in memory: a character that is only a
    // number, as a literal is, has no address to call.
    if (check_typedef(value_type(function))->length == 1) {
        // A byte in memory stands for the code that begins there, so its address is used and its
        // contents are never read.
        if (value_lval_const(function) != lval_memory)
            throw_formatted_error("Invalid data type for function to be called.");
        return value_address(function);
    }
    if (value_lval_const(function) == lval_memory) {
        const core_addr descriptor = value_address(function);
        const core_addr code = kivarch_convert_from_func_ptr_addr(arch, descriptor, &current_target);
        // An address that the conversion changes was that of a descriptor, and the result is the
        // code. If it comes back unchanged, the contents are taken as the address instead.
        if (code != descriptor)
            return code;
    }
    // A plain number is itself the address: calling 0x401000 calls the code at 0x401000.
    return static_cast<core_addr>(value_as_long(function));
}

} // namespace

function_address find_function_addr(value* function)
{
    type* signature = check_typedef(value_type(function));
    kivarch* arch = get_type_arch(signature);
    function_address found;
    if (is_function(signature)) {
        found.address = value_address(function);
    } else if (signature->code() == TYPE_CODE_PTR) {
        found.address = value_as_address(function);
        // From here on the signature is that of the target, so that the tests below treat a
        // pointer to a function like the function itself. A pointer to data keeps its number and
        // gets no return type.
        signature = check_typedef(signature->target_type());
        if (is_function(signature))
            found.address = kivarch_convert_from_func_ptr_addr(arch, found.address, &current_target);
    } else if (signature->code() == TYPE_CODE_INT) {
        found.address = address_of_untyped_function(arch, function);
    } else {
        throw_formatted_error("Invalid data type for function to be called.");
    }

    // What was found so far is only the address of the resolver. It must be replaced before the
    // caller gets it, or the call would return the address of a function instead of calling that
    // function.
    if (is_function(signature) && signature->has(TYPE_FLAG_INDIRECT_FUNCTION))
        found = resolve_indirect_function(arch, found.address);
    else if (is_function(signature))
        found.return_type = signature->target_type();
    // Added last, because the descriptor and resolver steps need the address without it.
    found.address += kivarch_deprecated_function_start_offset(arch);
    return found;
}

value* call_function_by_hand(value* function, std::span<value* const> args)
{
    // The hook does the actual call and must have been set before anything here calls into the
    // program, value_allocate_space_in_inferior included.
    KIV_ASSERT(inferior_call_hook);
    return inferior_call_hook(function, args);
}

} // namespace kiv

// The casts of C, and reinterpret_cast.

#include "value/cast.h"

#include "arch/kivarch.h"
#include "arch/target_integers.h"
#include "common/errors.h"
#include "lang/cxx/abi.h"
#include "lang/language.h"
#include "value/arithmetic.h"
#include "value/arrays.h"
#include "value/decimal_float.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"

#include <limits>

namespace kiv {

namespace {

bool is_whole_number(const type* t)
{
    type_code code = t->code();
    return code == TYPE_CODE_INT || code == TYPE_CODE_BOOL || code == TYPE_CODE_CHAR || code == TYPE_CODE_ENUM ||
           code == TYPE_CODE_RANGE;
}

bool is_floating(const type* t)
{
    return t->code() == TYPE_CODE_FLT || t->code() == TYPE_CODE_DECFLOAT;
}

bool is_number(const type* t)
{
    return is_whole_number(t) || is_floating(t);
}

// Whether an object of one type is one of the other but for qualifiers and typedefs: an array is, whose elements are
// and whose length is the same, as "(int (&)[3]) numbers" writes it anew.
bool is_same_object_type(type* a, type* b)
{
    for (int depth = 0; depth < 64; ++depth) {
        a = check_typedef(a);
        b = check_typedef(b);
        if (a->main_type == b->main_type)
            return true;
        if (a->code() != TYPE_CODE_ARRAY || b->code() != TYPE_CODE_ARRAY || a->is_vector() || b->is_vector() ||
            a->length != b->length || a->length == 0)
            return false;
        a = a->target_type();
        b = b->target_type();
    }
    return false;
}

// The same bytes, in the same place, under another type of the same length.
value* retype(type* to, value* v)
{
    value* copy = value_copy(v);
    set_value_type(copy, to);
    if (value_embedded_offset(v) == 0)
        set_value_enclosing_type(copy, to);
    set_value_pointed_to_offset(copy, 0);
    return copy;
}

bool is_open_array(type* t)
{
    return t->code() == TYPE_CODE_ARRAY && array_upper_bound_is_undefined(t) &&
           check_typedef(t->target_type())->length > 0;
}

// "(T[]) object": as many elements as the object has room for.
value* cast_to_open_array(type* to, value* v)
{
    type* element = to->target_type();
    std::uint32_t length = value_type(v)->length;
    if (length % element->length != 0)
        report_warning("array element type size does not divide object size in cast");
    longest low = to->index_type()->bounds()->low;
    type* range = create_range_type(nullptr, to->index_type()->target_type(), low, low + length / element->length - 1);
    value* array = value_copy(v);
    set_value_type(array, create_array_type(nullptr, element, range));
    return array;
}

value* cast_to_complex(type* to, value* v)
{
    type* from = check_typedef(value_type(v));
    if (from->code() == TYPE_CODE_FLT || from->code() == TYPE_CODE_INT)
        return value_literal_complex(v, value_zero(to->target_type(), not_lval), to);
    if (from->code() != TYPE_CODE_COMPLEX)
        throw_formatted_error("cannot cast non-number to complex");
    type* half = check_typedef(from->target_type());
    std::span<const byte> bytes = value_contents(v);
    return value_literal_complex(value_from_bytes(half, bytes),
                                 value_from_bytes(half, contents_part(bytes, half->length, half->length)), to);
}

value* cast_to_decimal(type* to, value* v, const type* from)
{
    value* result = allocate_value(to);
    if (from->code() == TYPE_CODE_FLT)
        decimal_from_float_value(v, decimal_contents_raw(result));
    else if (from->code() == TYPE_CODE_DECFLOAT)
        decimal_convert_length(decimal_contents(v), decimal_contents_raw(result));
    else
        decimal_from_integer_value(v, decimal_contents_raw(result));
    return result;
}

value* cast_to_whole_number(type* to, value* v, const type* from)
{
    if (to->code() == TYPE_CODE_BOOL)
        return value_from_longest(to, !value_logical_not(v));
    if (from->code() == TYPE_CODE_PTR)
        return value_from_ulongest(to, extract_unsigned_integer(value_contents(v), type_byte_order(from)));
    if (is_floating(from) && to->is_unsigned()) {
        // The upper half of the unsigned range lies beyond what value_as_long can give.
        double number = value_as_double(v);
        if (number >= 0x1p63)
            return value_from_ulongest(to, number < 0x1p64 ? static_cast<ulongest>(number)
                                                           : std::numeric_limits<ulongest>::max());
    }
    return value_from_longest(to, value_as_long(v));
}

value* cast_integer_to_pointer(type* to, value* v)
{
    longest number = value_as_long(v);
    int bits = kivarch_addr_bit(get_type_arch(value_type(v)));
    if (bits < 63 && (number >= longest{1} << bits || number <= -(longest{1} << bits)))
        report_warning("value truncated");
    return value_from_longest(to, number);
}

value* null_member_pointer(type* to)
{
    if (to->code() == TYPE_CODE_MEMBERPTR)
        return value_from_longest(to, -1);
    value* null = allocate_value(to);
    cp_abi_make_method_ptr(to, value_contents_raw(null), 0, false);
    return null;
}

// The casts that compute a new representation; null when the types call for none.
value* convert(type* to, value* v)
{
    type* from = check_typedef(value_type(v));
    if (to->code() == TYPE_CODE_COMPLEX)
        return cast_to_complex(to, v);
    if (to->is_struct_or_union() && from->is_struct_or_union() && to->name())
        return value_cast_structs(to, v);
    if (to->code() == TYPE_CODE_FLT && is_number(from))
        return value_from_double(to, value_as_double(v));
    if (to->code() == TYPE_CODE_DECFLOAT && is_number(from))
        return cast_to_decimal(to, v, from);
    if (is_whole_number(to) &&
        (is_number(from) || from->code() == TYPE_CODE_PTR || from->code() == TYPE_CODE_MEMBERPTR))
        return cast_to_whole_number(to, v, from);
    if (to->code() == TYPE_CODE_PTR && is_whole_number(from))
        return cast_integer_to_pointer(to, v);
    if ((to->code() == TYPE_CODE_METHODPTR || to->code() == TYPE_CODE_MEMBERPTR) && from->code() == TYPE_CODE_INT &&
        value_as_long(v) == 0)
        return null_member_pointer(to);
    if (to->is_vector() && is_number(from))
        return make_vector_value(to, [&](longest) { return value_cast(to->target_type(), v); });
    if (to->code() == TYPE_CODE_PTR && from->code() == TYPE_CODE_PTR && to->length == from->length)
        return value_cast_pointers(to, v, false);
    return nullptr;
}

bool may_reinterpret(type_code to, type_code from)
{
    auto is_pointer = [](type_code code) {
        return code == TYPE_CODE_PTR || code == TYPE_CODE_METHODPTR || code == TYPE_CODE_MEMBERPTR;
    };
    return is_pointer(to) ? from == to || from == TYPE_CODE_INT : to == TYPE_CODE_INT && is_pointer(from);
}

} // namespace

namespace {

value* cast_to_resolved(type* to, value* v);

} // namespace

// The value has the type that the cast names, a typedef's name included: "(size_t) 3" is a size_t.
value* value_cast(type* to, value* v)
{
    if (value_type(v) == to)
        return v;
    type* resolved = check_typedef(to);
    value* cast = cast_to_resolved(resolved, v);
    if (resolved == to || value_type(cast) != resolved)
        return cast;
    if (cast == v)
        cast = value_copy(v);
    set_value_type(cast, to);
    if (value_enclosing_type(cast) == resolved)
        set_value_enclosing_type(cast, to);
    return cast;
}

namespace {

value* cast_to_resolved(type* to, value* v)
{
    if (to->code() == TYPE_CODE_REF) {
        type* referred = check_typedef(to->target_type());
        v = coerce_ref(v);
        // An object whose type differs from the one referred to only in its qualifiers or typedefs is referred to
        // where it is: "(const int &) i" is i.
        if (is_same_object_type(value_type(v), referred))
            return value_make_reference(retype(referred, v));
        return value_make_reference(value_cast(referred, v));
    }
    v = coerce_ref(v);
    if (is_open_array(to))
        return cast_to_open_array(to, v);

    v = coerce_array_or_function(v);
    if (value* converted = convert(to, v))
        return converted;

    // A type whose representation is unknown gives its bits no meaning, and takes none from a number.
    type* from = check_typedef(value_type(v));
    if ((to->code() == TYPE_CODE_ERROR || from->code() == TYPE_CODE_ERROR) && to != from &&
        to->code() != TYPE_CODE_VOID)
        throw_formatted_error("Invalid cast.");
    if (to->length == value_type(v)->length)
        return retype(to, v);
    if (value_lval_const(v) == lval_memory && to->code() != TYPE_CODE_VOID)
        return value_at_lazy(to, value_object_address(v));
    if (to->code() == TYPE_CODE_VOID)
        return value_zero(to, not_lval);
    throw_formatted_error("Invalid cast.");
}

} // namespace

value* value_cast_pointers(type* to, value* pointer, bool subclass_check)
{
    type* from = check_typedef(value_type(pointer));
    type* to_class = check_typedef(check_typedef(to)->target_type());
    if (type_is_pointer_or_reference(from) && to_class->code() == TYPE_CODE_STRUCT &&
        check_typedef(from->target_type())->code() == TYPE_CODE_STRUCT &&
        (subclass_check || !value_logical_not(pointer))) {
        value* object = from->code() == TYPE_CODE_REF ? coerce_ref(pointer) : value_ind(pointer);
        if (value* part = value_cast_structs(to_class, object)) {
            value* adjusted = value_address_of(part);
            set_value_type(adjusted, to);
            return adjusted;
        }
    }
    return retype(to, pointer);
}

value* value_reinterpret_cast(type* to, value* v)
{
    type* resolved = check_typedef(to);
    if (resolved->code() == TYPE_CODE_REF) {
        value* pointer = retype(lookup_pointer_type(resolved->target_type()), value_address_of(coerce_ref(v)));
        value* reference = value_make_reference(value_ind(pointer));
        if (to != resolved)
            set_value_type(reference, to);
        return reference;
    }
    v = coerce_array_or_function(v);
    type* from = check_typedef(value_type(v));
    if (!may_reinterpret(resolved->code(), from->code()))
        throw_formatted_error("Invalid reinterpret_cast");

    // Unlike a C cast, this one never moves a pointer from one class to another.
    return resolved->code() == TYPE_CODE_PTR && from->code() == TYPE_CODE_PTR ? retype(to, v) : value_cast(to, v);
}

} // namespace kiv

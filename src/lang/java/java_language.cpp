// The Java record: its types, its names, its evaluation of subscripts, and its printers of objects, arrays and classes.
#include "lang/java/java_language.h"

#include "arch/kivarch.h"
#include "common/data_key.h"
#include "common/errors.h"
#include "common/observers.h"
#include "common/number_format.h"
#include "expr/builder.h"
#include "expr/evaluate.h"
#include "expr/expression.h"
#include "frame/frame_values.h"
#include "lang/c/c_language.h"
#include "lang/type_print.h"
#include "symtab/completion.h"
#include "symtab/lookup.h"
#include "symtab/symbol.h"
#include "target/memory.h"
#include "ui/output.h"
#include "utility/text.h"
#include "value/arrays.h"
#include "value/builtin_types.h"
#include "value/cast.h"
#include "value/charset.h"
#include "value/members.h"
#include "value/memory.h"
#include "value/print.h"
#include "value/print_settings.h"
#include "value/print_string.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"
#include "value/value.h"

#include <algorithm>

namespace kiv {
namespace {

// Holds one set for each architecture, filled by java_builtin_types on first use. Some code
// compares these types by address, as java_char_charset does with char, so a second set for the
// same architecture would break those tests.
const data_key<kivarch, java_builtin_type_set> java_types_key;

// The sizes are those of the Java language and not of the target's C types: long has 64 bits on a
// 32-bit target as well, and char is an unsigned 16-bit type while byte is a signed 8-bit one.
// Only the formats of float and double come from the architecture.
java_builtin_type_set make_java_builtin_types(kivarch* arch)
{
    java_builtin_type_set set{};
    set.builtin_int = arch_integer_type(arch, 32, false, "int");
    set.builtin_byte = arch_integer_type(arch, 8, false, "byte");
    set.builtin_short = arch_integer_type(arch, 16, false, "short");
    set.builtin_long = arch_integer_type(arch, 64, false, "long");
    set.builtin_boolean = arch_boolean_type(arch, 8, false, "boolean");
    set.builtin_char = arch_character_type(arch, 16, true, "char");
    set.builtin_float = arch_float_type(arch, 32, "float", kivarch_float_format(arch));
    set.builtin_double = arch_float_type(arch, 64, "double", kivarch_double_format(arch));
    set.builtin_void = arch_type(arch, TYPE_CODE_VOID, 1, "void");
    return set;
}

// Fills the language's data from the same set that java_builtin_types hands out, so that a name
// such as "int" resolves to the very type object that the evaluator and the printers use.
void java_lang_arch_info(kivarch* arch, language_arch_data& data)
{
    const java_builtin_type_set& types = java_builtin_types(arch);
    data.primitive_types = {types.builtin_int,     types.builtin_short, types.builtin_long,
                            types.builtin_byte,    types.builtin_boolean, types.builtin_char,
                            types.builtin_float,   types.builtin_double, types.builtin_void};
    data.string_char_type = types.builtin_char;
    data.bool_type_name = "boolean";
    data.default_bool_type = types.builtin_boolean;
}

// Prefers the type's name, falls back to its tag, and gives an empty view when it has neither, so
// that callers can compare and print the result without a null test. The view borrows the type's
// own text.
std::string_view name_of(type* t)
{
    if (t->name())
        return t->name();
    return t->tagname() ? t->tagname() : "";
}

// A structure named as an array class, "int[]".
bool is_array_class(type* resolved)
{
    // Something has to stand before the brackets: "int[]" passes with 5 characters and a bare "[]"
    // fails. Classes linked from the program's memory have a tag and no name, which name_of allows
    // for.
    const std::string_view name = name_of(resolved);
    return resolved->code() == TYPE_CODE_STRUCT && name.size() > 2 && name.ends_with(']');
}

// Java's arrays are objects: after the object's header, a 4-byte length and then the elements.
longest array_length(kivarch* arch, core_addr array)
{
    // With an 8-byte header the length is read at offset 8. The address must be that of the array
    // object itself, not that of a variable that refers to it.
    return read_memory_integer(array + java_object_header_size(), 4, kivarch_byte_order(arch));
}

// With an 8-byte header the elements start at offset 12. java_link_class_type counts the same 4
// bytes when it makes an array class 4 bytes longer than its superclass, so the two must change
// together.
core_addr first_element(core_addr array)
{
    return array + java_object_header_size() + 4;
}

// The type of the elements of an array object, from its class's record of the element class: a primitive type, or
// a reference to a class.
type* array_element_type(kivarch* arch, value* array)
{
    // The path runs from the object through its vtable to its class record, then to the record of
    // the element class and its type. A null element record gives a null type, which the caller
    // has to handle.
    type* element = java_type_from_class_record(arch, java_array_element_class(java_class_of_object(array)));
    // Linking describes a class as a structure, but a slot of the array holds just the address of
    // an object. Without the pointer type, the distance between elements would be the size of the
    // class.
    if (element && element->code() == TYPE_CODE_STRUCT)
        element = lookup_pointer_type(element);
    return element;
}

// The object whose run-time class gives the type: a pointer to that class.
value* as_run_time_class(kivarch* arch, value* object)
{
    // The cast expects a reference, which java_evaluate_subexp makes sure of by testing
    // is_java_object_type first. When the record gives no type, the object keeps its declared one.
    type* run_time = java_type_from_class_record(arch, java_class_of_object(object));
    return run_time ? value_cast(lookup_pointer_type(run_time), object) : object;
}

// Expects the position to be past the operator already. Both operands are evaluated before the
// mode is looked at, because evaluating them is also what moves the position past them, even when
// the result is skipped.
value* evaluate_subscript(expression& exp, int& position, eval_mode mode)
{
    value* array = evaluate_subexp(nullptr, exp, position, mode);
    value* index = evaluate_subexp(nullptr, exp, position, mode);
    if (mode == eval_skip)
        return value_from_longest(java_builtin_types(exp.arch).builtin_int, 1);
    array = coerce_ref(array);
    type* array_type = check_typedef(value_type(array));
    // The array may come as a reference or as the object itself. The flag decides further down
    // whether the object's address is the contents of the value or the place where the value lies.
    const bool through_pointer = array_type->code() == TYPE_CODE_PTR;
    if (through_pointer)
        array_type = check_typedef(array_type->target_type());

    if (is_array_class(array_type)) {
        type* element = array_element_type(exp.arch, array);
        if (!element)
            throw_formatted_error("cannot subscript something of type `%s'", name_of(array_type));
        // This mode needs no more than the element's type, so the length is not read and the index
        // is not checked. Finding that type has already gone through the object's class record.
        if (mode == eval_avoid_side_effects)
            return value_zero(element, value_lval_const(array));
        const core_addr address = through_pointer ? value_as_address(array) : value_address(array);
        const longest length = array_length(exp.arch, address);
        const longest i = value_as_long(index);
        // The index is checked before an address is formed from it: a length of 3 accepts 0 to 2,
        // and a negative length, as damaged memory could give, accepts nothing.
        if (i < 0 || i >= length)
            throw_formatted_error("array index (%ld) out of bounds (length: %ld)", i, length);
        // With an 8-byte header, element 2 of an "int[]" lies 8 + 4 + 2 * 4 = 20 bytes into the
        // object.
        return value_at(element, first_element(address) + static_cast<core_addr>(i * check_typedef(element)->length));
    }
    // A plain array type has no object header and no length in memory, so the general subscript
    // takes it, and the element type comes from the array type itself.
    if (array_type->code() == TYPE_CODE_ARRAY) {
        if (mode == eval_avoid_side_effects)
            return value_zero(array_type->target_type(), value_lval_const(array));
        return value_subscript(array, value_as_long(index));
    }
    if (!name_of(array_type).empty())
        throw_formatted_error("cannot subscript something of type `%s'", name_of(array_type));
    throw_formatted_error("cannot subscript requested type");
}

// Handles the operators that Java treats differently and leaves the rest to the standard
// evaluator. A case that takes an operator over must move the position past it. A case that
// delegates must leave the position on the operator, because evaluate_subexp_standard reads the
// operator from there.
value* java_evaluate_subexp(type* expected, expression& exp, int& position, eval_mode mode)
{
    const exp_opcode op = exp.opcode_at(position);
    switch (op) {
    case OP_STRING:
        // The position moves before the mode is tested, so that skipping a string literal leaves
        // it on the element that follows. In the other modes a literal raises the error.
        position += operator_size_at(exp, position).length;
        if (mode == eval_skip)
            return value_from_longest(arch_builtin_types(exp.arch).builtin_int, 1);
        throw_formatted_error("not implemented - java_value_string");
    case UNOP_IND: {
        // Skipping falls to the standard evaluator at the end, with the position still on the
        // operator.
        if (mode == eval_skip)
            break;
        position += operator_size_at(exp, position).length;
        value* operand = evaluate_subexp(expected, exp, position, eval_normal);
        // The declared type may be a superclass, so the reference is retyped before it is
        // followed: an Object variable that holds a String then yields the whole String and not
        // just its Object part.
        if (is_java_object_type(value_type(operand)))
            operand = as_run_time_class(exp.arch, operand);
        return value_ind(operand);
    }
    case STRUCTOP_PTR: {
        // A member that is an object, such as a class's record, is shown as a reference to it.
        value* found = evaluate_subexp_standard(expected, exp, position, mode);
        if (mode == eval_skip || check_typedef(value_type(found))->code() != TYPE_CODE_STRUCT)
            return found;
        // Taking an address needs a value with a location, which this mode does not promise. A
        // zero of the pointer type tells the caller the same type.
        if (mode == eval_avoid_side_effects)
            return value_zero(lookup_pointer_type(value_type(found)), not_lval);
        return value_address_of(found);
    }
    case BINOP_SUBSCRIPT:
        position += operator_size_at(exp, position).length;
        return evaluate_subscript(exp, position, mode);
    default: break;
    }
    return evaluate_subexp_standard(expected, exp, position, mode);
}

// Evaluation is the one hook set here; the others keep the defaults of expression_ops.
constinit const expression_ops java_expression_ops{.evaluate = java_evaluate_subexp};

// Printing values.

void print_reference(kivarch* arch, core_addr address, ui_file& stream)
{
    if (address == 0)
        filtered_fputs("null", stream);
    else
        filtered_fprintf(stream, "@%s", format_target_address(arch, address));
}

// Runs of equal elements are shown once, with the range of their indices.
void print_array_object(value* array, ui_file& stream, const value_print_settings& options)
{
    // The caller has checked that the value is an array class and lies in memory. The name is
    // therefore longer than the two characters cut from it below, and value_address gives the
    // start of the object. "int[]" leaves "int", a primitive type, but "int[][]" leaves "int[]",
    // which is none, so its elements are taken as references.
    kivarch* arch = get_type_arch(value_type(array));
    std::string_view element_name = name_of(check_typedef(value_type(array)));
    element_name.remove_suffix(2);
    // Without a primitive type the elements are references to objects.
    type* primitive = java_primitive_type_by_name(arch, element_name);
    // A plain data pointer serves for any reference, because the address is all that is shown. The
    // element class need not be looked up for it.
    type* element = primitive ? primitive : arch_builtin_types(arch).builtin_data_pointer;
    const std::uint32_t element_length = check_typedef(element)->length;
    const core_addr address = value_address(array);
    const longest length = array_length(arch, address);
    filtered_fprintf(stream, "{length: %ld", length);
    const core_addr first = first_element(address);
    const auto element_at = [&](longest i) {
        return value_at(element, first + static_cast<core_addr>(i) * element_length);
    };
    const auto same = [&](value* a, value* b) {
        // Two references are equal when they lead to the same object. Primitive elements are
        // compared by their bytes and not by value, so 0.0 and -0.0 do not join one run.
        if (!primitive)
            return value_as_address(a) == value_as_address(b);
        return value_available_contents_eq(a, 0, b, 0, static_cast<int>(element_length));
    };
    longest i = 0;
    unsigned printed = 0;
    // The limit counts runs and not elements. With a limit of 2, the contents 7, 7, 7, 8, 9 print
    // as "{length: 5, 0..2: 7, 3: 8...}".
    while (i < length && printed < options.elements) {
        check_quit();
        value* current = element_at(i);
        // The end is one past the run and at least i + 1, so the outer loop moves on at each turn.
        // A run from 4 whose end is 7 is labelled "4..6".
        longest end = i + 1;
        while (end < length && same(current, element_at(end)))
            ++end;
        filtered_fputs(", ", stream);
        set_wrap_point("  ");
        if (end - i == 1)
            filtered_fprintf(stream, "%ld: ", i);
        else
            filtered_fprintf(stream, "%ld..%ld: ", i, end - 1);
        if (!primitive) {
            print_reference(arch, value_as_address(current), stream);
        } else {
            value_print_settings element_options = options;
            element_options.deref_refs = true;
            val_print(view_of_value(current), stream, 1, element_options, current_language);
        }
        i = end;
        ++printed;
    }
    if (i < length)
        filtered_fputs("...", stream);
    filtered_fputs("}", stream);
}

// An object is shown as what its run-time class says it is.
value* with_run_time_class(value* printed)
{
    // Whatever is printed at the top level comes through here, so a value that is no reference to
    // a Java object passes unchanged.
    if (!is_java_object_type(value_type(printed)))
        return printed;
    value* object = printed;
    // This walk only looks for a null on the way to the object. The class of a null reference
    // cannot be read, so such a value keeps its declared type.
    while (object && check_typedef(value_type(object))->code() == TYPE_CODE_PTR) {
        if (value_as_address(object) == 0)
            return printed;
        object = value_ind(object);
    }
    type* run_time = java_type_from_class_record(get_type_arch(value_type(printed)), java_class_of_object(printed));
    if (!run_time)
        return printed;
    type* pointer = lookup_pointer_type(run_time);
    // A value that lies in memory is read again at its own address under the new type, which keeps
    // its location. One without a place in memory becomes a new pointer value.
    if (value_lval_const(printed) == lval_memory)
        return value_at(pointer, value_address(printed));
    return value_from_pointer(pointer, value_as_address(printed));
}

void java_top_value_print(value* printed, ui_file& stream, const value_print_settings& options)
{
    // The run-time class is settled first, because the tests below for a string or an array go by
    // the resulting type.
    printed = with_run_time_class(printed);
    type* resolved = check_typedef(value_type(printed));
    if (resolved->code() == TYPE_CODE_PTR && value_as_address(printed) != 0) {
        type* target = check_typedef(resolved->target_type());
        // A show level of -1 gives java_type_print_base's short form: the class name without
        // "class" before it or a body after it.
        type_print(resolved->target_type(), "", stream, -1);
        if (target->tagname() && std::string_view(target->tagname()) == "java.lang.String" &&
            (options.format == 0 || options.format == 's')) {
            // The characters lie in another object: "data" is its address and "boffset" the
            // distance in bytes from there to the first character, while "count" is in characters.
            // With a format other than 's' the string is printed like any other reference.
            value* string = value_ind(printed);
            const core_addr data = value_as_address(value_struct_elt(string, "data", "structure"));
            const longest offset = value_as_long(value_struct_elt(string, "boffset", "structure"));
            const longest count = value_as_long(value_struct_elt(string, "count", "structure"));
            filtered_fputs(" ", stream);
            // A negative count is taken as 0, because the conversion to unsigned would otherwise
            // turn -1 into more than four billion characters.
            val_print_string(java_builtin_types(get_type_arch(resolved)).builtin_char, "", data + offset,
                             static_cast<unsigned>(std::max<longest>(count, 0)), stream, options);
            return;
        }
        filtered_fputs(" ", stream);
    }
    // The elements are read from the memory behind the header, so an array object without a place
    // in memory is printed by its fields like any other structure.
    if (is_array_class(resolved) && value_lval_const(printed) == lval_memory)
        return print_array_object(printed, stream, options);
    value_print_settings top = options;
    top.deref_refs = true;
    val_print(view_of_value(printed), stream, 0, top, current_language);
}

// The field list of a class starts with its bases, so the two loops split it at n_baseclasses. A
// superclass is printed by recursion, through a view that starts at its offset within the same
// object. Recursing also deepens the indentation by one step.
void java_print_object_fields(const value_view& object, ui_file& stream, int recurse,
                              const value_print_settings& options)
{
    type* resolved = check_typedef(object.type);
    filtered_fputs("{", stream);
    const int bases = resolved->n_baseclasses();
    for (int i = 0; i < bases; ++i) {
        type* base = check_typedef(resolved->fields()[i].type);
        // java.lang.Object would add the same entry to nearly each object shown. Virtual bases are
        // the ones that java_type_print_base lists as interfaces.
        if (resolved->base_is_virtual(i) || name_of(base) == "java.lang.Object")
            continue;
        if (options.pretty()) {
            filtered_fputs("\n", stream);
            filtered_print_spaces(2 * (recurse + 1), stream);
        }
        filtered_fprintf(stream, "<%s> = ", name_of(base));
        java_print_object_fields(object.part(base, resolved->fields()[i].bitpos() / 8), stream, recurse + 1, options);
        // The comma follows each base that is shown, which is why "first" below starts as true
        // even after a base: the first field, or the "<No data fields>" text, comes directly
        // behind it.
        filtered_fputs(", ", stream);
    }
    if (resolved->nfields() == bases && bases == 1) {
        filtered_fputs("<No data fields>", stream);
    } else {
        bool first = true;
        for (int i = bases; i < resolved->nfields(); ++i) {
            const field& member = resolved->fields()[i];
            const bool is_static = field_is_static(member);
            const std::string_view name = member.name ? member.name : "";
            // "class" is the static field that java_link_class_type appends to hold the class
            // record. It stays hidden even when static members are shown.
            if (is_static && (!options.static_members || name == "class"))
                continue;
            if (!first)
                filtered_fputs(", ", stream);
            first = false;
            if (options.pretty()) {
                filtered_fputs("\n", stream);
                filtered_print_spaces(2 + 2 * recurse, stream);
            }
            filtered_fprintf(stream, "%s%s: ", is_static ? "static " : "", name);
            // The order of these tests matters: a field may have no type, as when its class record
            // was null at linking, and that must be caught before a branch below reads a value
            // through the type.
            if (resolved->field_is_ignored(i)) {
                filtered_fputs("<optimized out or zero length>", stream);
            } else if (!member.type) {
                filtered_fputs("<unknown type>", stream);
            } else if (is_static) {
                value* static_value = value_static_field(resolved, i);
                if (!static_value)
                    print_optimized_out_marker(stream);
                else
                    val_print(view_of_value(static_value), stream, recurse + 1, options, current_language);
            } else if (member.bitsize) {
                // A bit-field need not start on a byte boundary, so it is extracted from the whole
                // object's contents, while an ordinary field gets a view at its byte offset.
                value* bits = value_field_bitfield(resolved, i, object.offset, object.whole);
                val_print(view_of_value(bits), stream, recurse + 1, options, current_language);
            } else {
                value_print_settings inner = options;
                inner.deref_refs = false;
                val_print(object.part(member.type, member.bitpos() / 8), stream, recurse + 1, inner,
                          current_language);
            }
        }
    }
    if (options.pretty()) {
        filtered_fputs("\n", stream);
        filtered_print_spaces(2 * recurse, stream);
    }
    filtered_fputs("}", stream);
}

// A reference is printed as an address, and the object behind it is not opened. A node that refers
// to itself therefore prints no deeper than its own fields.
void java_print_contents(const value_view& object, ui_file& stream, int recurse, const value_print_settings& options)
{
    type* resolved = check_typedef(object.type);
    switch (resolved->code()) {
    case TYPE_CODE_PTR: {
        // Under the 's' format a reference is not turned into a formatted scalar: null still
        // prints as "null", and another data reference prints nothing at this point.
        if (options.format && options.format != 's')
            return val_print_scalar_formatted(object, options, 0, stream);
        const core_addr address = unpack_pointer(resolved, object.bytes());
        if (address == 0)
            return filtered_fputs("null", stream);
        if (check_typedef(resolved->target_type())->code() == TYPE_CODE_FUNC)
            return print_function_pointer(options, get_type_arch(resolved), address, stream);
        if (options.addresses && options.format != 's')
            filtered_fprintf(stream, "@%s", hex_string_64(address).substr(2));
        return;
    }
    case TYPE_CODE_CHAR:
    case TYPE_CODE_INT:
        if (options.format || output_radix != 10)
            return val_print_scalar_formatted(object, options, 0, stream);
        // An integer type of 2 bytes that is named "char" counts as a character too, so it prints
        // as a letter and not as a number.
        if (resolved->code() == TYPE_CODE_CHAR || (resolved->length == 2 && name_of(resolved) == "char"))
            return current_language->la_print_char(static_cast<int>(unpack_long(resolved, object.bytes())), resolved,
                                                   stream);
        return print_integer_value(resolved, object.bytes(), stream);
    case TYPE_CODE_STRUCT: return java_print_object_fields(object, stream, recurse, options);
    default: return c_val_print(object, stream, recurse, options);
    }
}

// Printing types.

void java_type_print_base(type* printed, ui_file& stream, int show, int level);

// The brackets follow the variable: a two-dimensional array of int called grid prints as "int
// grid[][]", one pair for each array level. Without a variable the same type reads "int[][]". A
// null type gets its marker from the base printer and no brackets.
void java_print_type(type* printed, std::string_view variable, ui_file& stream, int show, int level)
{
    java_type_print_base(printed, stream, show, level);
    if (!variable.empty())
        filtered_fprintf(stream, " %s", variable);
    for (type* t = printed ? check_typedef(printed) : nullptr; t && t->code() == TYPE_CODE_ARRAY;
         t = check_typedef(t->target_type()))
        filtered_fputs("[]", stream);
}

// Protected is tested before private, and a member with neither flag is shown as public.
const char* access_word(bool is_private, bool is_protected)
{
    return is_protected ? "protected " : is_private ? "private " : "public ";
}

// For a class with a tag, a show level above zero opens the body, zero gives "class" and the tag,
// and a level below zero gives the tag alone. Fields are printed with show - 1, so at level 1 the
// classes they refer to are named but not opened.
void java_type_print_base(type* printed, ui_file& stream, int show, int level)
{
    check_quit();
    if (!printed)
        return filtered_fputs("<type unknown>", stream);
    // A reference prints as the class that it refers to, and an array as its elements, whose "[]" the declarator
    // adds: the C printer would show the class in C's words, with the fields that Java hides.
    for (;;) {
        // The name is tested before typedefs are resolved, on each turn of the loop, so a typedef
        // met behind a pointer or an array still prints under its own name.
        if (show <= 0 && printed->name())
            return filtered_fputs(printed->name(), stream);
        printed = check_typedef(printed);
        if (printed->code() != TYPE_CODE_PTR && printed->code() != TYPE_CODE_ARRAY)
            break;
        printed = printed->target_type();
        if (!printed)
            return filtered_fputs("<type unknown>", stream);
    }
    if (printed->code() != TYPE_CODE_STRUCT)
        return c_type_print_base(printed, stream, show, level);

    const char* tag = printed->tagname();
    // A tag in signature form, such as "[I", is shown as "int[]".
    if (tag && tag[0] == '[')
        return filtered_fputs(java_signature_to_display_name(tag), stream);
    if (show >= 0)
        filtered_fputs("class ", stream);
    if (tag) {
        filtered_fputs(tag, stream);
        if (show > 0)
            filtered_fputs(" ", stream);
    }
    if (show < 0 && !tag)
        return filtered_fputs("{...}", stream);
    if (show <= 0 && tag)
        return;

    const int bases = printed->n_baseclasses();
    for (int i = 0; i < bases; ++i) {
        const bool is_virtual = printed->base_is_virtual(i);
        // A keyword opens each run of bases of one kind and commas join the rest, so a superclass
        // A with interfaces B and C reads "extends A implements B, C".
        const bool starts_run = i == 0 || printed->base_is_virtual(i - 1) != is_virtual;
        // The tag name is already followed by a blank.
        const std::string_view run = is_virtual ? " implements " : " extends ";
        filtered_fputs(!starts_run ? ", " : i == 0 && tag ? run.substr(1) : run, stream);
        const std::string_view base = name_of(check_typedef(printed->fields()[i].type));
        filtered_fputs(base.empty() ? "(null)" : base, stream);
    }
    if (bases > 0)
        filtered_fputs(" ", stream);
    filtered_fputs("{\n", stream);
    const std::span<fn_fieldlist> methods = printed->method_groups();
    // Bases are counted among the fields, so a class that has nothing but a superclass gets the
    // marker as well.
    if (printed->nfields() == bases && methods.empty()) {
        filtered_print_spaces(level + 4, stream);
        filtered_fputs(printed->is_stub() ? "<incomplete type>\n" : "<no data fields>\n", stream);
    }
    for (int i = bases; i < printed->nfields(); ++i) {
        const field& member = printed->fields()[i];
        const std::string_view name = member.name ? member.name : "";
        // This hides the virtual table pointer, called "_vptr" with '$' or '.' behind it, and the
        // "class" field that linking adds. The character at index 5 is tested so that a field
        // called "_vptrs" still shows.
        if ((name.starts_with("_vptr") && (char_at(name, 5) == '$' || char_at(name, 5) == '.')) ||
            name.starts_with("class"))
            continue;
        filtered_print_spaces(level + 4, stream);
        // The access bits are kept in the type's C++ part, so without it there is no access to
        // tell.
        if (printed->own_cplus_stuff())
            filtered_fputs(access_word(printed->field_is_private(i), printed->field_is_protected(i)), stream);
        if (field_is_static(member))
            filtered_fputs("static ", stream);
        java_print_type(member.type, name, stream, show - 1, level + 4);
        filtered_fputs(";\n", stream);
    }
    if (!methods.empty())
        filtered_fputs("\n", stream);
    for (const fn_fieldlist& list : methods) {
        for (const fn_field& method : list.overloads) {
            std::string_view physname = text_or_empty(method.physname);
            // Methods linked from the program's class records have no physical name.
            const std::size_t close = physname.rfind(')');
            // The name is cut behind its last ')', so "add(II)I" would become "add(II)". When
            // there is no ')', nothing is left, and the name of the overload list is printed with
            // "()" instead, whatever parameters the method takes.
            const std::string_view shown = close == std::string_view::npos ? "" : physname.substr(0, close + 1);
            filtered_print_spaces(level + 4, stream);
            filtered_fputs(access_word(method.is_private, method.is_protected), stream);
            if (method.is_abstract)
                filtered_fputs("abstract ", stream);
            if (method.is_static())
                filtered_fputs("static ", stream);
            if (method.is_final)
                filtered_fputs("final ", stream);
            if (method.is_synchronized)
                filtered_fputs("synchronized ", stream);
            if (method.is_native)
                filtered_fputs("native ", stream);
            if (!method.type || !method.type->target_type()) {
                filtered_fprintf(stream, "<undefined type> %s;\n", physname);
                break;
            }
            const bool is_constructor = list.name && tag && name_of(printed) == list.name;
            if (!is_constructor) {
                type_print(method.type->target_type(), "", stream, -1);
                filtered_fputs(" ", stream);
            }
            std::string name;
            if (shown.empty()) {
                name = string_printf("%s()", list.name ? list.name : "");
            } else {
                name = demangle_name(shown, demangle_params | demangle_ansi | demangle_java_names)
                           .value_or(std::string(shown));
                // Parameter types contain dots too, so the search for the last dot starts at the
                // parenthesis and runs backwards: "java.lang.String.concat(java.lang.String)"
                // becomes "concat(java.lang.String)". Without a parenthesis it covers the whole
                // name.
                const std::size_t paren = name.find('(');
                const std::size_t dot = name.rfind('.', paren);
                if (dot != std::string::npos)
                    name.erase(0, dot + 1);
            }
            filtered_fprintf(stream, "%s;\n", name);
        }
    }
    filtered_print_spaces(level, stream);
    filtered_fputs("}", stream);
}

void java_emit_char(int character, type* char_type, ui_file& stream, char quoter)
{
    emit_generic_char(character, char_type, stream, quoter, java_char_charset(char_type));
}

void java_printstr(ui_file& stream, type* char_type, std::span<const byte> bytes, std::string_view encoding,
                   bool force_ellipses, const value_print_settings& options)
{
    // An encoding from the caller wins, and an empty one stands for the charset of the character
    // type. Java strings are counted and not ended by a zero, so a trailing zero is not to be
    // taken for a terminator.
    print_generic_string(stream, char_type, bytes, encoding.empty() ? java_char_charset(char_type) : encoding,
                         {.quote = '"', .c_terminator = false, .force_ellipsis = force_ellipses}, options);
}

void java_printchar(int character, type* char_type, ui_file& stream)
{
    filtered_fputs("'", stream);
    // This goes through the current language's hook and not straight to java_emit_char, so escapes
    // follow the language that is set.
    current_language->la_emit_char(character, char_type, stream, '\'');
    filtered_fputs("'", stream);
}

// The C table without "@", "&" and "sizeof".
constexpr operator_row java_operators[] = {
    {",", BINOP_COMMA, precedence::comma},
    {"=", BINOP_ASSIGN, precedence::assignment, true},
    {"||", BINOP_LOGICAL_OR, precedence::logical_or},
    {"&&", BINOP_LOGICAL_AND, precedence::logical_and},
    {"|", BINOP_BITWISE_IOR, precedence::bitwise_or},
    {"^", BINOP_BITWISE_XOR, precedence::bitwise_xor},
    {"&", BINOP_BITWISE_AND, precedence::bitwise_and},
    {"==", BINOP_EQUAL, precedence::equality},
    {"!=", BINOP_NOTEQUAL, precedence::equality},
    {"<=", BINOP_LEQ, precedence::ordering},
    {">=", BINOP_GEQ, precedence::ordering},
    {">", BINOP_GTR, precedence::ordering},
    {"<", BINOP_LESS, precedence::ordering},
    {">>", BINOP_RSH, precedence::shift},
    {"<<", BINOP_LSH, precedence::shift},
    {"+", BINOP_ADD, precedence::additive},
    {"-", BINOP_SUB, precedence::additive},
    {"*", BINOP_MUL, precedence::multiplicative},
    {"/", BINOP_DIV, precedence::multiplicative},
    {"%", BINOP_REM, precedence::multiplicative},
    {"-", UNOP_NEG, precedence::prefix},
    {"!", UNOP_LOGICAL_NOT, precedence::prefix},
    {"~", UNOP_COMPLEMENT, precedence::prefix},
    {"*", UNOP_IND, precedence::prefix},
    {"++", UNOP_PREINCREMENT, precedence::prefix},
    {"--", UNOP_PREDECREMENT, precedence::prefix},
};

// The record through which language-neutral code reaches the functions above. Where Java needs
// nothing of its own, it names the shared defaults. Typedefs are marked as unsupported because the
// Java language has none.
constexpr language_record java_language = {
    .la_name = "java",
    .la_number = language_number::java,
    .la_expression_ops = &java_expression_ops,
    .la_parser = java_parse,
    .la_parse_error = java_parse_error,
    .la_post_parser = default_post_parser,
    .la_print_char = java_printchar,
    .la_print_string = java_printstr,
    .la_emit_char = java_emit_char,
    .la_print_type = java_print_type,
    .la_print_typedef = unsupported_print_typedef,
    .la_val_print = java_print_contents,
    .la_value_print = java_top_value_print,
    .la_read_var_value = default_read_var_value,
    .la_this_name = "this",
    .la_lookup_nonlocal = basic_lookup_symbol_nonlocal,
    .la_lookup_transparent_type = basic_lookup_transparent_type,
    .la_demangle = java_demangle_name,
    .la_class_name_from_physname = java_class_name_of_method,
    .la_operator_table = java_operators,
    .la_c_style_arrays = false,
    .la_word_break_characters = default_word_break_characters,
    .la_completion_list = default_make_symbol_completion_list,
    .la_arch_info = java_lang_arch_info,
    .la_print_array_index = default_print_array_index,
    .la_pass_by_reference = default_pass_by_reference,
    .la_get_string = default_get_string,
    .la_iterate_over_symbols = iterate_over_symbols,
    .la_magic = language_magic,
};

} // namespace

// The set is stored only when it is complete, so make_java_builtin_types must not call back here:
// the call would find nothing and start another build.
const java_builtin_type_set& java_builtin_types(kivarch* arch)
{
    if (const java_builtin_type_set* set = java_types_key.get(arch))
        return *set;
    return java_types_key.emplace(arch, make_java_builtin_types(arch));
}

// The class is looked up at each call and not remembered, because its type may belong to the
// dynamics object file, which java_forget_linked_classes frees when another object file of the
// program space is released. A remembered pointer could then dangle.
type* java_lang_object_type()
{
    const symbol* found = lookup_symbol("java.lang.Object", nullptr, STRUCT_DOMAIN).sym;
    if (!found)
        throw_formatted_error("cannot find java.lang.Object");
    return found->type;
}

// The header is as long as java.lang.Object itself, so the layout of arrays follows what the
// program says of that class. When the class is unknown, the lookup's error ends the reading of
// arrays too.
int java_object_header_size()
{
    return static_cast<int>(java_lang_object_type()->length);
}

// True for a pointer to a class whose chain of first bases ends at java.lang.Object, or at a
// structure whose first field is "vtable". The object itself, without a pointer to it, does not
// count, and callers rely on that when they read the value as an address.
bool is_java_object_type(type* t)
{
    t = check_typedef(t);
    if (t->code() != TYPE_CODE_PTR)
        return false;
    t = check_typedef(t->target_type());
    if (t->code() != TYPE_CODE_STRUCT)
        return false;
    // Bounded, as a damaged file could make the chain of first bases a loop.
    for (int depth = 0; t->n_baseclasses() > 0 && depth < 1000; ++depth)
        t = check_typedef(t->fields()[0].type);
    if (t->tagname() && std::string_view(t->tagname()) == "java.lang.Object")
        return true;
    return t->nfields() > 0 && t->fields()[0].name_or_empty() == "vtable";
}

// Reads the object's "vtable" and then the "class" member of that table. The object must not be
// null. The result may be a record or a pointer to one, as java_type_from_class_record takes both.
value* java_class_of_object(value* object)
{
    type* resolved = check_typedef(value_type(object));
    // A target type of length 0 has no members in which to find "vtable", so the same address is
    // read as a java.lang.Object.
    if (resolved->code() == TYPE_CODE_PTR && check_typedef(resolved->target_type())->length == 0)
        object = value_at(java_lang_object_type(), value_as_address(object));
    value* table = value_struct_elt(object, "vtable", "structure");
    return value_struct_elt(table, "class", "structure");
}

std::string_view java_char_charset(type* char_type)
{
    kivarch* arch = get_type_arch(char_type);
    // The comparison is by identity, so only this architecture's own Java char counts as UTF-16.
    // Another type, even a 16-bit one called "char", gets the target's charset.
    if (char_type == java_builtin_types(arch).builtin_char)
        return kivarch_byte_order(arch) == byte_order::big ? "UTF-16BE" : "UTF-16LE";
    return target_charset(arch);
}

// java_type_from_class_record calls this for the class records of primitive types, which keep the
// letter in "method_count". The markers 'L' and '[' name no primitive type and raise the error.
type* java_primitive_type_by_signature(kivarch* arch, char signature)
{
    const java_builtin_type_set& types = java_builtin_types(arch);
    switch (signature) {
    case 'B': return types.builtin_byte;
    case 'C': return types.builtin_char;
    case 'D': return types.builtin_double;
    case 'F': return types.builtin_float;
    case 'I': return types.builtin_int;
    case 'J': return types.builtin_long;
    case 'S': return types.builtin_short;
    case 'V': return types.builtin_void;
    case 'Z': return types.builtin_boolean;
    default: throw_formatted_error("unknown signature '%c' for primitive type", signature);
    }
}

// Wraps the element type once for each dimension, so 2 dimensions of int give an array of arrays,
// and a count of 0 or less gives the element type back. The bounds 0 to 0 say nothing of the real
// length, which belongs to the object and not to its type.
type* java_array_type(type* element, longest dimensions)
{
    for (; dimensions > 0; --dimensions)
        element = lookup_array_range_type(element, 0, 0);
    return element;
}

// Returns null for a class name and also for "int[]", which print_array_object takes to mean that
// the elements are references.
type* java_primitive_type_by_name(kivarch* arch, std::string_view name)
{
    const java_builtin_type_set& types = java_builtin_types(arch);
    for (type* t : {types.builtin_byte, types.builtin_boolean, types.builtin_char, types.builtin_double,
                    types.builtin_float, types.builtin_int, types.builtin_long, types.builtin_short,
                    types.builtin_void})
        if (name == t->name())
            return t;
    return nullptr;
}

// Each leading '[' is one dimension and becomes a "[]" at the end: "[[I" gives "int[][]" and
// "[Ljava/lang/String;" gives "java.lang.String[]". A name whose slashes are dots already, as
// java_type_from_class_record passes it, comes out the same.
std::string java_signature_to_display_name(std::string_view signature)
{
    std::size_t dimensions = 0;
    while (dimensions < signature.size() && signature[dimensions] == '[')
        ++dimensions;
    std::string_view rest = signature.substr(dimensions);
    std::string result;
    if (rest.starts_with('L')) {
        rest.remove_prefix(1);
        // When the closing ';' is missing, find gives npos and the minimum takes the name to its
        // end.
        result = rest.substr(0, std::min(rest.find(';'), rest.size()));
        std::ranges::replace(result, '/', '.');
    } else {
        static constexpr std::pair<char, const char*> letters[] = {
            {'B', "byte"}, {'C', "char"}, {'D', "double"}, {'F', "float"},   {'I', "int"},
            {'J', "long"}, {'S', "short"}, {'V', "void"},  {'Z', "boolean"},
        };
        // A signature of nothing but '[' leaves an empty rest. Its zero letter matches no entry,
        // so it ends in the error below and nothing is read past the text.
        const char letter = rest.empty() ? '\0' : rest[0];
        const auto found = std::ranges::find(letters, letter, &std::pair<char, const char*>::first);
        if (found == std::end(letters))
            throw_formatted_error("unknown signature '%c' for primitive type", letter);
        result = found->second;
    }
    for (std::size_t i = 0; i < dimensions; ++i)
        result += "[]";
    return result;
}

// Adds the Java naming style to the caller's options, so that names come out with dots, which the
// searches for '.' in this code depend on.
std::optional<std::string> java_demangle_name(std::string_view mangled, demangle_options options)
{
    return demangle_name(mangled, options | demangle_java_names);
}

// Demangles the name and keeps what stands before the last dot ahead of the parameters:
// "java.lang.String.concat(java.lang.String)" gives "java.lang.String". A name that does not
// demangle, or has no parameter list or no class, gives no result.
std::optional<std::string> java_class_name_of_method(std::string_view physname)
{
    const auto demangled = demangle_name(physname, demangle_params | demangle_ansi | demangle_java_names);
    if (!demangled)
        return std::nullopt;
    const std::size_t paren = demangled->find('(');
    // A parenthesis at index 0 has to be ruled out here, because paren - 1 would wrap around to
    // the largest size and rfind would then search the parameters as well.
    if (paren == std::string::npos || paren == 0)
        return std::nullopt;
    const std::size_t dot = demangled->rfind('.', paren - 1);
    if (dot == std::string::npos || dot == 0)
        return std::nullopt;
    return demangled->substr(0, dot);
}

void _initialize_java_language()
{
    // Without this observer, linked classes would go on pointing to types of object files that
    // have been released.
    observer_attach_objfile_released(java_forget_linked_classes);
    add_language(java_language);
}

} // namespace kiv

// Printing values in C syntax. Structures go to the class printer, and what C has no syntax of its own for goes to the
// generic one.
#include "lang/c/c_language.h"

#include "common/errors.h"
#include "common/number_format.h"
#include "lang/c/strings.h"
#include "lang/cxx/abi.h"
#include "lang/cxx/class_printer.h"
#include "lang/demangle_settings.h"
#include "lang/type_print.h"
#include "symtab/lookup.h"
#include "symtab/minimal_symbol.h"
#include "ui/output.h"
#include "utility/text.h"
#include "value/cast.h"
#include "value/memory.h"
#include "value/print.h"
#include "value/print_address.h"
#include "value/print_string.h"
#include "value/scalars.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"

#include <algorithm>

namespace kiv {
namespace {

constexpr value_print_decorations c_decorations = {"", " + ", " * I", "true", "false", "void"};

// In the oldest layout of virtual tables an entry is a structure, and this field holds the function.
constexpr int vtable_entry_function_field = 2;

// The characters before the first null, but no more than LIMIT.
std::span<const byte> before_first_null(std::span<const byte> bytes, std::size_t width, std::size_t limit)
{
    std::size_t count = 0;
    while (count < std::min(bytes.size() / width, limit) &&
           std::ranges::any_of(bytes.subspan(count * width, width), [](byte b) { return b != 0; }))
        ++count;
    return bytes.first(count * width);
}

// One object on its way to a stream.
class object_printer {
public:
    object_printer(const value_view& object, ui_file& stream, int recurse, const value_print_settings& options)
        : declared_(object.type), object_(object.as(check_typedef(object.type))), type_(object_.type), stream_(stream),
          recurse_(recurse), options_(options)
    {}

    void print();

private:
    void print_array();
    void print_pointer();
    void print_pointer_target(core_addr address);
    void print_vtable_target(core_addr address, bool want_space);
    void print_structure();
    void print_integer();
    void print_function(core_addr address) { print_function_pointer(options_, get_type_arch(type_), address, stream_); }

    type* declared_;
    value_view object_;
    type* type_; // without its typedefs
    ui_file& stream_;
    int recurse_;
    const value_print_settings& options_;
};

void object_printer::print()
{
    switch (type_->code()) {
    case TYPE_CODE_ARRAY: return print_array();
    case TYPE_CODE_PTR: return print_pointer();
    case TYPE_CODE_INT: return print_integer();
    case TYPE_CODE_STRUCT: return print_structure();
    case TYPE_CODE_UNION:
        return recurse_ > 0 && !options_.unions ? filtered_fputs("{...}", stream_) : print_structure();
    case TYPE_CODE_METHODPTR: return cp_abi_print_method_ptr(object_.bytes(), type_, stream_);
    case TYPE_CODE_MEMBERPTR:
        if (!options_.format)
            return cp_print_class_member(object_.bytes(), type_, stream_, "&");
        [[fallthrough]];
    default: generic_val_print(object_.as(declared_), stream_, recurse_, options_, c_decorations);
    }
}

void object_printer::print_array()
{
    type* declared_element = type_->target_type();
    type* element = check_typedef(declared_element);
    if (type_->length == 0 || element->length == 0)
        return print_pointer_target(object_.object_address());

    const auto bounds = get_array_bounds(type_);
    if (!bounds)
        throw_formatted_error("Could not determine the array high bound");
    if (options_.pretty_arrays)
        filtered_print_spaces(2 + 2 * recurse_, stream_);

    const int length = static_cast<int>(type_->length);
    if (c_textual_element_type(declared_element, options_.format) &&
        value_bytes_available(object_.whole, object_.offset, length) &&
        value_bits_valid(object_.whole, 8 * object_.offset, 8 * length)) {
        const auto characters = options_.null_stop
                                    ? before_first_null(object_.bytes(), element->length, options_.elements)
                                    : object_.bytes();
        return current_language->la_print_string(stream_, declared_element, characters, {}, false, options_);
    }

    filtered_fputs("{", stream_);
    const bool is_vtable = cp_is_vtbl_ptr_type(element);
    if (is_vtable)
        filtered_fprintf(stream_, "%d vtable entries", bounds->high - bounds->low);
    print_array_elements(object_, stream_, recurse_, options_, is_vtable ? 1 : 0);
    filtered_fputs("}", stream_);
}

void object_printer::print_pointer()
{
    if (options_.format && options_.format != 's')
        return val_print_scalar_formatted(object_, options_, 0, stream_);
    const core_addr address = unpack_pointer(type_, object_.bytes());
    if (options_.vtbl && cp_is_vtbl_ptr_type(type_))
        print_function(address);
    else
        print_pointer_target(address);
}

void object_printer::print_pointer_target(core_addr address)
{
    type* target = type_->target_type();
    if (check_typedef(target)->code() == TYPE_CODE_FUNC)
        return print_function(address);

    bool want_space = options_.addresses;
    if (options_.symbols)
        want_space = print_address_demangled(options_, get_type_arch(type_), address, stream_, demangle);
    else if (options_.addresses)
        filtered_fputs(format_target_address(get_type_arch(type_), address), stream_);

    if (c_textual_element_type(target, options_.format) && address != 0) {
        filtered_fputs(want_space ? " " : "", stream_);
        val_print_string(target, {}, address, std::nullopt, stream_, options_);
    } else if (cp_is_vtbl_member(type_)) {
        print_vtable_target(address, want_space);
    }
}

void object_printer::print_vtable_target(core_addr address, bool want_space)
{
    const minimal_symbol* label = lookup_minimal_symbol_by_pc(address);
    if (!options_.symbols && label && label->address == address) {
        filtered_fprintf(stream_, "%s <%s>", want_space ? " " : "", label->print_name());
        want_space = true;
    }
    if (address == 0 || !options_.vtbl)
        return;

    filtered_fputs(want_space ? " " : "", stream_);
    const symbol* table = label ? lookup_symbol(label->name, nullptr, VAR_DOMAIN).sym : nullptr;
    val_print_value(value_at(table ? table->type : type_->target_type(), address), stream_, recurse_ + 1, options_,
                    current_language);
    if (options_.pretty())
        filtered_fprintf(stream_, "\n%s", spaces_string(2 + 2 * recurse_));
}

void object_printer::print_structure()
{
    if (!options_.vtbl || !cp_is_vtbl_ptr_type(type_) || type_->nfields() <= vtable_entry_function_field)
        return cp_print_value_fields(object_, stream_, recurse_, options_);
    const field& function = type_->fields()[vtable_entry_function_field];
    print_function(unpack_pointer(function.type, object_.part(function.type, function.bitpos() / 8).bytes()));
}

void object_printer::print_integer()
{
    if (options_.format || options_.output_format) {
        value_print_settings formatted = options_;
        formatted.format = options_.format ? options_.format : options_.output_format;
        return val_print_scalar_formatted(object_, formatted, 0, stream_);
    }
    print_integer_value(type_, object_.bytes(), stream_);
    // C has no character type apart from its small integers, so those show both faces.
    if (c_textual_element_type(declared_, 0)) {
        filtered_fputs(" ", stream_);
        current_language->la_print_char(static_cast<int>(unpack_long(type_, object_.bytes())), declared_, stream_);
    }
}

// Its quoted string says enough about such a pointer's type.
bool is_plain_string_pointer(const type* pointer)
{
    if (pointer->code() != TYPE_CODE_PTR || pointer->name())
        return false;
    const char* target_name = pointer->target_type()->name();
    return text_or_empty(target_name) == "char" || c_string_kind_of_name(target_name) != c_string_narrow;
}

// A pointer or reference to the whole object that a pointer or reference denotes part of, if the run-time type tells;
// else the same. A reference stays a reference, so that the object itself is printed after its address.
value* pointer_to_real_object(value* pointer)
{
    type* resolved = check_typedef(value_type(pointer));
    if (!value_entirely_available(pointer))
        return pointer;
    value* plain = value_copy(pointer);
    const bool is_reference = resolved->code() == TYPE_CODE_REF;
    if (is_reference)
        set_value_type(plain, lookup_pointer_type(resolved->target_type()));
    const runtime_type_info real = value_rtti_indirect_type(plain);
    if (!real)
        return pointer;
    type* real_type = is_reference ? lookup_reference_type(real.type->target_type()) : real.type;
    return value_from_pointer(real_type, value_as_address(plain) - real.top);
}

// Announces the class that an object really has, and returns the view of the whole of it.
value_view announce_real_object(value* object, ui_file& stream)
{
    if (const runtime_type_info real = cp_abi_rtti_type(object)) {
        object = value_full_object(object, real);
        filtered_fprintf(stream, "(%s%s) ", type_tag_or_name(real.type), real.full ? "" : " [incomplete object]");
    } else if (check_typedef(value_enclosing_type(object)) != check_typedef(value_type(object))) {
        filtered_fprintf(stream, "(%s ?) ", type_tag_or_name(value_enclosing_type(object)));
    } else {
        return view_of_value(object);
    }
    value_view whole = view_of_value(object).as(value_enclosing_type(object));
    whole.offset = 0;
    return whole;
}

} // namespace

bool c_textual_element_type(type* element_type, char format)
{
    if (format && format != 's')
        return false;
    const type* resolved = check_typedef(element_type);
    if (resolved->code() == TYPE_CODE_CHAR)
        return true;
    if (resolved->code() != TYPE_CODE_INT)
        return false;
    return classify_char_type(element_type) != c_string_narrow ||
           (resolved->length == 1 && (format == 's' || !resolved->has(TYPE_NOTTEXT)));
}

void c_val_print(const value_view& object, ui_file& stream, int recurse, const value_print_settings& options)
{
    object_printer(object, stream, recurse, options).print();
    stream.flush();
}

void c_value_print(value* printed, ui_file& stream, const value_print_settings& options)
{
    value_print_settings top_level = options;
    top_level.deref_refs = true;
    type* resolved = check_typedef(value_type(printed));
    const bool initialized = value_initialized(printed);

    if (type_is_pointer_or_reference(resolved) && !is_plain_string_pointer(value_type(printed))) {
        if (options.object && check_typedef(resolved->target_type())->code() == TYPE_CODE_STRUCT)
            printed = pointer_to_real_object(printed);
        filtered_fputs("(", stream);
        type_print(value_type(printed), "", stream, -1);
        filtered_fputs(") ", stream);
    }
    if (!initialized)
        filtered_fputs(" [uninitialized] ", stream);

    const bool as_real_object = options.object && resolved->code() == TYPE_CODE_STRUCT;
    val_print(as_real_object ? announce_real_object(printed, stream) : view_of_value(printed), stream, 0, top_level,
              current_language);
}

} // namespace kiv

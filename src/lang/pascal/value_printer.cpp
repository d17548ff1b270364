// Printing values in Pascal form: strings in Pascal quotes, string records as strings, sets in brackets. Records and
// objects go to the class printer, and what Pascal has no syntax of its own for goes to the generic one.
#include "lang/pascal/pascal_language.h"

#include "arch/target_integers.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "lang/cxx/class_printer.h"
#include "lang/type_print.h"
#include "symtab/lookup.h"
#include "symtab/minimal_symbol.h"
#include "target/memory.h"
#include "ui/output.h"
#include "utility/text.h"
#include "value/arrays.h"
#include "value/memory.h"
#include "value/print.h"
#include "value/print_address.h"
#include "value/print_string.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <vector>

namespace kiv {
namespace {

constexpr value_print_decorations pascal_decorations = {"", " + ", " * I", "true", "false", "void"};

// The oldest layout of virtual tables keeps the function in this field of an entry.
constexpr int vtable_entry_function_field = 2;

// A character type, or the one-byte integer that stands for one, of one of those widths.
bool is_character_of_width(type* t, std::initializer_list<unsigned> widths)
{
    const type* resolved = check_typedef(t);
    const bool textual = resolved->code() == TYPE_CODE_CHAR ||
                         (resolved->code() == TYPE_CODE_INT && resolved->length == 1 && !resolved->has(TYPE_NOTTEXT));
    return textual && std::ranges::find(widths, resolved->length) != widths.end();
}

class pascal_object_printer {
public:
    pascal_object_printer(const value_view& object, ui_file& stream, int recurse, const value_print_settings& options)
        : declared_(object.type), object_(object.as(check_typedef(object.type))), type_(object_.type),
          stream_(stream), recurse_(recurse), options_(options)
    {}

    void print();

private:
    void print_array();
    void print_pointer();
    void print_pointer_target(core_addr address);
    void print_record();
    void print_set();
    kivarch* arch() const { return get_type_arch(type_); }

    type* declared_;
    value_view object_;
    type* type_;
    ui_file& stream_;
    int recurse_;
    const value_print_settings& options_;
};

void pascal_object_printer::print()
{
    switch (type_->code()) {
    case TYPE_CODE_ARRAY: return print_array();
    case TYPE_CODE_PTR: return print_pointer();
    case TYPE_CODE_UNION:
        if (recurse_ > 0 && !options_.unions)
            return filtered_fputs("{...}", stream_);
        return print_record();
    case TYPE_CODE_STRUCT: return print_record();
    case TYPE_CODE_SET:
    case TYPE_CODE_BITSTRING: return print_set();
    case TYPE_CODE_STRING:
    case TYPE_CODE_METHOD:
    case TYPE_CODE_METHODPTR:
    case TYPE_CODE_MEMBERPTR:
        throw_formatted_error("Invalid pascal type code %d in symbol table.", static_cast<int>(type_->code()));
    default: generic_val_print(object_.as(declared_), stream_, recurse_, options_, pascal_decorations);
    }
}

void pascal_object_printer::print_array()
{
    type* declared_element = type_->target_type();
    type* element = check_typedef(declared_element);
    const auto bounds = get_array_bounds(type_);
    if (!bounds || type_->length == 0 || element->length == 0)
        return print_pointer_target(object_.object_address());

    longest count = bounds->high - bounds->low + 1;
    if (options_.pretty_arrays)
        filtered_print_spaces(2 + 2 * recurse_, stream_);
    if (options_.format == 's' || (!options_.format && is_character_of_width(declared_element, {1, 2, 4}))) {
        const std::span<const byte> bytes = object_.bytes();
        count = std::min<longest>(count, bytes.size() / element->length);
        if (options_.null_stop) {
            longest stop = 0;
            const byte_order order = type_byte_order(element);
            while (stop < count && stop < options_.elements &&
                   extract_unsigned_integer(bytes.subspan(stop * element->length, element->length), order) != 0)
                ++stop;
            count = stop;
        }
        return current_language->la_print_string(stream_, declared_element, bytes.first(count * element->length),
                                                 {}, false, options_);
    }

    filtered_fputs("{", stream_);
    const bool is_vtable = cp_is_vtbl_ptr_type(element);
    if (is_vtable)
        filtered_fprintf(stream_, "%d vtable entries", count - 1);
    print_array_elements(object_, stream_, recurse_, options_, is_vtable ? 1 : 0);
    filtered_fputs("}", stream_);
}

void pascal_object_printer::print_pointer()
{
    if (options_.format && options_.format != 's')
        return val_print_scalar_formatted(object_, options_, 0, stream_);
    const core_addr address = unpack_pointer(type_, object_.bytes());
    if (options_.vtbl && cp_is_vtbl_ptr_type(type_))
        return print_function_pointer(options_, arch(), address, stream_);
    print_pointer_target(address);
}

void pascal_object_printer::print_pointer_target(core_addr address)
{
    type* target = type_->target_type();
    type* element = check_typedef(target);
    if (element->code() == TYPE_CODE_FUNC)
        return print_function_pointer(options_, arch(), address, stream_);

    bool want_space = false;
    if (options_.addresses && options_.format != 's') {
        filtered_fputs(format_target_address(arch(), address), stream_);
        want_space = true;
    }
    const auto space = [&] { filtered_fputs(std::exchange(want_space, false) ? " " : "", stream_); };

    const bool narrow = (element->code() == TYPE_CODE_CHAR || element->code() == TYPE_CODE_INT) &&
                        element->length == 1;
    if ((narrow || is_character_of_width(target, {2, 4})) && (!options_.format || options_.format == 's') &&
        address != 0) {
        space();
        val_print_string(target, {}, address, std::nullopt, stream_, options_);
        return;
    }

    int length_offset = 0, length_size = 0, characters_offset = 0;
    type* char_type = nullptr;
    if (is_pascal_string_type(target, &length_offset, &length_size, &characters_offset, &char_type, nullptr) &&
        address != 0) {
        space();
        std::vector<byte> length_bytes(length_size);
        read_memory(address + length_offset, length_bytes);
        const longest length = extract_signed_integer(length_bytes, type_byte_order(element));
        val_print_string(char_type, {}, address + characters_offset,
                         static_cast<unsigned>(std::max<longest>(length, 0)), stream_, options_);
        return;
    }

    if (!cp_is_vtbl_member(type_))
        return;
    const minimal_symbol* label = lookup_minimal_symbol_by_pc(address);
    if (!options_.symbols && label && label->address == address) {
        space();
        filtered_fprintf(stream_, "<%s>", label->print_name());
        want_space = true;
    }
    if (address == 0 || !options_.vtbl)
        return;
    const symbol* table = label ? lookup_symbol(label->name, nullptr, VAR_DOMAIN).sym : nullptr;
    space();
    val_print_value(value_at(table ? table->type : target, address), stream_, recurse_ + 1, options_,
                    current_language);
    if (options_.pretty())
        filtered_fprintf(stream_, "\n%s", spaces_string(2 + 2 * recurse_));
}

void pascal_object_printer::print_record()
{
    if (options_.vtbl && cp_is_vtbl_ptr_type(type_) && type_->nfields() > vtable_entry_function_field) {
        const field& function = type_->fields()[vtable_entry_function_field];
        return print_function_pointer(
            options_, arch(), unpack_pointer(function.type, object_.part(function.type, function.bitpos() / 8).bytes()),
            stream_);
    }

    int length_offset = 0, length_size = 0, characters_offset = 0;
    type* char_type = nullptr;
    const char* characters_name = nullptr;
    if (is_pascal_string_type(type_, &length_offset, &length_size, &characters_offset, &char_type,
                              &characters_name)) {
        // The length comes from the program, so it is held to what the character field can hold.
        const std::span<const byte> bytes = object_.bytes();
        const longest stored =
            extract_signed_integer(bytes.subspan(length_offset, length_size), type_byte_order(type_));
        const type* characters = check_typedef(lookup_struct_elt_type(type_, characters_name, true));
        const unsigned width = std::max(1u, check_typedef(char_type)->length);
        const longest capacity = std::max<longest>(
            0, std::min<longest>(characters->length, static_cast<longest>(bytes.size()) - characters_offset) / width);
        const longest length = std::clamp<longest>(stored, 0, capacity);
        return current_language->la_print_string(stream_, char_type,
                                                 bytes.subspan(characters_offset, length * width), {}, false,
                                                 options_);
    }

    value_print_settings members = options_;
    members.static_members = options_.pascal_static_members;
    cp_print_value_fields(object_, stream_, recurse_, members);
}

void pascal_object_printer::print_set()
{
    const bool is_bitstring = type_->code() == TYPE_CODE_BITSTRING;
    type* index = type_->index_type();
    if (!index)
        return filtered_fputs("<error value>", stream_);
    if (check_typedef(index)->is_stub())
        return filtered_fputs("<incomplete type>", stream_);

    filtered_fputs(is_bitstring ? "B'" : "[", stream_);
    std::optional<discrete_bounds> bounds = get_discrete_bounds(check_typedef(index));
    if (bounds && bounds->low == 0 && bounds->high == -1 && type_->length > 0)
        bounds->high = 8 * longest{type_->length} - 1;
    if (!bounds) {
        filtered_fputs("<error value>", stream_);
    } else {
        const std::span<const byte> bytes = object_.bytes();
        bool need_comma = false;
        for (longest member = bounds->low; member <= bounds->high; ++member) {
            check_quit();
            const ulongest number = static_cast<ulongest>(member - bounds->low);
            if (number / 8 >= bytes.size()) {
                filtered_fputs("<error value>", stream_);
                break;
            }
            const auto present = [&](longest m) {
                const ulongest n = static_cast<ulongest>(m - bounds->low);
                return n / 8 < bytes.size() && (bytes[n / 8] & set_bit_mask(type_, n)) != 0;
            };
            const bool is_member = present(member);
            if (is_bitstring) {
                filtered_fprintf(stream_, "%d", is_member ? 1 : 0);
                continue;
            }
            if (!is_member)
                continue;
            if (std::exchange(need_comma, true))
                filtered_fputs(", ", stream_);
            print_type_scalar(index, member, stream_);
            longest last = member;
            while (last < bounds->high && present(last + 1))
                ++last;
            if (last > member) {
                filtered_fputs("..", stream_);
                print_type_scalar(index, last, stream_);
                member = last;
            }
        }
    }
    filtered_fputs(is_bitstring ? "'" : "]", stream_);
}

} // namespace

void pascal_val_print(const value_view& object, ui_file& stream, int recurse, const value_print_settings& options)
{
    pascal_object_printer(object, stream, recurse, options).print();
    stream.flush();
}

void pascal_value_print(value* printed, ui_file& stream, const value_print_settings& options)
{
    value_print_settings top_level = options;
    top_level.deref_refs = true;
    type* declared = value_type(printed);
    type* resolved = check_typedef(declared);
    const bool plain_char_pointer = resolved->code() == TYPE_CODE_PTR && !declared->name() &&
                                    text_or_empty(resolved->target_type()->name()) == "char";
    if (resolved->code() == TYPE_CODE_REF || (resolved->code() == TYPE_CODE_PTR && !plain_char_pointer)) {
        filtered_fputs("(", stream);
        type_print(declared, "", stream, -1);
        filtered_fputs(") ", stream);
    }
    val_print_value(printed, stream, 0, top_level, current_language);
}

void _initialize_pascal_valprint()
{
    add_setshow_boolean_cmd(user_print_settings.pascal_static_members,
                            {.name = "pascal_static-members",
                             .category = command_class::support,
                             .lists = print_settings_lists,
                             .set_doc = "Set printing of pascal static members.",
                             .show_doc = "Show printing of pascal static members.",
                             .show_format = "Printing of pascal static members is %s.\n"});
}

} // namespace kiv

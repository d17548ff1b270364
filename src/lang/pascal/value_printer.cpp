// Printing values in Pascal form: strings in Pascal quotes, string records as strings, sets in brackets, records and
// objects field by field with their ancestors first. What Pascal has no syntax of its own for goes to the generic
// printer.
#include "lang/pascal/pascal_language.h"

#include "arch/target_integers.h"
#include "cli/setting.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/scope_guard.h"
#include "common/stack_guard.h"
#include "lang/cxx/abi.h"
#include "lang/cxx/class_printer.h"
#include "lang/demangle_settings.h"
#include "lang/type_print.h"
#include "symtab/lookup.h"
#include "symtab/minimal_symbol.h"
#include "target/memory.h"
#include "target/transfer.h"
#include "ui/annotate.h"
#include "ui/output.h"
#include "utility/text.h"
#include "value/arrays.h"
#include "value/members.h"
#include "value/memory.h"
#include "value/print.h"
#include "value/print_address.h"
#include "value/print_string.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_lookup.h"
#include "value/value_annotations.h"

#include <algorithm>
#include <vector>

namespace kiv {
namespace {

// Prints a value as Pascal text, choosing the form from its type with typedefs stripped. The outer
// entry point puts the type of most pointers and of references in front and starts at depth zero;
// the other hands the value to an object printer that switches on the type code. Records that are
// neither strings nor virtual table entries go to a fields printer, which prints ancestors itself
// and sends ordinary field values back to the general value printer one level deeper, so nesting
// runs through both. The list of static records already printed is shared by these nested printers
// and is cut back as each non-static record ends.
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

// The addresses of the record-typed static members printed so far in one top-level value: a record may hold itself
// as a static member. The printers between one record and the next cannot carry it, so it lives here.
std::vector<core_addr> printed_static_records;

// The virtual ancestors of one object that have been printed, so that one shared by two parents is printed once.
using virtual_base_stack = std::vector<const type_core*>;

// Prints one record level. Each deeper level gets a printer of its own with a larger recurse_,
// from which the indentation is worked out. It keeps references to the stream and the options, so
// both must outlive it.
class pascal_fields_printer {
public:
    pascal_fields_printer(ui_file& stream, int recurse, const value_print_settings& options)
        : stream_(stream), recurse_(recurse), options_(options)
    {}

    void print_object_fields(const value_view& record, virtual_base_stack* bases, bool nested_static);

private:
    void new_line(int blanks) { filtered_fprintf(stream_, "\n%s", spaces_string(blanks)); }
    void print_base_classes(const value_view& record, virtual_base_stack& bases);
    void print_base_class(const value_view& record, int index, virtual_base_stack& bases);
    void print_field_name(const field& member);
    void print_field_value(const value_view& record, int index);
    void print_packed_field(const value_view& record, int index);
    void print_static_field(type* record, int index);

    ui_file& stream_;
    int recurse_;
    const value_print_settings& options_;
};

// The type of the record must already be free of typedefs, since its fields are read straight from
// it. Ancestors come first in the field list, so the record's own fields start at base_count. A
// null bases means that no enclosing object has a list of virtual ancestors to share, and a fresh
// one is used. Pass nested_static as true only when the record is itself a static member.
void pascal_fields_printer::print_object_fields(const value_view& record, virtual_base_stack* bases,
                                                bool nested_static)
{
    check_host_stack();
    type* const layout = record.type;
    const int base_count = layout->n_baseclasses();
    filtered_fputs("{", stream_);
    if (base_count > 0) {
        virtual_base_stack fresh;
        pascal_fields_printer(stream_, recurse_ + 1, options_).print_base_classes(record, bases ? *bases : fresh);
    }
    // Each ancestor leaves ", " behind it, so a record with one ancestor and nothing of its own
    // needs some text to follow: {<TBase> = {a = 1}, <No data fields>}.
    if (layout->nfields() == base_count && base_count == 1) {
        filtered_fputs("<No data fields>", stream_);
        return filtered_fputs("}", stream_);
    }

    // The addresses added while these fields print are dropped at the end, also when an error is
    // thrown, so that no stale entry suppresses output later. A static member leaves its additions
    // in place for the enclosing record to drop; its sibling static members can then still
    // recognise records it has shown.
    const std::size_t mark = printed_static_records.size();
    const scope_exit cut_back([&] {
        if (!nested_static)
            printed_static_records.resize(mark);
    });
    bool printed_any = false;
    for (int i = base_count; i < layout->nfields(); ++i) {
        const field& member = layout->fields()[i];
        // Skipped before printed_any is touched, so a hidden static member leaves no stray comma
        // and does not use up the "members of" heading, which belongs to the first field shown.
        if (field_is_static(member) && !options_.pascal_static_members)
            continue;
        if (std::exchange(printed_any, true)) {
            filtered_fputs(", ", stream_);
        } else if (base_count > 0 && options_.pretty()) {
            new_line(2 + 2 * recurse_);
            filtered_fprintf(stream_, "members of %s: ", text_or_empty(type_tag_or_name(layout)));
        }
        if (options_.pretty())
            new_line(2 + 2 * recurse_);
        else
            set_wrap_point(spaces_string(2 + 2 * recurse_));
        print_field_name(member);
        print_field_value(record, i);
        annotate_field_end();
    }
    if (options_.pretty())
        new_line(2 * recurse_);
    filtered_fputs("}", stream_);
}

void pascal_fields_printer::print_base_classes(const value_view& record, virtual_base_stack& bases)
{
    const std::size_t mark = bases.size();
    const bool top_level = bases.empty();
    const scope_exit cut_back([&] {
        if (top_level)
            bases.resize(mark);
    });
    for (int i = 0; i < record.type->n_baseclasses(); ++i)
        print_base_class(record, i, bases);
}

// Prints one ancestor as its name, its fields and a trailing ", ". A virtual ancestor already in
// bases is left out completely, name included. It is added before its contents are looked for, so
// one that can't be read is listed as well.
void pascal_fields_printer::print_base_class(const value_view& record, int index, virtual_base_stack& bases)
{
    type* base = check_typedef(record.type->fields()[index].type);
    if (record.type->base_is_virtual(index)) {
        if (std::ranges::find(bases, base->main_type) != bases.end())
            return;
        bases.push_back(base->main_type);
    }

    std::optional<value_view> contents;
    bool unavailable = false;
    // Finding a virtual ancestor may need the program's memory, and that can fail. The error is
    // kept here and turned into a marker, so the remaining ancestors and fields still print. Only
    // not_available gets the unavailable marker; other errors, and a failed read below, give the
    // invalid address marker.
    try {
        const int distance =
            baseclass_offset(record.type, index, record.contents(), record.offset, record.address, record.whole);
        // The ancestor is taken from the bytes at hand only if it fits in them whole. With a
        // record of 24 bytes, an ancestor of 16 bytes at distance 8 ends at 24 and fits; at
        // distance 12 it would end at 28 and is read from the target instead. The sum is done in
        // longest so that it can't overflow an int.
        if (distance >= 0 && longest{distance} + base->length <= record.type->length) {
            contents = record.part(base, distance);
        } else {
            // The ancestor lives elsewhere, where the program's tables say.
            const core_addr address = record.object_address() + distance;
            value* fetched = allocate_value(base);
            if (target_read_memory(address, value_contents_raw(fetched)) == 0)
                contents = value_view{base, fetched, 0, address};
        }
    } catch (const error_exception& failure) {
        unavailable = failure.code == error_code::not_available;
    }

    if (options_.pretty())
        new_line(2 * recurse_);
    filtered_fprintf(stream_, "<%s> = ", text_or_empty(type_tag_or_name(base)));
    if (contents)
        print_object_fields(*contents, &bases, false);
    else if (unavailable)
        print_unavailable_marker(stream_);
    else
        print_invalid_address_marker(stream_);
    filtered_fputs(", ", stream_);
}

void pascal_fields_printer::print_field_name(const field& member)
{
    const auto print_name = [&] {
        filtered_print_symbol_name(stream_, member.name_or_empty(), language_number::cplus, demangle_params);
    };
    const std::string_view storage = field_is_static(member) ? "static " : "";
    if (options_.inspect) {
        filtered_fprintf(stream_, "\"( %s \"%s", member.type->code() == TYPE_CODE_PTR ? "ptr" : "nodef", storage);
        print_name();
        filtered_fputs("\" \"", stream_);
        print_name();
        filtered_fputs("\") \"", stream_);
        return;
    }
    annotate_field_begin(member.type);
    filtered_fputs(storage, stream_);
    print_name();
    annotate_field_name_end();
    filtered_fputs(" = ", stream_);
    annotate_field_value();
}

void pascal_fields_printer::print_field_value(const value_view& record, int index)
{
    const field& member = record.type->fields()[index];
    // A static member occupies no bits of the record, so its bitsize is not looked at. Packed
    // fields go first because they make their own check for ignored fields.
    if (!field_is_static(member) && member.bitsize != 0)
        return print_packed_field(record, index);
    if (record.type->field_is_ignored(index))
        return filtered_fputs("<optimized out or zero length>", stream_);
    if (field_is_static(member))
        return print_static_field(record.type, index);
    // The options are shared by reference with the enclosing printers, so the change is made in a
    // copy. pascal_value_print turns deref_refs on for the outermost value; fields are printed
    // with it off.
    value_print_settings plain = options_;
    plain.deref_refs = false;
    val_print(record.part(member.type, member.bitpos() / 8), stream_, recurse_ + 1, plain, current_language);
}

// Prints a field that is given in bits. The checks work on bit positions in the whole enclosing
// value, not in this record, hence start: a record at byte 4 with a field at bit 3 gives 8 * 4 + 3
// = 35. All of them must come before the field is extracted, as a field without usable bits has no
// value to show.
void pascal_fields_printer::print_packed_field(const value_view& record, int index)
{
    const field& member = record.type->fields()[index];
    const int start = 8 * record.offset + member.bitpos();
    const int width = static_cast<int>(member.bitsize);
    if (record.type->field_is_ignored(index))
        return filtered_fputs("<optimized out or zero length>", stream_);
    if (value_bits_are_synthetic_pointer(record.whole, start, width))
        return filtered_fputs("<synthetic pointer>", stream_);
    if (!value_bits_valid(record.whole, start, width))
        return print_optimized_out_marker(stream_);
    value_print_settings plain = options_;
    plain.deref_refs = false;
    val_print_value(value_field_bitfield(record.type, index, record.offset, record.whole), stream_, recurse_ + 1,
                    plain, current_language);
}

// Prints a static member, which is found through the record type and not in the record's bytes. A
// static record is expanded here and not through val_print_value, so that its address can be
// remembered and nested_static passed on.
void pascal_fields_printer::print_static_field(type* record, int index)
{
    value* member;
    try {
        member = value_static_field(record, index);
        // The contents are fetched inside the try block so that a failed read is caught here too,
        // and spoils only this member, not the whole record.
        if (member && value_lazy(member))
            value_fetch_lazy(member);
    } catch (const error_exception& failure) {
        return filtered_fprintf(stream_, "<error reading variable: %s>", failure.message);
    }
    if (!member)
        return print_optimized_out_marker(stream_);

    type* resolved = check_typedef(value_type(member));
    if (resolved->code() == TYPE_CODE_STRUCT) {
        const core_addr address = value_address(member);
        if (std::ranges::find(printed_static_records, address) != printed_static_records.end())
            return filtered_fputs("<same as static member of an already seen type>", stream_);
        // The address must be listed before the fields are printed. If the record holds itself as
        // a static member, the inner visit finds the address and stops; added afterwards, it would
        // come too late to end the recursion.
        printed_static_records.push_back(address);
        return pascal_fields_printer(stream_, recurse_ + 1, options_)
            .print_object_fields(view_of_value(member).as(resolved), nullptr, true);
    }
    value_print_settings plain = options_;
    plain.deref_refs = false;
    val_print_value(member, stream_, recurse_ + 1, plain, current_language);
}

// Prints one value in the form its type code calls for. type_ has typedefs stripped and is used
// for decisions, while declared_ keeps the type as written for the generic printer.
class pascal_object_printer {
public:
    // type_ is initialised from object_, so object_ must stay declared ahead of it in the class.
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
        // Only nested unions are shortened to {...}. A union at depth zero is always expanded,
        // whatever the setting.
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

// Prints an array as a string when its elements are characters or the 's' format is asked for,
// otherwise as a list in braces. Without known bounds or with a size of zero there are no elements
// to show, so it is treated like a pointer to its own address.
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
        // The declared bounds may promise more than the bytes at hand, so the count is held to the
        // whole elements present: 10 bytes of 4-byte elements give 2.
        count = std::min<longest>(count, bytes.size() / element->length);
        // Cuts the text before its first zero element, or at the element limit if no zero comes
        // sooner. Ten characters holding abc and then zeros give a count of 3; 300 characters
        // without a zero and a limit of 200 give 200.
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
    // The first element of a virtual table is left out of both the count and the list: five
    // elements print as "4 vtable entries", starting from index 1.
    const bool is_vtable = cp_is_vtbl_ptr_type(element);
    if (is_vtable)
        filtered_fprintf(stream_, "%d vtable entries", count - 1);
    print_array_elements(object_, stream_, recurse_, options_, is_vtable ? 1 : 0);
    filtered_fputs("}", stream_);
}

// A format other than 's' asks for the pointer as a plain number, so it is handled before anything
// is read through the address.
void pascal_object_printer::print_pointer()
{
    if (options_.format && options_.format != 's')
        return val_print_scalar_formatted(object_, options_, 0, stream_);
    const core_addr address = unpack_pointer(type_, object_.bytes());
    if (options_.vtbl && cp_is_vtbl_ptr_type(type_))
        return print_function_pointer(options_, arch(), address, stream_);
    print_pointer_target(address);
}

// Prints the address and then, if the target type allows, what is there: text, a Pascal string or
// a virtual table. print_array also comes here, with type_ an array, so only the target type may
// be relied on. Null addresses are never read.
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
    // Puts one space between two pieces of output and none in front of the first; using it clears
    // want_space, so whoever prints a further piece sets it again.
    const auto space = [&] { filtered_fputs(std::exchange(want_space, false) ? " " : "", stream_); };

    // One-byte integers count as text here even when flagged TYPE_NOTTEXT, unlike the elements of
    // an array.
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

    // An array type fails this test as well, so a call from print_array ends here.
    if (!pascal_is_vtbl_member(type_))
        return;
    const minimal_symbol* label = lookup_minimal_symbol_by_pc(address);
    if (!options_.symbols && label && label->address == address) {
        space();
        filtered_fprintf(stream_, "<%s>", label->print_name());
        want_space = true;
    }
    if (address == 0 || !options_.vtbl)
        return;
    // The type of the symbol for the table itself is preferred, as it describes that particular
    // table; the pointer's target type serves when no such symbol is found.
    const symbol* table = label ? lookup_symbol(label->name, nullptr, VAR_DOMAIN).sym : nullptr;
    space();
    val_print_value(value_at(table ? table->type : target, address), stream_, recurse_ + 1, options_,
                    current_language);
    if (options_.pretty())
        filtered_fprintf(stream_, "\n%s", spaces_string(2 + 2 * recurse_));
}

// The order of the tests matters: virtual table entries and Pascal strings are records too, and
// would otherwise be printed field by field.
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
        // Counts whole characters, taking the smaller of the character field and the bytes left
        // after its offset. A field of 20 bytes with 2-byte characters holds 10. The width is at
        // least 1, so the division can't be by zero.
        const longest capacity = std::max<longest>(
            0, std::min<longest>(characters->length, static_cast<longest>(bytes.size()) - characters_offset) / width);
        const longest length = std::clamp<longest>(stored, 0, capacity);
        return current_language->la_print_string(stream_, char_type,
                                                 bytes.subspan(characters_offset, length * width), {}, false,
                                                 options_);
    }

    pascal_print_object_fields(object_, stream_, recurse_, options_, nullptr, false);
}

// Prints a set as its members, with runs of neighbours joined, or a bit string as one digit for
// each index. A set over 0..7 holding 1, 2, 3 and 5 prints as [1..3, 5]; the same bits as a bit
// string print as B'01110100'.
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
    // Bounds of 0 to -1 on a type that has storage mean that the range is not known, so it is
    // taken from the size: 4 bytes give 0 to 31.
    if (bounds && bounds->low == 0 && bounds->high == -1 && type_->length > 0)
        bounds->high = 8 * longest{type_->length} - 1;
    if (!bounds) {
        filtered_fputs("<error value>", stream_);
    } else {
        const std::span<const byte> bytes = object_.bytes();
        bool need_comma = false;
        for (longest member = bounds->low; member <= bounds->high; ++member) {
            check_quit();
            // Bits are counted from the low bound, not from zero: in a set over 10..25, member 18
            // is bit 8, the first to be looked up in byte 1. An index past the stored bytes ends
            // the list with an error marker.
            const ulongest number = static_cast<ulongest>(member - bounds->low);
            if (number / 8 >= bytes.size()) {
                filtered_fputs("<error value>", stream_);
                break;
            }
            const auto present = [&](longest m) {
                const ulongest n = static_cast<ulongest>(m - bounds->low);
                // The size is checked again here because the search for the end of a run looks
                // ahead of the loop's own check.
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
                // Moves the loop to the end of the run, so that its members are not printed again.
                member = last;
            }
        }
    }
    filtered_fputs(is_bitstring ? "'" : "]", stream_);
}

} // namespace

// Strips typedefs from the record type, which the fields printer expects to be done already.
void pascal_print_object_fields(const value_view& record, ui_file& stream, int recurse,
                                const value_print_settings& options, std::vector<const type_core*>* virtual_bases,
                                bool nested_static)
{
    pascal_fields_printer(stream, recurse, options)
        .print_object_fields(record.as(check_typedef(record.type)), virtual_bases, nested_static);
}

// Recognises a pointer to an array of virtual table entries, where an entry may be a record or a
// pointer. Typedefs are not stripped here, so callers pass a resolved type.
bool pascal_is_vtbl_member(const type* tested)
{
    if (tested->code() != TYPE_CODE_PTR)
        return false;
    const type* entry = tested->target_type();
    if (entry->code() != TYPE_CODE_ARRAY)
        return false;
    entry = entry->target_type();
    return (entry->code() == TYPE_CODE_STRUCT || entry->code() == TYPE_CODE_PTR) && cp_is_vtbl_ptr_type(entry);
}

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
    // A pointer to char whose type has no name of its own prints as text and gets no type in
    // front. A named pointer type keeps the prefix even if it points to char.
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
    // The setting decides whether print_object_fields shows static members or passes over them.
    add_setshow_boolean_cmd(user_print_settings.pascal_static_members,
                            {.name = "pascal_static-members",
                             .category = command_class::support,
                             .lists = print_settings_lists,
                             .set_doc = "Set printing of pascal static members.",
                             .show_doc = "Show printing of pascal static members.",
                             .show_format = "Printing of pascal static members is %s.\n"});
}

} // namespace kiv

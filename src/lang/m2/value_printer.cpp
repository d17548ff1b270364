// Printing values in Modula-2 form: sets in braces, open arrays with their HIGH, and constant pointers with what
// they point to.
#include "lang/m2/m2_language.h"

#include "common/errors.h"
#include "common/number_format.h"
#include "lang/cxx/class_printer.h"
#include "lang/type_print.h"
#include "ui/output.h"
#include "value/arrays.h"
#include "value/memory.h"
#include "value/print.h"
#include "value/print_string.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"

#include <algorithm>

namespace kiv {
namespace {

constexpr value_print_decorations m2_decorations = {"", " + ", " * I", "TRUE", "FALSE", "void"};

// Whether elements of this type print as text.
bool is_textual(type* element, const value_print_settings& options)
{
    const type* resolved = check_typedef(element);
    const bool character = resolved->code() == TYPE_CODE_INT ||
                           (current_language->la_number == language_number::modula2 &&
                            resolved->code() == TYPE_CODE_CHAR);
    return resolved->length == 1 && character && (!options.format || options.format == 's');
}

// Whether member NUMBER of the set in BYTES is present: nothing when it lies outside them.
std::optional<bool> set_bit(type* set, std::span<const byte> bytes, longest low, longest number)
{
    const ulongest offset = static_cast<ulongest>(number - low);
    if (offset / 8 >= bytes.size())
        return std::nullopt;
    return (bytes[offset / 8] & set_bit_mask(set, offset)) != 0;
}

class m2_object_printer {
public:
    m2_object_printer(const value_view& object, ui_file& stream, int recurse, const value_print_settings& options)
        : declared_(object.type), object_(object.as(check_typedef(object.type))), type_(object_.type),
          stream_(stream), recurse_(recurse), options_(options)
    {}

    void print();

private:
    void print_array();
    void print_pointer();
    void print_pointer_target(core_addr address);
    void print_set();
    void print_long_set();
    void print_open_array();
    kivarch* arch() const { return get_type_arch(type_); }

    type* declared_;
    value_view object_;
    type* type_;
    ui_file& stream_;
    int recurse_;
    const value_print_settings& options_;
};

void m2_object_printer::print()
{
    switch (type_->code()) {
    case TYPE_CODE_ARRAY: return print_array();
    case TYPE_CODE_PTR: return print_pointer();
    case TYPE_CODE_UNION:
        if (recurse_ > 0 && !options_.unions)
            return filtered_fputs("{...}", stream_);
        [[fallthrough]];
    case TYPE_CODE_STRUCT:
        if (m2_is_long_set(type_))
            return print_long_set();
        if (m2_is_unbounded_array(type_))
            return print_open_array();
        return cp_print_value_fields(object_, stream_, recurse_, options_);
    case TYPE_CODE_SET:
    case TYPE_CODE_BITSTRING: return print_set();
    case TYPE_CODE_RANGE:
        if (type_->target_type() && check_typedef(type_->target_type())->length == type_->length)
            return m2_val_print(object_.as(type_->target_type()), stream_, recurse_, options_);
        [[fallthrough]];
    default: generic_val_print(object_.as(declared_), stream_, recurse_, options_, m2_decorations);
    }
}

void m2_object_printer::print_array()
{
    type* element = check_typedef(type_->target_type());
    if (type_->length == 0 || element->length == 0)
        return print_pointer_target(object_.object_address());
    if (options_.pretty_arrays)
        filtered_print_spaces(2 + 2 * recurse_, stream_);
    if (is_textual(type_->target_type(), options_)) {
        std::span<const byte> bytes = object_.bytes();
        if (options_.null_stop) {
            const std::size_t limit = std::min<std::size_t>(bytes.size(), options_.elements);
            bytes = bytes.first(std::find(bytes.begin(), bytes.begin() + limit, byte{0}) - bytes.begin());
        }
        return current_language->la_print_string(stream_, type_->target_type(), bytes, {}, false, options_);
    }
    filtered_fputs("{", stream_);
    print_array_elements(object_, stream_, recurse_, options_, 0);
    filtered_fputs("}", stream_);
}

void m2_object_printer::print_pointer()
{
    const core_addr address = unpack_pointer(type_, object_.bytes());
    if (type_->is_const()) {
        filtered_fprintf(stream_, "[%s] : ", format_target_address(arch(), address));
        type* target = type_->target_type();
        if (check_typedef(target)->code() == TYPE_CODE_UNDEF)
            return filtered_fputs("???", stream_);
        return val_print_value(value_at(target, address), stream_, recurse_, options_, current_language);
    }
    if (options_.format && options_.format != 's')
        return val_print_scalar_formatted(object_, options_, 0, stream_);
    print_pointer_target(address);
}

void m2_object_printer::print_pointer_target(core_addr address)
{
    type* target = check_typedef(type_->target_type());
    if (target->code() == TYPE_CODE_FUNC)
        return print_function_pointer(options_, arch(), address, stream_);
    const bool printed_address = options_.addresses && options_.format != 's';
    if (printed_address)
        filtered_fputs(format_target_address(arch(), address), stream_);
    if (target->code() == TYPE_CODE_INT && target->length == 1 && (!options_.format || options_.format == 's') &&
        address != 0) {
        filtered_fputs(printed_address ? " " : "", stream_);
        val_print_string(type_->target_type(), {}, address, std::nullopt, stream_, options_);
    }
}

void m2_object_printer::print_set()
{
    const bool is_bitstring = type_->code() == TYPE_CODE_BITSTRING;
    type* index = type_->index_type() ? check_typedef(type_->index_type()) : nullptr;
    if (index && index->is_stub())
        return filtered_fputs("<incomplete type>", stream_);
    filtered_fputs(is_bitstring ? "B'" : "{", stream_);
    const auto bounds = index ? get_discrete_bounds(index) : std::nullopt;
    if (!bounds) {
        filtered_fputs("<error value>", stream_);
    } else {
        const std::span<const byte> bytes = object_.bytes();
        bool first = true;
        for (longest i = bounds->low; i <= bounds->high; ++i) {
            check_quit();
            const auto present = set_bit(type_, bytes, bounds->low, i);
            if (!present) {
                filtered_fputs("<error value>", stream_);
                break;
            }
            if (is_bitstring) {
                filtered_fprintf(stream_, "%d", *present ? 1 : 0);
                continue;
            }
            if (!*present)
                continue;
            if (!std::exchange(first, false))
                filtered_fputs(", ", stream_);
            print_type_scalar(type_->index_type(), i, stream_);
            if (i + 1 <= bounds->high && set_bit(type_, bytes, bounds->low, i + 1).value_or(false)) {
                filtered_fputs("..", stream_);
                while (i + 1 <= bounds->high && set_bit(type_, bytes, bounds->low, i + 1).value_or(false))
                    ++i;
                print_type_scalar(type_->index_type(), i, stream_);
            }
        }
    }
    filtered_fputs(is_bitstring ? "'" : "}", stream_);
}

void m2_object_printer::print_long_set()
{
    filtered_fputs("{", stream_);
    longest low, high;
    if (!m2_long_set_bounds(type_, low, high))
        return filtered_fprintf(stream_, " %s }", "<unknown bounds of set>");

    const std::span<const field> members = type_->fields().subspan(type_->n_baseclasses());
    std::size_t current = 0;
    const auto bounds_of = [&](std::size_t index) {
        type* range = check_typedef(check_typedef(members[index].type)->index_type());
        return get_discrete_bounds(range);
    };
    auto field_bounds = bounds_of(0);
    if (!field_bounds)
        return filtered_fputs("}", stream_);
    if (high < low)
        return filtered_fputs("}", stream_);

    bool printed_any = false;
    bool run_open = false;
    longest first = 0, last = 0;
    type* scalar = check_typedef(check_typedef(members[0].type)->index_type())->target_type();
    const auto close_run = [&] {
        if (!std::exchange(run_open, false))
            return;
        if (last > first) {
            filtered_fputs(last > first + 1 ? ".." : ", ", stream_);
            print_type_scalar(scalar, last, stream_);
        }
    };
    const std::span<const byte> bytes = object_.bytes();
    for (longest i = low; i <= high; ++i) {
        check_quit();
        const field& member = members[current];
        type* set = check_typedef(member.type);
        const std::size_t start = member.bitpos() / 8;
        const auto present = start <= bytes.size()
                                 ? set_bit(set, bytes.subspan(start, std::min<std::size_t>(set->length,
                                                                                           bytes.size() - start)),
                                           field_bounds->low, i)
                                 : std::nullopt;
        if (!present)
            throw_formatted_error("bit test is out of range");
        if (*present) {
            last = i;
            if (!run_open) {
                if (std::exchange(printed_any, true))
                    filtered_fputs(", ", stream_);
                print_type_scalar(scalar, i, stream_);
                first = i;
                run_open = true;
            }
        } else {
            close_run();
        }
        if (i == field_bounds->high) {
            if (++current == members.size())
                break;
            field_bounds = bounds_of(current);
            scalar = check_typedef(check_typedef(members[current].type)->index_type())->target_type();
            if (!field_bounds)
                break;
        }
    }
    close_run();
    filtered_fputs("}", stream_);
}

// The bounds come from the program, which may not have set them yet, so no more is read than can be shown.
void m2_object_printer::print_open_array()
{
    const std::span<const byte> bytes = object_.bytes();
    const field& contents = type_->fields()[0];
    type* pointer = contents.type;
    const core_addr address = unpack_pointer(pointer, bytes.subspan(contents.bitpos() / 8, pointer->length));
    const longest high = unpack_field_as_long(type_, bytes, 1);
    type* element = check_typedef(pointer)->target_type();
    const longest count = std::max<longest>(high + 1, 0);

    filtered_fputs("{", stream_);
    if (check_typedef(element)->length != 0) {
        if (options_.pretty_arrays)
            filtered_print_spaces(2 + 2 * recurse_, stream_);
        const longest shown = std::min<longest>(count, options_.elements);
        if (is_textual(element, options_)) {
            val_print_string(element, {}, address, static_cast<unsigned>(count), stream_, options_);
        } else {
            filtered_fputs("{", stream_);
            if (shown > 0) {
                value* elements = value_at(lookup_array_range_type(element, 0, shown - 1), address);
                print_array_elements(view_of_value(elements), stream_, recurse_, options_, 0);
            }
            if (shown < count)
                filtered_fputs("...", stream_);
            filtered_fputs("}", stream_);
        }
    }
    filtered_fprintf(stream_, ", HIGH = %d}", static_cast<int>(high));
}

} // namespace

void m2_val_print(const value_view& object, ui_file& stream, int recurse, const value_print_settings& options)
{
    m2_object_printer(object, stream, recurse, options).print();
    stream.flush();
}

} // namespace kiv

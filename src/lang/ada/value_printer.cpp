// Printing values as Ada writes them: characters with bracket escapes, strings with repeat compression, arrays and
// records as aggregates, reals with a decimal point. Every value is first given its fixed type, and descriptors and
// packed arrays are decoded into plain arrays.
#include "lang/ada/ada_language.h"
#include "lang/ada/descriptors.h"
#include "lang/ada/fixing.h"
#include "lang/ada/printers.h"
#include "lang/ada/tagged.h"

#include "common/errors.h"
#include "common/number_format.h"
#include "lang/ada/ada.h"
#include "lang/c/c_language.h"
#include "lang/language.h"
#include "lang/type_print.h"
#include "ui/annotate.h"
#include "ui/output.h"
#include "ui/ui_file.h"
#include "utility/byte_order.h"
#include "utility/format.h"
#include "value/cast.h"
#include "value/members.h"
#include "value/memory.h"
#include "value/print.h"
#include "value/print_settings.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"
#include "value/value.h"
#include "value/value_annotations.h"

#include <cstring>
#include <string>

namespace kiv {
namespace {

// Printable ASCII, from space to tilde, independent of the locale. What falls outside is written
// as a bracket escape by emit_char.
bool is_printable(int c)
{
    return c >= 0x20 && c <= 0x7e;
}

// A negative count gives an empty string and is not converted to a huge unsigned one.
std::string spaces(int count)
{
    return std::string(static_cast<std::size_t>(std::max(count, 0)), ' ');
}

// The index counts characters and not bytes: with a width of 2, index 3 reads bytes 6 and 7. The
// caller must make sure that the bytes reach that far. Of a character wider than 8 bytes only the
// first 8 are read.
unsigned long char_at(std::span<const byte> bytes, std::size_t index, std::size_t width, byte_order order)
{
    if (width == 1)
        return bytes[index];
    return static_cast<unsigned long>(
        load_unsigned(bytes.data() + index * width, std::min<std::size_t>(width, 8), order));
}

// A double quote inside a string is doubled, as Ada writes it, while a character literal needs no
// doubling. Anything unprintable becomes a bracket escape with two hexadecimal digits for each
// byte of the width: 10 gives ["0a"] with a width of 1 and ["000a"] with a width of 2.
void emit_char(unsigned long c, ui_file& stream, char quoter, std::size_t width)
{
    if (c <= 127 && is_printable(static_cast<int>(c))) {
        if (c == static_cast<unsigned long>(quoter) && quoter == '"')
            filtered_fputs("\"\"", stream);
        else
            filtered_fprintf(stream, "%c", static_cast<char>(c));
    } else {
        filtered_fprintf(stream, "[\"%0*lx\"]", static_cast<int>(2 * width), c);
    }
}

// The length counts characters. Long runs of one character are taken out of the quotes: with a
// threshold of 10, "ab" followed by 20 times x prints "ab", 'x' <repeats 20 times>.
void printstr(ui_file& stream, type* element, std::span<const byte> bytes, std::size_t length, bool force_ellipses,
              std::size_t width, const value_print_settings& options)
{
    if (length == 0) {
        filtered_fputs("\"\"", stream);
        return;
    }
    const byte_order order = type_byte_order(element);
    const std::string_view open_quote = options.inspect ? "\\\"" : "\"";
    bool in_quotes = false;
    bool need_comma = false;
    unsigned things_printed = 0;
    std::size_t i = 0;
    for (; i < length && things_printed < options.elements; ++i) {
        check_quit();
        if (need_comma) {
            filtered_fputs(", ", stream);
            need_comma = false;
        }
        const unsigned long c = char_at(bytes, i, width, order);
        // The run is counted to its real end, even past the element limit, so that the number
        // shown is right.
        std::size_t repeats = 1;
        while (i + repeats < length && char_at(bytes, i + repeats, width, order) == c)
            ++repeats;
        // A run of exactly the threshold is still written out. In that case only one character is
        // printed and the next turn counts again from the following one.
        if (repeats > options.repeats) {
            if (in_quotes) {
                filtered_fputs(options.inspect ? "\\\", " : "\", ", stream);
                in_quotes = false;
            }
            filtered_fputs("'", stream);
            emit_char(c, stream, '\'', width);
            filtered_fputs("'", stream);
            filtered_fprintf(stream, " <repeats %u times>", static_cast<unsigned>(repeats));
            // One less than the run, because the loop's own increment adds the last step.
            i += repeats - 1;
            // A compressed run uses up the threshold and not its full length, so 1000 equal
            // characters with a threshold of 10 take only 10 of the limit.
            things_printed += options.repeats;
            // The comma waits until something follows; a run at the very end therefore leaves none
            // behind.
            need_comma = true;
        } else {
            if (!in_quotes) {
                filtered_fputs(open_quote, stream);
                in_quotes = true;
            }
            emit_char(c, stream, '"', width);
            ++things_printed;
        }
    }
    if (in_quotes)
        filtered_fputs(open_quote, stream);
    // The index falls short of the length only when the element limit stopped the loop, so the
    // dots tell that characters were left out.
    if (force_ellipses || i < length)
        filtered_fputs("...", stream);
}

} // namespace

bool ada_is_character_type(type* t)
{
    if (!t)
        return false;
    if (t->code() == TYPE_CODE_CHAR)
        return true;
    // Character types may also be described as integers or ranges and are then known only by name.
    // The names are compared in their encoded lower-case form.
    const std::string_view name = ada_type_name(t);
    return (t->code() == TYPE_CODE_INT || t->code() == TYPE_CODE_RANGE) &&
           (name == "character" || name == "wide_character" || name == "wide_wide_character" ||
            name == "unsigned char");
}

bool ada_is_string_type(type* t)
{
    t = ada_check_typedef(t);
    // Pointers are turned away before the array tests, and only one dimension counts: a
    // two-dimensional array of characters prints as an aggregate.
    if (!t || t->code() == TYPE_CODE_PTR || !(ada_is_simple_array_type(t) || ada_is_array_descriptor_type(t)) ||
        ada_array_arity(t) != 1)
        return false;
    return ada_is_character_type(ada_array_element_type(t, 1));
}

// Compares the encoded name, in which "__" stands for the dot of System.Address.
bool ada_is_system_address_type(type* t)
{
    return ada_type_name(t) == "system__address";
}

namespace {

// The exact value of INTEGER / 10^PLACES, without trailing zeros, as the other fixed-point values are shown.
std::string exact_decimal_text(longest integer, int places)
{
    const bool negative = integer < 0;
    // The sign is removed in unsigned arithmetic, because the most negative value has no positive
    // counterpart in the signed type.
    std::string digits = std::to_string(negative ? 0 - static_cast<ulongest>(integer) : static_cast<ulongest>(integer));
    // Pads with zeros until one digit is left before the point: 5 with 2 places becomes "005" and
    // then "0.05". The number of places must not be negative, since it is converted to an unsigned
    // size.
    if (digits.size() <= static_cast<std::size_t>(places))
        digits.insert(0, static_cast<std::size_t>(places) + 1 - digits.size(), '0');
    std::string fraction = digits.substr(digits.size() - static_cast<std::size_t>(places));
    digits.resize(digits.size() - static_cast<std::size_t>(places));
    // Drops trailing zeros, and with them the point if nothing is left: 123450 with 3 places gives
    // "123.45", and 5000 gives "5".
    while (!fraction.empty() && fraction.back() == '0')
        fraction.pop_back();
    return (negative ? "-" : "") + digits + (fraction.empty() ? "" : "." + fraction);
}

// The Ada form of a real: a decimal point always, "Inf" and "NaN" spelt so.
void print_ada_floating(std::span<const byte> bytes, type* t, ui_file& stream)
{
    // The common float printer writes into a buffer, and its text is then adjusted to Ada's form.
    // Infinity and NaN must be handled first: they contain no point and would otherwise be given
    // ".0".
    mem_file buffer;
    print_float_value(bytes, t, buffer);
    std::string text = buffer.take();
    std::size_t found = std::string::npos;
    for (const char* spelling : {"inf", "Inf", "INF"})
        if ((found = text.find(spelling)) != std::string::npos)
            break;
    if (found != std::string::npos) {
        // Keeps what stands before the word, such as a minus sign, and drops what follows: "-inf"
        // becomes "-Inf".
        text = text.substr(0, found) + "Inf";
        filtered_fputs(text, stream);
        return;
    }
    for (const char* spelling : {"nan", "NaN", "Nan"})
        if ((found = text.find(spelling)) != std::string::npos)
            break;
    if (found != std::string::npos) {
        // Rewrites the two outer letters in place, so text after the word stays: "nan(0x1)"
        // becomes "NaN(0x1)". A minus sign is removed, unlike for infinity.
        text[found] = 'N';
        text[found + 2] = 'N';
        if (text.starts_with('-'))
            text.erase(0, 1);
        filtered_fputs(text, stream);
        return;
    }
    // A real literal needs a point, and it has to go before the exponent: "3" becomes "3.0" and
    // "1e+20" becomes "1.0e+20".
    if (text.find('.') == std::string::npos) {
        const std::size_t exponent = text.find('e');
        if (exponent == std::string::npos)
            filtered_fprintf(stream, "%s.0", text);
        else
            filtered_fprintf(stream, "%s.0%s", text.substr(0, exponent), text.substr(exponent));
        return;
    }
    filtered_fputs(text, stream);
}

// The low bound, unless it is the usual one for the index type.
void print_optional_low_bound(ui_file& stream, type* array, const value_print_settings& options)
{
    // With indexes shown for the elements, the low bound would be said twice.
    if (options.array_indexes)
        return;
    const std::optional<discrete_bounds> bounds = get_array_bounds(array);
    // An empty array has no first element that the bound could introduce.
    if (!bounds || bounds->low > bounds->high)
        return;
    type* index = array->index_type();
    // Looks through a range to the type beneath it, whose kind decides which low bound is usual:
    // false for a Boolean, the first literal for an enumeration, 1 for the others. An array
    // indexed 3 .. 5 therefore starts with "3 => ", and one indexed 1 .. 5 starts with its first
    // element.
    if (index && index->code() == TYPE_CODE_RANGE)
        index = index->target_type();
    const type* resolved = index ? check_typedef(index) : nullptr;
    switch (resolved ? resolved->code() : TYPE_CODE_UNDEF) {
    case TYPE_CODE_BOOL:
        if (bounds->low == 0)
            return;
        break;
    case TYPE_CODE_ENUM:
        if (!resolved->fields().empty() && bounds->low == resolved->fields()[0].enumval())
            return;
        break;
    // Without a known index type the bound is still compared with 1, and is printed as a plain
    // number because ada_print_scalar gets null.
    case TYPE_CODE_UNDEF: index = nullptr; [[fallthrough]];
    default:
        if (bounds->low == 1)
            return;
        break;
    }
    ada_print_scalar(index, bounds->low, stream);
    filtered_fputs(" => ", stream);
}

// Called between elements only. The pretty form starts a new line, indented two columns for each
// level of nesting plus two.
void element_separator(ui_file& stream, int recurse, const value_print_settings& options)
{
    if (options.pretty_arrays) {
        filtered_fputs(",\n", stream);
        filtered_fputs(spaces(2 + 2 * recurse), stream);
    } else {
        filtered_fputs(", ", stream);
    }
}

// Elements here need not start on a byte boundary, so each is unpacked into a value of its own.
// Equal neighbours are gathered into runs as in strings, but here a run counts with its full
// length towards the limit.
void print_packed_array_elements(const value_view& object, type* array, ui_file& stream, int recurse,
                                 const value_print_settings& options)
{
    const unsigned bits = array->fields()[0].bitsize;
    type* element = array->target_type();
    const std::size_t element_length = check_typedef(element)->length;
    type* index = array->index_type();
    scoped_value_mark mark;
    longest low = 0;
    ulongest length = 1;
    if (const std::optional<discrete_bounds> bounds = index ? get_discrete_bounds(index) : std::nullopt) {
        low = bounds->low;
        // The subtraction is unsigned, because the distance between two signed bounds may not fit
        // the signed type. Bounds 1 .. 5 give 5, and a high bound below the low one gives 0. When
        // the bounds are not known, the length stays 1.
        length = bounds->high >= bounds->low
                     ? static_cast<ulongest>(bounds->high) - static_cast<ulongest>(bounds->low) + 1
                     : 0;
    }
    // Limits the start to the size of the contents: an offset beyond them gives an empty span,
    // where subspan would be undefined.
    const std::span<const byte> bytes = object.contents().subspan(
        std::min<std::size_t>(static_cast<std::size_t>(object.offset), object.contents().size()));
    auto element_at = [&](ulongest i) {
        // Splits the bit position into a byte and a bit within it: element 5 of 3-bit elements
        // starts at bit 15, which is byte 1, bit 7.
        const ulongest bit = i * bits;
        return ada_value_primitive_packed_val(nullptr, bytes, static_cast<longest>(bit / 8), static_cast<int>(bit % 8),
                                              static_cast<int>(bits), element);
    };
    value_print_settings element_options = options;
    // References are followed only for the value given at the top level, where ada_value_print
    // turns this on.
    element_options.deref_refs = false;
    ulongest i = 0;
    unsigned things_printed = 0;
    // The limit is tested between runs, so a run that has begun is counted and printed whole even
    // if it goes past the limit.
    while (i < length && things_printed < options.elements) {
        check_quit();
        if (i != 0)
            element_separator(stream, recurse, options);
        set_wrap_point(spaces(2 + 2 * recurse));
        print_array_index_if_enabled(index, static_cast<longest>(i) + low, stream, options);
        const ulongest first = i;
        value* run_value = element_at(first);
        // Leaves i at the first element that differs, which is unpacked again as the start of the
        // next run. The comparison also takes into account which bytes are available.
        for (++i; i < length; ++i) {
            check_quit();
            value* next = element_at(i);
            if (!value_available_contents_eq(run_value, value_embedded_offset(run_value), next,
                                             value_embedded_offset(next), static_cast<int>(element_length)))
                break;
        }
        const ulongest run = i - first;
        if (run > options.repeats) {
            val_print(view_of_value(run_value), stream, recurse + 1, element_options, current_language);
            filtered_fprintf(stream, " <repeats %u times>", static_cast<unsigned>(run));
        } else {
            // The elements of a short run are equal, so the first value is printed again for each.
            // The separator and index of the first were written above, and are written here only
            // for the later ones.
            for (ulongest j = first; j < i; ++j) {
                if (j > first) {
                    element_separator(stream, recurse, options);
                    set_wrap_point(spaces(2 + 2 * recurse));
                    print_array_index_if_enabled(index, static_cast<longest>(j) + low, stream, options);
                }
                val_print(view_of_value(run_value), stream, recurse + 1, element_options, current_language);
            }
        }
        things_printed += static_cast<unsigned>(run);
    }
    if (i < length)
        filtered_fputs("...", stream);
}

void print_array(const value_view& object, type* array, ui_file& stream, int recurse,
                 const value_print_settings& options)
{
    // Characters print as a string only with no format or with 's'. A format such as hexadecimal
    // asks for the single elements, which the aggregate below gives.
    if (ada_is_string_type(array) && (options.format == 0 || options.format == 's')) {
        type* element = array->target_type();
        KIV_ASSERT(element != nullptr);
        // A character type without a length is damaged debug information: its elements are printed one by one.
        const std::size_t width = check_typedef(element)->length;
        if (width > 0) {
            // Turns the size in bytes into a number of characters; the test above keeps a width of
            // zero out of this division.
            std::size_t length = array->length / width;
            const std::span<const byte> bytes = contents_part(object.contents(), object.offset, length * width);
            if (options.pretty_arrays)
                filtered_fputs(spaces(2 + 2 * recurse), stream);
            // Cuts the string before its first zero character, so that a buffer holding "ab", a
            // zero and old text prints as "ab". The scan goes no further than the element limit.
            if (options.null_stop) {
                std::size_t end = 0;
                const byte_order order = type_byte_order(element);
                while (end < length && end < options.elements && char_at(bytes, end, width, order) != 0)
                    ++end;
                length = end;
            }
            printstr(stream, element, bytes, length, false, width, options);
            return;
        }
    }
    filtered_fputs("(", stream);
    print_optional_low_bound(stream, array, options);
    // A bit size on the array's field marks it as packed. The common element printer steps through
    // whole bytes, so packed elements take their own path.
    if (array->fields()[0].bitsize > 0)
        print_packed_array_elements(object, array, stream, recurse, options);
    else
        print_array_elements(object.as(array), stream, recurse, options);
    filtered_fputs(")", stream);
}

// Takes and returns whether a comma is due before the next component. The flag passes through
// wrappers and variants, so components from different nested records form one flat list.
bool print_field_values(const value_view& object, type* record, int offset, ui_file& stream, int recurse,
                        const value_print_settings& options, bool comma_needed, type* outer, int outer_offset);

bool print_variant_part(const value_view& object, type* record, int index, int offset, ui_file& stream, int recurse,
                        const value_print_settings& options, bool comma_needed, type* outer, int outer_offset)
{
    const field& part = record->fields()[static_cast<std::size_t>(index)];
    type* variants = ada_check_typedef(part.type);
    const std::span<const byte> contents = object.contents();
    // The discriminant lies in the outer record and not in the variant part, so the choice is made
    // from the contents at the outer offset, limited to what the object holds.
    const std::size_t outer_start =
        std::min<std::size_t>(static_cast<std::size_t>(std::max(outer_offset, 0)), contents.size());
    const int which = ada_which_variant_applies(variants, outer, contents.subspan(outer_start));
    if (which < 0 || which >= variants->nfields())
        return comma_needed; // no member applies: what was pending stays pending
    const field& member = variants->fields()[static_cast<std::size_t>(which)];
    // Both positions count: that of the variant part in the record and that of the chosen member
    // in the union. With a part at bit 64 and a member at bit 0, the components start 8 bytes
    // after the record.
    return print_field_values(object, member.type, offset + part.bitpos() / 8 + member.bitpos() / 8, stream, recurse,
                              options, comma_needed, outer, outer_offset);
}

void print_component(const value_view& object, type* record, int index, int offset, ui_file& stream, int recurse,
                     const value_print_settings& options)
{
    const field& member = record->fields()[static_cast<std::size_t>(index)];
    const std::string_view name = member.name_or_empty();
    if (options.inspect) {
        filtered_fputs(check_typedef(member.type)->code() == TYPE_CODE_PTR ? "\"( ptr \"" : "\"( nodef \"", stream);
        filtered_fputs(name, stream);
        filtered_fputs("\" \"", stream);
        filtered_fputs(name, stream);
        filtered_fputs("\") \"", stream);
    } else {
        annotate_field_begin(member.type);
        // Drops an encoding suffix from the component's name, so that the user sees the name as
        // declared.
        filtered_fputs(name.substr(0, name.find("___")), stream);
        annotate_field_name_end();
        filtered_fputs(" => ", stream);
        annotate_field_value();
    }
    value_print_settings component_options = options;
    component_options.deref_refs = false;
    if (member.bitsize > 0) {
        if (record->field_is_ignored(index)) {
            filtered_fputs("<optimized out or zero length>", stream);
        } else {
            type* member_type = member.type;
            // A range without negative values must be read as unsigned, or the top bit of a narrow
            // field would be taken for a sign: 7 in a 3-bit field would read as -1. The flag is
            // set on the type itself and so stays after this call.
            if (member_type->code() == TYPE_CODE_RANGE && member_type->bounds() && member_type->bounds()->low >= 0)
                member_type->set_flags(TYPE_FLAG_UNSIGNED);
            const int position = member.bitpos();
            const std::span<const byte> contents = object.contents();
            // The byte goes into the offset and the remaining bits are passed apart: a component
            // at bit 13 is read from byte 1, bit 5.
            value* bits = ada_value_primitive_packed_val(nullptr, contents, offset + position / 8, position % 8,
                                                         static_cast<int>(member.bitsize), member_type);
            val_print(view_of_value(bits), stream, recurse + 1, component_options, current_language);
        }
    } else {
        // A component that fills whole bytes is not copied: the view keeps the whole object and
        // only the offset moves. Errors are caught inside ada_val_print, so an unreadable
        // component does not stop the ones after it.
        ada_val_print({member.type, object.whole, offset + member.bitpos() / 8, object.address}, stream, recurse + 1,
                      component_options);
    }
    annotate_field_end();
}

// Walks the fields and flattens wrappers and variant parts into the same list. The outer record
// and its offset go along unchanged to the variant parts, which find their discriminant there. A
// type that resolves to null leaves the comma state as it was.
bool print_field_values(const value_view& object, type* record, int offset, ui_file& stream, int recurse,
                        const value_print_settings& options, bool comma_needed, type* outer, int outer_offset)
{
    check_quit();
    record = ada_check_typedef(record);
    if (!record)
        return comma_needed;
    for (int i = 0; i < record->nfields(); ++i) {
        if (ada_is_ignored_field(record, i) || !record->fields()[static_cast<std::size_t>(i)].type)
            continue;
        const field& member = record->fields()[static_cast<std::size_t>(i)];
        if (ada_is_wrapper_field(record, i)) {
            // For the contents of a wrapper, the record that holds it becomes the outer one, so
            // variants inside it look for their discriminants in this record.
            comma_needed = print_field_values(object, member.type, offset + member.bitpos() / 8, stream, recurse,
                                              options, comma_needed, record, offset);
            continue;
        }
        if (ada_is_variant_part(record, i)) {
            comma_needed = print_variant_part(object, record, i, offset, stream, recurse, options, comma_needed, outer,
                                              outer_offset);
            continue;
        }
        // The comma goes before a component and not after it, since only here is it certain that
        // another one follows; skipped fields and variants without a match leave no stray comma.
        if (comma_needed)
            filtered_fputs(", ", stream);
        comma_needed = true;
        if (options.pretty()) {
            filtered_fputs("\n", stream);
            filtered_fputs(spaces(2 + 2 * recurse), stream);
        } else {
            set_wrap_point(spaces(2 + 2 * recurse));
        }
        print_component(object, record, i, offset, stream, recurse, options);
    }
    return comma_needed;
}

void print_record(const value_view& object, type* record, ui_file& stream, int recurse,
                  const value_print_settings& options)
{
    filtered_fputs("(", stream);
    // The record is its own outer record at the start. The result is true if at least one
    // component was printed; only then does the pretty form put the closing parenthesis on a line
    // of its own, and an empty record prints "()".
    if (print_field_values(object, record, object.offset, stream, recurse, options, false, record, object.offset) &&
        options.pretty()) {
        filtered_fputs("\n", stream);
        filtered_fputs(spaces(2 * recurse), stream);
    }
    filtered_fputs(")", stream);
}

void print_fixed_point_value(type* t, longest integer, ui_file& stream)
{
    // A small that is a power of ten, as a decimal type's is, gives values that a double may not hold: 1234.56 would
    // be 1234.5599999999999.
    if (const std::optional<int> places = fixed_point_decimal_places(t)) {
        filtered_fputs(exact_decimal_text(integer, *places), stream);
        return;
    }
    const double number = ada_fixed_to_float(t, integer);
    // A stored integer below 4 bytes gets 11 significant digits, which hides the rounding noise of
    // the double; a wider one gets 17, enough to tell any two doubles apart.
    if (t->length < 4)
        filtered_fprintf(stream, "%.11g", number);
    else
        filtered_fprintf(stream, "%.17g", number);
}

void print_integer_or_range(const value_view& object, type* t, ui_file& stream, int recurse,
                            const value_print_settings& options)
{
    const std::span<const byte> bytes = object.bytes();
    // Comes first because a fixed-point type has an integer or range code, and its raw integer
    // would be printed without the scale.
    if (ada_is_fixed_point_type(t)) {
        try {
            print_fixed_point_value(t, unpack_long(t, bytes), stream);
        } catch (const error_exception& failure) { // a scale that is not read
            filtered_fprintf(stream, "<error: %s>", failure.message);
        }
        return;
    }
    if (t->code() == TYPE_CODE_RANGE && t->target_type()) {
        type* base = t->target_type();
        // When the range is stored in a different size than its base type, as a 1-byte range of a
        // 4-byte integer is, the same bytes cannot be viewed as the base type, and the value is
        // converted first. With equal sizes only the type of the view changes.
        if (t->length != check_typedef(base)->length) {
            value* converted = value_cast(base, value_from_bytes(t, bytes));
            ada_val_print(view_of_value(converted), stream, recurse + 1, options);
        } else {
            ada_val_print(object.as(base), stream, recurse, options);
        }
        return;
    }
    // A format given with the command takes precedence over the general output format. Either of
    // them leaves out the address and character forms below.
    const char format = options.format ? options.format : options.output_format;
    if (format) {
        value_print_settings formatted = options;
        formatted.format = format;
        val_print_scalar_formatted(object.as(t), formatted, 0, stream);
        return;
    }
    if (ada_is_system_address_type(t)) {
        const core_addr address = static_cast<core_addr>(unpack_long(t, bytes));
        filtered_fputs("(", stream);
        type_print(t, "", stream, -1);
        filtered_fputs(") ", stream);
        filtered_fputs(address_hex_string(address), stream);
        return;
    }
    print_integer_value(t, bytes, stream);
    // A character shows its code first and then the literal, as in 97 'a'.
    if (ada_is_character_type(t)) {
        filtered_fputs(" ", stream);
        ada_printchar(static_cast<int>(unpack_long(t, bytes)), t, stream);
    }
}

void print_enumeration(const value_view& object, type* t, ui_file& stream, const value_print_settings& options)
{
    if (options.format) {
        val_print_scalar_formatted(object.as(t), options, 0, stream);
        return;
    }
    const longest number = unpack_long(t, object.bytes());
    for (const field& literal : t->fields()) {
        check_quit();
        if (literal.enumval() != number)
            continue;
        const std::string name = ada_enum_name(literal.name_or_empty());
        // A character literal is shown with its value in front, as in 97 'a'. Other literals,
        // bracket escapes included, print alone.
        if (name.starts_with('\''))
            filtered_fprintf(stream, "%ld %s", static_cast<long>(number), name);
        else
            filtered_fputs(name, stream);
        return;
    }
    // A value that matches no literal, such as that of an uninitialised variable, is shown as a
    // number.
    print_longest(stream, 'd', false, number);
}

void print_reference(const value_view& object, type* t, ui_file& stream, int recurse,
                     const value_print_settings& options)
{
    type* target = t->target_type() ? check_typedef(t->target_type()) : nullptr;
    // Nothing can be read through a reference whose target type is not known.
    if (!target || target->code() == TYPE_CODE_UNDEF) {
        filtered_fputs("???", stream);
        return;
    }
    // A computed value may have no address in memory, so it is asked for its target directly. This
    // holds only for the value as a whole; for a component at another offset the result would
    // belong to the wrong object.
    if (object.offset == value_embedded_offset(object.whole) && value_lval_const(object.whole) == lval_computed)
        if (value* computed = value_coerce_ref_computed(object.whole)) {
            val_print_value(computed, stream, recurse + 1, options, current_language);
            return;
        }
    const core_addr address = unpack_pointer(t, object.bytes());
    if (address == 0) {
        filtered_fputs("(null)", stream);
        return;
    }
    // Reads the target as if through a pointer to its type, so that ada_value_ind does the work
    // that it does for access values.
    value* target_value = ada_value_ind(value_from_pointer(lookup_pointer_type(target), address));
    val_print(view_of_value(target_value), stream, recurse + 1, options, current_language);
}

// Works in a fixed order: descriptors and packed arrays become plain arrays, aligner types are
// looked through, the type is fixed from the contents, and only then does the type code choose a
// printer. The printers rely on this, since they take sizes and positions from the type.
void ada_val_print_1(const value_view& object, ui_file& stream, int recurse, const value_print_settings& options)
{
    type* t = ada_check_typedef(object.type);
    if (ada_is_array_descriptor_type(t) || (ada_is_constrained_packed_array_type(t) && t->code() != TYPE_CODE_PTR)) {
        scoped_value_mark mark;
        const core_addr at = object.address ? object.object_address() : 0;
        value* v = value_from_contents_and_address(t, object.bytes(), at);
        v = coerce_ref(v);
        // A descriptor behind a typedef is an access to an array and becomes a pointer; the rest
        // become arrays. Only the pointer form may come out null, which the assertion below
        // checks, and it prints as "0x0".
        v = t->code() == TYPE_CODE_TYPEDEF ? ada_coerce_to_simple_array_ptr(v) : ada_coerce_to_simple_array(v);
        if (!v) {
            KIV_ASSERT(t->code() == TYPE_CODE_TYPEDEF);
            filtered_fputs("0x0", stream);
            return;
        }
        // Starts again with the decoded value, whose type now takes the ordinary path below.
        ada_val_print_1(view_of_value(v), stream, recurse, options);
        return;
    }

    // For an aligner type, moves to the value inside it. The span below is limited at both ends,
    // so an offset outside the contents gives an empty span.
    const int aligned = object.offset + ada_aligned_value_addr(t);
    const std::span<const byte> contents = object.contents();
    const object_contents from =
        contents.subspan(std::min<std::size_t>(static_cast<std::size_t>(std::max(aligned, 0)), contents.size()));
    // Sizes and positions that depend on discriminants are settled from the object's own bytes, so
    // the contents must start at the aligned value and not at the wrapper.
    t = ada_to_fixed_type(ada_aligned_type(t), from, 0, nullptr, true);
    const value_view printed{t, object.whole, aligned, object.address};

    switch (t->code()) {
    case TYPE_CODE_PTR:
        c_val_print(printed, stream, recurse, options);
        // A tag prints as an address, followed by the name of the tagged type when it can be
        // found.
        if (ada_is_tag_type(t)) {
            value* tag = value_from_bytes(t, printed.bytes());
            if (const std::optional<std::string> name = ada_tag_name(tag))
                filtered_fprintf(stream, " (%s)", *name);
        }
        break;
    case TYPE_CODE_INT:
    case TYPE_CODE_RANGE: print_integer_or_range(printed, t, stream, recurse, options); break;
    case TYPE_CODE_ENUM: print_enumeration(printed, t, stream, options); break;
    case TYPE_CODE_FLAGS:
        if (options.format)
            val_print_scalar_formatted(printed, options, 0, stream);
        else
            print_flags_value(t, printed.bytes(), stream);
        break;
    case TYPE_CODE_FLT:
        if (options.format)
            c_val_print(printed, stream, recurse, options);
        else
            print_ada_floating(printed.bytes(), t, stream);
        break;
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION:
        if (ada_is_bogus_array_descriptor(t))
            filtered_fputs("(...?)", stream);
        else
            print_record(printed, t, stream, recurse, options);
        break;
    case TYPE_CODE_ARRAY: print_array(printed, t, stream, recurse, options); break;
    case TYPE_CODE_REF: print_reference(printed, t, stream, recurse, options); break;
    default: c_val_print(printed, stream, recurse, options); break;
    }
    stream.flush();
}

} // namespace

// Prints a number as a value of the given type. A null type means a plain signed decimal, which
// print_range_bound uses for negative integers.
void ada_print_scalar(type* t, longest number, ui_file& stream)
{
    if (!t) {
        print_longest(stream, 'd', false, number);
        return;
    }
    t = ada_check_typedef(t);
    switch (t->code()) {
    case TYPE_CODE_ENUM: {
        for (const field& literal : t->fields())
            if (literal.enumval() == number) {
                filtered_fputs(ada_enum_name(literal.name_or_empty()), stream);
                return;
            }
        // A number without a literal falls back to decimal, which happens for ranges whose bounds
        // go beyond the enumeration.
        print_longest(stream, 'd', false, number);
        break;
    }
    case TYPE_CODE_INT: print_longest(stream, t->is_unsigned() ? 'u' : 'd', false, number); break;
    // Only the low eight bits are passed on, so a wider character is cut to its last byte.
    case TYPE_CODE_CHAR: current_language->la_print_char(static_cast<int>(number & 0xff), t, stream); break;
    case TYPE_CODE_BOOL: filtered_fputs(number ? "true" : "false", stream); break;
    // A range prints in its base type. The comparison prevents endless recursion on a type that is
    // its own target. It returns at once because the inner call has already dealt with the stream.
    case TYPE_CODE_RANGE: ada_print_scalar(t->target_type() != t ? t->target_type() : nullptr, number, stream); return;
    case TYPE_CODE_UNDEF:
    case TYPE_CODE_PTR:
    case TYPE_CODE_ARRAY:
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION:
    case TYPE_CODE_FUNC:
    case TYPE_CODE_FLT:
    case TYPE_CODE_VOID:
    case TYPE_CODE_SET:
    case TYPE_CODE_STRING:
    case TYPE_CODE_ERROR:
    case TYPE_CODE_MEMBERPTR:
    case TYPE_CODE_METHODPTR:
    case TYPE_CODE_METHOD:
    // These codes are known but have no scalar form, so a warning is given and printing goes on. A
    // code outside the list means damaged symbols and throws.
    case TYPE_CODE_REF: report_warning("internal error: unhandled type in ada_print_scalar"); break;
    default: throw_formatted_error("Invalid type code in symbol table.");
    }
    stream.flush();
}

// Turns an encoded literal into its source form in three steps: qualifiers are removed, character
// codes are decoded, and a trailing suffix is cut off.
std::string ada_enum_name(std::string_view name)
{
    if (const std::size_t dot = name.rfind('.'); dot != std::string_view::npos) {
        name.remove_prefix(dot + 1);
    } else {
        for (std::size_t separator; (separator = name.find("__")) != std::string_view::npos;) {
            // A "__" before a digit starts a suffix and not another part of the name.
            // "pkg__red__2" loses "pkg__" here, stops at "red__2", and becomes "red" at the end.
            if (separator + 2 < name.size() && name[separator + 2] >= '0' && name[separator + 2] <= '9')
                break;
            name.remove_prefix(separator + 2);
        }
    }
    // Character literals are coded in hexadecimal after QU or QW: "QU61" gives 'a', "QU0a" gives
    // ["0a"] and "QW03b1" gives ["03b1"]. Names that do not follow this form are returned as they
    // are.
    if (name.starts_with('Q')) {
        if (name.size() < 3 || (name[1] != 'U' && name[1] != 'W'))
            return std::string(name);
        unsigned code = 0;
        std::size_t digits = 0;
        // Stops after eight digits, the most that 32 bits hold, so the code cannot overflow; any
        // other character ends it earlier.
        for (std::size_t i = 2; i < name.size() && digits < 8; ++i, ++digits) {
            const char c = name[i];
            const int digit = c >= '0' && c <= '9'   ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                                     : -1;
            if (digit < 0)
                break;
            code = code * 16 + static_cast<unsigned>(digit);
        }
        if (digits == 0)
            return std::string(name);
        if (code <= 127 && is_printable(static_cast<int>(code)))
            return string_printf("'%c'", static_cast<char>(code));
        return name[1] == 'U' ? string_printf("[\"%02x\"]", code) : string_printf("[\"%04x\"]", code);
    }
    std::size_t end = name.find("__");
    if (end == std::string_view::npos)
        end = name.find('$');
    return std::string(name.substr(0, end));
}

void ada_emit_char(int character, type* char_type, ui_file& stream, char quoter)
{
    // A missing type or one with a length of zero counts as one byte, so that an escape has at
    // least two digits.
    const std::size_t width = char_type ? std::max<std::size_t>(check_typedef(char_type)->length, 1) : 1;
    // Goes through unsigned first, so that a negative character is not extended to the full width
    // of a long: with 4-byte integers -1 prints as ffffffff.
    emit_char(static_cast<unsigned long>(static_cast<unsigned>(character)), stream, quoter, width);
}

void ada_printchar(int character, type* char_type, ui_file& stream)
{
    filtered_fputs("'", stream);
    // The quoter is the apostrophe, so a double quote appears once, as '"', and is not doubled.
    ada_emit_char(character, char_type, stream, '\'');
    filtered_fputs("'", stream);
}

void ada_printstr(ui_file& stream, type* element_type, std::span<const byte> bytes, std::string_view,
                  bool force_ellipses, const value_print_settings& options)
{
    // At least one, because the number of characters comes from a division by it. Bytes left over
    // at the end that do not fill a character are not printed.
    const std::size_t width = std::max<std::size_t>(check_typedef(element_type)->length, 1);
    printstr(stream, element_type, bytes, bytes.size() / width, force_ellipses, width, options);
}

// The boundary for errors. Whole-byte components and the base types of ranges come through here
// again, so a failure deep inside ends only the innermost of these values and the surrounding
// aggregate goes on.
void ada_val_print(const value_view& object, ui_file& stream, int recurse, const value_print_settings& options)
{
    try {
        ada_val_print_1(object, stream, recurse, options);
    } catch (const exception&) {
        // What could not be read ends this value's output; what was printed stays.
    }
}

void ada_value_print(value* printed, ui_file& stream, const value_print_settings& options)
{
    // The type is fixed before it is examined, so the tests below see the form that will be
    // printed.
    value* v = ada_to_fixed_value(printed);
    type* t = ada_check_typedef(value_type(v));
    if (t->code() == TYPE_CODE_PTR) {
        type* target = t->target_type() ? check_typedef(t->target_type()) : nullptr;
        // A pointer gets its type in parentheses in front, except one to a signed one-byte
        // integer, the usual form of a C string.
        if (!target || target->length != 1 || target->code() != TYPE_CODE_INT || target->is_unsigned()) {
            filtered_fputs("(", stream);
            type_print(value_type(v), "", stream, -1);
            filtered_fputs(") ", stream);
        }
    } else if (ada_is_array_descriptor_type(t)) {
        // Among the descriptors only an access to an array is introduced by its type; an array
        // held by value prints without it.
        if (t->code() == TYPE_CODE_TYPEDEF) {
            filtered_fputs("(", stream);
            type_print(value_type(v), "", stream, -1);
            filtered_fputs(") ", stream);
        }
    } else if (ada_is_bogus_array_descriptor(t)) {
        filtered_fputs("(", stream);
        type_print(value_type(v), "", stream, -1);
        filtered_fputs(") (...?)", stream);
        return;
    }
    value_print_settings top_level = options;
    // Set only here, for the outermost value. The record and packed array printers turn it off
    // again for their components.
    top_level.deref_refs = true;
    val_print(view_of_value(v), stream, 0, top_level, current_language);
}

} // namespace kiv

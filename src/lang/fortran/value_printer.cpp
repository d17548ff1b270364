// Printing values in Fortran form: arrays dimension by dimension in column-major order, derived types in
// parentheses, logicals as .TRUE. and .FALSE.
#include "lang/fortran/fortran_language.h"

#include "common/errors.h"
#include "common/number_format.h"
#include "lang/demangle_settings.h"
#include "ui/output.h"
#include "value/builtin_types.h"
#include "value/print.h"
#include "value/print_address.h"
#include "value/print_string.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <array>
#include <limits>

namespace kiv {
namespace {

// Prints a value by the code of its resolved type, going back through val_print for array elements
// and fields so that nested values take the same path. Arrays of characters are printed as
// strings; other arrays go to array_printer, which measures the dimensions first and prints only
// if that succeeded. The types without a form of their own fall to the common printer with these
// decorations.
constexpr value_print_decorations f_decorations = {"(", ",", ")", ".TRUE.", ".FALSE.", "VOID"};
// Also sizes the tables below, which are indexed from 1 and so have one slot more.
constexpr int max_dimensions = 7;

struct dimension {
    longest stride = 0; // in bytes
    longest count = 0;
};

// Level 1 is the outermost array type, the last subscript, and the deepest level is the first
// subscript, whose elements lie next to each other. measure() must succeed before print() is
// called. The view and the settings are held by reference and must outlive the object.
class array_printer {
public:
    array_printer(const value_view& array, ui_file& stream, int recurse, const value_print_settings& options)
        : array_(array), stream_(stream), recurse_(recurse), options_(options)
    {}

    // Lays out the dimensions, and fails on a type that cannot be printed, before anything is printed.
    void measure()
    {
        const int n = count_array_dimensions(array_.type);
        // Keeps the loop below within the tables, so it has to come before they are filled.
        if (n > max_dimensions)
            throw_formatted_error("Type node corrupt! F77 arrays cannot have %d subscripts (%d Max)", n,
                                  max_dimensions);
        dimensions_ = n;
        std::array<type*, max_dimensions + 1> levels{};
        type* t = check_typedef(array_.type);
        for (int d = 1; d <= n; ++d) {
            levels[d] = t;
            const wide_integer count = bounds_count({f77_get_lowerbound(t), f77_get_upperbound(t)});
            // Counted in a wider type because the distance between two bounds can exceed longest.
            // A negative count becomes 0, and the array then prints as empty.
            table_[d].count =
                static_cast<longest>(std::clamp<wide_integer>(count, 0, std::numeric_limits<longest>::max()));
            t = check_typedef(t->target_type());
        }
        // The element keeps its declared type for printing; only its length is taken from the
        // resolved one.
        element_ = levels[n]->target_type();
        table_[n].stride = check_typedef(element_)->length;
        // Works outward from the elements. For a(3,2) with 4-byte elements, level 2 has stride 4
        // and count 3, so level 1 has stride 12.
        for (int d = n - 1; d >= 1; --d)
            table_[d].stride = table_[d + 1].stride * table_[d + 1].count;
    }

    // An a(3,2) holding 1 to 6 in memory order prints as "(( 1, 2, 3) ( 4, 5, 6) )".
    void print()
    {
        filtered_fputs("(", stream_);
        print_level(1, 0);
        filtered_fputs(")", stream_);
    }

private:
    // The offset is in bytes from the start of the array. Inner levels recurse by whole rows, and
    // the deepest one prints elements.
    void print_level(int d, longest offset)
    {
        const dimension& level = table_[d];
        if (d < dimensions_) {
            longest i = 0;
            for (; i < level.count && printed_ < options_.elements; ++i) {
                filtered_fputs("( ", stream_);
                print_level(d + 1, offset + i * level.stride);
                filtered_fputs(") ", stream_);
            }
            // Marks rows that were not begun. With a limit of 3, the a(3,2) above gives "(( 1, 2,
            // 3) ...)".
            if (i < level.count)
                filtered_fputs("...", stream_);
            return;
        }
        for (longest i = 0; i < level.count && printed_ < options_.elements; ++i) {
            val_print(array_.part(element_, static_cast<int>(offset + i * level.stride)), stream_, recurse_,
                      options_, current_language);
            if (i != level.count - 1)
                filtered_fputs(", ", stream_);
            // Comes before the increment, so printed_ does not yet include this element. With a
            // limit of 4, the second row becomes "( 4, ...) ".
            if (printed_ == options_.elements - 1 && i != level.count - 1)
                filtered_fputs("...", stream_);
            ++printed_;
        }
    }

    const value_view& array_;
    ui_file& stream_;
    int recurse_;
    const value_print_settings& options_;
    std::array<dimension, max_dimensions + 1> table_{};
    int dimensions_ = 0;
    type* element_ = nullptr;
    // Counts elements over the whole array and not per row, which is how the limit holds across
    // dimensions.
    unsigned printed_ = 0;
};

void print_pointer(const value_view& object, type* t, ui_file& stream, const value_print_settings& options)
{
    // An explicit format other than 's' shows the pointer itself as a number, with no symbol or
    // text.
    if (options.format && options.format != 's')
        return val_print_scalar_formatted(object, options, 0, stream);
    kivarch* arch = get_type_arch(t);
    const core_addr address = unpack_pointer(t, object.bytes());
    type* target = check_typedef(t->target_type());
    if (target->code() == TYPE_CODE_FUNC)
        return print_function_pointer(options, arch, address, stream);
    bool printed = false;
    if (options.symbols)
        printed = print_address_demangled(options, arch, address, stream, demangle);
    else if (options.addresses && options.format != 's') {
        filtered_fputs(format_target_address(arch, address), stream);
        printed = true;
    }
    // A pointer to one-byte integers is taken to point to text, which follows the address if one
    // was printed. A null pointer is not followed.
    if (target->code() == TYPE_CODE_INT && target->length == 1 && (!options.format || options.format == 's') &&
        address != 0) {
        filtered_fputs(printed ? " " : "", stream);
        val_print_string(t->target_type(), {}, address, std::nullopt, stream, options);
    }
}

} // namespace

void f_val_print(const value_view& object, ui_file& stream, int recurse, const value_print_settings& options)
{
    type* t = check_typedef(object.type);
    const value_view resolved = object.as(t);
    switch (t->code()) {
    case TYPE_CODE_STRING:
        // Updates the length in the type before the bytes of the string are requested.
        f77_set_dynamic_length(t);
        current_language->la_print_string(stream, arch_builtin_types(get_type_arch(t)).builtin_char,
                                          resolved.bytes(), {}, false, options);
        break;
    case TYPE_CODE_ARRAY: {
        type* element = check_typedef(t->target_type());
        if (element->code() == TYPE_CODE_CHAR) {
            f77_set_dynamic_length(t);
            current_language->la_print_string(stream, t->target_type(), resolved.bytes(), {}, false, options);
        } else {
            array_printer printer(resolved, stream, recurse, options);
            // The reason is worth more than the marker that the common printer would put in its place.
            try {
                // Only the measuring is guarded, as nothing has been written by then; an error
                // while printing elements passes to the caller.
                printer.measure();
            } catch (const error_exception& failure) {
                filtered_fprintf(stream, "<error reading variable: %s>", failure.message);
                break;
            }
            printer.print();
        }
        break;
    }
    case TYPE_CODE_PTR: return print_pointer(resolved, t, stream, options);
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION: {
        filtered_fputs("( ", stream);
        bool first = true;
        for (const field& member : t->fields()) {
            if (field_is_static(member))
                continue;
            // Cleared only by a field that is printed, so a leading static field leaves no stray
            // comma.
            if (!std::exchange(first, false))
                filtered_fputs(", ", stream);
            val_print(resolved.part(member.type, member.bitpos() / 8), stream, recurse + 1, options,
                      current_language);
        }
        filtered_fputs(" )", stream);
        break;
    }
    case TYPE_CODE_INT:
        if (options.format || options.output_format) {
            value_print_settings formatted = options;
            // The format of this command wins over the general output format. The settings are
            // copied because the caller's are const.
            formatted.format = options.format ? options.format : options.output_format;
            val_print_scalar_formatted(resolved, formatted, 0, stream);
        } else {
            print_integer_value(t, resolved.bytes(), stream);
            // A one-byte integer may be a character, so 65 is followed by its character. The mask
            // keeps a negative value within 0 to 255.
            if (t->length == 1) {
                filtered_fputs(" ", stream);
                current_language->la_print_char(static_cast<int>(unpack_long(t, resolved.bytes()) & 0xff), t,
                                                stream);
            }
        }
        break;
    // Passes the object under its declared type and not the resolved view.
    default: generic_val_print(object, stream, recurse, options, f_decorations);
    }
    stream.flush();
}

} // namespace kiv

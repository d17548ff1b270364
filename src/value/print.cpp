// The entry points of value printing, and the printer of everything that languages show alike.

#include "value/print.h"

#include "arch/target_integers.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/stack_guard.h"
#include "lang/ada/ada.h"
#include "lang/demangle_settings.h"
#include "lang/language.h"
#include "lang/type_print.h"
#include "ui/annotate.h"
#include "ui/output.h"
#include "value/convenience.h"
#include "value/memory.h"
#include "value/print_address.h"
#include "value/scalars.h"
#include "value/type_lookup.h"
#include "value/value_annotations.h"

#include <algorithm>
#include <utility>

namespace kiv {

namespace {

// Prints values of the program as text. value_print and val_print_value reject values with nothing
// to show, then make a view: a type, the whole value, an offset in it and an address. val_print
// checks that view, offers it to the scripts and passes it to the language's printer.
// generic_val_print runs this class once for one view, choosing by type code; array elements and
// referents go back through val_print, so each gets the same checks. A view must be made after the
// contents are fetched, as view_of_value does.
class generic_printer {
public:
    // Typedefs are resolved here once: the view and type_ hold the real type, while declared_
    // keeps the one that was asked for.
    generic_printer(const value_view& object, ui_file& stream, int recurse, const value_print_settings& settings,
                    const value_print_decorations& decorations)
        : declared_(object.type), object_(object.as(check_typedef(object.type))), type_(object_.type), stream_(stream),
          recurse_(recurse), settings_(settings), decorations_(decorations)
    {}

    void print() const
    {
        if (char letter = format_letter()) {
            // The settings are shared and constant, so the letter, which may have come from
            // output_format, is put into a copy.
            value_print_settings formatted = settings_;
            formatted.format = letter;
            val_print_scalar_formatted(object_, formatted, 0, stream_);
            return;
        }
        // Structures and unions have no case here and end in the error, so a language's printer
        // has to deal with them before it calls this.
        switch (type_->code()) {
        case TYPE_CODE_PTR: return print_pointer_to(type_->target_type(), unpack_pointer(type_, object_.bytes()));
        case TYPE_CODE_REF: return print_reference();
        case TYPE_CODE_ARRAY: return print_array();
        case TYPE_CODE_ENUM: return print_enumeration();
        case TYPE_CODE_FLAGS: return print_flags_value(type_, object_.bytes(), stream_);
        case TYPE_CODE_FUNC:
        case TYPE_CODE_METHOD: return print_function();
        case TYPE_CODE_INT:
        case TYPE_CODE_RANGE:
        case TYPE_CODE_MEMBERPTR: return print_integer_value(type_, object_.bytes(), stream_);
        case TYPE_CODE_CHAR: return print_character();
        case TYPE_CODE_BOOL: return print_boolean();
        case TYPE_CODE_FLT: return print_float_value(object_.bytes(), type_, stream_);
        case TYPE_CODE_DECFLOAT: return print_decimal_float_value(object_.bytes(), type_, stream_);
        case TYPE_CODE_COMPLEX: return print_complex();
        case TYPE_CODE_VOID: return put(decorations_.void_name);
        case TYPE_CODE_UNDEF: return put("<incomplete type>");
        // The name of an erroneous type, if it has one, serves as the message.
        case TYPE_CODE_ERROR: return put(type_->name() ? type_->name() : "<error type>");
        default: throw_formatted_error("Unhandled type code %d in symbol table.", type_->code());
        }
    }

private:
    void put(std::string_view text) const { filtered_fputs(text, stream_); }
    longest number() const { return unpack_long(type_, object_.bytes()); }

    // The letter that applies to the object as a whole, or 0.
    char format_letter() const
    {
        switch (type_->code()) {
        // The letter 's' does not apply to the pointer's own value, so the pointer is printed as
        // if no format were given.
        case TYPE_CODE_PTR: return settings_.format == 's' ? 0 : settings_.format;
        case TYPE_CODE_INT:
        case TYPE_CODE_RANGE:
        case TYPE_CODE_CHAR:
        // An explicit format wins; output_format fills in for these integer-like types alone.
        case TYPE_CODE_BOOL: return settings_.format ? settings_.format : settings_.output_format;
        case TYPE_CODE_ENUM:
        case TYPE_CODE_FLAGS:
        case TYPE_CODE_FUNC:
        case TYPE_CODE_METHOD:
        case TYPE_CODE_FLT:
        case TYPE_CODE_DECFLOAT:
        case TYPE_CODE_MEMBERPTR: return settings_.format;
        // Arrays, references and complex numbers have no letter as a whole. It stays in the
        // settings and reaches their elements, referent or halves.
        default: return 0;
        }
    }

    // The target and address are parameters because print_array calls this as well, with its
    // element type and its own address.
    void print_pointer_to(type* target, core_addr address) const
    {
        kivarch* arch = get_type_arch(type_);
        // Pointers to functions are handled before the settings are looked at. For the others,
        // with both symbols and addresses off, nothing is printed.
        if (check_typedef(target)->code() == TYPE_CODE_FUNC)
            print_function_pointer(settings_, arch, address, stream_);
        else if (settings_.symbols)
            print_address_demangled(settings_, arch, address, stream_, demangle);
        else if (settings_.addresses)
            put(format_target_address(arch, address));
    }

    void print_reference() const
    {
        core_addr address = extract_typed_address(object_.bytes(), type_);
        // The colon is added only when the referent follows, giving "@0x1000: 5" or just
        // "@0x1000".
        if (settings_.addresses)
            filtered_fprintf(stream_, "@%s%s", format_target_address(get_type_arch(type_), address),
                             settings_.deref_refs ? ": " : "");
        if (!settings_.deref_refs)
            return;
        // The size of an incomplete type is unknown, so its object is not read.
        if (check_typedef(type_->target_type())->code() == TYPE_CODE_UNDEF)
            return put("???");
        // A computed reference is asked about the whole value, which is the right question only
        // when this view starts at its beginning. A reference further inside is followed through
        // its address.
        value* referent = object_.offset == 0 ? value_coerce_ref_computed(object_.whole) : nullptr;
        val_print_value(referent ? referent : value_at(type_->target_type(), address), stream_, recurse_, settings_,
                        current_language);
    }

    void print_array() const
    {
        // An array without bytes, such as a flexible array member, has no elements to list and is
        // shown as a pointer to where they would start.
        if (type_->length == 0 || check_typedef(type_->target_type())->length == 0)
            return print_pointer_to(type_->target_type(), object_.object_address());
        // Checked before the brace is printed; print_array_elements would merely warn and print an
        // empty list.
        if (!get_array_bounds(type_))
            throw_formatted_error("Could not determine the array high bound");
        // The indent grows by two for each level: 2 spaces at the outermost, 4 at the next.
        if (settings_.pretty_arrays)
            filtered_print_spaces(2 + 2 * recurse_, stream_);
        put("{");
        print_array_elements(object_, stream_, recurse_, settings_);
        put("}");
    }

    void print_enumeration() const
    {
        longest held = number();
        // When several enumerators share a value, the first one in the type is named.
        for (const field& enumerator : type_->fields())
            if (enumerator.enumval() == held)
                return put(enumerator.name_or_empty());
        // Without the flag type, splitting the number into enumerators would mean nothing, so it
        // is printed in decimal.
        if (!type_->has(TYPE_FLAG_FLAG_ENUM))
            return print_longest(stream_, 'd', false, held);

        // Holds "(" until the first name is printed and " | " from then on, so it also tells
        // whether any name was printed.
        std::string_view separator = "(";
        for (const field& enumerator : type_->fields()) {
            if (held & enumerator.enumval()) {
                filtered_fprintf(stream_, "%s%s", std::exchange(separator, " | "), enumerator.name);
                // Clearing the bits keeps a later enumerator from claiming them again. With A=1,
                // B=2 and C=4, the value 11 prints A, leaving 10, then B, leaving 8, and comes out
                // as "(A | B | unknown: 8)".
                held &= ~enumerator.enumval();
            }
        }
        // The second test covers zero when no enumerator is zero, which prints "(unknown: 0)"
        // rather than a lone bracket.
        if (held != 0 || separator == "(")
            filtered_fprintf(stream_, "%sunknown: %d", separator, held);
        put(")");
    }

    void print_function() const
    {
        put("{");
        type_print(type_, "", stream_, -1);
        put("} ");
        // A function is identified by where it lies, so the address of the view is used and not
        // its contents.
        print_address_demangled(settings_, get_type_arch(type_), object_.address, stream_, demangle);
    }

    void print_character() const
    {
        int character = static_cast<int>(number());
        // The cast to int can make a large unsigned character negative. Going back through
        // unsigned restores it: 4294967295 is held as -1 and printed as 4294967295.
        print_longest(stream_, 'd', false,
                      type_->is_unsigned() ? longest{static_cast<unsigned>(character)} : character);
        put(" ");
        // The declared type is passed on, so the language can still see a typedef name.
        current_language->la_print_char(character, declared_, stream_);
    }

    void print_boolean() const
    {
        longest truth = number();
        // A boolean in the program's memory can hold other numbers; 2, for one, is printed as 2
        // rather than as true.
        if (truth == 0 || truth == 1)
            put(truth ? decorations_.true_name : decorations_.false_name);
        else
            print_longest(stream_, 'd', false, truth);
    }

    void print_complex() const
    {
        type* half = check_typedef(type_->target_type());
        // format_letter gives 0 for a complex number, so an explicit format is applied here to
        // each half.
        auto print_part = [&](const value_view& part) {
            if (settings_.format)
                val_print_scalar_formatted(part, settings_, 0, stream_);
            else
                print_float_value(part.bytes(), half, stream_);
        };
        put(decorations_.complex_prefix);
        print_part(object_.part(half, 0));
        put(decorations_.complex_infix);
        // The second half starts right after the first: at byte 8 when a half is an 8-byte double.
        print_part(object_.part(half, half->length));
        put(decorations_.complex_suffix);
    }

    type* declared_;
    value_view object_;
    // Initialized from object_, so it must be declared after it.
    type* type_;
    ui_file& stream_;
    int recurse_;
    // Held by reference, as are the stream and the decorations, so a printer must not outlive the
    // call that made it.
    const value_print_settings& settings_;
    const value_print_decorations& decorations_;
};

// How many of the `remaining` elements from this one on are equal to it.
ulongest run_length(const value_view& first, int length, ulongest remaining)
{
    auto is_valid = [&](int offset) { return value_bits_valid(first.whole, 8 * offset, 8 * length); };
    // The validity of single elements is compared only when some of the value is optimized out.
    bool is_partial = value_optimized_out(first.whole);
    // The first element counts as equal to itself, so the result is at least 1.
    ulongest run = 1;
    // Stops at the first difference: 7, 7, 7, 9 gives 3. An element that was optimized out does
    // not join a run of present ones, even if their bytes compare equal.
    for (int offset = first.offset + length; run < remaining; ++run, offset += length)
        if (!value_available_contents_eq(first.whole, first.offset, first.whole, offset, length) ||
            (is_partial && is_valid(offset) != is_valid(first.offset)))
            break;
    return run;
}

} // namespace

std::span<const byte> value_view::bytes() const
{
    // The length comes from the resolved type, so the slice covers this part and not the whole
    // value.
    return contents_part(contents(), offset, check_typedef(type)->length);
}

value_view view_of_value(value* v)
{
    // Called for its effect, since its result is dropped: the contents must be ready before anyone
    // reads through the view.
    value_contents_for_printing(v);
    return {value_type(v), v, value_embedded_offset(v), value_address(v)};
}

void print_optimized_out_marker(ui_file& stream)
{
    filtered_fputs("<optimized out>", stream);
}

void print_unavailable_marker(ui_file& stream)
{
    filtered_fputs("<unavailable>", stream);
}

void print_invalid_address_marker(ui_file& stream)
{
    filtered_fputs("<invalid address>", stream);
}

bool type_is_printable_scalar(type* t)
{
    // Resolved here and again for the target of a reference, because either may be a typedef. A
    // reference counts as what it refers to.
    t = check_typedef(t);
    if (t->code() == TYPE_CODE_REF)
        t = check_typedef(t->target_type());
    switch (t->code()) {
    case TYPE_CODE_ARRAY:
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION:
    case TYPE_CODE_SET:
    case TYPE_CODE_STRING:
    case TYPE_CODE_BITSTRING: return false;
    default: return true;
    }
}

// Returns true when the caller should go on printing. On false a placeholder has already been
// written, so the caller just returns.
bool value_printable_check(value* v, ui_file& stream, const value_print_settings& settings)
{
    // Null has to be tested first, as the other tests read the value. The summary form precedes
    // the optimized-out marker, so an aggregate that is wholly gone shows as "..." in a summary.
    if (!v)
        filtered_fputs("<address of value unknown>", stream);
    else if (value_wholly_optimized_out(v) && settings.summary && !type_is_printable_scalar(value_type(v)))
        filtered_fputs("...", stream);
    else if (value_wholly_optimized_out(v))
        print_optimized_out_marker(stream);
    else if (value_type(v)->code() == TYPE_CODE_INTERNAL_FUNCTION)
        filtered_fprintf(stream, "<internal function %s>", value_internal_function_name(v));
    else
        return true;
    return false;
}

bool value_contents_check_validity(const value_view& object, ui_file& stream)
{
    type* t = check_typedef(object.type);
    if (t->code() == TYPE_CODE_ARRAY || t->is_struct_or_union())
        return true; // the members are checked one by one

    // A value with a computed location is small, so its bit offsets cannot overflow; other values ignore them.
    int bit_offset = static_cast<int>(8u * object.offset), bit_length = static_cast<int>(8 * t->length);
    // Synthetic pointers are tested first, so they get their own marker instead of passing for
    // optimized out. An object without bits has nothing to ask about and skips the test.
    if (bit_length > 0 && value_bits_are_synthetic_pointer(object.whole, bit_offset, bit_length))
        filtered_fputs("<synthetic pointer>", stream);
    else if (!value_bits_valid(object.whole, bit_offset, bit_length))
        print_optimized_out_marker(stream);
    else if (!value_bytes_available(object.whole, object.offset, t->length))
        print_unavailable_marker(stream);
    else
        return true;
    return false;
}

void value_print(value* v, ui_file& stream, const value_print_settings& settings)
{
    if (!value_printable_check(v, stream, settings))
        return;
    // Raw printing skips the scripts. Otherwise the language prints only when no script has done
    // so.
    if (settings.raw || !printed_by_script(view_of_value(v), stream, 0, settings, current_language))
        current_language->la_value_print(v, stream, settings);
}

void val_print_value(value* v, ui_file& stream, int recurse, const value_print_settings& settings,
                     const language_record* language)
{
    // Must come before the view is made, which reads a value that may be null.
    if (!value_printable_check(v, stream, settings))
        return;
    // The conversion can give a different value, so it is done before the view is taken from it.
    if (language->la_number == language_number::ada)
        v = ada_to_fixed_value(v);
    val_print(view_of_value(v), stream, recurse, settings, language);
}

void val_print(const value_view& object, ui_file& stream, int recurse, const value_print_settings& settings,
               const language_record* language)
{
    // Nested prints receive this copy, so the layout is settled once, at the first level that
    // still follows the setting.
    value_print_settings adjusted = settings;
    if (adjusted.pretty_mode == pretty_layout::follow_setting)
        adjusted.pretty_mode = adjusted.pretty_structs ? pretty_layout::one_per_line : pretty_layout::flat;
    // Every nested value passes through here, which lets the user interrupt a long print and stops
    // deep nesting before the host stack runs out.
    check_quit();
    check_host_stack();

    // A stub type has no reliable length, so it must be turned away before the validity check uses
    // one.
    if (check_typedef(object.type)->is_stub()) {
        filtered_fputs("<incomplete type>", stream);
        return;
    }
    if (!value_contents_check_validity(object, stream))
        return;
    // Scripts come before the summary test, so they can show an aggregate that would otherwise be
    // "...".
    if (!adjusted.raw && printed_by_script(object, stream, recurse, adjusted, language))
        return;
    if (adjusted.summary && !type_is_printable_scalar(object.type)) {
        filtered_fputs("...", stream);
        return;
    }
    // A part that cannot be read is marked and the rest printed; what cannot be printed on this target at all ends
    // the print.
    try {
        language->la_val_print(object, stream, recurse, adjusted);
    } catch (const error_exception& failure) {
        // Text already written stays in the output; an error caught here adds its marker after it.
        if (failure.code == error_code::unsupported)
            throw;
        filtered_fputs("<error reading variable>", stream);
    }
}

void generic_val_print(const value_view& object, ui_file& stream, int recurse, const value_print_settings& settings,
                       const value_print_decorations& decorations)
{
    // The printer is used up within this statement, so the references it keeps stay valid.
    generic_printer(object, stream, recurse, settings, decorations).print();
}

void print_array_index_if_enabled(type* index_type, longest index, ui_file& stream,
                                  const value_print_settings& settings)
{
    // The number becomes a value of the index type, so the language can show it in that type's own
    // form.
    if (settings.array_indexes)
        current_language->la_print_array_index(value_from_longest(index_type, index), stream, settings);
}

void print_array_elements(const value_view& array, ui_file& stream, int recurse, const value_print_settings& settings,
                          unsigned first)
{
    type* t = check_typedef(array.type);
    type* element_type = t->target_type();
    int element_length = check_typedef(element_type)->length;
    // Without bounds the count below is 0, so the loop, which reads the bounds, does not run.
    std::optional<discrete_bounds> bounds = get_array_bounds(t);
    if (!bounds)
        report_warning("unable to get bounds of array, assuming null array");
    // Unsigned arithmetic keeps negative bounds right: -3 to -1 gives 3. A low bound above the
    // high one means an empty array.
    ulongest count = bounds && bounds->low <= bounds->high ? static_cast<ulongest>(bounds->high) - bounds->low + 1 : 0;
    // The test also avoids dividing by zero. A 12-byte array of 4-byte elements gives at most 3,
    // whatever its bounds say.
    if (element_length > 0) // the bounds can promise more than the type's length holds
        count = std::min<ulongest>(count, t->length / element_length);

    const std::string indent = spaces_string(2 + 2 * recurse);
    annotate_array_section_begin(first, element_type);
    ulongest i = first;
    // `i` is the position in the array and `printed` the share of the limit used up; they part
    // when a run is folded.
    for (ulongest printed = 0; i < count && printed < settings.elements;) {
        // Tested against 0 and not `first`, so a print that starts at a later element begins with
        // a separator.
        if (i != 0)
            filtered_fputs(settings.pretty_arrays ? ",\n" + indent : ", ", stream);
        set_wrap_point(indent);
        // Positions count from 0, so the low bound is added to get the index the program uses.
        print_array_index_if_enabled(t->index_type(), bounds->low + i, stream, settings);

        value_view element = array.part(element_type, i * element_length);
        // With unlimited repeats no run can be folded, so the comparison is saved.
        ulongest run = settings.repeats == print_unlimited ? 1 : run_length(element, element_length, count - i);
        val_print(element, stream, recurse + 1, settings, current_language);
        // A long run is shown once and uses up `repeats` of the limit. With a threshold of 10,
        // fifty zeros print "0 <repeats 50 times>", move `i` by 50 and `printed` by 10. A run of
        // 10 or fewer is printed one by one.
        if (run > settings.repeats) {
            annotate_elt_rep(run);
            filtered_fprintf(stream, " <repeats %u times>", run);
            annotate_elt_rep_end();
            i += run;
            printed += settings.repeats;
        } else {
            annotate_elt();
            ++i;
            ++printed;
        }
    }
    annotate_array_section_end();
    // Elements are left over only when the limit ended the loop.
    if (i < count)
        filtered_fputs("...", stream);
}

} // namespace kiv

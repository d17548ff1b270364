// Printing types as Ada declares them, reading the encodings that the compiler puts in type names: dynamic
// ranges, packed and unconstrained arrays, variant parts, derived tagged records and fixed-point types.
#include "lang/ada/ada_language.h"
#include "lang/ada/descriptors.h"
#include "lang/ada/fixing.h"
#include "lang/ada/printers.h"
#include "lang/ada/tagged.h"

#include "common/errors.h"
#include "dwarf/dynamic_types.h"
#include "lang/c/c_language.h"
#include "ui/output.h"
#include "ui/ui_file.h"
#include "utility/format.h"
#include "value/type.h"
#include "value/type_lookup.h"

#include <optional>
#include <string>

namespace kiv {
namespace {

// ASCII letters only, whatever the locale. decoded_type_name uses it to test the first letter of a
// name's last part.
bool is_lower(char c)
{
    return c >= 'a' && c <= 'z';
}

// Cuts an encoding suffix off: "t___XDLU_1__5" gives "t". Without "___" find returns npos, and
// substr then returns the whole name. The result is a view into the argument, so it must not
// outlive that text.
std::string_view name_prefix(std::string_view name)
{
    return name.substr(0, name.find("___"));
}

// A negative count gives an empty string; converted straight to size_t it would ask for an
// enormous one.
std::string indent(int columns)
{
    return std::string(static_cast<std::size_t>(std::max(columns, 0)), ' ');
}

// A range whose bounds the program decides, as plain debugging information gives it: a bound that a discriminant
// holds is the discriminant's name, and a range that only an object knows is unconstrained.
bool print_dynamic_range(type* t, ui_file& stream)
{
    // False is returned only before anything is written, so print_range can go on to its other
    // forms without leaving half a range in the output.
    const std::optional<dynamic_range_bounds> bounds = describe_dynamic_range(t);
    if (!bounds)
        return false;
    // One bound that only an object knows makes the whole range "<>"; the other bound is not shown
    // even if it is known.
    if (bounds->low.how == dynamic_bound::form::object || bounds->high.how == dynamic_bound::form::object) {
        filtered_fputs("<>", stream);
        return true;
    }
    // The numbers are printed in the type the range is taken from, so a range over an enumeration
    // shows literals and not their values.
    type* base = t->target_type() ? t->target_type() : t;
    const auto print_bound = [&](const dynamic_bound& bound, longest number) {
        if (bound.how == dynamic_bound::form::member)
            filtered_fputs(bound.member_name, stream);
        else
            ada_print_scalar(base, number, stream);
    };
    // The numeric bound is computed for both forms, but print_bound ignores it when a
    // discriminant's name stands for the bound.
    print_bound(bounds->low, ada_discrete_type_low_bound(t));
    filtered_fputs(" .. ", stream);
    print_bound(bounds->high, ada_discrete_type_high_bound(t));
    return true;
}

// Tries the dynamic form first, because a range with run-time bounds would otherwise print as if
// its bounds were constants. A null type prints nothing.
void print_range(type* t, ui_file& stream)
{
    t = ada_check_typedef(t);
    if (!t || print_dynamic_range(t, stream))
        return;
    if (t->code() == TYPE_CODE_RANGE || t->code() == TYPE_CODE_ENUM) {
        type* base = t->target_type() ? t->target_type() : t;
        ada_print_scalar(base, ada_discrete_type_low_bound(t), stream);
        filtered_fputs(" .. ", stream);
        ada_print_scalar(base, ada_discrete_type_high_bound(t), stream);
        return;
    }
    // A type that is neither a range nor an enumeration stands for itself by name, with the
    // encoding suffix cut off. Without a name nothing is printed.
    filtered_fputs(name_prefix(t->name() ? t->name() : ""), stream);
}

// A bound written in the type's name: a number, or the name of a discriminant.
void print_range_bound(type* t, std::string_view bounds, std::size_t& position, ui_file& stream)
{
    // The position is both input and output: it is left at the start of the next bound. In "_1__5"
    // from position 1, the number 1 ends at 2, the "__" there is skipped, and the high bound is
    // read from 4.
    if (const std::optional<scanned_number> number = ada_scan_number(bounds, position)) {
        position = number->next;
        // A negative number of an integer type prints as a plain signed number.
        type* shown = t && t->code() == TYPE_CODE_INT && bounds[position - 1] == 'm' ? nullptr : t;
        ada_print_scalar(shown, number->number, stream);
        if (position < bounds.size() && bounds[position] == '_')
            position += 2;
        return;
    }
    // The step over "__" can leave the position past the end of the text. The test gives an empty
    // bound then, where substr alone would throw.
    const std::string_view rest = position < bounds.size() ? bounds.substr(position) : std::string_view{};
    const std::size_t end = rest.find("__");
    const std::string_view bound = rest.substr(0, end);
    filtered_fputs(bound, stream);
    // Moves over the name and the "__" after it: in "_n__5" from position 1 the name takes one
    // character and the separator two, so the next bound starts at 4. Without a separator the
    // position ends at the end of the text.
    position += bound.size() + (end == std::string_view::npos ? 0 : 2);
}

// A bound that the type's name does not hold is read from a variable of the program, named after
// the type: prefix "t" with suffix "___L" looks up "t___L". If the lookup gives no value, "?"
// takes the bound's place and the rest of the range still prints.
void print_dynamic_range_bound(type* t, std::string_view prefix, std::string_view suffix, ui_file& stream)
{
    if (const std::optional<longest> bound = get_int_var_value(std::string(prefix) + std::string(suffix)))
        ada_print_scalar(t, *bound, stream);
    else
        filtered_fputs("?", stream);
}

// Reads bounds from a name with "___XD"; types without a name or without that mark go to
// print_range. After the mark, L and U tell which bounds are written in the name. "t___XDLU_1__5"
// prints "1 .. 5". In "t___XDU_5" only the high bound is in the name, and the low one comes from
// the variable "t___L".
void print_range_type(type* raw, ui_file& stream)
{
    if (!raw || !raw->name()) {
        print_range(raw, stream);
        return;
    }
    const std::string_view name = raw->name();
    type* base = raw->code() == TYPE_CODE_RANGE && raw->target_type() ? raw->target_type() : raw;
    const std::size_t encoding = name.find("___XD");
    if (encoding == std::string_view::npos) {
        print_range(raw, stream);
        return;
    }
    const std::string_view prefix = name.substr(0, encoding);
    // The mark is five characters long, so this is the index of the first letter after it. It may
    // equal the name's length, and therefore each read of name[letter] is preceded by a length
    // test.
    std::size_t letter = encoding + 5;
    const std::size_t underscore = name.find('_', letter);
    const std::string_view bounds = underscore == std::string_view::npos ? std::string_view{} : name.substr(underscore);
    // Skips the underscore that opens the bounds. Both calls of print_range_bound share this
    // position, so the low bound must be printed first: reading it is what moves the position to
    // the high one.
    std::size_t position = 1;
    if (letter < name.size() && name[letter] == 'L') {
        print_range_bound(base, bounds, position, stream);
        // Steps to the U only if there was an L; without one, the letter at this index may itself
        // be the U.
        ++letter;
    } else {
        print_dynamic_range_bound(base, prefix, "___L", stream);
    }
    filtered_fputs(" .. ", stream);
    if (letter < name.size() && name[letter] == 'U')
        print_range_bound(base, bounds, position, stream);
    else
        print_dynamic_range_bound(base, prefix, "___U", stream);
}

void print_fixed_point_type(type* t, ui_file& stream)
{
    const double delta = ada_delta(t);
    if (delta < 0) {
        // Only an encoding tells the delta; a stated small is known without it.
        filtered_fputs("delta ??", stream);
        if (const fixed_point_small* stated = stated_fixed_point_small(t);
            stated && stated->denominator != 0 && !fixed_point_encoding(t))
            filtered_fprintf(stream, " <'small = %g>", stated->numerator / stated->denominator);
        return;
    }
    // The value that the stored integer 1 stands for is the small itself. It is written out only
    // when it differs from the delta.
    const double small = ada_fixed_to_float(t, 1);
    filtered_fprintf(stream, "delta %g", delta);
    if (delta != small)
        filtered_fprintf(stream, " <'small = %g>", small);
}

void print_enumeration_type(type* enumeration, ui_file& stream)
{
    filtered_fputs("(", stream);
    set_wrap_point(" ");
    // Tracks the value a literal would have by following its predecessor, starting from 0, and
    // only values that break the sequence are shown. Literals a, b, c, d with values 0, 1, 5, 6
    // print as "(a, b, c => 5, d)", since after c the expected value is 6.
    longest expected = 0;
    for (int i = 0; i < enumeration->nfields(); ++i) {
        check_quit();
        const field& literal = enumeration->fields()[static_cast<std::size_t>(i)];
        if (i)
            filtered_fputs(", ", stream);
        set_wrap_point("    ");
        filtered_fputs(ada_enum_name(literal.name_or_empty()), stream);
        if (literal.enumval() != expected)
            filtered_fprintf(stream, " => %s", std::to_string(literal.enumval()));
        expected = literal.enumval() + 1;
    }
    filtered_fputs(")", stream);
}

// Prints the indexes, then the element type, then the packing. The indexes come from one of three
// sources: a parallel "___XA" type, the nested array types themselves, or, for a descriptor,
// nothing but the number of dimensions.
void print_array_type(type* array, ui_file& stream, int show, int level)
{
    // The decoding can fail and give null, which is why the null test comes after it and not at
    // the start.
    if (ada_is_constrained_packed_array_type(array))
        array = ada_coerce_to_simple_array_type(array);
    filtered_fputs("array (", stream);
    if (!array) {
        filtered_fputs("<undecipherable array type>", stream);
        return;
    }
    int packed_bits = 0;
    // Stays -1 unless a description gives the number of indexes; ada_array_element_type receives
    // it below to find the element type.
    int dimensions = -1;
    if (ada_is_simple_array_type(array)) {
        type* description = ada_find_parallel_type(array, "___XA");
        ada_fixup_array_indexes_type(description);
        type* level_type = ada_check_typedef(array);
        if (!description) {
            // Each directly nested array level is printed as one more index of the same array. A
            // level's nonzero bit size replaces the one before, so the innermost packed level
            // decides what is shown.
            for (bool first = true; level_type && level_type->code() == TYPE_CODE_ARRAY;
                 level_type = level_type->target_type(), first = false) {
                if (!first)
                    filtered_fputs(", ", stream);
                print_range(level_type->index_type(), stream);
                if (level_type->fields()[0].bitsize > 0)
                    packed_bits = static_cast<int>(level_type->fields()[0].bitsize);
            }
        } else {
            // The description has one field for each index, and the field's type carries the
            // bounds in its name, hence print_range_type. The array itself is walked alongside
            // only to find the packed bit size.
            description = ada_check_typedef(description);
            dimensions = description->nfields();
            for (int k = 0; k < dimensions; ++k) {
                if (k > 0)
                    filtered_fputs(", ", stream);
                print_range_type(description->fields()[static_cast<std::size_t>(k)].type, stream);
                if (level_type && level_type->code() == TYPE_CODE_ARRAY) {
                    if (level_type->fields()[0].bitsize > 0)
                        packed_bits = static_cast<int>(level_type->fields()[0].bitsize);
                    level_type = level_type->target_type();
                }
            }
        }
    } else {
        // A descriptor's bounds belong to the object, so each dimension is shown as "<>": an arity
        // of 2 gives "<>, <>".
        const int arity = ada_array_arity(array);
        for (int i = arity; i > 0; --i)
            filtered_fprintf(stream, "%s<>", i == arity ? "" : ", ");
    }
    filtered_fputs(") of ", stream);
    set_wrap_point("");
    // A show of 0 stays 0. Lowered to -1 it would make an unnamed record element print as "record
    // ... end record" without its components.
    ada_print_type(ada_array_element_type(array, dimensions), "", stream, show == 0 ? 0 : show - 1, level + 1);
    if (packed_bits > 0)
        filtered_fprintf(stream, " <packed: %d-bit elements>", packed_bits);
}

// Declared ahead because variant clauses and component lists call each other. A negative last
// means up to the final component.
int print_record_field_types(type* record, type* outer, ui_file& stream, int show, int level, int first = 0,
                             int last = -1);

// The choices of a variant member, from its name; false when the name does not follow the encoding.
bool print_choices(type* variants, int index, ui_file& stream, type* discriminant_type)
{
    const std::string_view name = variants->fields()[static_cast<std::size_t>(index)].name_or_empty();
    std::size_t at = 0;
    // A leading V and its number are not part of the choices and are skipped. What follows is a
    // sequence of S with one number, R with two numbers joined by T, and O for others: "S1R3T5"
    // prints "1 | 3 .. 5 =>".
    if (!name.empty() && name[0] == 'V') {
        const std::optional<scanned_number> skipped = ada_scan_number(name, 1);
        if (!skipped) {
            filtered_fputs("?? =>", stream);
            return false;
        }
        at = skipped->next;
    }
    bool have_output = false;
    for (;;) {
        if (at >= name.size() || name[at] == '_') {
            filtered_fputs(" =>", stream);
            return true;
        }
        const char choice = name[at];
        if (choice == 'S' || choice == 'R' || choice == 'O') {
            if (have_output)
                filtered_fputs(" | ", stream);
            have_output = true;
        }
        if (choice == 'S') {
            const std::optional<scanned_number> single = ada_scan_number(name, at + 1);
            if (!single)
                break;
            ada_print_scalar(discriminant_type, single->number, stream);
            at = single->next;
        } else if (choice == 'R') {
            const std::optional<scanned_number> low = ada_scan_number(name, at + 1);
            if (!low || low->next >= name.size() || name[low->next] != 'T')
                break;
            const std::optional<scanned_number> high = ada_scan_number(name, low->next + 1);
            if (!high)
                break;
            ada_print_scalar(discriminant_type, low->number, stream);
            filtered_fputs(" .. ", stream);
            ada_print_scalar(discriminant_type, high->number, stream);
            at = high->next;
        } else if (choice == 'O') {
            filtered_fputs("others", stream);
            ++at;
        } else {
            break;
        }
    }
    filtered_fputs("?? =>", stream);
    return false;
}

void print_variant_clauses(type* record, int index, type* outer, ui_file& stream, int show, int level)
{
    type* variants = record->fields()[static_cast<std::size_t>(index)].type;
    // The discriminant belongs to the enclosing record, so its type is looked up there.
    // print_choices needs it to show enumeration literals in place of numbers.
    type* discriminant_type = ada_variant_discrim_type(variants, outer);
    // The variant part may be a pointer to the union. If it leads to anything but a union there
    // are no clauses to print.
    if (variants->code() == TYPE_CODE_PTR) {
        variants = variants->target_type();
        if (!variants || ada_check_typedef(variants)->code() != TYPE_CODE_UNION)
            return;
    }
    if (type* parallel = ada_find_parallel_type(variants, "___XVU"))
        variants = parallel;
    variants = ada_check_typedef(variants);
    for (int i = 0; i < variants->nfields(); ++i) {
        filtered_fprintf(stream, "\n%swhen ", indent(level + 4));
        // With readable choices, the member's type is a record whose components are listed below
        // them; a count of 0 or -1 becomes "null;". Otherwise the range i to i makes
        // print_record_field_types show that one member of the union itself, as a component.
        if (print_choices(variants, i, stream, discriminant_type)) {
            if (print_record_field_types(variants->fields()[static_cast<std::size_t>(i)].type, outer, stream, show,
                                         level + 4) <= 0)
                filtered_fputs(" null;", stream);
        } else {
            print_record_field_types(variants, outer, stream, show, level + 4, i, i);
        }
    }
}

void print_variant_part(type* record, int index, type* outer, ui_file& stream, int show, int level)
{
    filtered_fprintf(stream, "\n%scase %s is", indent(level + 4),
                     ada_variant_discrim_name(record->fields()[static_cast<std::size_t>(index)].type));
    // Each nesting adds four columns: for a record at level 0, "case" is at column 4, "when" at 8
    // and the components at 12.
    print_variant_clauses(record, index, outer, stream, show, level + 4);
    filtered_fprintf(stream, "\n%send case;", indent(level + 4));
}

// The number of components printed; -1 for a stub without components.
int print_record_field_types(type* record, type* outer, ui_file& stream, int show, int level, int first, int last)
{
    record = ada_check_typedef(record);
    if (!record)
        return 0;
    // Must precede the test for an empty range: a record without fields gets last = -1 here, which
    // is less than first, and so ends as a stub or an empty record.
    if (last < 0)
        last = record->nfields() - 1;
    if (first > last)
        return record->is_stub() ? -1 : 0;
    int printed = 0;
    for (int i = first; i <= last && i < record->nfields(); ++i) {
        check_quit();
        const field& member = record->fields()[static_cast<std::size_t>(i)];
        // The parent is left out because print_record_type deals with it, by naming it or by
        // listing its components first.
        if (ada_is_parent_field(record, i) || ada_is_ignored_field(record, i) || !member.type)
            continue;
        if (ada_is_wrapper_field(record, i)) {
            // A wrapper is not a component of its own: its components are listed at the same level
            // as its neighbours, and the record that holds it becomes the outer one.
            printed += print_record_field_types(member.type, record, stream, show, level);
        } else if (ada_is_variant_part(record, i)) {
            print_variant_part(record, i, outer, stream, show, level);
            // From here the result says only that something was printed; callers test its sign and
            // not its size.
            printed = 1;
        } else {
            ++printed;
            filtered_fprintf(stream, "\n%s", indent(level + 4));
            // The lower show makes a component of a named type print by name when the record
            // itself is expanded with a show of 1.
            ada_print_type(member.type, member.name_or_empty(), stream, show - 1, level + 4);
            filtered_fputs(";", stream);
        }
    }
    return printed;
}

void print_record_type(type* record0, ui_file& stream, int show, int level)
{
    // A parallel "___XVE" type, when there is one, replaces the record for everything below,
    // including the search for the parent.
    type* record = ada_find_parallel_type(record0, "___XVE");
    if (!record)
        record = record0;
    type* parent = ada_parent_type(record);
    // A named parent appears as "new P with record", and its components are not repeated. An
    // unnamed parent cannot be referred to, so its components are printed ahead of the record's
    // own below.
    if (!ada_type_name(parent).empty()) {
        std::optional<std::string> parent_name = decoded_type_name(parent);
        filtered_fprintf(stream, "new %s with record", parent_name ? *parent_name : std::string(ada_type_name(parent)));
    } else if (!parent && ada_is_tagged_type(record, false)) {
        filtered_fputs("tagged record", stream);
    } else {
        filtered_fputs("record", stream);
    }
    if (show < 0) {
        filtered_fputs(" ... end record", stream);
        return;
    }
    int printed = 0;
    if (parent && ada_type_name(parent).empty())
        printed += print_record_field_types(parent, parent, stream, show, level);
    printed += print_record_field_types(record, record, stream, show, level);
    // The sign picks the ending: components need "end record" on a line of its own, -1 marks a
    // stub, and 0 gives "null; end record".
    if (printed > 0)
        filtered_fprintf(stream, "\n%send record", indent(level));
    else if (printed < 0)
        filtered_fputs(" <incomplete type> end record", stream);
    else
        filtered_fputs(" null; end record", stream);
}

// The union holds nothing that tells which member is in use, so the discriminant and the choices
// are shown as "?". The columns are those of an ordinary variant part: case at 4, when at 8,
// members at 12.
void print_unchecked_union_type(type* variants, ui_file& stream, int show, int level)
{
    if (show < 0) {
        filtered_fputs("record (?) is ... end record", stream);
        return;
    }
    if (variants->nfields() == 0) {
        filtered_fputs("record (?) is null; end record", stream);
        return;
    }
    filtered_fprintf(stream, "record (?) is\n%scase ? is", indent(level + 4));
    for (const field& member : variants->fields()) {
        filtered_fprintf(stream, "\n%swhen ? =>\n%s", indent(level + 8), indent(level + 12));
        ada_print_type(member.type, member.name_or_empty(), stream, show - 1, level + 12);
        filtered_fputs(";", stream);
    }
    filtered_fprintf(stream, "\n%send case;\n%send record", indent(level + 4), indent(level));
}

void print_function_type(type* function, std::string_view name, ui_file& stream)
{
    type* result = function->target_type();
    // A missing result type counts like void, and both make a procedure; only a function gets the
    // "return" part below.
    const bool procedure = !result || check_typedef(result)->code() == TYPE_CODE_VOID;
    filtered_fputs(procedure ? "procedure" : "function", stream);
    if (!name.empty())
        filtered_fprintf(stream, " %s", name);
    if (function->nfields() > 0) {
        filtered_fputs(" (", stream);
        for (int i = 0; i < function->nfields(); ++i) {
            if (i) {
                filtered_fputs("; ", stream);
                set_wrap_point("    ");
            }
            // Parameters are numbered from their position, a1, a2 and so on, and any field names
            // are ignored. The show of -1 keeps unnamed records and enumerations short.
            filtered_fprintf(stream, "a%d: ", i + 1);
            ada_print_type(function->fields()[static_cast<std::size_t>(i)].type, "", stream, -1, 0);
        }
        filtered_fputs(")", stream);
    }
    if (!procedure) {
        filtered_fputs(" return ", stream);
        ada_print_type(result, "", stream, 0, 0);
    }
}

void print_integer_type(type* t, ui_file& stream)
{
    // The fixed-point test comes first because such a type is stored as an integer and would
    // otherwise be shown only by its range or its size.
    if (ada_is_fixed_point_type(t)) {
        print_fixed_point_type(t, stream);
    } else if (ada_is_range_type_name(ada_type_name(t))) {
        filtered_fputs("range ", stream);
        print_range_type(t, stream);
    } else {
        filtered_fprintf(stream, "<%d-byte integer>", static_cast<int>(t->length));
    }
}

void print_range_code_type(type* t, ui_file& stream)
{
    if (ada_is_fixed_point_type(t)) {
        print_fixed_point_type(t, stream);
    } else if (ada_is_modular_type(t)) {
        // The modulus is one more than the highest value, so a high bound of 255 prints "mod 256".
        filtered_fprintf(stream, "mod %s", std::to_string(static_cast<ulongest>(t->bounds()->high) + 1));
    } else {
        filtered_fputs("range ", stream);
        print_range(t, stream);
    }
}

void print_struct_type(type* t, type* t0, ui_file& stream, int show, int level)
{
    if (ada_is_array_descriptor_type(t))
        print_array_type(t, stream, show, level);
    else if (ada_is_bogus_array_descriptor(t))
        filtered_fputs("array (?) of ? (<mal-formed descriptor>)", stream);
    else
        print_record_type(ada_check_typedef(t0), stream, show, level);
}

} // namespace

// Turns the "__" between parts into a dot: "pkg__color" becomes "pkg.color". Nothing is returned
// for a type without a name or one whose last part does not start with a lower-case letter, as in
// "pkg__T1b"; ada_print_type then shows the structure instead. A name with a single part is
// returned without that test.
std::optional<std::string> decoded_type_name(type* t)
{
    const std::string_view raw = ada_type_name(t);
    if (raw.empty())
        return std::nullopt;
    const std::string_view name = name_prefix(raw);
    const std::size_t last = name.rfind("__");
    if (last == std::string_view::npos)
        return std::string(name);
    if (last + 2 >= name.size() || !is_lower(name[last + 2]))
        return std::nullopt;
    std::string decoded;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (name[i] == '_' && i + 1 < name.size() && name[i + 1] == '_') {
            decoded += '.';
            ++i;
        } else {
            decoded += name[i];
        }
    }
    return decoded;
}

void ada_print_type(type* printed, std::string_view variable, ui_file& stream, int show, int level)
{
    check_quit();
    // The structure comes from the base type, but the name on the next line comes from the type as
    // passed, so a subtype keeps its own name.
    type* t = ada_check_typedef(ada_get_base_type(printed));
    const std::optional<std::string> type_name = printed ? decoded_type_name(printed) : std::nullopt;
    const bool declaration = !variable.empty();
    if (!t) {
        if (declaration)
            filtered_fprintf(stream, "%s: ", name_prefix(variable));
        filtered_fputs("<null type?>", stream);
        return;
    }
    if (show > 0)
        t = ada_check_typedef(t);
    // A function is left out because print_function_type puts the name after "function" or
    // "procedure".
    if (declaration && t->code() != TYPE_CODE_FUNC)
        filtered_fprintf(stream, "%s: ", name_prefix(variable));
    // With a show of 0 or less a name is enough, which also ends the recursion for records that
    // refer to themselves. Aligner types are passed over, so that the type inside them is printed.
    if (type_name && show <= 0 && !ada_is_aligner_type(t)) {
        filtered_fputs(name_prefix(*type_name), stream);
        return;
    }
    if (ada_is_aligner_type(t)) {
        // The variable is passed as empty because its name has already been written.
        ada_print_type(ada_aligned_type(t), "", stream, show, level);
        return;
    }
    // Must come before the switch, which would print the encoded form by its type code.
    if (ada_is_constrained_packed_array_type(t) && t->code() != TYPE_CODE_PTR) {
        print_array_type(t, stream, show, level);
        return;
    }
    // A packed array passed by reference is shown as the array, whichever form the debugging information has.
    if (t->code() == TYPE_CODE_REF && t->target_type()) {
        type* target = ada_check_typedef(t->target_type());
        if (target->code() == TYPE_CODE_ARRAY && target->nfields() > 0 && target->fields()[0].bitsize > 0) {
            print_array_type(target, stream, show, level);
            return;
        }
    }
    switch (t->code()) {
    case TYPE_CODE_PTR:
    case TYPE_CODE_TYPEDEF:
        filtered_fputs("access ", stream);
        // The show is passed on unchanged, so a show of 1 also expands the type that is pointed
        // to.
        ada_print_type(t->target_type(), "", stream, show, level);
        break;
    case TYPE_CODE_REF:
        filtered_fputs("<ref> ", stream);
        ada_print_type(t->target_type(), "", stream, show, level);
        break;
    case TYPE_CODE_ARRAY: print_array_type(t, stream, show, level); break;
    case TYPE_CODE_BOOL: filtered_fputs("(false, true)", stream); break;
    case TYPE_CODE_INT: print_integer_type(t, stream); break;
    case TYPE_CODE_RANGE: print_range_code_type(t, stream); break;
    case TYPE_CODE_FLT: filtered_fprintf(stream, "<%d-byte float>", static_cast<int>(t->length)); break;
    case TYPE_CODE_ENUM:
        if (show < 0)
            filtered_fputs("(...)", stream);
        else
            print_enumeration_type(t, stream);
        break;
    case TYPE_CODE_STRUCT: print_struct_type(t, printed, stream, show, level); break;
    case TYPE_CODE_UNION: print_unchecked_union_type(t, stream, show, level); break;
    case TYPE_CODE_FUNC: print_function_type(t, variable, stream); break;
    case TYPE_CODE_ERROR: filtered_fputs(t->name() ? t->name() : "<error type>", stream); break;
    // Codes that have no Ada form here are printed by the C printer, in angle brackets to set them
    // apart.
    default:
        filtered_fputs("<", stream);
        c_print_type(t, "", stream, show, level);
        filtered_fputs(">", stream);
        break;
    }
}

void ada_print_typedef(type* defined, symbol*, ui_file& stream)
{
    // With a show of 0 a named type prints as its name alone, and only an unnamed one prints its
    // structure.
    ada_print_type(ada_check_typedef(defined), "", stream, 0, 0);
    filtered_fputs("\n", stream);
}

} // namespace kiv

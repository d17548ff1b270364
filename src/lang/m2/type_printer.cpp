// Printing types in Modula-2 syntax.
#include "lang/m2/m2_language.h"

#include "common/errors.h"
#include "lang/type_print.h"
#include "symtab/symbol.h"
#include "ui/output.h"
#include "utility/text.h"
#include "value/type.h"
#include "value/type_lookup.h"

namespace kiv {
namespace {

// Writes a type in Modula-2 syntax by resolving typedefs, choosing a form by type code and
// recursing into targets and members. SHOW says how far to expand: a positive value spells out a
// named record or enumeration, zero stops at its name, and a negative one also shortens nameless
// ones. LEVEL is the indentation in columns and matters only for records, whose members stand on
// lines of their own. Long sets and open arrays arrive as structures and are sorted out before the
// record form is considered.
constexpr std::string_view continuation_indent = "    ";

// Prints nothing when the range or its bounds are missing. The bound is written as a value of the
// range's target type where there is one, so a range over an enumeration can show enumerator names
// instead of numbers.
void print_bound(type* range, ui_file& stream, bool high)
{
    if (!range || !range->bounds())
        return;
    type* scalar = range->target_type() ? range->target_type() : range;
    print_type_scalar(scalar, high ? range->bounds()->high : range->bounds()->low, stream);
}

void print_function(type* t, ui_file& stream)
{
    filtered_fputs("PROCEDURE ", stream);
    if (t->name())
        filtered_fputs(t->name(), stream);
    type* result = t->target_type();
    if (!result || check_typedef(result)->code() == TYPE_CODE_VOID)
        return;
    filtered_fputs(" (", stream);
    const std::span<const field> parameters = t->fields();
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (i > 0) {
            filtered_fputs(", ", stream);
            set_wrap_point(continuation_indent);
        }
        // A SHOW of -1 keeps parameters short: a nameless record appears as "RECORD ... END" and a
        // nameless enumeration as "(...)".
        m2_print_type(parameters[i].type, "", stream, -1, 0);
    }
    filtered_fputs(") : ", stream);
    m2_print_type(result, "", stream, 0, 0);
}

// T must already have passed m2_is_long_set, since the code below reads the first and last member
// as sets without checking. The tag name is preferred to the type name.
void print_long_set(type* t, ui_file& stream, int show, int level)
{
    if (const char* name = t->tagname() ? t->tagname() : t->name()) {
        filtered_fputs(name, stream);
        if (show == 0)
            return;
        filtered_fputs(" = ", stream);
    }
    longest low, high;
    // The call only establishes that both ends are known; the printing below works from the ranges
    // themselves, which carry the element type.
    if (!m2_long_set_bounds(t, low, high))
        return filtered_fputs("SET OF <unknown>", stream);
    filtered_fputs("SET OF ", stream);
    type* element = nullptr;
    // A set that covers its whole element type is shown by that type, one step less expanded; any
    // other gets an explicit range.
    if (m2_is_long_set_of_type(t, element))
        return m2_print_type(element, "", stream, show - 1, level);
    filtered_fputs("[", stream);
    // The lower end comes from the first member and the upper end from the last: members 0..31 and
    // 32..63 print as [0..63].
    print_bound(check_typedef(check_typedef(t->fields()[t->n_baseclasses()].type)->index_type()), stream, false);
    filtered_fputs("..", stream);
    print_bound(check_typedef(check_typedef(t->fields().back().type)->index_type()), stream, true);
    filtered_fputs("]", stream);
}

void print_record(type* t, ui_file& stream, int show, int level)
{
    const char* tag = t->tagname();
    // A tag that begins with "$$" is treated as no name at all, so it never reaches the output.
    const bool named = tag && !std::string_view(tag).starts_with("$$");
    if (named) {
        filtered_fputs(tag, stream);
        if (show > 0)
            filtered_fputs(" = ", stream);
    }
    set_wrap_point(continuation_indent);
    // A record that has a name is not expanded below the top level.
    if (show <= 0) {
        if (show < 0 && !named)
            filtered_fputs("RECORD ... END ", stream);
        return;
    }
    filtered_fputs("RECORD\n", stream);
    // Base classes occupy the first field positions, so starting after them leaves only the
    // record's own members.
    for (int i = t->n_baseclasses(); i < t->nfields(); ++i) {
        check_quit();
        const field& member = t->fields()[i];
        filtered_print_spaces(level + 4, stream);
        filtered_fprintf(stream, "%s : ", member.name_or_empty());
        // Members are printed with SHOW 0, so a member whose type is a named record shows just the
        // tag. This also ends the expansion of records that refer to themselves through pointers.
        m2_print_type(member.type, "", stream, 0, level + 4);
        // A nonzero size marks a bit field, and a width of 3 adds " : 3" after the type.
        if (member.bitsize != 0)
            filtered_fprintf(stream, " : %d", static_cast<int>(member.bitsize));
        filtered_fputs(";\n", stream);
    }
    filtered_print_spaces(level, stream);
    filtered_fputs("END ", stream);
}

// Negative SHOW gives the name's place to "(...)" when there is no tag. At zero a tagged
// enumeration prints nothing here, while an untagged one is listed in full, as it has no name to
// stand for it.
void print_enumeration(type* t, ui_file& stream, int show)
{
    if (show < 0) {
        if (!t->tagname())
            filtered_fputs("(...)", stream);
        return;
    }
    if (show == 0 && t->tagname())
        return;
    filtered_fputs("(", stream);
    longest expected = 0;
    const std::span<const field> enumerators = t->fields();
    for (std::size_t i = 0; i < enumerators.size(); ++i) {
        check_quit();
        if (i > 0)
            filtered_fputs(", ", stream);
        set_wrap_point(continuation_indent);
        filtered_fputs(enumerators[i].name_or_empty(), stream);
        const longest value = enumerators[i].enumval();
        // A value is written only where it breaks the count from the previous enumerator: 0, 5 and
        // 6 print as (red, green = 5, blue).
        if (value != expected)
            filtered_fprintf(stream, " = %d", value);
        expected = value + 1;
    }
    filtered_fputs(")", stream);
}

} // namespace

// The variable name is accepted to fit the language record but not used, which is why the
// recursive calls pass an empty one. A null type is allowed and prints as unknown.
void m2_print_type(type* printed, std::string_view, ui_file& stream, int show, int level)
{
    if (!printed)
        return filtered_fputs("<type unknown>", stream);
    type* t = check_typedef(printed);
    check_quit();
    set_wrap_point(continuation_indent);
    switch (t->code()) {
    case TYPE_CODE_PTR:
        filtered_fputs(t->is_const() ? "[...] : " : "POINTER TO ", stream);
        return m2_print_type(t->target_type(), "", stream, show, level);
    case TYPE_CODE_REF:
        filtered_fputs("VAR ", stream);
        return m2_print_type(t->target_type(), "", stream, show, level);
    case TYPE_CODE_ARRAY:
        filtered_fputs("ARRAY [", stream);
        // The bounds are left out, giving "ARRAY [] OF", when the elements have no size or the
        // upper bound is undefined.
        if (check_typedef(t->target_type())->length != 0 && !array_upper_bound_is_undefined(t)) {
            type* index = check_typedef(t->index_type());
            print_bound(index, stream, false);
            filtered_fputs("..", stream);
            print_bound(index, stream, true);
        }
        filtered_fputs("] OF ", stream);
        return m2_print_type(t->target_type(), "", stream, show, level);
    case TYPE_CODE_FUNC: return print_function(t, stream);
    case TYPE_CODE_SET: {
        type* index = check_typedef(t->index_type());
        filtered_fputs("SET [", stream);
        print_bound(index, stream, false);
        filtered_fputs("..", stream);
        print_bound(index, stream, true);
        return filtered_fputs("]", stream);
    }
    case TYPE_CODE_RANGE:
        // A range holding a single value is printed as its target type, not as something like
        // [5..5].
        if (t->bounds() && t->bounds()->low == t->bounds()->high)
            return m2_print_type(t->target_type(), "", stream, show, level);
        filtered_fputs("[", stream);
        print_bound(t, stream, false);
        filtered_fputs("..", stream);
        print_bound(t, stream, true);
        return filtered_fputs("]", stream);
    case TYPE_CODE_STRUCT:
        // Both special shapes must be tested before the record form, which would otherwise expose
        // their helper fields. The two tests cannot both succeed, since one needs unnamed members
        // and the other named ones.
        if (m2_is_long_set(t))
            return print_long_set(t, stream, show, level);
        if (m2_is_unbounded_array(t)) {
            if (show > 0) {
                filtered_fputs("ARRAY OF ", stream);
                // The element type is reached through the pointer in field 0; the open array's
                // structure does not state it anywhere else.
                m2_print_type(check_typedef(t->fields()[0].type)->target_type(), "", stream, 0, level);
            }
            return;
        }
        return print_record(t, stream, show, level);
    case TYPE_CODE_UNION: return filtered_fputs("union", stream);
    case TYPE_CODE_ENUM: return print_enumeration(t, stream, show);
    case TYPE_CODE_TYPEDEF:
        if (t->name())
            filtered_fprintf(stream, "%s = ", t->name());
        return m2_print_type(t->target_type(), "", stream, show, level);
    case TYPE_CODE_UNDEF: return filtered_fputs("undef is unknown", stream);
    case TYPE_CODE_ERROR: return filtered_fputs("error is unknown", stream);
    case TYPE_CODE_METHOD: return filtered_fputs("method is unknown", stream);
    case TYPE_CODE_VOID: return;
    default:
        // Types with no syntax of their own, such as INTEGER or CHAR, are given by name; one
        // without a name prints nothing.
        if (t->name())
            filtered_fputs(t->name(), stream);
    }
}

// DEFINED is resolved before printing, while the name test below uses the symbol's own type, still
// unresolved.
void m2_print_typedef(type* defined, symbol* name, ui_file& stream)
{
    defined = check_typedef(defined);
    filtered_fputs("TYPE ", stream);
    const char* type_name = name->type ? name->type->name() : nullptr;
    // The names are compared as text, and both null tests must come first because a string_view
    // cannot be built from a null pointer.
    if (type_name && name->name && std::string_view(type_name) == name->name)
        filtered_fputs("<builtin> = ", stream);
    else
        filtered_fprintf(stream, "%s = ", name->print_name());
    // SHOW is 0, so a tagged record on the right-hand side appears by its tag without its members.
    type_print(defined, "", stream, 0);
    filtered_fputs(";\n", stream);
}

} // namespace kiv

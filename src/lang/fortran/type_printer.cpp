// Printing types in Fortran syntax: the base type, then the dimensions after the name.
#include "lang/fortran/fortran_language.h"

#include "common/errors.h"
#include "ui/output.h"
#include "utility/text.h"
#include "value/type.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <vector>

namespace kiv {
namespace {

// Prints a type in three parts around the variable's name: the base type, what goes before the
// name, and the dimensions and closing parentheses after it. f_print_type runs the parts in that
// order, and some parentheses opened in one part are closed in another, so the parts must change
// together. Derived types recurse through base_printer, which prints the base and the suffix for
// the fields itself. A positive show spells out a named type; otherwise the name alone stands for
// it.
bool is_named(const type* t)
{
    return t->name() != nullptr;
}

// Walks down to the base type and writes only the "(" of a pointer to function. Arrays and plain
// pointers print nothing here, and show drops to 0 after the first step so that a named target
// ends the walk.
void print_varspec_prefix(type* t, ui_file& stream, int show, bool passed_a_ptr)
{
    while (t && !(is_named(t) && show <= 0)) {
        check_quit();
        switch (t->code()) {
        case TYPE_CODE_PTR: t = t->target_type(), show = 0, passed_a_ptr = true; continue;
        case TYPE_CODE_FUNC:
            print_varspec_prefix(t->target_type(), stream, 0, false);
            if (passed_a_ptr)
                filtered_fputs("(", stream);
            return;
        case TYPE_CODE_ARRAY: t = t->target_type(), show = 0, passed_a_ptr = false; continue;
        default: return;
        }
    }
}

void print_varspec_suffix(type* t, ui_file& stream, int show, bool passed_a_ptr, int nesting)
{
    if (!t || (is_named(t) && show <= 0))
        return;
    check_quit();
    switch (t->code()) {
    case TYPE_CODE_ARRAY: {
        // The element's dimensions are printed before this one's, since the innermost array type
        // is the first subscript. An outer array 1 to 20 of arrays 0 to 10 gives "(0:10,20)": the
        // inner level writes "0:10" and the comma, the outer one "20" and the parenthesis.
        ++nesting;
        if (nesting == 1)
            filtered_fputs("(", stream);
        type* element = t->target_type();
        const bool nested = check_typedef(element)->code() == TYPE_CODE_ARRAY;
        if (nested)
            print_varspec_suffix(element, stream, 0, false, nesting);
        const longest low = f77_get_lowerbound(t);
        // A lower bound of 1 is the Fortran default and is left out.
        if (low != 1)
            filtered_fprintf(stream, "%d:", low);
        // Asked first, because f77_get_upperbound would return the lower bound for such an array.
        if (array_upper_bound_is_undefined(t))
            filtered_fputs("*", stream);
        else
            filtered_fprintf(stream, "%d", f77_get_upperbound(t));
        if (!nested)
            print_varspec_suffix(element, stream, 0, false, nesting);
        return filtered_fputs(nesting == 1 ? ")" : ",", stream);
    }
    case TYPE_CODE_PTR:
    case TYPE_CODE_REF:
        // Nesting starts again at 0, so an array behind the pointer opens its own parentheses.
        print_varspec_suffix(t->target_type(), stream, 0, true, 0);
        // Closes the "( " that the base printer wrote after "PTR TO ->" or "REF TO ->". A pointer
        // p to a type named integer reads "PTR TO -> ( integer p)".
        return filtered_fputs(")", stream);
    case TYPE_CODE_FUNC:
        print_varspec_suffix(t->target_type(), stream, 0, passed_a_ptr, 0);
        // Matches the "(" from print_varspec_prefix, before the function's own empty argument
        // list.
        if (passed_a_ptr)
            filtered_fputs(")", stream);
        return filtered_fputs("()", stream);
    default: return;
    }
}

} // namespace

void f_print_type(type* printed, std::string_view variable, ui_file& stream, int show, int level)
{
    // Copes with a null type: the base prints a placeholder, and the prefix and suffix then print
    // nothing.
    f_type_print_base(printed, stream, show, level);
    if (printed) {
        const type_code code = printed->code();
        const bool declarator = code == TYPE_CODE_PTR || code == TYPE_CODE_ARRAY || code == TYPE_CODE_FUNC ||
                                code == TYPE_CODE_METHOD || code == TYPE_CODE_REF;
        if (!variable.empty() || ((show > 0 || !printed->name()) && declarator))
            filtered_fputs(" ", stream);
    }
    print_varspec_prefix(printed, stream, show, false);
    // The dimensions follow the name, or stand alone when there is none.
    filtered_fputs(variable, stream);
    print_varspec_suffix(printed, stream, show, false, 0);
}

namespace {

// The derived types whose fields are being printed. Fields are printed at the depth of their type, so a type that
// holds a pointer to itself would otherwise be printed inside itself without end; met again, it is shown by name.
class base_printer {
public:
    explicit base_printer(ui_file& stream) : stream_(stream) {}
    void print(type* printed, int show, int level);

private:
    void print_fields(type* t, int show, int level);

    ui_file& stream_;
    // Holds a type only while its fields are being printed, so two sibling fields of the same type
    // are both spelled out.
    std::vector<const type*> open_;
};

void base_printer::print(type* printed, int show, int level)
{
    ui_file& stream = stream_;
    check_quit();
    set_wrap_point("    ");
    if (!printed)
        return filtered_fputs("<type unknown>", stream);
    // Tested before typedefs are resolved, so a typedef is shown under its own name.
    if (show <= 0 && printed->name())
        return filtered_fputs(printed->name(), stream);
    if (printed->code() == TYPE_CODE_TYPEDEF)
        return print(printed->target_type(), 0, level);

    type* t = check_typedef(printed);
    const auto indented = [&](std::string_view text) {
        filtered_print_spaces(level, stream);
        filtered_fputs(text, stream);
    };
    switch (t->code()) {
    case TYPE_CODE_PTR:
        filtered_fputs("PTR TO -> ( ", stream);
        return print(t->target_type(), 0, level);
    case TYPE_CODE_REF:
        filtered_fputs("REF TO -> ( ", stream);
        return print(t->target_type(), 0, level);
    case TYPE_CODE_ARRAY:
    // The dimensions or argument list come from the suffix; only the element or return type is
    // printed here, still at the caller's show.
    case TYPE_CODE_FUNC: return print(t->target_type(), show, level);
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION:
        // Compares resolved types by identity, so a typedef of an open type is recognised as well.
        if (std::ranges::find(open_, t) != open_.end()) {
            const char* name = t->tagname() ? t->tagname() : t->name();
            return filtered_fputs(name ? name : "{...}", stream);
        }
        indented(t->code() == TYPE_CODE_STRUCT ? "Type " : "Type, C_Union :: ");
        filtered_fprintf(stream, "%s\n", text_or_empty(t->tagname()));
        print_fields(t, show, level);
        indented("End Type ");
        return filtered_fputs(text_or_empty(t->tagname()), stream);
    case TYPE_CODE_STRING:
        // As with arrays, the undefined bound must be caught before the upper bound is read as the
        // length.
        if (array_upper_bound_is_undefined(t))
            return filtered_fputs("character*(*)", stream);
        return filtered_fprintf(stream, "character*%d", f77_get_upperbound(t));
    case TYPE_CODE_VOID: return indented("VOID");
    case TYPE_CODE_RANGE: return indented("<range type>");
    case TYPE_CODE_UNDEF: return indented("struct <unknown>");
    case TYPE_CODE_ERROR: return indented(t->name() ? t->name() : "<error type>");
    case TYPE_CODE_MODULE: return filtered_fprintf(stream, "%smodule %s", spaces_string(level),
                                                   text_or_empty(t->tagname()));
    case TYPE_CODE_INT:
    case TYPE_CODE_CHAR:
        if (text_or_empty(t->name()) == "char")
            return indented("character");
        [[fallthrough]];
    default:
        // Without a name there is nothing to print for the remaining codes, so a nameless integer
        // type throws as well.
        if (!t->name())
            throw_formatted_error("Invalid type code (%d) in symbol table.", static_cast<int>(t->code()));
        return indented(t->name());
    }
}

void base_printer::print_fields(type* t, int show, int level)
{
    open_.push_back(t);
    for (const field& member : t->fields()) {
        // A field is written as base, name, then dimensions, as in "integer :: a(10)". The suffix
        // gets show 0 whatever the base was given.
        print(member.type, show, level + 4);
        filtered_fprintf(stream_, " :: %s", member.name_or_empty());
        print_varspec_suffix(member.type, stream_, 0, false, 0);
        filtered_fputs("\n", stream_);
    }
    open_.pop_back();
}

} // namespace

void f_type_print_base(type* printed, ui_file& stream, int show, int level)
{
    // A new printer for each call, so an error that cuts the printing short cannot leave types
    // marked as open.
    base_printer(stream).print(printed, show, level);
}

} // namespace kiv

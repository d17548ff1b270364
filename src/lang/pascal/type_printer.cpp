// Printing types in Pascal syntax: a declarator prefix, the base type, and a declarator suffix.
#include "lang/pascal/pascal_language.h"

#include "common/errors.h"
#include "lang/type_print.h"
#include "symtab/symbol.h"
#include "ui/output.h"
#include "utility/ascii.h"
#include "utility/text.h"
#include "value/type.h"
#include "value/type_lookup.h"

namespace kiv {
namespace {

// Writes a type in three passes over the same type: a prefix, the base and a suffix.
// pascal_print_type runs them in that order around the variable's name; the prefix pass follows
// pointers and opens parentheses, the base pass writes a name or a whole body, and the suffix pass
// follows the same path to close parentheses and add parameters and results. The passes must agree
// on where to stop, which depends on show: above 0 a type is expanded, at 0 or below its name
// suffices, and below 0 an untagged body shrinks to dots. Members and elements go back through
// pascal_print_type with their own show.
constexpr std::string_view continuation_indent = "    ";

// A tag is no name: a record or enumeration known by its tag alone shows what the tag stands for.
bool has_name(const type* t)
{
    return t->name() != nullptr;
}

// A missing type counts as not void, so a routine with no known result type is written as a
// function. Typedefs are not resolved here.
bool is_void(type* t)
{
    return t && t->code() == TYPE_CODE_VOID;
}

void print_varspec_prefix(type* t, ui_file& stream, int show, bool passed_a_ptr);
void print_varspec_suffix(type* t, ui_file& stream, int show, bool passed_a_ptr, bool demangled_args);

void print_result_part(type* result, ui_file& stream, int show, bool passed_a_ptr)
{
    // A procedure has no result part. A missing type passes this test and ends up as "<type
    // unknown>" after the colon.
    if (result && is_void(result))
        return;
    filtered_fputs(" : ", stream);
    print_varspec_prefix(result, stream, 0, false);
    pascal_type_print_base(result, stream, show, 0);
    print_varspec_suffix(result, stream, 0, passed_a_ptr, false);
}

void print_varspec_prefix(type* t, ui_file& stream, int show, bool passed_a_ptr)
{
    // A type that will be shown by name alone needs no declarator. The suffix pass makes the same
    // test; if the two differed, parentheses would be left unbalanced.
    if (!t || (has_name(t) && show <= 0))
        return;
    check_quit();
    switch (t->code()) {
    case TYPE_CODE_PTR:
        // The target is visited with passed_a_ptr set so that an array or routine behind the
        // pointer is put in parentheses: a pointer p to five integers gives "p : ^(array [1..5] of
        // Integer)".
        filtered_fputs("^", stream);
        return print_varspec_prefix(t->target_type(), stream, 0, true);
    case TYPE_CODE_REF:
        print_varspec_prefix(t->target_type(), stream, 0, true);
        return filtered_fputs("&", stream);
    case TYPE_CODE_METHOD:
    case TYPE_CODE_FUNC:
        if (passed_a_ptr)
            filtered_fputs("(", stream);
        // The choice of keyword matches print_result_part: a void result gives a procedure and no
        // result part.
        filtered_fputs(is_void(t->target_type()) ? "procedure " : "function  ", stream);
        if (t->code() == TYPE_CODE_METHOD && passed_a_ptr) {
            filtered_fputs(" ", stream);
            pascal_type_print_base(t->domain_type(), stream, 0, passed_a_ptr);
            filtered_fputs("::", stream);
        }
        return;
    case TYPE_CODE_ARRAY: {
        if (passed_a_ptr)
            filtered_fputs("(", stream);
        filtered_fputs("array ", stream);
        const auto bounds = get_array_bounds(t);
        // Bounds are left out when the elements have no size, the upper bound is undefined or no
        // bounds can be had; the text is then just "array of ".
        if (check_typedef(t->target_type())->length > 0 && !array_upper_bound_is_undefined(t) && bounds)
            filtered_fprintf(stream, "[%d..%d] ", bounds->low, bounds->high);
        return filtered_fputs("of ", stream);
    }
    case TYPE_CODE_UNDEF:
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION:
    case TYPE_CODE_ENUM:
    case TYPE_CODE_INT:
    case TYPE_CODE_FLT:
    case TYPE_CODE_VOID:
    case TYPE_CODE_ERROR:
    case TYPE_CODE_CHAR:
    case TYPE_CODE_BOOL:
    case TYPE_CODE_SET:
    case TYPE_CODE_RANGE:
    case TYPE_CODE_STRING:
    case TYPE_CODE_BITSTRING:
    case TYPE_CODE_COMPLEX:
    case TYPE_CODE_TYPEDEF: return;
    default: throw_formatted_error("type not handled in pascal_type_print_varspec_prefix()");
    }
}

void print_parameters(type* function, ui_file& stream)
{
    const std::span<const field> parameters = function->fields();
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        if (i == 0) {
            filtered_fputs("(", stream);
        } else {
            filtered_fputs(", ", stream);
            set_wrap_point(continuation_indent);
        }
        // A show of -1 keeps parameters short: a named type gives its name, an untagged record
        // only "{...}".
        pascal_print_type(parameters[i].type, "", stream, -1, 0);
    }
    // An empty list gets no parentheses at all, as a Pascal heading without parameters is written.
    if (!parameters.empty())
        filtered_fputs(")", stream);
}

void print_varspec_suffix(type* t, ui_file& stream, int show, bool passed_a_ptr, bool demangled_args)
{
    if (!t || (has_name(t) && show <= 0))
        return;
    check_quit();
    switch (t->code()) {
    case TYPE_CODE_ARRAY:
        if (passed_a_ptr)
            filtered_fputs(")", stream);
        return;
    case TYPE_CODE_METHOD:
        if (passed_a_ptr)
            filtered_fputs(")", stream);
        // A method gets its result here but no parameter list, unlike a plain function below.
        return print_result_part(t->target_type(), stream, show, passed_a_ptr);
    case TYPE_CODE_PTR:
    case TYPE_CODE_REF: return print_varspec_suffix(t->target_type(), stream, 0, true, false);
    case TYPE_CODE_FUNC:
        if (passed_a_ptr)
            filtered_fputs(")", stream);
        // The variable's text already holds the parameters when it contains a parenthesis;
        // printing them again would double them.
        if (!demangled_args)
            print_parameters(t, stream);
        return print_result_part(t->target_type(), stream, show, passed_a_ptr);
    case TYPE_CODE_UNDEF:
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION:
    case TYPE_CODE_ENUM:
    case TYPE_CODE_INT:
    case TYPE_CODE_FLT:
    case TYPE_CODE_VOID:
    case TYPE_CODE_ERROR:
    case TYPE_CODE_CHAR:
    case TYPE_CODE_BOOL:
    case TYPE_CODE_SET:
    case TYPE_CODE_RANGE:
    case TYPE_CODE_STRING:
    case TYPE_CODE_BITSTRING:
    case TYPE_CODE_COMPLEX:
    case TYPE_CODE_TYPEDEF: return;
    default: throw_formatted_error("type not handled in pascal_type_print_varspec_suffix()");
    }
}

// The method's name and the parameter text of its old-style physical name.
void print_method_args(std::string_view physname, std::string_view method_name, ui_file& stream)
{
    // Both prefixes are six characters long. What remains is read as a sequence of lengths and
    // type names.
    if (physname.starts_with("__ct__") || physname.starts_with("__dt__"))
        physname.remove_prefix(6);
    filtered_fputs(method_name, stream);
    if (physname.empty())
        return;
    filtered_fputs(" (", stream);
    // Each entry is a decimal length followed by that many characters: "7Integer4Real" gives
    // "(Integer, Real)". Reading stops at the first entry that does not begin with a digit.
    while (!physname.empty() && is_digit(physname[0])) {
        std::size_t count = 0;
        while (!physname.empty() && is_digit(physname[0])) {
            count = count * 10 + (physname[0] - '0');
            physname.remove_prefix(1);
            // Capping the count at one more than the text left keeps a long row of digits from
            // overflowing it; the minimum below then cuts it to what is there. "99ab" yields "ab".
            if (count > physname.size())
                count = physname.size() + 1;
        }
        count = std::min(count, physname.size());
        filtered_fputs(physname.substr(0, count), stream);
        physname.remove_prefix(count);
        if (!physname.empty())
            filtered_fputs(", ", stream);
    }
    filtered_fputs(")", stream);
}

// The value none matches no member, so the first labelled member always gets its label.
enum class section { none, public_section, private_section, protected_section };

void print_section_label(section wanted, section& last, int level, ui_file& stream)
{
    if (wanted == last)
        return;
    last = wanted;
    filtered_print_spaces(level + 2, stream);
    filtered_fputs(wanted == section::protected_section ? "protected\n"
                   : wanted == section::private_section ? "private\n"
                                                        : "public\n",
                   stream);
}

void print_record_body(type* t, ui_file& stream, int show, int level)
{
    set_wrap_point(continuation_indent);
    // The caller has already written the tag if there is one, so the dots are needed only for a
    // record without it.
    if (show < 0) {
        if (!t->tagname())
            filtered_fputs("{...}", stream);
        return;
    }
    // Stopping at the tag also ends the recursion for a record that holds a pointer to itself,
    // because show drops by one with each level of members.
    if (show == 0 && t->tagname())
        return;

    const bool has_class_part = t->own_cplus_stuff() != nullptr;
    const int bases = t->n_baseclasses();
    for (int i = 0; i < bases; ++i) {
        filtered_fputs(i == 0 ? ": " : ", ", stream);
        const char* base_name = type_tag_or_name(t->fields()[i].type);
        filtered_fprintf(stream, "%s%s %s", t->field_is_public(i) ? "public" : "private",
                         t->base_is_virtual(i) ? " virtual" : "", base_name ? base_name : "(null)");
    }
    if (bases > 0)
        filtered_fputs(" ", stream);
    filtered_fputs("\n", stream);

    const std::span<fn_fieldlist> methods = t->method_groups();
    // Base classes count as fields.
    if (t->nfields() == 0 && methods.empty()) {
        filtered_print_spaces(level + 4, stream);
        filtered_fputs(t->is_stub() ? "<incomplete type>\n" : "<no data fields>\n", stream);
    }

    section last = section::none;
    bool printed_label = false;
    // The first fields stand for the base classes, which the heading has already listed, so
    // members start after them.
    for (int i = bases; i < t->nfields(); ++i) {
        const field& member = t->fields()[i];
        const std::string_view name = member.name_or_empty();
        // The hidden pointer to the virtual table is not shown. The size test guards the look at
        // the sixth character; a field called just "_vptr" is printed.
        if (name.starts_with("_vptr") && name.size() > 5 && (name[5] == '$' || name[5] == '.'))
            continue;
        if (has_class_part) {
            const section wanted = t->field_is_protected(i) ? section::protected_section
                                   : t->field_is_private(i) ? section::private_section
                                                            : section::public_section;
            // The comparison has to come before print_section_label, which sets last to wanted.
            // The flag later puts a blank line between labelled fields and the methods.
            printed_label |= wanted != last;
            print_section_label(wanted, last, level, stream);
        }
        filtered_print_spaces(level + 4, stream);
        if (field_is_static(member))
            filtered_fputs("static ", stream);
        // With show 1, a member that is an untagged record is still expanded at 0, while untagged
        // records inside that one become "{...}".
        pascal_print_type(member.type, name, stream, show - 1, level + 4);
        // A bitsize of 0 marks an ordinary field, so a width is written only for a packed one.
        if (!field_is_static(member) && member.bitsize != 0)
            filtered_fprintf(stream, " : %d", static_cast<int>(member.bitsize));
        filtered_fputs(";\n", stream);
    }

    if (!methods.empty() && printed_label)
        filtered_fputs("\n", stream);
    for (const fn_fieldlist& group : methods) {
        for (const fn_field& method : group.overloads) {
            const section wanted = method.is_protected ? section::protected_section
                                   : method.is_private ? section::private_section
                                                       : section::public_section;
            // The section carries over from the fields: public methods after public fields get no
            // second label.
            print_section_label(wanted, last, level, stream);
            filtered_print_spaces(level + 4, stream);
            if (method.is_static())
                filtered_fputs("static ", stream);
            const std::string_view physname = text_or_empty(method.physname);
            type* result = method.type ? method.type->target_type() : nullptr;
            if (!result) {
                filtered_fprintf(stream, "<undefined type> %s;\n", physname);
                break;
            }
            // Constructors and destructors are told by the physical name, not by the method's
            // name. The extra spaces make the keywords of each pair equally wide.
            if (physname.starts_with("__ct__"))
                filtered_fputs("constructor ", stream);
            else if (physname.starts_with("__dt__"))
                filtered_fputs("destructor  ", stream);
            else if (!is_void(result))
                filtered_fputs("function  ", stream);
            else
                filtered_fputs("procedure ", stream);
            print_method_args(physname, text_or_empty(group.name), stream);
            if (!is_void(result)) {
                filtered_fputs(" : ", stream);
                // A show of -1 keeps the result type on the method's line instead of expanding it.
                type_print(result, "", stream, -1);
            }
            if (method.is_virtual())
                filtered_fputs("; virtual", stream);
            filtered_fputs(";\n", stream);
        }
    }
    filtered_print_spaces(level, stream);
    filtered_fputs("end", stream);
}

void print_enumeration(type* t, ui_file& stream, int show)
{
    if (t->tagname()) {
        filtered_fputs(t->tagname(), stream);
        if (show > 0)
            filtered_fputs(" ", stream);
    }
    filtered_fputs(" = ", stream);
    set_wrap_point(continuation_indent);
    if (show < 0) {
        if (!t->tagname())
            filtered_fputs("(...)", stream);
        return;
    }
    // A tagged enumeration is listed only when show is above 0; an untagged one is listed at 0
    // too, having no tag to stand for it.
    if (show == 0 && t->tagname())
        return;
    filtered_fputs("(", stream);
    longest expected = 0;
    const std::span<const field> enumerators = t->fields();
    for (std::size_t i = 0; i < enumerators.size(); ++i) {
        if (i > 0) {
            filtered_fputs(", ", stream);
            set_wrap_point(continuation_indent);
        }
        filtered_fputs(enumerators[i].name_or_empty(), stream);
        const longest value = enumerators[i].enumval();
        // A value is written only where it breaks the count: 0, 1, 5, 6 print as "(a, b, c := 5,
        // d)", since after 5 the expected value is 6.
        if (value != expected)
            filtered_fprintf(stream, " := %d", value);
        expected = value + 1;
    }
    filtered_fputs(")", stream);
}

} // namespace

void pascal_print_type(type* printed, std::string_view variable, ui_file& stream, int show, int level)
{
    // Resolving the typedef before the first pass lets all three work on the same type when it is
    // to be expanded.
    if (show > 0 && printed)
        printed = check_typedef(printed);
    // The keyword precedes a routine's name, as in "function  f(Integer) : Integer", whereas other
    // types follow the name and a colon, as in "p : ^Integer".
    const bool is_function = printed && (printed->code() == TYPE_CODE_FUNC || printed->code() == TYPE_CODE_METHOD);
    if (is_function) {
        print_varspec_prefix(printed, stream, show, false);
        filtered_fputs(variable, stream);
    } else {
        filtered_fputs(variable, stream);
        if (!variable.empty())
            filtered_fputs(" : ", stream);
        print_varspec_prefix(printed, stream, show, false);
    }
    pascal_type_print_base(printed, stream, show, level);
    print_varspec_suffix(printed, stream, show, false, variable.find('(') != std::string_view::npos);
}

void pascal_type_print_base(type* printed, ui_file& stream, int show, int level)
{
    check_quit();
    set_wrap_point(continuation_indent);
    if (!printed)
        return filtered_fputs("<type unknown>", stream);
    // This comes before the general cases because following the target of an untyped pointer would
    // print "void".
    if (printed->code() == TYPE_CODE_PTR && is_void(check_typedef(printed->target_type())))
        return filtered_fputs(printed->name() ? printed->name() : "pointer", stream);
    if (show <= 0 && has_name(printed))
        return filtered_fputs(printed->name(), stream);

    type* t = check_typedef(printed);
    switch (t->code()) {
    case TYPE_CODE_TYPEDEF:
    case TYPE_CODE_PTR:
    case TYPE_CODE_REF: return pascal_type_print_base(t->target_type(), stream, show, level);
    // An element goes through all three passes, since it may need a declarator of its own: an
    // array of arrays writes "array [1..2] of " in the outer prefix and "array [1..3] of Integer"
    // here.
    case TYPE_CODE_ARRAY: return pascal_print_type(t->target_type(), "", stream, 0, 0);
    case TYPE_CODE_FUNC:
    // A routine has no base text; its keyword, parameters and result come from the prefix and the
    // suffix.
    case TYPE_CODE_METHOD: return;
    case TYPE_CODE_STRUCT:
        if (t->tagname())
            filtered_fprintf(stream, "%s = ", t->tagname());
        filtered_fputs(t->own_cplus_stuff() ? "class " : "record ", stream);
        return print_record_body(t, stream, show, level);
    case TYPE_CODE_UNION:
        if (t->tagname())
            filtered_fprintf(stream, "%s = ", t->tagname());
        filtered_fputs("case <?> of ", stream);
        return print_record_body(t, stream, show, level);
    case TYPE_CODE_ENUM: return print_enumeration(t, stream, show);
    case TYPE_CODE_VOID: return filtered_fputs("void", stream);
    case TYPE_CODE_UNDEF: return filtered_fputs("record <unknown>", stream);
    case TYPE_CODE_ERROR: return filtered_fputs(t->name() ? t->name() : "<error type>", stream);
    case TYPE_CODE_RANGE: {
        // A range without a target type serves as its own base, and one without bounds passes 0
        // for both ends.
        type* base = t->target_type() ? t->target_type() : t;
        const range_bounds* bounds = t->bounds();
        print_type_scalar(base, bounds ? bounds->low : 0, stream);
        filtered_fputs("..", stream);
        return print_type_scalar(base, bounds ? bounds->high : 0, stream);
    }
    case TYPE_CODE_SET:
        filtered_fputs("set of ", stream);
        return pascal_print_type(t->index_type(), "", stream, show - 1, level);
    case TYPE_CODE_BITSTRING: return filtered_fputs("BitString", stream);
    case TYPE_CODE_STRING: return filtered_fputs("String", stream);
    default:
        if (t->name())
            return filtered_fputs(t->name(), stream);
        return filtered_fprintf(stream, "<invalid unnamed pascal type code %d>", static_cast<int>(t->code()));
    }
}

void pascal_print_typedef(type* defined, symbol* name, ui_file& stream)
{
    // The typedef is resolved first because a show of 0 stops at a name: an unresolved T would be
    // defined as T itself.
    defined = check_typedef(defined);
    filtered_fprintf(stream, "type %s = ", name->print_name());
    type_print(defined, "", stream, 0);
    filtered_fputs(";\n", stream);
}

} // namespace kiv

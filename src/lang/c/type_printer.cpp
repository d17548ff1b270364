// Printing types as C declarations: the base type, then the declarator in two halves around the variable's name.
#include "lang/c/type_printer.h"

#include "common/errors.h"
#include "common/stack_guard.h"
#include "lang/c/c_language.h"
#include "symtab/symbol.h"
#include "ui/output.h"
#include "utility/text.h"
#include "value/type_lookup.h"

namespace kiv {
namespace {

constexpr std::string_view continuation_indent = "    ";

// Whether the type is written as a declarator around its target type.
bool is_derived(const type* t)
{
    switch (t->code()) {
    case TYPE_CODE_PTR:
    case TYPE_CODE_REF:
    case TYPE_CODE_ARRAY:
    case TYPE_CODE_FUNC:
    case TYPE_CODE_METHOD:
    case TYPE_CODE_MEMBERPTR:
    case TYPE_CODE_METHODPTR: return true;
    default: return false;
    }
}

// Whether there is more to the declarator than the name. STAGE names the caller for the error.
bool has_declarator(const type* t, int show, std::string_view stage)
{
    if (!t || (t->name() && show <= 0))
        return false;
    if (t->code() == TYPE_CODE_FLAGS || t->code() > TYPE_CODE_DECFLOAT)
        throw_formatted_error("type not handled in c_type_print_varspec_%s()", stage);
    check_host_stack();
    return is_derived(t) || t->code() == TYPE_CODE_TYPEDEF;
}

void c_type_print_modifier(const type* t, ui_file& stream, bool space_before, bool space_after)
{
    bool printed = false;
    const auto print_word = [&](std::string_view mark, std::string_view word) {
        filtered_fprintf(stream, "%s%s%s", printed || space_before ? " " : "", mark, word);
        printed = true;
    };
    // Every reference is constant, so saying so would be noise.
    if (t->is_const() && t->code() != TYPE_CODE_REF)
        print_word("", "const");
    if (t->is_volatile())
        print_word("", "volatile");
    if (const char* space = address_space_flags_to_name(get_type_arch(t), t->instance_flags))
        print_word("@", space);
    if (printed && space_after)
        filtered_fputs(" ", stream);
}

void print_member_scope(const type* member_pointer, ui_file& stream)
{
    type* domain = member_pointer->domain_type();
    if (const char* name = domain ? type_tag_or_name(domain) : nullptr)
        filtered_fputs(name, stream);
    else
        c_type_print_base(domain, stream, 0, 0);
    filtered_fputs("::*", stream);
}

// Which of a function's parameters a list shows, and how.
struct parameters_shown {
    bool skip_artificial = false;
    bool unqualified = false; // without each parameter's own qualifiers
};

void print_parameter_list(type* function, ui_file& stream, parameters_shown shown, language_number language)
{
    const bool is_cplus = language == language_number::cplus;
    const bool is_java = language == language_number::java;
    const language_record* java = is_java ? language_record_by_number(language) : nullptr;
    const auto print_parameter = java ? java->la_print_type : c_print_type;

    filtered_fputs("(", stream);
    bool printed_any = false;
    const auto separate = [&] {
        if (std::exchange(printed_any, true)) {
            filtered_fputs(", ", stream);
            set_wrap_point(continuation_indent);
        }
    };
    for (const field& parameter : function->fields()) {
        if (shown.skip_artificial && parameter.artificial)
            continue;
        separate();
        // A parameter's own qualifiers are no part of a C++ function's signature.
        const bool unqualified = shown.unqualified && is_cplus && parameter.type;
        print_parameter(unqualified ? make_cv_type(false, false, parameter.type) : parameter.type, "", stream, -1, 0);
    }
    if (printed_any && function->has(TYPE_FLAG_VARARGS)) {
        separate();
        filtered_fputs("...", stream);
    } else if (!printed_any && (is_cplus || (function->has(TYPE_FLAG_PROTOTYPED) && !is_java))) {
        filtered_fputs("void", stream);
    }
    filtered_fputs(")", stream);
}

// AFTER_POINTER says that the type is what a pointer points to, so that "[]" and "()" need parentheses to bind last.
void c_type_print_varspec_prefix(type* t, ui_file& stream, int show, bool after_pointer, bool space_after)
{
    if (!has_declarator(t, show, "prefix"))
        return;
    type* target = t->target_type();
    switch (t->code()) {
    case TYPE_CODE_PTR:
    case TYPE_CODE_REF:
        // A qualifier of the pointer that a reference binds to is kept apart from what follows the reference only
        // where a name does: "char * const &name", "char * const&".
        c_type_print_varspec_prefix(target, stream, show, true, t->code() == TYPE_CODE_PTR || space_after);
        filtered_fputs(t->code() == TYPE_CODE_PTR ? "*" : "&", stream);
        return c_type_print_modifier(t, stream, true, space_after);
    case TYPE_CODE_MEMBERPTR:
    case TYPE_CODE_METHODPTR:
        // Its own qualifiers follow it as a pointer's do: "int (Foo::* const *)(Foo * const, char)".
        c_type_print_varspec_prefix(target, stream, show, false, true);
        filtered_fputs(t->code() == TYPE_CODE_METHODPTR ? "(" : "", stream);
        print_member_scope(t, stream);
        return c_type_print_modifier(t, stream, true, space_after);
    case TYPE_CODE_TYPEDEF: return c_type_print_varspec_prefix(target, stream, show, after_pointer, space_after);
    default:
        c_type_print_varspec_prefix(target, stream, show, false, space_after && !after_pointer);
        filtered_fputs(after_pointer ? "(" : "", stream);
    }
}

// ARGS_IN_NAME says that the name, being a demangled one, has brought its own parameter list; DECLARED, that the name
// declares the function itself, so that a method's object is implicit, as in the listing of its class.
void c_type_print_varspec_suffix(type* t, ui_file& stream, int show, bool after_pointer, bool args_in_name,
                                 bool declared = false)
{
    if (!has_declarator(t, show, "suffix"))
        return;
    switch (t->code()) {
    case TYPE_CODE_ARRAY:
        filtered_fputs(after_pointer ? ")[" : "[", stream);
        if (const auto bounds = get_array_bounds(t))
            filtered_fputs(wide_integer_text(bounds_count(*bounds)), stream);
        filtered_fputs("]", stream);
        break;
    case TYPE_CODE_FUNC:
    case TYPE_CODE_METHOD:
        filtered_fputs(after_pointer ? ")" : "", stream);
        if (!args_in_name)
            print_parameter_list(t, stream, {.skip_artificial = declared}, current_language->la_number);
        break;
    case TYPE_CODE_METHODPTR:
        // The method's own parameter list, the object it is called on first.
        filtered_fputs(")", stream);
        return c_type_print_varspec_suffix(t->target_type(), stream, show, false, false);
    default: break;
    }
    const bool is_typedef = t->code() == TYPE_CODE_TYPEDEF;
    c_type_print_varspec_suffix(t->target_type(), stream, show,
                                type_is_pointer_or_reference(t) || (is_typedef && after_pointer),
                                is_typedef && args_in_name);
}

// Prints the keyword and the tag, and tells whether the body is to follow.
bool print_tag(const type* t, std::string_view keyword, ui_file& stream, int show)
{
    c_type_print_modifier(t, stream, false, true);
    const std::string_view tag = text_or_empty(t->tagname());
    filtered_fprintf(stream, "%s ", keyword);
    // Such a tag is the compiler's invention.
    if (t->tagname() && !tag.starts_with("{unnamed"))
        filtered_fprintf(stream, "%s%s", tag, show > 0 ? " " : "");
    if (show < 0 && !t->tagname())
        filtered_fputs("{...}", stream);
    return show > 0 || (show == 0 && !t->tagname());
}

void print_enumerators(const type* enumeration, ui_file& stream)
{
    filtered_fputs("{", stream);
    std::string_view separator;
    ulongest expected = 0;
    for (const field& enumerator : enumeration->fields()) {
        check_quit();
        filtered_fputs(std::exchange(separator, ", "), stream);
        set_wrap_point(continuation_indent);
        filtered_fputs(enumerator.name_or_empty(), stream);
        if (static_cast<ulongest>(enumerator.enumval()) != expected)
            filtered_fprintf(stream, " = %d", enumerator.enumval());
        expected = static_cast<ulongest>(enumerator.enumval()) + 1;
    }
    filtered_fputs("}", stream);
}

void print_name(const type* t, ui_file& stream)
{
    c_type_print_modifier(t, stream, false, true);
    if (t->name())
        filtered_fputs(t->name(), stream);
    else
        filtered_fprintf(stream, "<invalid type code %d>", t->code());
}

} // namespace

void c_print_type(type* printed, std::string_view variable, ui_file& stream, int show, int level)
{
    if (printed && show > 0)
        printed = check_typedef(printed);
    c_type_print_base(printed, stream, show, level);
    if (!variable.empty() || (printed && (show > 0 || !printed->name()) && is_derived(printed)))
        filtered_fputs(" ", stream);
    c_type_print_varspec_prefix(printed, stream, show, false, !variable.empty());
    filtered_fputs(variable, stream);
    c_type_print_varspec_suffix(printed, stream, show, false, variable.find('(') != std::string_view::npos,
                                !variable.empty());
}

void c_type_print_base(type* printed, ui_file& stream, int show, int level)
{
    check_quit();
    check_host_stack();
    if (!printed)
        return filtered_fputs("<type unknown>", stream);
    if (show <= 0 && printed->name())
        return print_name(printed, stream);

    type* t = check_typedef(printed);
    if (is_derived(t))
        return c_type_print_base(t->target_type(), stream, show, level);
    switch (t->code()) {
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION: {
        const char* keyword = t->code() == TYPE_CODE_UNION       ? "union"
                              : t->has(TYPE_FLAG_DECLARED_CLASS) ? "class"
                                                                 : "struct";
        if (print_tag(t, keyword, stream, show))
            c_type_print_class_body(t, stream, show, level);
        return;
    }
    case TYPE_CODE_ENUM:
        if (print_tag(t, "enum", stream, show))
            print_enumerators(t, stream);
        return;
    case TYPE_CODE_TYPEDEF: return filtered_fputs("<unnamed typedef>", stream);
    case TYPE_CODE_VOID: return filtered_fputs("void", stream);
    case TYPE_CODE_UNDEF: return filtered_fputs("struct <unknown>", stream);
    case TYPE_CODE_ERROR: return filtered_fputs(t->name() ? t->name() : "<error type>", stream);
    case TYPE_CODE_RANGE: return filtered_fputs("<range type>", stream);
    case TYPE_CODE_NAMESPACE: return filtered_fprintf(stream, "namespace %s", t->tagname());
    default: return print_name(t, stream);
    }
}

void c_type_print_args(type* function, ui_file& stream, bool linkage_name, language_number language)
{
    print_parameter_list(function, stream, {.skip_artificial = linkage_name, .unqualified = linkage_name}, language);
}

void c_print_typedef(type* defined, symbol* name, ui_file& stream)
{
    filtered_fputs("typedef ", stream);
    c_print_type(check_typedef(defined), "", stream, 0, 0);
    const type* own = name->type;
    if (own->code() == TYPE_CODE_TYPEDEF || !own->name() || std::string_view(own->name()) != name->name)
        filtered_fprintf(stream, " %s", name->print_name());
    filtered_fputs(";\n", stream);
}

} // namespace kiv

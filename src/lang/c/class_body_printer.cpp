// The body of a structure, class or union as "ptype" shows it: base classes, fields, methods and typedefs.
#include "lang/c/type_printer.h"

#include "common/errors.h"
#include "lang/c/c_language.h"
#include "lang/cxx/abi.h"
#include "lang/demangle_settings.h"
#include "lang/type_print.h"
#include "symtab/symbol.h"
#include "ui/output.h"
#include "utility/text.h"
#include "value/type_lookup.h"

#include <algorithm>

namespace kiv {
namespace {

// Prints an aggregate's body in a fixed order: base classes ahead of the brace, then fields,
// methods and typedefs. One body_printer carries the stream, the indentation and the last access
// label through all the steps, so a label appears only when the access changes. A method's
// signature comes from its demangled linkage name, or is rebuilt from its type when that fails.
// Member types go back to c_print_type with show lowered by one and the level raised by four,
// which is how nested bodies are limited and indented.
constexpr demangle_options full_signature = demangle_params | demangle_ansi;

// Unlike the lexer's is_name_character, this does not accept a dollar sign.
constexpr bool is_word_character(int c)
{
    return is_alnum(c) || c == '_';
}

// Protected is tested first and so wins if both flags are set; with neither set the member is
// public.
std::string_view access_name(bool is_private, bool is_protected)
{
    return is_protected ? "protected" : is_private ? "private" : "public";
}

std::string_view access_of(const type* aggregate, int field_number)
{
    return access_name(aggregate->field_is_private(field_number), aggregate->field_is_protected(field_number));
}

std::string_view access_of(const fn_field& method)
{
    return access_name(method.is_private, method.is_protected);
}

// Tells "operator int" from the other operators. "operator+" fails at the space test, "operator
// ()" leaves an empty word, and "operator new[]" yields the word "new", which is excluded.
bool is_conversion_operator(std::string_view name)
{
    if (!consume_prefix(name, "operator") || !is_space(char_at(name)))
        return false;
    name = skip_spaces(name);
    const std::string_view word = take_while(name, is_word_character);
    return !word.empty() && !is_digit(word[0]) && word != "new" && word != "delete";
}

// For a method whose linkage name says nothing: its signature, rebuilt from its type.
void cp_type_print_method_args(const type* method_type, std::string_view name, bool is_static, ui_file& stream)
{
    std::span<const field> parameters = method_type->fields();
    const type* object_pointer = nullptr;
    // A method that is not static has its object pointer as first parameter. It is taken off the
    // list, as source code does not write it, and kept for the qualifiers printed at the end.
    if (!is_static && !parameters.empty()) {
        object_pointer = parameters[0].type;
        parameters = parameters.subspan(1);
    }

    // demangle_params is left out because the parameter list is printed separately below.
    filtered_print_symbol_name(stream, name, language_number::cplus, demangle_ansi);
    filtered_fputs("(", stream);
    std::string_view separator;
    for (const field& parameter : parameters) {
        // The exchange hands out an empty separator the first time and ", " from then on, so two
        // parameters print as "int, char".
        filtered_fputs(std::exchange(separator, ", "), stream);
        type_print(parameter.type, "", stream, 0);
    }
    // After the loop the separator is still empty if nothing was printed, giving "(...)", and
    // otherwise ", ", giving "(int, ...)". Testing for varargs first keeps "void" out of such a
    // list.
    if (method_type->has(TYPE_FLAG_VARARGS))
        filtered_fprintf(stream, "%s...", separator);
    else if (parameters.empty() && current_language->la_number == language_number::cplus)
        filtered_fputs("void", stream);
    filtered_fputs(")", stream);

    // The qualifiers of a method are those of the object it points to: a first parameter of type
    // "const A *" prints " const" after the list.
    if (object_pointer && object_pointer->code() == TYPE_CODE_PTR) {
        const type* object = object_pointer->target_type();
        filtered_fprintf(stream, "%s%s", object->is_const() ? " const" : "", object->is_volatile() ? " volatile" : "");
    }
    filtered_fputs(method_reference_qualifier(method_type), stream);
}

// Made for one aggregate and one call of print, since the last label is not reset. It owns neither
// the type nor the stream, and both must outlive it.
class body_printer {
public:
    body_printer(type* aggregate, ui_file& stream, int show, int level)
        : type_(aggregate), parts_(aggregate->cplus_stuff()), stream_(stream), show_(show), level_(level)
    {}

    void print();

private:
    void begin_member() { filtered_print_spaces(level_ + 4, stream_); }
    void print_label(std::string_view access);
    bool needs_labels() const;
    bool has_return_type(std::string_view name, std::string_view physname) const;
    void print_base_classes();
    void print_fields();
    void print_methods();
    bool print_method(int group, int overload);
    void print_signature(int group, int overload);
    void print_typedefs();

    type* type_;
    const cplus_struct& parts_;
    ui_file& stream_;
    int show_;
    int level_;
    // Empty until the first label is printed, and carried over from the fields to the methods. It
    // may be kept as a view because access_name returns string literals.
    std::string_view last_label_;
};

void body_printer::print()
{
    print_base_classes();
    filtered_fputs("{\n", stream_);
    // Base classes occupy the first n_baseclasses entries of fields(), so a class that has only
    // bases does not get either of these messages.
    if (type_->fields().empty() && parts_.fn_fieldlists.empty() && parts_.typedef_fields.empty()) {
        begin_member();
        filtered_fputs(type_->is_stub() ? "<incomplete type>\n" : "<no data fields>\n", stream_);
    }
    print_fields();
    print_methods();
    print_typedefs();
    filtered_fprintf_indented(level_, stream_, "}");
    if (parts_.local_file)
        filtered_fprintf_indented(level_, stream_, " (Local at %s:%d)\n", parts_.local_file, parts_.local_line);
}

// Stores the new access and compares it with the old one in a single step. The accesses private,
// private, public print two labels, and the first call prints one because the stored label is
// empty.
void body_printer::print_label(std::string_view access)
{
    if (std::exchange(last_label_, access) != access)
        filtered_fprintf_indented(level_ + 2, stream_, "%s:\n", access);
}

// Whether any member has another access than the keyword implies.
bool body_printer::needs_labels() const
{
    // Only print_fields asks this question. print_method labels regardless, so an all-public
    // structure shows its fields without a label but still gets "public:" before its methods.
    const std::string_view implied = type_->has(TYPE_FLAG_DECLARED_CLASS) ? "private" : "public";
    for (int i = parts_.n_baseclasses; i < type_->nfields(); ++i)
        if (access_of(type_, i) != implied)
            return true;
    for (const fn_fieldlist& group : parts_.fn_fieldlists)
        for (const fn_field& method : group.overloads)
            if (access_of(method) != implied)
                return true;
    return false;
}

// Two bases print as ": public A, private virtual B " with the closing space separating them from
// the brace. Without bases nothing is written.
void body_printer::print_base_classes()
{
    for (int i = 0; i < parts_.n_baseclasses; ++i) {
        const char* name = type_tag_or_name(type_->fields()[i].type);
        filtered_fprintf(stream_, "%s %s%s %s", i == 0 ? ":" : ",", access_of(type_, i),
                         type_->base_is_virtual(i) ? " virtual" : "", name ? name : "(null)");
    }
    filtered_fputs(parts_.n_baseclasses > 0 ? " " : "", stream_);
}

void body_printer::print_fields()
{
    const bool labelled = needs_labels();
    const auto vptr = get_vptr_fieldno(type_);
    for (int i = parts_.n_baseclasses; i < type_->nfields(); ++i) {
        const field& member = type_->fields()[i];
        // The virtual table pointer may belong to a base class, where its index counts that
        // class's fields. The holder must therefore be this class before the index is compared, or
        // an unrelated field could be hidden. Comparing main types disregards const and volatile
        // variants.
        if (member.artificial || (vptr && vptr->holder->main_type == type_->main_type && vptr->fieldno == i))
            continue;
        if (labelled)
            print_label(access_of(type_, i));
        begin_member();
        filtered_fputs(field_is_static(member) ? "static " : "", stream_);
        c_print_type(member.type, member.name_or_empty(), stream_, show_ - 1, level_ + 4);
        // A bitsize of zero marks an ordinary field; a three-bit field prints as "int flag : 3;".
        if (!field_is_static(member) && member.bitsize != 0)
            filtered_fprintf(stream_, " : %u", member.bitsize);
        filtered_fputs(";\n", stream_);
    }
}

void body_printer::print_methods()
{
    // Read before the first method, because print_method sets the label itself. The blank line is
    // written only if the fields had labels, and once at most, before the first method that is not
    // artificial.
    bool wants_gap = !last_label_.empty();
    for (int group = 0; group < std::ssize(parts_.fn_fieldlists); ++group) {
        const std::span<const fn_field> overloads = parts_.fn_fieldlists[group].overloads;
        for (int overload = 0; overload < std::ssize(overloads); ++overload) {
            if (overloads[overload].is_artificial)
                continue;
            filtered_fputs(std::exchange(wants_gap, false) ? "\n" : "", stream_);
            // The break leaves just this group of overloads; groups with other names are still
            // printed.
            if (!print_method(group, overload))
                break;
        }
    }
}

bool body_printer::has_return_type(std::string_view name, std::string_view physname) const
{
    // The class's name may be qualified and have template arguments; its constructors' names are bare.
    const std::string_view class_name = remove_qualifiers(text_or_empty(type_tag_or_name(type_)));
    const bool names_class = name == class_name || name == class_name.substr(0, class_name.find('<'));
    return !names_class && !name.starts_with('~') && !is_constructor_name(physname) && !is_destructor_name(physname) &&
           !is_conversion_operator(name);
}

// False when the debug information is too damaged to go on with the other overloads.
bool body_printer::print_method(int group, int overload)
{
    check_quit();
    const fn_field& method = parts_.fn_fieldlists[group].overloads[overload];
    print_label(access_of(method));
    begin_member();
    filtered_fputs(method.is_virtual() ? "virtual " : method.is_static() ? "static " : "", stream_);
    // Without a method type and its return type no signature can be built, so the raw linkage name
    // is shown instead.
    if (!method.type || !method.type->target_type()) {
        filtered_fprintf(stream_, "<undefined type> %s;\n", method.physname.get());
        return false;
    }
    // The return type is printed separately because the demangled name of an ordinary method does
    // not include it.
    if (has_return_type(text_or_empty(parts_.fn_fieldlists[group].name), text_or_empty(method.physname))) {
        type_print(method.type->target_type(), "", stream_, -1);
        filtered_fputs(" ", stream_);
    }
    print_signature(group, overload);
    filtered_fputs(";\n", stream_);
    return true;
}

void body_printer::print_signature(int group, int overload)
{
    const fn_fieldlist& overloads = parts_.fn_fieldlists[group];
    const fn_field& method = overloads.overloads[overload];
    // A stub does not carry its full linkage name, so one is composed from the class and the
    // method's indices.
    const std::string mangled =
        method.is_stub ? mangle_method_name(type_, group, overload) : std::string(text_or_empty(method.physname));

    if (const auto demangled = demangle_name(mangled, full_signature)) {
        // With "ns::A::get(int) const" this leaves "get(int) const". The view points into the
        // demangled string, which lives until the end of the if statement.
        std::string_view signature = remove_qualifiers(*demangled);
        // The old demangler's way of saying what has been printed already.
        if (const std::string_view suffix = " static"; signature.ends_with(suffix))
            signature.remove_suffix(suffix.size());
        filtered_fputs(signature, stream_);
    } else if (method.is_stub) {
        filtered_fprintf(stream_, "<badly mangled name '%s'>", mangled);
    } else {
        cp_type_print_method_args(method.type, text_or_empty(overloads.name), method.is_static(), stream_);
    }
}

void body_printer::print_typedefs()
{
    if (!parts_.typedef_fields.empty() && (!type_->fields().empty() || !parts_.fn_fieldlists.empty()))
        filtered_fputs("\n", stream_);
    for (const typedef_field& entry : parts_.typedef_fields) {
        begin_member();
        filtered_fputs("typedef ", stream_);
        // One typedef layer is removed, since the entry's type may be the typedef being shown: T
        // defined as int prints "typedef int T;" and not "typedef T T;". A further typedef beneath
        // it keeps its name.
        type* target = entry.type->code() == TYPE_CODE_TYPEDEF ? entry.type->target_type() : entry.type;
        c_print_type(target, text_or_empty(entry.name), stream_, show_ - 1, level_ + 4);
        filtered_fputs(";\n", stream_);
    }
}

} // namespace

void c_type_print_class_body(type* aggregate, ui_file& stream, int show, int level)
{
    body_printer(aggregate, stream, show, level).print();
}

// Returns the part after the last "::" outside brackets and quotes, so "A<x::y>::f(b::c)" becomes
// "f(b::c)". A name without such a "::" comes back whole. The result is a view into the argument,
// whose text must outlive it.
std::string_view remove_qualifiers(std::string_view name)
{
    std::size_t start = 0;
    int depth = 0;
    char quote = '\0';
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        // Within quotes, brackets and colons are plain text, as in a template argument '<', until
        // the same quote character returns.
        if (quote) {
            quote = c == quote ? '\0' : quote;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(' || c == '<' || c == '[') {
            ++depth;
        } else if (c == ')' || c == '>' || c == ']') {
            --depth;
        } else if (depth == 0 && name.substr(i).starts_with("::")) {
            start = i + 2;
            // An operator's brackets do not pair up, and the type that it converts to may be qualified.
            if (std::string_view rest = name.substr(start); take_while(rest, is_word_character) == "operator")
                break;
        }
    }
    return name.substr(start);
}

} // namespace kiv

// Methods of lambdas named from the DIE tree.
#include "dwarf/lambda_names.h"

#include "common/stack_guard.h"
#include "dwarf/constants.h"
#include "dwarf/cycle_guard.h"
#include "dwarf/die.h"
#include "dwarf/names.h"
#include "dwarf/per_objfile.h"
#include "dwarf/types.h"
#include "lang/c/c_language.h"
#include "ui/ui_file.h"
#include "utility/ascii.h"
#include "value/type.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <cstring>

namespace kiv {
namespace {

// What a method's DIE says of the class: the constructor's has no name, the destructor's is "~" or names it.
enum class lambda_member { constructor, destructor, call_operator };

std::optional<lambda_member> member_named(const char* name)
{
    if (!name)
        return lambda_member::constructor;
    if (name[0] == '~')
        return lambda_member::destructor;
    if (std::strcmp(name, "operator()") == 0)
        return lambda_member::call_operator;
    return std::nullopt;
}

std::optional<lambda_member> member_of(const die_record* method)
{
    const char* name = die_string(method, DW_AT_name);
    if (!name && !die_flag(method, DW_AT_artificial))
        return std::nullopt;
    return member_named(name);
}

// The DIE that declares the method in its class.
die_record* declaring_die(die_record* die)
{
    for (cycle_guard guard; !guard.revisits(die);)
        if (die_record* origin = die_origin_of(die))
            die = origin;
        else
            break;
    return die;
}

// A generic lambda's call operators are instances of a template, whose parameters the class's name spells as the
// template's ("auto:1"), which the instances' DIEs do not give: such a class is left unnamed.
die_record* call_operator_of(const die_record* closure)
{
    for (die_record* child : closure->children())
        if (child->tag == DW_TAG_subprogram && member_of(child) == lambda_member::call_operator)
            return std::ranges::any_of(child->children(), is_template_parameter_tag, &die_record::tag) ? nullptr
                                                                                                       : child;
    return nullptr;
}

// A lambda's class has no name, and a call operator; it is local to the function whose DIE holds it, perhaps in a
// block of it.
die_record* function_holding(const die_record* closure)
{
    if (closure->tag != DW_TAG_class_type || die_string(closure, DW_AT_name) || !call_operator_of(closure))
        return nullptr;
    die_record* outer = closure->parent;
    while (outer && outer->tag == DW_TAG_lexical_block)
        outer = outer->parent;
    return outer && outer->tag == DW_TAG_subprogram ? outer : nullptr;
}

die_record* referenced_type(const die_record* die)
{
    const attribute* reference = die_own_attribute(die, DW_AT_type);
    return reference ? follow_die_reference(die, *reference) : nullptr;
}

// Prints the parameters of a method of the lambda's class, as its declaration in the class gives them. The reader's
// types keep no rvalue references, which the tree has and a demangled name spells; the class itself is written as
// `closure_name`.
class parameter_printer {
public:
    parameter_printer(const die_record* closure, std::string_view closure_name)
        : closure_(closure), closure_name_(closure_name)
    {}

    void print(const die_record* method, mem_file& stream) const
    {
        stream.write("(");
        bool any = false;
        for (const die_record* child : method->children()) {
            if (child->tag == DW_TAG_unspecified_parameters) {
                stream.write(any ? ", ..." : "...");
                any = true;
            }
            if (child->tag != DW_TAG_formal_parameter || die_flag(child, DW_AT_artificial))
                continue;
            if (std::exchange(any, true))
                stream.write(", ");
            print_parameter(child, stream);
        }
        if (!any)
            stream.write("void");
        stream.write(")");
    }

private:
    void print_parameter(const die_record* parameter, mem_file& stream) const
    {
        die_record* given = referenced_type(parameter);
        if (!given)
            return c_print_type(die_attribute_type(parameter), "", stream, -1, 0);

        std::string_view reference;
        die_record* referred = given;
        if (given->tag == DW_TAG_rvalue_reference_type || given->tag == DW_TAG_reference_type) {
            reference = given->tag == DW_TAG_rvalue_reference_type ? "&&" : "&";
            referred = referenced_type(given);
        }
        if (!referred) // a reference to nothing is the reader's to report
            return c_print_type(die_attribute_type(parameter), "", stream, -1, 0);

        bool is_const = false, is_volatile = false;
        const die_record* base = referred;
        for (cycle_guard guard;
             base && (base->tag == DW_TAG_const_type || base->tag == DW_TAG_volatile_type) && !guard.revisits(base);
             base = referenced_type(base))
            (base->tag == DW_TAG_const_type ? is_const : is_volatile) = true;
        if (base == closure_) {
            stream.write(closure_name_);
            stream.write(is_const ? " const" : "");
            stream.write(is_volatile ? " volatile" : "");
            stream.write(reference);
            return;
        }

        // A parameter's own qualifiers are no part of the function's signature; a referred type's are.
        type* printed = type_of_die(referred);
        if (reference.empty())
            printed = make_cv_type(false, false, printed);
        c_print_type(printed, "", stream, -1, 0);
        stream.write(reference);
    }

    const die_record* closure_;
    std::string_view closure_name_;
};

bool takes_const_object(const die_record* method)
{
    for (const die_record* child : method->children())
        if (child->tag == DW_TAG_formal_parameter)
            if (const die_record* pointer = die_flag(child, DW_AT_artificial) ? referenced_type(child) : nullptr)
                if (const die_record* object = pointer->tag == DW_TAG_pointer_type ? referenced_type(pointer) : nullptr)
                    return object->tag == DW_TAG_const_type;
    return false;
}

std::string_view member_code(lambda_member member)
{
    switch (member) {
    case lambda_member::constructor: return "C";
    case lambda_member::destructor: return "D";
    case lambda_member::call_operator: return "cl";
    }
    return {};
}

} // namespace

std::optional<unsigned> lambda_number_in_linkage_name(std::string_view linkage, std::string_view member)
{
    const bool numbered_member = member == "C" || member == "D";
    const std::string after_closure = std::string("_").append(member);
    for (std::size_t found = linkage.rfind(after_closure); found != std::string_view::npos;
         found = found ? linkage.rfind(after_closure, found - 1) : std::string_view::npos) {
        const std::size_t at = found + 1;
        std::size_t after = at + member.size();
        if (numbered_member && (after >= linkage.size() || !is_digit(linkage[after])))
            continue;
        after += numbered_member ? 1 : 0;
        // The name ends a nested name, or takes template arguments or the tags of an ABI.
        if (after >= linkage.size() || std::string_view("EIB").find(linkage[after]) == std::string_view::npos ||
            linkage[at - 1] != '_')
            continue;
        std::size_t digits = at - 1;
        while (digits > 0 && is_digit(linkage[digits - 1]))
            --digits;
        if (digits == 0 || linkage[digits - 1] != 'E')
            continue;
        const std::string_view number = linkage.substr(digits, at - 1 - digits);
        if (number.empty())
            return 1;
        if (number.size() > 6)
            return std::nullopt;
        unsigned value = 0;
        for (const char digit : number)
            value = value * 10 + static_cast<unsigned>(digit - '0');
        return value + 2;
    }
    return std::nullopt;
}

std::optional<std::string_view> lambda_class_in_linkage_name(std::string_view linkage, std::string_view member)
{
    constexpr std::string_view lead = "$_";
    const bool numbered_member = member == "C" || member == "D";
    for (std::size_t found = linkage.rfind(lead); found != std::string_view::npos;
         found = found ? linkage.rfind(lead, found - 1) : std::string_view::npos) {
        std::size_t end = found + lead.size();
        while (end < linkage.size() && is_digit(linkage[end]))
            ++end;
        const std::string_view name = linkage.substr(found, end - found);
        const std::string length = std::to_string(name.size());
        if (name.size() == lead.size() || found < length.size() ||
            linkage.substr(found - length.size(), length.size()) != length ||
            !linkage.substr(end).starts_with(member))
            continue;
        std::size_t after = end + member.size();
        if (numbered_member && (after >= linkage.size() || !is_digit(linkage[after++])))
            continue;
        // The name ends a nested name, or takes template arguments or the tags of an ABI.
        if (after < linkage.size() && std::string_view("EIB").find(linkage[after]) != std::string_view::npos)
            return name;
    }
    return std::nullopt;
}

bool may_name_lambda_member(const char* name)
{
    return member_named(name).has_value();
}

bool may_name_lambda_method(const char* name, std::string_view linkage)
{
    const std::optional<lambda_member> member = member_named(name);
    return member && (lambda_number_in_linkage_name(linkage, member_code(*member)) ||
                      lambda_class_in_linkage_name(linkage, member_code(*member)));
}

const char* lambda_method_tree_name(die_record* die)
{
    check_host_stack();
    if (die->tag != DW_TAG_subprogram)
        return nullptr;
    die_record* declared = declaring_die(die);
    const std::optional<lambda_member> member = member_of(declared);
    die_record* closure = declared->parent;
    die_record* holder = member && closure ? function_holding(closure) : nullptr;
    const char* linkage = holder ? die_linkage_name(die) : nullptr;
    const std::optional<unsigned> number =
        linkage ? lambda_number_in_linkage_name(linkage, member_code(*member)) : std::nullopt;
    const std::optional<std::string_view> class_name =
        linkage && !number ? lambda_class_in_linkage_name(linkage, member_code(*member)) : std::nullopt;
    if (!number && !class_name)
        return nullptr;
    const char* scope = die_physname(holder);
    if (!scope)
        return nullptr;

    // The class is named by the parameters of its call operator, as its methods' linkage names name it, unless those
    // give it a name of its own.
    mem_file stream;
    if (class_name) {
        stream.write(*class_name);
    } else {
        stream.write("{lambda");
        parameter_printer(closure, "").print(call_operator_of(closure), stream);
        stream.write("#" + std::to_string(*number) + "}");
    }
    const std::string closure_name = stream.take();

    stream.write(scope);
    stream.write("::");
    stream.write(closure_name);
    stream.write("::");
    switch (*member) {
    case lambda_member::constructor: stream.write(closure_name); break;
    case lambda_member::destructor: stream.write("~" + closure_name); break;
    case lambda_member::call_operator: stream.write("operator()"); break;
    }
    parameter_printer(closure, closure_name).print(declared, stream);
    if (takes_const_object(declared))
        stream.write(" const");
    dwarf2_per_objfile& dwarf = die->unit->dwarf;
    return dwarf.qualified_names.canonical(stream.text(), dwarf.pool());
}

} // namespace kiv

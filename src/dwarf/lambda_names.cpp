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
#include "utility/text.h"
#include "value/type.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <cstring>

namespace kiv {
namespace {

// What a method's DIE says of the class: the constructor's has no name, the destructor's is "~" or names it.
enum class lambda_member { constructor, destructor, call_operator };

// A generic lambda's call operators are instances of a template, named with its arguments: "operator()<int>".
std::optional<lambda_member> member_named(const char* name)
{
    if (!name)
        return lambda_member::constructor;
    if (name[0] == '~')
        return lambda_member::destructor;
    if (name[0] == 'o' && std::strncmp(name, "operator()", 10) == 0 && (name[10] == '\0' || name[10] == '<'))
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

// The declaration of the call operator, or of one instance of it for a generic lambda.
die_record* call_operator_of(const die_record* closure)
{
    for (die_record* child : closure->children())
        if (child->tag == DW_TAG_subprogram && member_of(child) == lambda_member::call_operator)
            return child;
    return nullptr;
}

bool is_instance_parameter_tag(std::uint32_t tag)
{
    return is_template_parameter_tag(tag) || tag == DW_TAG_GNU_template_parameter_pack;
}

bool is_generic(const die_record* call_operator)
{
    return std::ranges::any_of(call_operator->children(), is_instance_parameter_tag, &die_record::tag);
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

private:
    const die_record* closure_;
    std::string_view closure_name_;
};

// The name grammar reads no "auto:1", so a generic lambda's class is spelt with an identifier that no program may
// declare in its place until the rest of the name has been spelt canonically.
constexpr std::string_view generic_placeholder = "__auto_", generic_spelling = "auto:";

std::string replaced(std::string_view text, std::string_view from, std::string_view to)
{
    std::string result;
    for (std::size_t at = 0;;) {
        const std::size_t found = text.find(from, at);
        result.append(text.substr(at, found - at));
        if (found == std::string_view::npos)
            return result;
        result.append(to);
        at = found + from.size();
    }
}

// A generic lambda's class is named by its parameters as the template of its call operator has them, each `auto`
// numbered in order: "{lambda(auto:1 const&, int, (auto:2)...)#1}". An instance's DIEs give the types that the `auto`s
// stand for, as template parameters named after the parameters ("k:auto", or "auto:1" for one without a name), and
// each parameter's type made of them; a pack's elements are each a parameter of the pack's name.
class generic_signature {
public:
    // None where the instance is none that the class's name can be read from: its template parameters are not all
    // those of its parameters.
    static std::optional<std::string> of(const die_record* instance, const die_record* declared,
                                         const die_record* closure)
    {
        generic_signature signature;
        const bool own = std::ranges::any_of(instance->children(), is_instance_parameter_tag, &die_record::tag);
        for (const die_record* child : (own ? instance : declared)->children()) {
            if (child->tag == DW_TAG_GNU_formal_parameter_pack || child->tag == DW_TAG_template_value_param)
                return std::nullopt;
            if (child->tag != DW_TAG_template_type_param && child->tag != DW_TAG_GNU_template_parameter_pack)
                continue;
            std::string_view name = text_or_empty(die_string(child, DW_AT_name));
            if (name.ends_with(auto_suffix))
                name.remove_suffix(auto_suffix.size());
            else if (name.starts_with(generic_spelling))
                name = {};
            else
                return std::nullopt;
            const bool pack = child->tag == DW_TAG_GNU_template_parameter_pack;
            const die_record* type = pack ? first_element_type(child) : referenced_type(child);
            signature.generics_.push_back({.parameter = name, .type = type, .pack = pack});
        }
        return signature.spell(instance, closure);
    }

private:
    static constexpr std::string_view auto_suffix = ":auto";
    static constexpr int deepest_type = 16;

    struct generic {
        std::string_view parameter;
        const die_record* type; // of a pack, its first element's; null for an empty one
        bool pack = false;
        bool taken = false;
    };

    static const die_record* first_element_type(const die_record* pack)
    {
        for (const die_record* element : pack->children())
            if (element->tag == DW_TAG_template_type_param)
                return referenced_type(element);
        return nullptr;
    }

    std::optional<std::string> spell(const die_record* instance, const die_record* closure)
    {
        mem_file stream;
        stream.write("(");
        bool any = false;
        const generic* last_pack = nullptr; // whose further elements are the pack again
        for (const die_record* child : instance->children()) {
            if (child->tag == DW_TAG_unspecified_parameters) {
                stream.write(any ? ", ..." : "...");
                any = true;
            }
            if (child->tag != DW_TAG_formal_parameter || die_flag(child, DW_AT_artificial))
                continue;
            const auto named = named_generic(child);
            if (last_pack && named != generics_.end() && &*named == last_pack)
                continue;
            last_pack = nullptr;
            if (std::exchange(any, true))
                stream.write(", ");
            if (const std::optional<std::string> spelt = spell_generic_parameter(child, named)) {
                stream.write(*spelt);
                if (named != generics_.end() && named->pack)
                    last_pack = &*named;
            } else if (named != generics_.end()) {
                return std::nullopt; // a generic parameter of a shape that no `auto` spells here
            } else {
                parameter_printer(closure, "").print_parameter(child, stream);
            }
        }
        // A pack that the call gave nothing to ends the parameters; another instance, if any, shows what its elements
        // are made of.
        if (!generics_.empty() && generics_.back().pack && !generics_.back().taken) {
            const unsigned number = static_cast<unsigned>(generics_.size());
            stream.write(any ? ", " : "");
            stream.write(pack_spelling(element_in_other_instance(closure, number)
                                           .value_or(std::string(generic_placeholder) + std::to_string(number))));
            generics_.back().taken = any = true;
        }
        if (!any)
            stream.write("void");
        stream.write(")");
        if (std::ranges::any_of(generics_, [](const generic& each) { return !each.taken; }))
            return std::nullopt;
        return stream.take();
    }

    // The element of the pack that ends the parameters as an instance of the call operator that gives it elements
    // has it: its last parameters are the pack's.
    static std::optional<std::string> element_in_other_instance(const die_record* closure, unsigned number)
    {
        for (const die_record* method : closure->children()) {
            if (method->tag != DW_TAG_subprogram || member_of(method) != lambda_member::call_operator)
                continue;
            const die_record* pack = nullptr;
            for (const die_record* child : method->children())
                if (child->tag == DW_TAG_GNU_template_parameter_pack)
                    pack = child;
            const die_record* element = pack ? first_element_type(pack) : nullptr;
            if (!element)
                continue;
            std::size_t elements = 0;
            for (const die_record* each : pack->children())
                elements += each->tag == DW_TAG_template_type_param ? 1 : 0;
            std::vector<const die_record*> parameters;
            for (const die_record* child : method->children())
                if (child->tag == DW_TAG_formal_parameter && !die_flag(child, DW_AT_artificial))
                    parameters.push_back(child);
            if (parameters.size() >= elements)
                return spell_type(referenced_type(parameters[parameters.size() - elements]), element, number, 0);
        }
        return std::nullopt;
    }

    static std::string pack_spelling(std::string_view element)
    {
        return std::string("(").append(element).append(")...");
    }

    std::vector<generic>::iterator named_generic(const die_record* parameter)
    {
        const std::string_view name = text_or_empty(die_string(parameter, DW_AT_name));
        return name.empty() ? generics_.end() : std::ranges::find(generics_, name, &generic::parameter);
    }

    // The parameter's template parameter is the one named after it, or else the first left whose type it is made of.
    std::optional<std::string> spell_generic_parameter(const die_record* parameter, std::vector<generic>::iterator named)
    {
        const die_record* type = referenced_type(parameter);
        if (named != generics_.end())
            return named->taken ? std::nullopt : take(*named, type);
        for (generic& each : generics_)
            if (!each.taken && !each.pack)
                if (std::optional<std::string> spelt = take(each, type))
                    return spelt;
        return std::nullopt;
    }

    std::optional<std::string> take(generic& each, const die_record* type)
    {
        const unsigned number = static_cast<unsigned>(&each - generics_.data()) + 1;
        std::optional<std::string> spelt = spell_type(type, each.type, number, 0);
        each.taken = spelt.has_value();
        if (spelt && each.pack)
            return pack_spelling(*spelt);
        return spelt;
    }

    // The type written with "auto:N" for `generic`, as the demangler writes a type: "auto:1 const&".
    static std::optional<std::string> spell_type(const die_record* type, const die_record* generic, unsigned number,
                                                 int depth)
    {
        if (type && type == generic) {
            std::string spelt = std::string(generic_placeholder) + std::to_string(number);
            // Only a forwarding reference deduces a reference, which collapses with it.
            if (type->tag == DW_TAG_reference_type || type->tag == DW_TAG_rvalue_reference_type)
                spelt += "&&";
            return spelt;
        }
        if (!type || depth == deepest_type)
            return std::nullopt;
        std::string_view added;
        switch (type->tag) {
        case DW_TAG_const_type: added = " const"; break;
        case DW_TAG_volatile_type: added = " volatile"; break;
        case DW_TAG_pointer_type: added = "*"; break;
        case DW_TAG_reference_type: added = "&"; break;
        case DW_TAG_rvalue_reference_type: added = "&&"; break;
        default: return std::nullopt;
        }
        std::optional<std::string> spelt = spell_type(referenced_type(type), generic, number, depth + 1);
        if (spelt)
            spelt->append(added);
        return spelt;
    }

    std::vector<generic> generics_;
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
    bool generic = false;
    if (class_name) {
        stream.write(*class_name);
    } else {
        // Of a generic lambda, the method's own DIE, with the names of its parameters, is an instance that tells
        // which are generic; its constructors tell nothing of that.
        die_record* call_operator = call_operator_of(closure);
        generic = is_generic(call_operator);
        stream.write("{lambda");
        if (!generic) {
            parameter_printer(closure, "").print(call_operator, stream);
        } else if (const std::optional<std::string> signature = *member == lambda_member::call_operator
                                                                    ? generic_signature::of(die, declared, closure)
                                                                    : std::nullopt) {
            stream.write(*signature);
        } else {
            return nullptr;
        }
        stream.write("#" + std::to_string(*number) + "}");
    }
    const std::string closure_name = stream.take();

    // The lambda of a generic lambda has its class in its scope.
    if (std::string_view(scope).find(generic_spelling) != std::string_view::npos) {
        generic = true;
        stream.write(replaced(scope, generic_spelling, generic_placeholder));
    } else {
        stream.write(scope);
    }
    stream.write("::");
    stream.write(closure_name);
    stream.write("::");
    switch (*member) {
    case lambda_member::constructor: stream.write(closure_name); break;
    case lambda_member::destructor: stream.write("~" + closure_name); break;
    case lambda_member::call_operator: stream.write(die_string(declared, DW_AT_name)); break; // with its arguments
    }
    parameter_printer(closure, closure_name).print(declared, stream);
    if (takes_const_object(declared))
        stream.write(" const");
    dwarf2_per_objfile& dwarf = die->unit->dwarf;
    const char* canonical = dwarf.qualified_names.canonical(stream.text(), dwarf.pool());
    if (!generic)
        return canonical;
    return dwarf.qualified_names.keep(replaced(canonical, generic_placeholder, generic_spelling), dwarf.pool());
}

} // namespace kiv

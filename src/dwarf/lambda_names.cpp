// Methods of lambdas named from the DIE tree.
#include "dwarf/lambda_names.h"

#include "common/scope_guard.h"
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
#include <span>
#include <string>
#include <vector>

namespace kiv {
namespace {

// What a method's DIE says of the class: the constructor's has no name, the destructor's is "~" or names it.
enum class lambda_member { constructor, destructor, call_operator };

// "operator()", or an instance of a generic lambda's call operator template, "operator()<int>".
bool names_call_operator(const char* name)
{
    constexpr std::string_view call = "operator()";
    return std::strncmp(name, call.data(), call.size()) == 0 && (name[call.size()] == '\0' || name[call.size()] == '<');
}

std::optional<lambda_member> member_named(const char* name)
{
    if (!name)
        return lambda_member::constructor;
    if (name[0] == '~')
        return lambda_member::destructor;
    if (names_call_operator(name))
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

// A generic lambda's call operators are instances of a template: this is the first of them.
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

// A pack of parameters makes an instance too.
bool is_template_instance(const die_record* method)
{
    return std::ranges::any_of(method->children(), is_instance_parameter_tag, &die_record::tag);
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

    // False where a parameter's type cannot be spelt: the tree is damaged, and the name is none that it can give.
    [[nodiscard]] bool print(const die_record* method, mem_file& stream) const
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
            if (!print_parameter(child, stream))
                return false;
        }
        if (!any)
            stream.write("void");
        stream.write(")");
        return true;
    }

    [[nodiscard]] bool print_parameter(const die_record* parameter, mem_file& stream) const
    {
        die_record* given = referenced_type(parameter);
        if (!given) {
            c_print_type(die_attribute_type(parameter), "", stream, -1, 0);
            return true;
        }

        std::string_view reference;
        die_record* referred = given;
        if (given->tag == DW_TAG_rvalue_reference_type || given->tag == DW_TAG_reference_type) {
            reference = given->tag == DW_TAG_rvalue_reference_type ? "&&" : "&";
            referred = referenced_type(given);
        }
        if (!referred) { // a reference to nothing is the reader's to report
            c_print_type(die_attribute_type(parameter), "", stream, -1, 0);
            return true;
        }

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
            return true;
        }

        // A parameter's own qualifiers are no part of the function's signature; a referred type's are. What the
        // parameter refers to may be no type at all, which reading it has complained of.
        type* printed = type_of_die(referred);
        if (!printed)
            return false;
        if (reference.empty())
            printed = make_cv_type(false, false, printed);
        c_print_type(printed, "", stream, -1, 0);
        stream.write(reference);
        return true;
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
            } else if (!parameter_printer(closure, "").print_parameter(child, stream)) {
                return std::nullopt;
            }
        }
        // A pack that the call gave nothing to ends the parameters; another instance, if any, shows what its elements
        // are made of.
        if (!generics_.empty() && generics_.back().pack && !generics_.back().taken) {
            const unsigned number = static_cast<unsigned>(generics_.size());
            stream.write(any ? ", " : "");
            stream.write(pack_spelling(element_in_other_instance(closure, number)
                                           .value_or(std::string(generic_spelling) + std::to_string(number))));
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
            std::string spelt = std::string(generic_spelling) + std::to_string(number);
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

using lambda_class_table = dwarf_loaded_unit::lambda_class_table;

bool is_unnamed_class(const die_record* die)
{
    return die && die->tag == DW_TAG_class_type && !die_string(die, DW_AT_name);
}

// A definition of a method of a lambda's class has the linkage name that its declaration lacks, and the class is local
// to a function, whose local names a linkage name begins "_ZZ": most definitions are of neither kind.
bool may_be_lambda_method(const die_record* definition)
{
    const attribute* linkage = die_own_attribute(definition, DW_AT_linkage_name);
    if (!linkage)
        linkage = die_own_attribute(definition, DW_AT_MIPS_linkage_name);
    const char* text = linkage ? linkage->string() : nullptr;
    return text && std::strncmp(text, "_ZZ", 3) == 0;
}

// A method defined outside its class is defined at the top of the unit, or in a namespace there.
void add_method_definitions(const die_record* scope, std::vector<method_definition>& found)
{
    check_host_stack();
    for (const die_record* die : scope->children()) {
        if (die->tag == DW_TAG_namespace) {
            add_method_definitions(die, found);
            continue;
        }
        const attribute* specification =
            die->tag == DW_TAG_subprogram ? die_own_attribute(die, DW_AT_specification) : nullptr;
        if (specification && specification->is_reference() && may_be_lambda_method(die))
            found.push_back({.definition = die->offset, .declaration = specification->referenced_offset()});
    }
}

// A declaration that is not there is damage for the reader to report when it reads the function.
void add_definition(lambda_class_table& table, die_record* declared, die_record* definition)
{
    if (declared && definition && is_unnamed_class(declared->parent))
        table.definitions[declared->parent].push_back(definition);
}

// The methods of a lambda's class are declared in it without linkage names, and defined at the top of the unit with
// them: one pass over the unit finds them all, once a name has asked for one. A unit that holds only some of its DIEs
// reads those of the definitions of a class's methods when the class is first asked for, from the definitions that
// were found where the whole tree was read; without them its classes stay unnamed.
lambda_class_table* lambda_classes_of(dwarf_loaded_unit& unit)
{
    if (unit.lambda_classes)
        return unit.lambda_classes.get();
    if (unit.more_dies && !unit.method_definitions) {
        unit.lambda_classes_wanted = true;
        return nullptr;
    }
    auto table = std::make_unique<lambda_class_table>();
    if (unit.more_dies) {
        table->unresolved = *unit.method_definitions;
    } else if (!unit.dies.empty()) {
        for (const method_definition& found : lambda_method_definitions(unit.dies.front()))
            add_definition(*table, unit.find_loaded_die(found.declaration), unit.find_loaded_die(found.definition));
    }
    return (unit.lambda_classes = std::move(table)).get();
}

// The definitions of the methods of a lambda's class, in order of offset, or null for none. The class's own DIEs are
// all there: a DIE is read with all that is below it.
const std::vector<die_record*>* definitions_of(lambda_class_table& table, const die_record* closure)
{
    if (!table.unresolved.empty() && is_unnamed_class(closure) && !table.definitions.contains(closure)) {
        std::vector<dwarf_offset> methods;
        for (const die_record* child : closure->children())
            methods.push_back(child->offset);
        std::ranges::sort(methods);
        table.definitions[closure]; // none, unless one is found
        for (const method_definition& found : table.unresolved)
            if (std::ranges::binary_search(methods, found.declaration))
                add_definition(table, closure->unit->find_die(found.declaration),
                               closure->unit->find_die(found.definition));
    }
    const auto found = table.definitions.find(closure);
    return found == table.definitions.end() ? nullptr : &found->second;
}

// The parameters of a generic lambda's class, those of its call operator template: an instance's DIE has a template
// parameter named after each parameter that was declared "auto", "step:auto", whose names only a definition gives.
// None where they cannot be told, as for a template that has parameters of its own.
std::optional<std::string> template_parameters_of(const die_record* closure)
{
    lambda_class_table* table = lambda_classes_of(*closure->unit);
    const std::vector<die_record*>* definitions = table ? definitions_of(*table, closure) : nullptr;
    if (!definitions)
        return std::nullopt;
    for (die_record* definition : *definitions) {
        const die_record* call_operator = declaring_die(definition);
        if (member_of(call_operator) != lambda_member::call_operator || !is_template_instance(call_operator))
            continue;
        if (std::optional<std::string> signature = generic_signature::of(definition, call_operator, closure))
            return signature;
    }
    return std::nullopt;
}

// The canonical spelling of a name that may hold the class of a generic lambda, whose "auto:1" the name grammar does
// not read: an identifier that no program may declare stands in its place while the rest is spelt.
const char* canonical_lambda_name(std::string_view text, dwarf2_per_objfile& dwarf)
{
    if (text.find(generic_spelling) == std::string_view::npos)
        return dwarf.qualified_names.canonical(text, dwarf.pool());
    const char* canonical =
        dwarf.qualified_names.canonical(replaced(text, generic_spelling, generic_placeholder), dwarf.pool());
    return dwarf.qualified_names.keep(replaced(canonical, generic_placeholder, generic_spelling), dwarf.pool());
}

// The class's own name, "{lambda(int&&)#1}" or "$_0", as the linkage name of its method `member` tells it.
std::optional<std::string> closure_name(const die_record* closure, std::string_view linkage, lambda_member member)
{
    const std::optional<unsigned> number = lambda_number_in_linkage_name(linkage, member_code(member));
    if (!number) {
        const std::optional<std::string_view> class_name = lambda_class_in_linkage_name(linkage, member_code(member));
        return class_name ? std::optional<std::string>(*class_name) : std::nullopt;
    }
    // The class is named by the parameters of its call operator, as its methods' linkage names name it: an empty list
    // is empty there.
    const die_record* call_operator = call_operator_of(closure);
    std::optional<std::string> generic;
    if (is_template_instance(call_operator) && !(generic = template_parameters_of(closure)))
        return std::nullopt;
    mem_file parameters;
    if (!generic && !parameter_printer(closure, "").print(call_operator, parameters))
        return std::nullopt;
    const std::string_view printed = generic ? std::string_view(*generic) : parameters.text();
    return std::string("{lambda")
        .append(printed == "(void)" ? "()" : printed)
        .append("#" + std::to_string(*number) + "}");
}

} // namespace

std::vector<method_definition> lambda_method_definitions(const die_record* top)
{
    std::vector<method_definition> found;
    add_method_definitions(top, found);
    return found;
}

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
    const std::optional<std::string> own = linkage ? closure_name(closure, linkage, *member) : std::nullopt;
    if (!own)
        return nullptr;
    const char* scope = die_physname(holder);
    if (!scope)
        return nullptr;
    const std::string& closure_name = *own;

    mem_file stream;
    stream.write(scope);
    stream.write("::");
    stream.write(closure_name);
    stream.write("::");
    switch (*member) {
    case lambda_member::constructor: stream.write(closure_name); break;
    case lambda_member::destructor: stream.write("~" + closure_name); break;
    case lambda_member::call_operator: // or an instance of a generic lambda's, "operator()<int>"
        stream.write(is_template_instance(declared) ? text_or_empty(die_name(declared)) : "operator()");
        break;
    }
    if (!parameter_printer(closure, closure_name).print(declared, stream))
        return nullptr;
    if (takes_const_object(declared))
        stream.write(" const");
    return canonical_lambda_name(stream.text(), die->unit->dwarf);
}


namespace {

// Bounds the walk through the types of template arguments, which a damaged tree could make endless.
constexpr int deepest_argument = 8;

// The unnamed classes that a name's template arguments may spell by their places, "(lambda at f.cpp:3:9)": those among
// the arguments of the DIE and of the classes around it, and within the types of those arguments.
class argument_classes {
public:
    // The DIE's own, and those of the classes and functions around it, where a template argument may stand: the
    // outermost first, as a qualified name spells them.
    void add_arguments_of(die_record* holder, int depth = 0)
    {
        std::vector<die_record*> scopes;
        cycle_guard guard;
        for (die_record* scope = holder; scope && (is_structure_tag(scope->tag) || scope->tag == DW_TAG_subprogram) &&
                                         scopes.size() < deepest_argument && !guard.revisits(scope);
             scope = declaring_die(scope)->parent)
            scopes.push_back(scope);
        for (auto scope = scopes.rbegin(); scope != scopes.rend(); ++scope) {
            die_record* declared = declaring_die(*scope);
            // The parameters' types of the function named are printed in its name too, in whatever scope.
            if (depth == 0 && *scope == holder)
                for (const die_record* child : declared->children())
                    if (child->tag == DW_TAG_formal_parameter)
                        add_type(referenced_type(child), depth);
            if (!spells_place(declared) && !(depth == 0 && *scope == holder))
                continue;
            for (const die_record* child : declared->children())
                add_parameter(child, depth);
            if (declared != *scope)
                for (const die_record* child : (*scope)->children())
                    add_parameter(child, depth);
        }
    }

    std::span<const die_record* const> found() const { return found_; }

private:
    // The arguments of a template's instance whose name spells no place hold no class spelt by its place.
    static bool spells_place(const die_record* instance)
    {
        const char* name = die_string(instance, DW_AT_name);
        return name && std::string_view(name).find("(lambda at ") != std::string_view::npos;
    }

    void add_parameter(const die_record* parameter, int depth)
    {
        if (parameter->tag == DW_TAG_GNU_template_parameter_pack)
            for (const die_record* packed : parameter->children())
                add_parameter(packed, depth);
        else if (parameter->tag == DW_TAG_template_type_param || parameter->tag == DW_TAG_template_value_param)
            add_type(referenced_type(parameter), depth);
    }

    void add_type(const die_record* given, int depth)
    {
        if (depth > deepest_argument)
            return;
        for (int step = 0; given && step < deepest_argument; ++step) {
            switch (given->tag) {
            case DW_TAG_pointer_type:
            case DW_TAG_reference_type:
            case DW_TAG_rvalue_reference_type:
            case DW_TAG_const_type:
            case DW_TAG_volatile_type:
            case DW_TAG_restrict_type:
            case DW_TAG_typedef:
            case DW_TAG_array_type:
            case DW_TAG_ptr_to_member_type: given = referenced_type(given); continue;
            case DW_TAG_subroutine_type:
                for (const die_record* child : given->children())
                    if (child->tag == DW_TAG_formal_parameter)
                        add_type(referenced_type(child), depth + 1);
                given = referenced_type(given);
                continue;
            default: break;
            }
            break;
        }
        if (!given || !is_structure_tag(given->tag))
            return;
        if (is_unnamed_class(given))
            found_.push_back(given);
        else
            add_arguments_of(const_cast<die_record*>(given), depth + 1);
    }

    std::vector<const die_record*> found_;
};

// The line of a place that a compiler spells "(lambda at FILE:LINE:COLUMN)": the text from "(" to ")".
std::optional<unsigned> line_of_place(std::string_view place)
{
    const std::size_t last = place.rfind(':');
    const std::size_t before = last == std::string_view::npos || last == 0 ? last : place.rfind(':', last - 1);
    if (before == std::string_view::npos)
        return std::nullopt;
    const std::string_view digits = place.substr(before + 1, last - before - 1);
    if (digits.empty() || digits.size() > 9 || !std::ranges::all_of(digits, is_digit))
        return std::nullopt;
    unsigned line = 0;
    for (const char digit : digits)
        line = line * 10 + static_cast<unsigned>(digit - '0');
    return line;
}

// Which lambda's class each place of the text stands for. The DIEs give a class the line of its place, and no column:
// where several lambdas stand on one line, the places of the text and the classes of that line are paired in the
// order in which the name spells them, when they are as many.
class places_of_classes {
public:
    places_of_classes(std::string_view text, std::span<const die_record* const> candidates)
    {
        for (std::size_t at = text.find(lead); at != std::string_view::npos; at = text.find(lead, at + 1)) {
            const std::size_t end = text.find(')', at);
            if (end == std::string_view::npos)
                break;
            const std::string_view place = text.substr(at, end + 1 - at);
            if (std::ranges::find(places_, place, &pairing::place) == places_.end())
                places_.push_back({place, line_of_place(place)});
        }
        for (pairing& each : places_) {
            if (!each.line)
                continue;
            std::vector<std::string_view> places_there;
            for (const pairing& other : places_)
                if (other.line == each.line)
                    places_there.push_back(other.place);
            std::vector<const die_record*> classes_there;
            for (const die_record* candidate : candidates)
                if (die_number(candidate, DW_AT_decl_line) == *each.line &&
                    std::ranges::find(classes_there, candidate) == classes_there.end())
                    classes_there.push_back(candidate);
            if (classes_there.size() == places_there.size())
                each.closure = classes_there[static_cast<std::size_t>(
                    std::ranges::find(places_there, each.place) - places_there.begin())];
        }
    }

    die_record* class_at(std::string_view place) const
    {
        const auto found = std::ranges::find(places_, place, &pairing::place);
        return found == places_.end() ? nullptr : const_cast<die_record*>(found->closure);
    }

    static constexpr std::string_view lead = "(lambda at ";

private:
    struct pairing {
        std::string_view place;
        std::optional<unsigned> line;
        const die_record* closure = nullptr;
    };
    std::vector<pairing> places_;
};

// The unnamed classes that the type printer spells "class {...}" in a parameter list, in its order; a null entry for
// an unnamed type of another kind. Named types print by their names, with nothing unnamed in them.
void add_printed_unnamed(const die_record* given, std::vector<const die_record*>& printed, int depth)
{
    for (int step = 0; given && depth <= deepest_argument && step < deepest_argument; ++step) {
        if (die_string(given, DW_AT_name))
            return;
        switch (given->tag) {
        case DW_TAG_pointer_type:
        case DW_TAG_reference_type:
        case DW_TAG_rvalue_reference_type:
        case DW_TAG_const_type:
        case DW_TAG_volatile_type:
        case DW_TAG_restrict_type:
        case DW_TAG_array_type:
        case DW_TAG_ptr_to_member_type: given = referenced_type(given); continue;
        case DW_TAG_subroutine_type:
            add_printed_unnamed(referenced_type(given), printed, depth + 1);
            for (const die_record* child : given->children())
                if (child->tag == DW_TAG_formal_parameter)
                    add_printed_unnamed(referenced_type(child), printed, depth + 1);
            return;
        default:
            if (is_structure_tag(given->tag) || given->tag == DW_TAG_enumeration_type)
                printed.push_back(is_unnamed_class(given) ? given : nullptr);
            return;
        }
    }
}

// The names of lambdas' classes are long, and the names that hold them many: a name is spelt canonically with a short
// word standing in for each class, which many names share, and the class's own canonical name is put in its place
// afterwards.
class stand_ins {
public:
    std::string_view add(const char* name)
    {
        auto known = std::ranges::find(names_, name);
        if (known == names_.end())
            known = names_.insert(names_.end(), name);
        words_.push_back(word(static_cast<std::size_t>(known - names_.begin())));
        return words_.back();
    }

    bool empty() const { return names_.empty(); }

    // The text with each stand-in replaced by its class's name.
    std::string put_back(std::string_view text) const
    {
        std::string named;
        for (std::size_t at = 0; at < text.size();) {
            const std::size_t found = text.find(lead, at);
            const std::size_t end = found == std::string_view::npos ? found : text.find('_', found + lead.size());
            if (end == std::string_view::npos) {
                named.append(text.substr(at));
                break;
            }
            named.append(text.substr(at, found - at));
            const std::string_view digits = text.substr(found + lead.size(), end - found - lead.size());
            std::size_t index = 0;
            for (const char digit : digits)
                index = index * 10 + static_cast<std::size_t>(digit - '0');
            named.append(index < names_.size() && !digits.empty() ? std::string_view(names_[index])
                                                                   : text.substr(found, end + 1 - found));
            at = end + 1;
        }
        return named;
    }

    // Whether the text has a word that a stand-in would be, which cannot then stand in.
    static bool clashes(std::string_view text) { return text.find(lead) != std::string_view::npos; }

private:
    static constexpr std::string_view lead = "__closure_";

    static std::string word(std::size_t index) { return std::string(lead) + std::to_string(index) + "_"; }

    std::vector<const char*> names_;
    std::vector<std::string> words_;
};

// Replaces each "(lambda at FILE:LINE:COLUMN)" of the text by a stand-in for the name of the class that it stands for.
// False where nothing was replaced.
bool name_places(std::string& text, std::span<const die_record* const> candidates, stand_ins& names)
{
    const std::string given = text;
    const places_of_classes places(given, candidates);
    text.clear();
    bool replaced = false;
    std::size_t copied = 0;
    for (std::size_t at = given.find(places.lead); at != std::string::npos; at = given.find(places.lead, at + 1)) {
        const std::size_t end = given.find(')', at);
        if (end == std::string::npos)
            break;
        die_record* closure = places.class_at(std::string_view(given).substr(at, end + 1 - at));
        if (const char* name = closure ? lambda_class_tree_name(closure) : nullptr) {
            text.append(given, copied, at - copied).append(names.add(name));
            copied = end + 1;
            replaced = true;
        }
    }
    text.append(given, copied);
    return replaced;
}

// Replaces the "class {...}" of each lambda's class among the parameters by a stand-in for its name, where the text
// holds as many unnamed types as the parameters do.
bool name_unnamed_parameters(std::string& text, const die_record* function, stand_ins& names)
{
    constexpr std::string_view unnamed = "{...}";
    if (text.find(unnamed) == std::string::npos)
        return false;
    std::vector<const die_record*> printed;
    for (const die_record* child : function->children())
        if (child->tag == DW_TAG_formal_parameter && !die_flag(child, DW_AT_artificial))
            add_printed_unnamed(referenced_type(child), printed, 0);
    std::vector<std::size_t> places;
    for (std::size_t at = text.find(unnamed); at != std::string::npos; at = text.find(unnamed, at + 1))
        places.push_back(at);
    if (places.size() != printed.size())
        return false;

    bool replaced = false;
    constexpr std::string_view keyword = "class ";
    for (std::size_t index = places.size(); index-- > 0;) { // from the end, so that the places before stay
        const std::size_t at = places[index];
        const char* name = printed[index] ? lambda_class_tree_name(const_cast<die_record*>(printed[index])) : nullptr;
        if (!name || at < keyword.size() || std::string_view(text).substr(at - keyword.size(), keyword.size()) != keyword)
            continue;
        text.replace(at - keyword.size(), keyword.size() + unnamed.size(), names.add(name));
        replaced = true;
    }
    return replaced;
}

// How many lambdas' classes are being named: each names the function that holds it, whose name may have lambdas too.
int classes_being_named = 0;
constexpr int deepest_naming = 16;

} // namespace

const char* lambda_class_tree_name(die_record* closure)
{
    check_host_stack();
    die_record* holder = function_holding(closure);
    lambda_class_table* table = holder ? lambda_classes_of(*closure->unit) : nullptr;
    if (!table || classes_being_named >= deepest_naming)
        return nullptr;
    // A class that is being named while its name is made has none: a damaged tree may lead back to it.
    if (const auto known = table->names.find(closure); known != table->names.end())
        return known->second;
    table->names.emplace(closure, nullptr);

    const char* name = nullptr;
    if (const std::vector<die_record*>* definitions = definitions_of(*table, closure)) {
        const scoped_restore naming(classes_being_named, classes_being_named + 1);
        for (die_record* definition : *definitions) {
            const std::optional<lambda_member> member = member_of(declaring_die(definition));
            const char* linkage = member ? die_linkage_name(definition) : nullptr;
            const std::optional<std::string> own = linkage ? closure_name(closure, linkage, *member) : std::nullopt;
            if (!own)
                continue;
            if (const char* scope = die_physname(holder)) {
                name = canonical_lambda_name(std::string(scope) + "::" + *own, closure->unit->dwarf);
            }
            break;
        }
    }
    table->names[closure] = name;
    return name;
}

namespace {

bool may_name_lambda_arguments(std::string_view tree_name)
{
    return tree_name.find(places_of_classes::lead) != std::string_view::npos ||
           tree_name.find("{...}") != std::string_view::npos;
}

} // namespace

const char* name_lambda_arguments(die_record* function, const char* tree_name)
{
    if (!may_name_lambda_arguments(tree_name))
        return tree_name;
    const std::string_view given(tree_name);
    if (stand_ins::clashes(given))
        return tree_name;
    check_host_stack();
    std::string text(given);
    stand_ins names;
    bool named_places = false;
    if (given.find(places_of_classes::lead) != std::string_view::npos) {
        argument_classes candidates;
        candidates.add_arguments_of(function);
        named_places = name_places(text, candidates.found(), names);
    }
    const bool named_parameters = name_unnamed_parameters(text, function, names);
    if (!named_places && !named_parameters)
        return tree_name;
    dwarf2_per_objfile& dwarf = function->unit->dwarf;
    const std::string named = names.put_back(canonical_lambda_name(text, dwarf));
    return dwarf.qualified_names.keep(named, dwarf.pool());
}

} // namespace kiv

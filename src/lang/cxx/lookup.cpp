// How a C++ name is found once the local blocks have failed: in the enclosing namespaces from the innermost outward,
// through using directives, and among template parameters.
#include "lang/cxx/lookup.h"

#include "common/errors.h"
#include "common/scope_guard.h"
#include "common/stack_guard.h"
#include "frame/frame.h"
#include "lang/cxx/argument_spellings.h"
#include "lang/cxx/names.h"
#include "lang/language.h"
#include "symtab/block.h"
#include "symtab/builder.h"
#include "symtab/lazy_symbols.h"
#include "symtab/lookup.h"
#include "symtab/objfile.h"
#include "utility/ascii.h"
#include "utility/text.h"
#include "value/members.h"
#include "value/type_lookup.h"

#include <algorithm>

namespace kiv {
namespace {

// "A::B" for "A::B::c"; empty for a name of one component.
std::string_view enclosing_scope(std::string_view name)
{
    return name.substr(0, cp_entire_prefix_len(name));
}

// Whether one of the scope's own components is an anonymous namespace; one that a template argument names leaves
// the scope where it is.
bool is_anonymous(std::string_view scope)
{
    while (!scope.empty()) {
        const std::size_t length = cp_find_first_component(scope);
        if (scope.substr(0, length) == cp_anonymous_namespace)
            return true;
        if (length >= scope.size())
            return false;
        scope.remove_prefix(std::min(length + 2, scope.size()));
    }
    return false;
}

// Whether the scope's last component is a function with its parameters, as the name of a type defined in a function
// has it: "f(int)" of "f(int)::Local".
bool names_function(std::string_view scope)
{
    std::string_view last = scope.substr(cp_entire_prefix_len(scope) ? cp_entire_prefix_len(scope) + 2 : 0);
    for (bool qualified = true; qualified;) {
        qualified = false;
        for (const std::string_view qualifier : {" const", " volatile", " &&", " &", "&&", "&"})
            if (last.ends_with(qualifier)) {
                last.remove_suffix(qualifier.size());
                qualified = true;
            }
    }
    return last.ends_with(')') && last != cp_anonymous_namespace && !last.starts_with('(');
}

block_symbol lookup_in_function(std::string_view function_name, std::string_view name, symbol_domain domain);
block_symbol lookup_defined_around(std::string_view qualified, const block* context, symbol_domain domain);

// A name typed within a class or namespace is spelt as the debug information spells what they hold, as a whole
// name is: "A<const T &>" becomes "A<T const&>".
std::string canonical_member_name(std::string_view name)
{
    return cp_canonicalize_string(name).value_or(std::string(name));
}

block_symbol lookup_in_namespace(std::string_view scope, std::string_view name, const block* context,
                                 symbol_domain domain)
{
    if (names_function(scope))
        return lookup_in_function(scope, name, domain);
    const std::string qualified = cp_qualified_name(scope, name);
    if (block_symbol found = lookup_symbol_in_static_block(qualified, context, domain))
        return found;
    if (!scope.empty())
        if (block_symbol found = lookup_defined_around(qualified, context, domain))
            return found;
    if (!is_anonymous(scope))
        return lookup_symbol_global(qualified, context, domain);
    // Another file's anonymous namespace has the same name, but is another namespace.
    const block* own_file = context ? block_global_block(context) : nullptr;
    return own_file ? lookup_symbol_in_block(qualified, own_file, domain) : block_symbol{};
}

// One lookup's way through the using directives of a block.
class directive_search {
public:
    directive_search(std::string_view name, const block* context, symbol_domain domain)
        : name_(name), context_(context), domain_(domain)
    {}

    // Follows the directives that import into SCOPE or into any scope around it.
    block_symbol from_within(std::string_view scope, bool declarations_only) const
    {
        return follow_all(scope, declarations_only, [scope](std::string_view target) {
            return target.empty() || scope == target || (scope.starts_with(target) && scope[target.size()] == ':');
        });
    }

private:
    block_symbol follow_all(std::string_view scope, bool declarations_only,
                            function_ref<bool(std::string_view)> applies) const
    {
        check_host_stack();
        for (using_directive* directive = block_using(context_); directive; directive = directive->next) {
            if (directive->searched || !applies(directive->target_scope))
                continue;
            const scoped_restore following(directive->searched, true);
            if (block_symbol found = follow(*directive, scope, declarations_only))
                return found;
        }
        return {};
    }

    block_symbol follow(const using_directive& directive, std::string_view scope, bool declarations_only) const
    {
        const std::string_view imported = directive.imported_scope;
        if (directive.declaration) {
            const bool matches = name_ == (directive.alias ? directive.alias : directive.declaration);
            return matches ? lookup_in_namespace(imported, directive.declaration, context_, domain_) : block_symbol{};
        }
        if (declarations_only || std::ranges::find(directive.excluded_names, name_) != directive.excluded_names.end())
            return {};
        if (directive.alias) {
            if (name_ != directive.alias)
                return {};
            // The reader records the full name of the namespace, which need not lie within the scope.
            block_symbol found = lookup_in_namespace(scope, imported, context_, domain_);
            return found ? found : lookup_in_namespace("", imported, context_, domain_);
        }
        if (block_symbol found = lookup_in_namespace(imported, name_, context_, domain_))
            return found;
        return follow_all(imported, false, [imported](std::string_view target) { return target == imported; });
    }

    std::string_view name_;
    const block* context_;
    symbol_domain domain_;
};

block_symbol lookup_through_using_directives(std::string_view scope, std::string_view name, const block* context,
                                             symbol_domain domain)
{
    for (; context; context = context->superblock)
        if (block_symbol found = directive_search(name, context, domain).from_within(scope, false))
            return found;
    return {};
}

// A template argument is a value or a type, never a label: a location that names one names no place in the code.
symbol* find_template_argument(std::span<symbol* const> arguments, std::string_view name, symbol_domain domain)
{
    const auto found = std::ranges::find_if(arguments, [&](const symbol* argument) {
        return symbol_display_name(argument) == name &&
               symbol_matches_domain(argument->language, argument->domain, domain);
    });
    return found != arguments.end() ? *found : nullptr;
}

// Among the parameters of the function's own template, then of the classes that it is a member of.
symbol* lookup_template_parameter(symbol* function, std::string_view name, const block* body, symbol_domain domain)
{
    if (function->is_template_function) {
        const auto* instance = static_cast<template_symbol*>(function);
        const std::span arguments(instance->template_arguments, instance->template_argument_count);
        if (symbol* found = find_template_argument(arguments, name, domain))
            return found;
    }

    const language_record* cplus = language_record_by_number(language_number::cplus);
    for (std::string_view scope = symbol_display_name(function); !(scope = enclosing_scope(scope)).empty();) {
        const type* owner =
            lookup_typename(cplus, objfile_arch(function->symtab->objfile), scope, body->superblock, true);
        if (!owner)
            break;
        if (symbol* found = find_template_argument(owner->cplus_stuff().template_arguments, name, domain))
            return found;
    }
    return nullptr;
}

} // namespace

void cp_add_using_directive(std::string_view target, std::string_view imported, std::string_view alias,
                            std::string_view declaration, std::span<const std::string_view> excluded_names,
                            obstack& storage)
{
    using_directive*& pending = symtab_builder::active()->using_directives;
    for (const using_directive* known = pending; known; known = known->next)
        if (declaration == text_or_empty(known->declaration) && imported == known->imported_scope &&
            target == known->target_scope && alias == text_or_empty(known->alias) &&
            std::ranges::equal(excluded_names, known->excluded_names))
            return;

    const auto copy_if_any = [&](std::string_view text) { return text.empty() ? nullptr : storage.copy_string(text); };
    const std::span<const char*> excluded = storage.make_array<const char*>(excluded_names.size());
    std::ranges::transform(excluded_names, excluded.begin(),
                           [&](std::string_view name) { return storage.copy_string(name); });
    pending = storage.make<using_directive>(using_directive{.imported_scope = storage.copy_string(imported),
                                                            .target_scope = storage.copy_string(target),
                                                            .alias = copy_if_any(alias),
                                                            .declaration = copy_if_any(declaration),
                                                            .excluded_names = excluded,
                                                            .next = pending});
}

void cp_scan_for_anonymous_namespaces(const symbol* scanned, objfile* file)
{
    const std::string_view name = text_or_empty(symbol_demangled_name(scanned));
    if (!is_anonymous(name))
        return;
    for (std::string_view scope = enclosing_scope(name); !scope.empty();) {
        const std::string_view outer = enclosing_scope(scope);
        if (scope.substr(outer.empty() ? 0 : outer.size() + 2) == cp_anonymous_namespace)
            cp_add_using_directive(outer, scope, {}, {}, {}, file->objfile_obstack);
        scope = outer;
    }
}

void cp_set_block_scope(const symbol* function, block* body, function_ref<const char*(std::string_view)> keep,
                        std::string_view prefix, bool has_namespace_info)
{
    if (has_namespace_info)
        body->scope = keep(prefix);
    else if (const char* name = symbol_demangled_name(function))
        body->scope = keep(enclosing_scope(name));
}

namespace {

// What a function defines: the name in the function's body or in a block within it, as written or within the scope of
// the body, the namespace or class of the function, which is how the debug information names the types defined there.
block_symbol lookup_in_function(std::string_view function_name, std::string_view name, symbol_domain domain)
{
    // The function is named whole, wherever the lookup starts.
    const symbol* function = lookup_symbol_in_language(function_name, nullptr, VAR_DOMAIN, language_number::cplus).sym;
    if (!function || function->aclass != LOC_BLOCK || !function->symtab || !function->function_block)
        return {};
    const std::string_view around = block_scope(function->function_block);
    const std::string within = around.empty() ? std::string() : cp_qualified_name(around, name);
    // A class nested in one that the function defines is named after the function, as the function's own name
    // spells it: with its parameters, or bare for one of C linkage, whose local entities have none in their names.
    const std::string_view own = symbol_search_name(function);
    const std::string nested = cp_qualified_name(own, name);
    const std::string nested_bare = cp_qualified_name(cp_name_without_params(own).value_or(std::string(own)), name);
    for (const block* b : function->symtab->blockvector->blocks)
        if (b && block_contained_in(b, function->function_block))
            for (const std::string_view spelling :
                 {name, std::string_view(within), std::string_view(nested), std::string_view(nested_bare)})
                if (!spelling.empty())
                    if (block_symbol found = lookup_symbol_in_block(spelling, b, domain))
                        return found;
    return {};
}

// The body of a method of a class defined in a function lies within that function, and sees what it defines.
block_symbol lookup_around_method(std::string_view name, const block* context, symbol_domain domain)
{
    const symbol* method = context ? block_containing_function(context) : nullptr;
    if (!method || method->language != language_number::cplus)
        return {};
    for (std::string_view scope = enclosing_scope(symbol_display_name(method)); !scope.empty();
         scope = enclosing_scope(scope))
        if (names_function(scope))
            if (block_symbol found = lookup_in_function(scope, name, domain))
                return found;
    return {};
}

block_symbol lookup_from_own_scope(std::string_view name, const block* context, symbol_domain domain)
{
    const std::string_view own_scope = context ? block_scope(context) : "";
    for (std::string_view scope = own_scope;; scope = enclosing_scope(scope)) {
        if (block_symbol found = lookup_in_namespace(scope, name, context, domain))
            return found;
        if (scope.empty())
            break;
    }
    if (block_symbol found = lookup_around_method(name, context, domain))
        return found;
    return lookup_through_using_directives(own_scope, name, context, domain);
}

// A type that a function defines is named within the namespace or class of the function, "ns::Local": the name is
// seen from the function's body, and from the methods of the classes that it defines.
block_symbol lookup_defined_around(std::string_view qualified, const block* context, symbol_domain domain)
{
    const block* static_block = block_static_block(context);
    for (const block* b = context; b && b != static_block; b = b->superblock)
        if (block_symbol found = lookup_symbol_in_block(qualified, b, domain))
            return found;
    return lookup_around_method(qualified, context, domain);
}

// A name written with the function that defines it, "f(int)::Local", is looked for in that function.
block_symbol lookup_defined_in_function(std::string_view name, symbol_domain domain)
{
    for (std::string_view scope = enclosing_scope(name); !scope.empty(); scope = enclosing_scope(scope))
        if (names_function(scope))
            return lookup_in_function(scope, name.substr(scope.size() + 2), domain);
    // The names of main's types, and those of a function of C linkage, have no parameter list: "main::Local".
    const std::size_t first = cp_find_first_component(name);
    const std::string_view outermost = name.substr(0, first);
    if (first + 2 < name.size() && !outermost.empty() &&
        std::ranges::all_of(outermost, [](char c) { return is_alnum(c) || c == '_'; }))
        return lookup_in_function(outermost, name.substr(first + 2), domain);
    return {};
}

// Reads the types of every unit whose index names the class. Each unit that defines a class template's instance
// holds only the members that it uses of the instance's own templates and types, so the one that was read to find
// the class need not hold the member.
void read_types_of_units_defining(std::string_view name)
{
    for (objfile* file : current_objfiles())
        if (const lazy_symbol_ops* lazy = file->lazy_symbols())
            lazy->expand_matching_types(file, nullptr, [name](const char* candidate) { return candidate == name; });
}

// Whether the name holds the whole name SCOPE, as itself, a scope or a template's argument.
bool mentions(std::string_view name, std::string_view scope)
{
    for (std::size_t at = name.find(scope); at != std::string_view::npos; at = name.find(scope, at + 1)) {
        const char before = at == 0 ? '<' : name[at - 1];
        const char after = at + scope.size() == name.size() ? '>' : name[at + scope.size()];
        if (std::string_view("<, (*&").find(before) != std::string_view::npos &&
            std::string_view(">, )*&:").find(after) != std::string_view::npos)
            return true;
    }
    return false;
}

// Reads the types of every unit whose index names something that holds the class: a class that the units only
// declare has no symbol, though the types and typedefs declared in it have, in the units that use it.
void read_types_of_units_naming(std::string_view scope)
{
    for (objfile* file : current_objfiles())
        if (const lazy_symbol_ops* lazy = file->lazy_symbols())
            lazy->expand_matching_types(file, nullptr,
                                        [scope](const char* candidate) { return mentions(candidate, scope); });
}

// The index of a unit that has not been read names its classes, but not the types and typedefs declared in them:
// "box<int>::slot" is found once the nearest enclosing class that can be found has had its unit read, or failing
// that, once every unit that defines that class has had its types read. "std::ios_base::fmtflags", whose class no
// unit defines, is found once the units that name the class have had their types read.
block_symbol lookup_in_unread_class(std::string_view name, const block* context, symbol_domain domain)
{
    const std::string_view innermost = enclosing_scope(name);
    for (std::string_view scope = innermost; !scope.empty(); scope = enclosing_scope(scope)) {
        const symbol* outer = lookup_from_own_scope(scope, context, STRUCT_DOMAIN).sym;
        if (!outer)
            continue;
        if (outer->aclass != LOC_TYPEDEF)
            return {};
        if (!check_typedef(outer->type)->is_struct_or_union()) {
            // A scoped enumeration's enumerators are named after it, and its unit has been read to find it.
            if (scope == innermost && check_typedef(outer->type)->code() == TYPE_CODE_ENUM)
                return lookup_from_own_scope(name, context, domain);
            if (scope == innermost || outer->type->code() != TYPE_CODE_NAMESPACE)
                return {};
            break;
        }
        if (block_symbol found = lookup_from_own_scope(name, context, domain))
            return found;
        read_types_of_units_defining(symbol_search_name(outer));
        return lookup_from_own_scope(name, context, domain);
    }
    if (innermost.empty())
        return {};
    read_types_of_units_naming(innermost);
    return lookup_from_own_scope(name, context, domain);
}

// Looks the name up as each respelling of its template's value arguments, as the debug information may spell them.
block_symbol lookup_with_argument_spellings(std::string_view name, function_ref<block_symbol(std::string_view)> lookup,
                                            const block* context)
{
    block_symbol found;
    auto look = [&](std::string_view respelt) { return bool(found = lookup(respelt)); };
    visit_argument_spellings(name, context, look);
    if (!found)
        visit_demangled_argument_spelling(name, context, look);
    return found;
}

block_symbol lookup_spelt(std::string_view name, const block* context, symbol_domain domain)
{
    if (block_symbol found = lookup_from_own_scope(name, context, domain))
        return found;
    if (block_symbol found = lookup_in_unread_class(name, context, domain))
        return found;
    return lookup_defined_in_function(name, domain);
}

} // namespace

block_symbol cp_lookup_symbol_nonlocal(std::string_view name, const block* context, symbol_domain domain)
{
    if (block_symbol found = lookup_spelt(name, context, domain))
        return found;
    return lookup_with_argument_spellings(
        name, [&](std::string_view respelt) { return lookup_spelt(respelt, context, domain); }, context);
}

block_symbol cp_lookup_symbol_with_imports(std::string_view scope, std::string_view typed_name, const block* context,
                                           symbol_domain domain)
{
    const std::string name = canonical_member_name(typed_name);
    block_symbol found = lookup_in_namespace(scope, name, context, domain);
    return found ? found : lookup_through_using_directives(scope, name, context, domain);
}

block_symbol cp_lookup_symbol_imports_or_template(std::string_view scope, std::string_view name, const block* context,
                                                  symbol_domain domain)
{
    if (symbol* function = context->function; function && function->language == language_number::cplus)
        if (symbol* found = lookup_template_parameter(function, name, context, domain))
            return {found, context};
    return directive_search(name, context, domain).from_within(scope, true);
}

block_symbol cp_lookup_nested_symbol(type* parent, std::string_view typed_name, const block* context)
{
    const type* resolved = check_typedef(parent);
    if (!resolved->is_struct_or_union() && resolved->code() != TYPE_CODE_NAMESPACE)
        KIV_INTERNAL_ERROR("cp_lookup_nested_symbol called on a non-aggregate type.");
    const std::string_view scope = type_name_or_error(parent);
    const std::string name = canonical_member_name(typed_name);
    // A name typed in parts means what it means typed at once.
    auto lookup = [&](std::string_view member) -> block_symbol {
        if (block_symbol found = lookup_in_namespace(scope, member, context, VAR_DOMAIN))
            return found;
        // A class's typedefs and constants may be static to whichever file describes it.
        const std::string qualified = cp_qualified_name(scope, member);
        if (block_symbol found = lookup_static_symbol(qualified, VAR_DOMAIN))
            return found;
        // What an anonymous namespace holds, of another file or of any where no frame is selected, as its whole name.
        return is_anonymous(scope) ? lookup_symbol_global(qualified, context, VAR_DOMAIN) : block_symbol{};
    };
    if (block_symbol found = lookup(name))
        return found;
    // A data member or method is no symbol of its own, and the class that the unit read has them all.
    if (resolved->is_struct_or_union() && !check_field(parent, name)) {
        read_types_of_units_defining(scope);
        if (block_symbol found = lookup(name))
            return found;
    }
    return lookup_with_argument_spellings(name, lookup, context);
}

type* cp_lookup_transparent_type(std::string_view name)
{
    if (type* found = basic_lookup_transparent_type(name))
        return found;
    // Some compilers leave a declaration's name unqualified; the current namespace is the best guess.
    const block* context = get_selected_block();
    for (std::string_view scope = context ? block_scope(context) : ""; !scope.empty(); scope = enclosing_scope(scope))
        if (type* found = basic_lookup_transparent_type(cp_qualified_name(scope, name)))
            return found;
    return nullptr;
}

type* cp_lookup_rtti_type(std::string_view name, const block* context)
{
    const symbol* found = lookup_symbol_in_language(name, context, STRUCT_DOMAIN, language_number::cplus).sym;
    if (!found)
        report_warning("RTTI symbol not found for class '%s'", name);
    else if (found->aclass != LOC_TYPEDEF)
        report_warning("RTTI symbol for class '%s' is not a type", name);
    else if (found->type->code() == TYPE_CODE_NAMESPACE)
        report_warning("RTTI symbol for class '%s' is a namespace", name);
    else if (found->type->code() != TYPE_CODE_STRUCT)
        report_warning("RTTI symbol for class '%s' has bad type", name);
    else
        return check_typedef(found->type);
    return nullptr;
}

} // namespace kiv

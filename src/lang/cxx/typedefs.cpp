// Replacing the typedefs in a C++ name, so that "f(size_t)" finds the symbol "f(unsigned int)".
#include "common/errors.h"
#include "common/stack_guard.h"
#include "lang/cxx/name_builder.h"
#include "lang/cxx/name_parser.h"
#include "lang/cxx/names.h"
#include "lang/type_print.h"
#include "symtab/lookup.h"
#include "symtab/symbol.h"
#include "utility/ascii.h"
#include "utility/obstack.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <vector>

namespace kiv {
namespace {

using node = demangle_component*;
using kind = component_kind;

// The demangler itself abbreviates to these, so symbols of the first library ABI have them.
constexpr std::string_view ignored_typedef_names[] = {"std::istream", "std::iostream", "std::ostream", "std::string"};

struct typedef_meaning {
    std::string text;
    bool is_final; // the text is itself a typedef, the one that names an anonymous type for the linker
};

std::optional<typedef_meaning> meaning_of_typedef(std::string_view name, function_ref<void(std::string_view)> looked_up)
{
    // The lookup would find the namespace, and would read a whole unit to do it.
    if (is_known_namespace(name))
        return std::nullopt;
    if (looked_up)
        looked_up(name);
    const symbol* found = lookup_symbol(name, nullptr, VAR_DOMAIN).sym;
    if (!found || found->aclass != LOC_TYPEDEF || found->type->code() != TYPE_CODE_TYPEDEF)
        return std::nullopt;

    type* meant = check_typedef(found->type);
    const bool is_anonymous = !meant->tagname() && (meant->is_struct_or_union() || meant->code() == TYPE_CODE_ENUM);
    if (is_anonymous) {
        meant = found->type;
        while (meant->target_type() && meant->target_type()->code() == TYPE_CODE_TYPEDEF)
            meant = meant->target_type();
        if (meant == found->type)
            return std::nullopt;
    }
    auto text = type_to_string(meant);
    return text ? std::optional(typedef_meaning{std::move(*text), is_anonymous}) : std::nullopt;
}

class typedef_replacer {
public:
    typedef_replacer(obstack& pool, function_ref<void(std::string_view)> looked_up, typedef_names replaced)
        : pool_(pool), looked_up_(looked_up), replaced_(replaced)
    {}

    void replace_in(node tree);

private:
    node make_name(std::string_view text);
    bool inspect_typedef_name(node name);
    void replace_in_qualified_name(node whole);

    obstack& pool_;
    function_ref<void(std::string_view)> looked_up_;
    typedef_names replaced_;
    std::vector<std::string_view> expanding_; // "typedef struct A A" must not expand for ever
};

node typedef_replacer::make_name(std::string_view text)
{
    node name = pool_.make<demangle_component>();
    demangle_fill_name(*name, {pool_.copy_string(text), text.size()});
    return name;
}

// Turns a name node into the tree of the type that it stands for, and tells whether it did.
bool typedef_replacer::inspect_typedef_name(node name)
{
    const std::string_view text = name->text();
    if ((replaced_ == typedef_names::but_abbreviations && std::ranges::count(ignored_typedef_names, text)) ||
        std::ranges::count(expanding_, text))
        return false;
    std::optional<typedef_meaning> meaning;
    try {
        meaning = meaning_of_typedef(text, looked_up_);
    } catch (const error_exception&) {
        // Then it is no typedef that we could use.
    }
    if (!meaning)
        return false;

    *name = *make_name(meaning->text);
    if (node tree = cp_demangled_name_to_comp(name->text(), pool_)) {
        *name = *tree;
        expanding_.push_back(text);
        if (!meaning->is_final)
            replace_in(name);
        expanding_.pop_back();
    }
    return true;
}

// In "A::B::C", each of "A", "A::B" and "A::B::C" may be a typedef.
void typedef_replacer::replace_in_qualified_name(node whole)
{
    std::string scope;
    node rest = whole;
    for (; rest->kind == kind::qualified_name; rest = rest->right) {
        if (rest->left->kind != kind::name) {
            replace_in(rest->left);
            scope = cp_qualified_name(scope, cp_comp_to_string(rest->left).value_or(""));
            continue;
        }
        scope = cp_qualified_name(scope, rest->left->text());
        if (node prefix = make_name(scope); inspect_typedef_name(prefix)) {
            scope = cp_comp_to_string(prefix).value_or(scope);
            whole->left = prefix;
            whole->right = rest->right;
        }
    }
    if (rest->kind != kind::name)
        return replace_in(rest);
    *whole = *make_name(cp_qualified_name(scope, rest->text()));
    inspect_typedef_name(whole);
}

void typedef_replacer::replace_in(node tree)
{
    if (!tree)
        return;
    check_host_stack();
    switch (tree->kind) {
    case kind::name: inspect_typedef_name(tree); return;
    case kind::qualified_name: return replace_in_qualified_name(tree);
    case kind::argument_list:
        // The typedef that a parameter names may have qualifiers of its own, which the parameter drops.
        replace_in(tree->left);
        tree->left = parameter_type(tree->left);
        return replace_in(tree->right);
    case kind::typed_name:
    case kind::template_id:
    case kind::function_type:
    case kind::template_argument_list: replace_in(tree->left); return replace_in(tree->right);
    case kind::local_name:
    case kind::array_type:
    case kind::pointer_to_member: return replace_in(tree->right);
    case kind::constructor:
    case kind::pointer:
    case kind::reference: return replace_in(tree->left);
    default:
        if (is_type_qualifier(tree->kind) || is_this_qualifier(tree->kind))
            replace_in(tree->left);
    }
}

} // namespace

bool holds_abbreviating_typedef(std::string_view name)
{
    return std::ranges::any_of(ignored_typedef_names, [&](std::string_view abbreviation) {
        for (std::size_t at = name.find(abbreviation); at != name.npos; at = name.find(abbreviation, at + 1)) {
            const char after = at + abbreviation.size() < name.size() ? name[at + abbreviation.size()] : '\0';
            if ((at == 0 || !(is_alnum(name[at - 1]) || name[at - 1] == '_' || name[at - 1] == ':')) &&
                !(is_alnum(after) || after == '_' || after == ':'))
                return true;
        }
        return false;
    });
}

std::optional<std::string> cp_canonicalize_string_no_typedefs(std::string_view name,
                                                              function_ref<void(std::string_view)> looked_up,
                                                              typedef_names replaced)
{
    obstack pool;
    node tree = cp_demangled_name_to_comp(name, pool);
    typedef_replacer(pool, looked_up, replaced).replace_in(tree);
    auto canonical = cp_comp_to_string(tree);
    if (canonical == name)
        canonical.reset();
    return canonical;
}

} // namespace kiv

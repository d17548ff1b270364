// A template's value argument is spelt in the debug information as the compiler prints it, in the type of the
// template's parameter: "Count<3u>", "Small<(short)-2>", "Switch<Mode::fast>". The demangler writes an enumerator as a
// number of its enumeration, "Switch<(Mode)1>", and a user writes numbers bare. Such a name is parsed once and printed
// again with its literals respelt, for as many readings as the lookup needs.
#include "lang/cxx/argument_spellings.h"

#include "common/stack_guard.h"
#include "lang/cxx/name_parser.h"
#include "lang/cxx/names.h"
#include "lang/language.h"
#include "symtab/lookup.h"
#include "utility/demangle/component.h"
#include "utility/obstack.h"
#include "value/type.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <optional>
#include <string>

namespace kiv {
namespace {

using node = demangle_component*;

// The types whose values a template's argument may be, besides int, in the order in which they are tried.
constexpr std::string_view integer_types[] = {
    "unsigned int",  "unsigned long", "long",           "long long", "unsigned long long",
    "bool",          "short",         "unsigned short", "char",      "signed char",
    "unsigned char", "wchar_t",       "char16_t",       "char32_t",  "char8_t"};

bool is_literal(const demangle_component* tree)
{
    return tree->kind == component_kind::literal || tree->kind == component_kind::negative_literal;
}

bool is_leaf(component_kind kind)
{
    return kind == component_kind::name || kind == component_kind::builtin_type ||
           kind == component_kind::operator_name || kind == component_kind::standard_substitution;
}

std::optional<longest> literal_value(const demangle_component& literal)
{
    const std::string_view digits = literal.right->text();
    ulongest magnitude = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), magnitude);
    if (error != std::errc{} || end != digits.data() + digits.size())
        return std::nullopt;
    const longest value = static_cast<longest>(magnitude);
    return literal.kind == component_kind::negative_literal ? -value : value;
}

// A number written without a suffix or cast, which the name grammar reads as an int.
bool is_plain_number(const demangle_component* literal)
{
    return is_literal(literal) && literal->left && literal->left->kind == component_kind::builtin_type &&
           literal->left->builtin->name == "int" && literal->right && literal->right->kind == component_kind::name;
}

class argument_spellings {
public:
    argument_spellings(std::string_view name, const block* context) : context_(context)
    {
        const std::size_t arguments = name.find('<');
        if (arguments != std::string_view::npos)
            tree_ = cp_demangled_name_to_comp(name, pool_);
    }

    void visit(function_ref<bool(std::string_view)> visit)
    {
        if (!tree_)
            return;
        for (const bool qualified : {false, true})
            if (offer([&](const demangle_component* literal) { return enumerator_of(literal, qualified); }, visit))
                return;
        numbers_ = 0;
        respell(tree_, [&](const demangle_component* literal) { return count_number(literal); });
        if (numbers_ == 0)
            return;
        // Every number in one type first, as most templates have one value parameter or several of one type; then
        // each number alone in each type.
        for (const std::string_view type_name : integer_types)
            if (offer([&](const demangle_component* literal) { return retyped(literal, type_name); }, visit))
                return;
        for (int chosen = 0; numbers_ > 1 && chosen < numbers_; ++chosen)
            for (const std::string_view type_name : integer_types) {
                int seen = 0;
                auto one = [&](const demangle_component* literal) {
                    return is_plain_number(literal) && seen++ == chosen ? retyped(literal, type_name) : nullptr;
                };
                if (offer(one, visit))
                    return;
            }
    }

    // The name with its template arguments written as the demangler writes them in the names of functions: a typedef
    // as the class that it stands for ("sumSquares<Eigen::VectorXd>" as "sumSquares<Eigen::Matrix<...> >"), and an
    // enumerator as a number of its enumeration ("wrap<Switch<Mode::fast> >" as "wrap<Switch<(Mode)1> >").
    void visit_as_demangled(function_ref<bool(std::string_view)> visit)
    {
        if (!tree_)
            return;
        replaced_ = false;
        const node respelt = demangled_arguments(tree_);
        if (!replaced_)
            return;
        if (const std::optional<std::string> text = cp_comp_to_string(respelt))
            visit(*text);
    }

private:
    using literal_transform = function_ref<node(const demangle_component*)>;

    // Prints the tree with its literals transformed, and offers it when some literal was.
    bool offer(literal_transform transform, function_ref<bool(std::string_view)> visit)
    {
        replaced_ = false;
        const node respelt = respell(tree_, transform);
        if (!replaced_)
            return false;
        const std::optional<std::string> text = cp_comp_to_string(respelt);
        return text && visit(*text);
    }

    // A copy of the tree in which the literals that TRANSFORM answers for are replaced; the parts that hold none are
    // shared.
    node respell(node tree, literal_transform transform)
    {
        if (!tree || is_leaf(tree->kind))
            return tree;
        check_host_stack();
        if (is_literal(tree))
            if (const node replacement = transform(tree)) {
                replaced_ = true;
                return replacement;
            }
        const node left = respell(tree->left, transform);
        const node right = respell(tree->right, transform);
        if (left == tree->left && right == tree->right)
            return tree;
        const node copy = pool_.make<demangle_component>(*tree);
        copy->left = left;
        copy->right = right;
        return copy;
    }

    // A copy of the tree in which each template argument that names a typedef or an enumerator is respelt.
    node demangled_arguments(node tree)
    {
        if (!tree || is_leaf(tree->kind))
            return tree;
        check_host_stack();
        node left = tree->left;
        if (tree->kind == component_kind::template_argument_list && left && is_named(left->kind))
            if (const node respelt = as_demangled(left)) {
                replaced_ = true;
                left = respelt;
            }
        left = demangled_arguments(left);
        const node right = demangled_arguments(tree->right);
        if (left == tree->left && right == tree->right)
            return tree;
        const node copy = pool_.make<demangle_component>(*tree);
        copy->left = left;
        copy->right = right;
        return copy;
    }

    static bool is_named(component_kind kind)
    {
        return kind == component_kind::name || kind == component_kind::qualified_name ||
               kind == component_kind::template_id;
    }

    node as_demangled(const demangle_component* argument)
    {
        const std::optional<std::string> text = cp_comp_to_string(argument);
        if (!text)
            return nullptr;
        const symbol* found = lookup_symbol_in_language(*text, context_, VAR_DOMAIN, language_number::cplus).sym;
        if (!found)
            return scoped_enumerator(*text);
        type* resolved = found->type ? check_typedef(found->type) : nullptr;
        if (found->aclass == LOC_CONST && resolved && resolved->code() == TYPE_CODE_ENUM && resolved->name())
            return enumeration_number(resolved->name(), found->constant);
        // A typedef of a named type; a class's own name is its symbol's.
        if (found->aclass != LOC_TYPEDEF || !found->type || found->type->code() != TYPE_CODE_TYPEDEF || !resolved ||
            !resolved->name() || std::string_view(resolved->name()) == *text)
            return nullptr;
        return cp_demangled_name_to_comp(spellings_.emplace_back(resolved->name()), pool_);
    }

    // "Mode::fast", an enumerator qualified by its enumeration, as a scoped enumeration's are written; the debug
    // information names it within the enumeration's scope.
    node scoped_enumerator(std::string_view name)
    {
        const std::size_t scope = cp_entire_prefix_len(name);
        if (scope == 0)
            return nullptr;
        const std::string enumeration_name(name.substr(0, scope));
        const std::string_view bare = name.substr(scope + 2);
        const symbol* tag =
            lookup_symbol_in_language(enumeration_name, context_, STRUCT_DOMAIN, language_number::cplus).sym;
        type* enumeration = tag && tag->aclass == LOC_TYPEDEF ? check_typedef(tag->type) : nullptr;
        if (!enumeration || enumeration->code() != TYPE_CODE_ENUM || !enumeration->name())
            return nullptr;
        for (const field& enumerator : enumeration->fields()) {
            const std::string_view spelt = enumerator.name ? enumerator.name : "";
            const std::size_t own_scope = cp_entire_prefix_len(spelt);
            if (spelt.substr(own_scope ? own_scope + 2 : 0) == bare)
                return enumeration_number(enumeration->name(), enumerator.enumval());
        }
        return nullptr;
    }

    node enumeration_number(std::string_view enumeration, longest value)
    {
        const node type = cp_demangled_name_to_comp(spellings_.emplace_back(enumeration), pool_);
        const node number = pool_.make<demangle_component>();
        const ulongest magnitude = value < 0 ? 0 - static_cast<ulongest>(value) : static_cast<ulongest>(value);
        if (!type || !demangle_fill_name(*number, spellings_.emplace_back(std::to_string(magnitude))))
            return nullptr;
        const node literal = pool_.make<demangle_component>();
        demangle_fill_component(*literal, value < 0 ? component_kind::negative_literal : component_kind::literal, type,
                                number);
        return literal;
    }

    node count_number(const demangle_component* literal)
    {
        numbers_ += is_plain_number(literal);
        return nullptr;
    }

    // The number as a value of another type; the printer writes its suffix or cast.
    node retyped(const demangle_component* literal, std::string_view type_name)
    {
        if (!is_plain_number(literal))
            return nullptr;
        const node type = pool_.make<demangle_component>();
        if (!demangle_fill_builtin_type(*type, type_name))
            return nullptr;
        const node copy = pool_.make<demangle_component>(*literal);
        copy->left = type;
        return copy;
    }

    // The enumerator that the enumeration's number stands for: as the enumeration holds its name, qualified by the
    // enumeration's scope, which is how an unscoped enumeration's are written ("Holder<ns::second>"), or qualified by
    // the enumeration itself, as a scoped one's are ("Switch<Mode::fast>").
    node enumerator_of(const demangle_component* literal, bool qualified_by_enumeration)
    {
        if (!literal->left || literal->left->kind == component_kind::builtin_type || !literal->right)
            return nullptr;
        const std::optional<std::string> type_name = cp_comp_to_string(literal->left);
        const std::optional<longest> value = literal_value(*literal);
        if (!type_name || !value)
            return nullptr;
        const symbol* tag = lookup_symbol_in_language(*type_name, context_, STRUCT_DOMAIN, language_number::cplus).sym;
        type* enumeration = tag && tag->aclass == LOC_TYPEDEF ? check_typedef(tag->type) : nullptr;
        if (!enumeration || enumeration->code() != TYPE_CODE_ENUM)
            return nullptr;
        const auto fields = enumeration->fields();
        const auto found = std::ranges::find_if(fields, [&](const field& f) { return f.enumval() == *value; });
        if (found == fields.end() || !found->name)
            return nullptr;
        std::string_view spelt = found->name;
        if (qualified_by_enumeration) {
            const std::size_t scope = cp_entire_prefix_len(spelt);
            spelt = spellings_.emplace_back(cp_qualified_name(*type_name, spelt.substr(scope ? scope + 2 : 0)));
        }
        const node name = pool_.make<demangle_component>();
        return demangle_fill_name(*name, spelt) ? name : nullptr;
    }

    obstack pool_;
    node tree_ = nullptr;
    const block* context_;
    bool replaced_ = false;
    int numbers_ = 0;
    std::deque<std::string> spellings_; // the names of enumerators point into them
};

} // namespace

void visit_argument_spellings(std::string_view name, const block* context, function_ref<bool(std::string_view)> visit)
{
    argument_spellings(name, context).visit(visit);
}

void visit_demangled_argument_spelling(std::string_view name, const block* context,
                                       function_ref<bool(std::string_view)> visit)
{
    argument_spellings(name, context).visit_as_demangled(visit);
}

} // namespace kiv

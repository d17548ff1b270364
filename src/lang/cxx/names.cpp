// Taking C++ names apart. Splitting at "::" is done on the text; everything else on a component tree, which comes from
// the demangler for a mangled name and from the name grammar for source text.
#include "lang/cxx/names.h"

#include "cli/complaints.h"
#include "common/errors.h"
#include "lang/cxx/name_parser.h"
#include "lang/cxx/simple_names.h"
#include "utility/demangle/itanium.h"
#include "utility/obstack.h"
#include "utility/text.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace kiv {
namespace {

using node = demangle_component*;
using kind = component_kind;

constexpr std::string_view operator_keyword = "operator";

// The length of "operator" and the start of its symbol, whose brackets must not be taken for a group.
std::size_t operator_name_length(std::string_view text)
{
    const std::string_view symbol = skip_spaces(text.substr(operator_keyword.size()));
    const std::string_view pair = symbol.substr(0, 2);
    const std::size_t length = pair == "->" || pair == ">>" || pair == "<<" || pair == "()" || pair == "[]" ? 2 : 1;
    return text.size() - symbol.size() + std::min(length, symbol.size());
}

// None when the brackets do not match. An ABI tag, "[abi:cxx11]", is one of them.
std::optional<std::size_t> first_component_length(std::string_view name)
{
    std::string closers;
    bool at_word_start = true;
    std::size_t i = 0;
    while (i < name.size() && (name[i] != ':' || !closers.empty())) {
        const char c = name[i];
        std::size_t length = 1;
        if (c == '<' || c == '(' || c == '[') {
            closers += c == '<' ? '>' : c == '(' ? ')' : ']';
        } else if (c == '>' || c == ')' || c == ']') {
            if (!closers.ends_with(c))
                return std::nullopt;
            closers.pop_back();
        } else if (c == ':' && !closers.ends_with(']')) {
            if (char_at(name, i + 1) != ':')
                return std::nullopt;
            length = 2;
        } else if (c == 'o' && at_word_start && name.substr(i).starts_with(operator_keyword)) {
            length = operator_name_length(name.substr(i));
        }
        at_word_start = !is_alnum(c) && std::string_view(" ,.&*<>():").find(c) != std::string_view::npos;
        i += length;
    }
    return closers.empty() ? std::optional(i) : std::nullopt;
}

// Nearly every name that the symbol reader asks about is one of these.
bool is_qualifier(kind k)
{
    return is_type_qualifier(k) || is_this_qualifier(k) || k == kind::vendor_qualifier;
}

bool is_scoped(kind k)
{
    return k == kind::qualified_name || k == kind::local_name;
}

bool is_simple_name(kind k)
{
    return k == kind::name || k == kind::operator_name || k == kind::extended_operator || k == kind::constructor ||
           k == kind::destructor || k == kind::abi_tag;
}

node without_qualifiers(node tree)
{
    while (is_qualifier(tree->kind))
        tree = tree->left;
    return tree;
}

// The last component of a name, with its template arguments; null when the tree is no name. The tree may be changed.
node unqualified_name_from_comp(node tree)
{
    node instance = nullptr;
    while (tree && !is_simple_name(tree->kind)) {
        if (is_scoped(tree->kind)) {
            tree = tree->right;
        } else if (tree->kind == kind::typed_name || is_qualifier(tree->kind)) {
            tree = tree->left;
        } else if (tree->kind == kind::template_id && !instance) {
            instance = tree;
            tree = tree->left;
        } else {
            return nullptr;
        }
    }
    if (!tree || !instance)
        return tree;
    instance->left = tree;
    return instance;
}

// Cuts the last component off a method's name, and returns what is left; null when there would be nothing.
node class_part(node tree)
{
    tree = without_qualifiers(tree);
    if (tree->kind == kind::typed_name)
        tree = without_qualifiers(tree->left);
    if (tree->kind == kind::template_id)
        tree = tree->left;

    node last_scope = nullptr;
    node last = tree;
    for (; is_scoped(last->kind); last = last->right)
        last_scope = last;
    if (!last_scope || (!is_simple_name(last->kind) && last->kind != kind::template_id))
        return nullptr;
    *last_scope = *last_scope->left;
    return tree;
}

// Prints the part of a name that SELECT picks from its tree.
std::optional<std::string> part_of_source_name(std::string_view name, node (*select)(node))
{
    obstack pool;
    node tree = cp_demangled_name_to_comp(name, pool);
    return tree ? cp_comp_to_string(select(tree)) : std::nullopt;
}

std::optional<std::string> part_of_linkage_name(std::string_view name, node (*select)(node))
{
    if (name.starts_with("_Z"))
        if (const auto tree = demangle_to_components(name, demangle_ansi))
            return demangle_with_allocated_buffer(demangle_params | demangle_ansi, select(tree->root), 0,
                                                  tree->print_steps);
    const auto demangled = demangle_name(name, demangle_ansi);
    return demangled ? part_of_source_name(*demangled, select) : std::nullopt;
}

} // namespace

std::size_t cp_find_first_component(std::string_view name)
{
    const auto length = first_component_length(name);
    if (!length)
        complaint("unexpected demangled name '%s'", name);
    return length.value_or(name.size());
}

std::size_t cp_entire_prefix_len(std::string_view name)
{
    std::size_t prefix = 0;
    for (std::size_t end = cp_find_first_component(name); name.substr(end).starts_with("::");) {
        prefix = end;
        end += 2 + cp_find_first_component(name.substr(end + 2));
    }
    return prefix;
}

std::string cp_qualified_name(std::string_view scope, std::string_view name)
{
    return scope.empty() ? std::string(name) : std::string(scope).append("::").append(name);
}

// Nearly every name that a symbol reader spells is asked this first, so the characters are looked up.
bool is_plain_identifier(std::string_view name)
{
    static constexpr auto identifier_characters = [] {
        std::array<bool, 256> table{};
        for (int c = 0; c < 256; ++c)
            table[c] = is_alnum(c) || c == '_';
        return table;
    }();
    return !is_digit(char_at(name)) &&
           std::ranges::all_of(name, [](char c) { return identifier_characters[static_cast<unsigned char>(c)]; }) &&
           name != "unsigned" && name != "signed";
}

namespace {

// How a name that is not a plain identifier is spelt canonically. The text of a changed spelling lies in storage that
// the next call reuses: the symbol reader asks this of most names that it reads, and keeps the few that change in its
// own pool, so that no spelling is copied on the way.
struct compound_spelling {
    enum class outcome : unsigned char { unchanged, changed, not_printed } result = outcome::unchanged;
    std::string_view changed;
};

compound_spelling spell_compound(std::string_view name, spelt_lists* known)
{
    static std::string simple; // emptied for each name, it keeps its memory
    switch (spell_simple_name(name, simple, known)) {
    case simple_spelling::spelt:
        if (simple == name)
            return {};
        return {.result = compound_spelling::outcome::changed, .changed = simple};
    case simple_spelling::no_name: return {};
    case simple_spelling::not_simple: break;
    }
    // One pool serves every call: emptied, it keeps its memory. Nothing that the parse leaves in it is used after the
    // call.
    static obstack pool;
    static std::string printed;
    pool.clear();
    node tree = cp_demangled_name_to_comp(name, pool);
    if (!tree)
        return {};
    auto canonical = cp_comp_to_string(tree);
    if (!canonical)
        return {.result = compound_spelling::outcome::not_printed};
    if (*canonical == name)
        return {};
    printed = std::move(*canonical);
    return {.result = compound_spelling::outcome::changed, .changed = printed};
}

canonical_spelling canonical_spelling_of_compound(std::string_view name, spelt_lists* known)
{
    const compound_spelling spelling = spell_compound(name, known);
    switch (spelling.result) {
    case compound_spelling::outcome::unchanged: return {};
    case compound_spelling::outcome::changed: return {.changed = std::string(spelling.changed)};
    case compound_spelling::outcome::not_printed: break;
    }
    return {.printed = false};
}

std::optional<std::string> canonical_text_or_warning(std::string_view name, canonical_spelling spelling)
{
    if (!spelling.printed)
        report_warning("internal error: string \"%s\" failed to be canonicalized", name);
    return std::move(spelling.changed);
}

} // namespace

canonical_spelling cp_canonical_spelling(std::string_view name, spelt_lists* known)
{
    if (is_plain_identifier(name))
        return {};
    return canonical_spelling_of_compound(name, known);
}

std::optional<std::string> cp_canonicalize_string(std::string_view name, spelt_lists* known)
{
    return canonical_text_or_warning(name, cp_canonical_spelling(name, known));
}

std::optional<std::string_view> cp_canonicalize_compound_in_place(std::string_view name, spelt_lists* known)
{
    const compound_spelling spelling = spell_compound(name, known);
    switch (spelling.result) {
    case compound_spelling::outcome::unchanged: return std::nullopt;
    case compound_spelling::outcome::changed: return spelling.changed;
    case compound_spelling::outcome::not_printed: break;
    }
    report_warning("internal error: string \"%s\" failed to be canonicalized", name);
    return std::nullopt;
}

namespace {

// Whether a qualifier ends what a parenthesis holds, as a parameter's own would. A template's argument that ends in
// one, as in "A<int volatile, char>", is not a parameter.
bool may_qualify_a_parameter(std::string_view name)
{
    // Most names have no qualifier before a comma or a parenthesis at all. Those are few in a name, and blanks many,
    // so the search goes from each of them back.
    const auto qualifier_ends = [&](char mark) {
        for (std::size_t at = name.find(mark); at != std::string_view::npos; at = name.find(mark, at + 1))
            if (const std::string_view before = name.substr(0, at);
                before.ends_with(" const") || before.ends_with(" volatile") || before.ends_with(" restrict"))
                return true;
        return false;
    };
    if (!qualifier_ends(',') && !qualifier_ends(')'))
        return false;

    std::string open; // the brackets around the place reached
    for (std::size_t i = 0; i < name.size(); ++i) {
        const char c = name[i];
        if ((c == ',' || c == ')') && open.ends_with('(')) {
            const std::string_view before = name.substr(0, i);
            if (before.ends_with(" const") || before.ends_with(" volatile") || before.ends_with(" restrict"))
                return true;
        }
        if (c == '(' || c == '<')
            open += c;
        else if ((c == ')' || c == '>') && !open.empty())
            open.pop_back();
    }
    return false;
}

} // namespace

void cp_drop_parameter_qualifiers(std::string& demangled)
{
    if (!may_qualify_a_parameter(demangled))
        return;
    // What the grammar cannot read or the printer cannot write stays as the demangler wrote it.
    if (std::optional<std::string> canonical = cp_canonical_spelling(demangled).changed)
        demangled = std::move(*canonical);
}

bool cp_parses_as_name(std::string_view text)
{
    obstack pool;
    return cp_demangled_name_to_comp(text, pool) != nullptr;
}

std::optional<std::string> cp_class_name_from_physname(std::string_view physname)
{
    return part_of_linkage_name(physname, class_part);
}

std::optional<std::string> method_name_from_physname(std::string_view physname)
{
    return part_of_linkage_name(physname, unqualified_name_from_comp);
}

std::optional<std::string> cp_func_name(std::string_view name)
{
    return part_of_source_name(name, unqualified_name_from_comp);
}

std::vector<std::string> cp_demangled_qualifier_orders(std::string_view name)
{
    constexpr std::string_view canonical_order = " const volatile", demangled_order = " volatile const";
    constexpr std::size_t pairs_each_way = 3;
    std::vector<std::size_t> pairs;
    for (std::size_t at = name.find(canonical_order); at != std::string_view::npos;
         at = name.find(canonical_order, at + canonical_order.size()))
        if (const char after = char_at(name, at + canonical_order.size()); !is_alnum(after) && after != '_')
            pairs.push_back(at);
    std::vector<std::string> spellings;
    if (pairs.empty())
        return spellings;
    const auto respelt = [&](auto swaps) {
        std::string text(name);
        for (std::size_t i = 0; i < pairs.size(); ++i)
            if (swaps(i))
                text.replace(pairs[i], demangled_order.size(), demangled_order);
        return text;
    };
    if (pairs.size() > pairs_each_way) {
        spellings.push_back(respelt([](std::size_t) { return true; }));
        return spellings;
    }
    for (unsigned chosen = 1; chosen < 1u << pairs.size(); ++chosen)
        spellings.push_back(respelt([&](std::size_t i) { return (chosen >> i & 1) != 0; }));
    return spellings;
}

std::optional<std::string> cp_name_without_params(std::string_view name)
{
    return part_of_source_name(name, [](node tree) {
        tree = without_qualifiers(tree);
        return tree->kind == kind::typed_name ? tree->left : nullptr;
    });
}

// The grammar makes a function's local entity the right side of a local name, as often as functions nest.
std::optional<std::string> cp_name_without_own_params(std::string_view name)
{
    obstack pool;
    node tree = cp_demangled_name_to_comp(name, pool);
    if (!tree) {
        const std::optional<std::string_view> text = cp_text_without_own_params(name);
        return text ? std::optional<std::string>(*text) : std::nullopt;
    }
    tree = without_qualifiers(tree);
    node* entity = &tree;
    while (*entity && (*entity)->kind == kind::local_name)
        entity = &(*entity)->right;
    if (!*entity || (*entity)->kind != kind::typed_name)
        return std::nullopt;
    *entity = (*entity)->left;
    // The printer writes a default argument's scope only before the function type of what it holds, which is gone:
    // "f(int)::{default arg#1}::{lambda()#1}::operator()" is the argument's scope, then what the argument holds.
    std::string argument_text;
    demangle_component argument_scope{}, argument_name{};
    if (node local = *entity; local->kind == kind::local_name && local->right &&
                              local->right->kind == kind::default_argument) {
        argument_text = "{default arg#" + std::to_string(local->right->number + 1) + "}";
        argument_name = {.kind = kind::name, .number = static_cast<std::int32_t>(argument_text.size())};
        argument_name.characters = argument_text.data();
        argument_scope = {.kind = kind::local_name, .left = local->left, .right = &argument_name};
        local->right = local->right->left;
        local->left = &argument_scope;
    }
    return cp_comp_to_string(tree);
}

std::optional<std::string_view> cp_text_without_own_params(std::string_view name)
{
    for (const std::string_view qualifier : {" &&", " &", " volatile", " const"})
        if (name.ends_with(qualifier))
            name.remove_suffix(qualifier.size());
    if (!name.ends_with(')'))
        return std::nullopt;
    // From one parenthesis back to the one before it: a list of parameters may be long, and holds few.
    const char* const begin = name.data();
    const auto last_before = [&](char c, std::size_t end) -> std::size_t {
        const void* found = end ? memrchr(begin, c, end) : nullptr;
        return found ? static_cast<const char*>(found) - begin : std::string_view::npos;
    };
    std::size_t open = last_before('(', name.size()), close = name.size() - 1;
    int depth = 0;
    for (;;) {
        if (close != std::string_view::npos && (open == std::string_view::npos || close > open)) {
            ++depth;
            close = last_before(')', close);
        } else if (open != std::string_view::npos) {
            if (--depth == 0)
                return open == 0 ? std::nullopt : std::optional(name.substr(0, open));
            open = last_before('(', open);
        } else {
            return std::nullopt;
        }
    }
}

} // namespace kiv

// Building the tree of a C++ name, in the shapes that the demangler gives the same name.
#include "lang/cxx/name_builder.h"

#include "utility/obstack.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

namespace kiv {

using kind = component_kind;

// Builds C++ name trees from nodes of one pool, most of them filled by the demangler's own
// operations, whose refusals are gathered in a flag while building goes on. Types are built from
// the declarator inwards: a chain is a tree with one slot still open, joining chains nests one in
// the other's slot, and closing puts the base type there. Qualified names grow to the right
// through a prefix that remembers its last node. Several methods rewrite the nodes they are given,
// so a node should not be shared between trees.
const char* integer_type_name(int words)
{
    // Signed char is a type apart from char. With the other words "signed" adds nothing and is
    // masked off below: "signed long" is "long".
    if (words == (word_signed | word_char))
        return "signed char";
    const bool is_unsigned = words & word_unsigned;
    // Only one sign word is masked off, so signed and unsigned together match no case and give
    // null. word_int counts only by itself: word_short with word_int gives null too, as does an
    // empty set.
    switch (words & ~(is_unsigned ? word_unsigned : word_signed)) {
    case word_int: return is_unsigned ? "unsigned int" : "int";
    case word_char: return is_unsigned ? "unsigned char" : "char";
    case word_short: return is_unsigned ? "unsigned short" : "short";
    case word_long: return is_unsigned ? "unsigned long" : "long";
    case word_long | word_long_long: return is_unsigned ? "unsigned long long" : "long long";
    default: return nullptr;
    }
}

// The slot is not moved, so closing a second time replaces what the first close put there.
name_node name_chain::close(name_node inner) const
{
    *slot = inner;
    return tree;
}

// For A::B::c the tree is qualified(A, qualified(B, c)): the final name goes to the right of the
// last node.
name_node name_prefix::close(name_node name) const
{
    last->right = name;
    return tree;
}

name_node name_builder::allocate()
{
    return pool_.make<demangle_component>();
}

name_node name_builder::checked(name_node filled, bool accepted)
{
    // Once set, the flag is not cleared here, and the node is returned even when refused, so calls
    // can be nested without testing each result. The methods that return null leave the flag
    // alone.
    failed_ |= !accepted;
    return filled;
}

name_node name_builder::make(component_kind made, name_node left, name_node right)
{
    name_node node = allocate();
    // The fill operations know neither rvalue references nor the later productions of function types, which the
    // demangler makes as it makes a reference.
    if ((made == kind::rvalue_reference || is_reference_this(made) || made == kind::noexcept_spec) && !right) {
        *node = {.kind = made, .left = left};
        return node;
    }
    return checked(node, demangle_fill_component(*node, made, left, right));
}

name_node name_builder::name(std::string_view text)
{
    name_node node = allocate();
    return checked(node, demangle_fill_name(*node, text));
}

name_node name_builder::builtin_type(std::string_view type_name)
{
    name_node node = allocate();
    return checked(node, demangle_fill_builtin_type(*node, type_name));
}

name_node name_builder::integer_type(int words)
{
    // Names hold few integer types, and often: each is looked up in the demangler's table once.
    static const auto types = [] {
        // The size relies on word_unsigned being the highest flag: twice its value then has a row
        // for every set of words. A set without a spelling keeps a null builtin, which is how it
        // is told apart below.
        std::array<demangle_component, word_unsigned * 2> rows{};
        for (std::size_t each = 0; each < rows.size(); ++each)
            if (const char* spelling = integer_type_name(static_cast<int>(each)))
                demangle_fill_builtin_type(rows[each], spelling);
        return rows;
    }();
    const demangle_component& type = types[words];
    // Hands out a copy, because the table is shared by all builders while nodes in a tree may be
    // rewritten in place.
    return type.builtin ? pool_.make<demangle_component>(type) : nullptr;
}

name_node name_builder::operator_name(std::string_view spelling, int argument_count)
{
    // The count tells apart operators that are spelt alike: "-" with 1 is negation, with 2
    // subtraction.
    name_node node = allocate();
    return checked(node, demangle_fill_operator(*node, spelling, argument_count));
}

name_node name_builder::destructor(name_node class_name)
{
    name_node node = allocate();
    return checked(node, demangle_fill_dtor(*node, dtor_kind::complete_object, class_name));
}

// Qualifiers at the top of a parameter's type are no part of the function's signature: "const int"
// becomes "int". The walk stops at the first other node, so the const of "const char*" stays under
// its pointer.
name_node parameter_type(name_node type)
{
    while (type && (type->kind == kind::const_qualifier || type->kind == kind::volatile_qualifier ||
                    type->kind == kind::restrict_qualifier))
        type = type->left;
    return type;
}

name_node name_builder::keyed_to(component_kind made, std::string_view symbol)
{
    return pool_.make<demangle_component>(demangle_component{.kind = made, .left = name(symbol)});
}

// Restrict ends up outermost and const innermost, and none is doubled.
name_node name_builder::qualify(name_node type, int qualifiers, bool of_method)
{
    // Returning here also lets a null type through, which the loop would dereference.
    if (!qualifiers)
        return type;
    struct qualifier_row {
        name_qualifier flag;
        kind plain;
        kind of_this;
    };
    static constexpr qualifier_row rows[] = {{qualifier_restrict, kind::restrict_qualifier, kind::restrict_this},
                                             {qualifier_volatile, kind::volatile_qualifier, kind::volatile_this},
                                             {qualifier_const, kind::const_qualifier, kind::const_this}};
    name_node* slot = &type;
    // The slot moves inward past each qualifier that is found or added. For const and volatile
    // asked of volatile(int), the volatile row steps over the node that is there, and the const
    // row wraps int, giving volatile(const(int)).
    for (const qualifier_row& row : rows) {
        const bool present = (*slot)->kind == row.plain || (*slot)->kind == row.of_this;
        if (!present && (qualifiers & row.flag))
            *slot = make(of_method ? row.of_this : row.plain, *slot);
        if (present || (qualifiers & row.flag))
            slot = &(*slot)->left;
    }
    return type;
}

// A lambda without parameters has an empty list, as "(void)" gives.
name_node name_builder::lambda(name_node parameters, int ordinal)
{
    // Applies only to a lone void: the cell stays and loses its element. In "(void*)" the element
    // is a pointer, so it is kept.
    if (parameters && !parameters->right && parameters->left->kind == kind::builtin_type &&
        parameters->left->builtin->style == literal_style::void_style)
        parameters->left = nullptr;
    return pool_.make<demangle_component>(demangle_component{
        .kind = kind::lambda, .number = ordinal, .left = parameters ? parameters : make(kind::argument_list)});
}

name_node name_builder::unnamed_type(int ordinal)
{
    return pool_.make<demangle_component>(demangle_component{.kind = kind::unnamed_type, .number = ordinal});
}

name_node name_builder::default_argument(name_node entity, int ordinal)
{
    // The method local relies on this check: it takes the typed name under a default argument
    // apart without testing its kind.
    if (entity->kind != kind::typed_name)
        return nullptr;
    return pool_.make<demangle_component>(
        demangle_component{.kind = kind::default_argument, .number = ordinal, .left = entity});
}

name_node name_builder::literal(std::string_view type_name, std::string_view text, bool negative)
{
    // The text is the magnitude alone, and the sign is in the node's kind: -3 is a negative
    // literal with the text "3".
    return make(negative ? kind::negative_literal : kind::literal, builtin_type(type_name), name(text));
}

// For text that would not outlive the tree, such as the temporary string in character_literal; the
// copy lasts as long as the pool.
std::string_view name_builder::keep(std::string_view text)
{
    return {pool_.copy_string(text), text.size()};
}

name_node name_builder::unary(std::string_view spelling, name_node operand)
{
    return make(kind::unary, operator_name(spelling, 1), operand);
}

name_node name_builder::binary(std::string_view spelling, name_node left, name_node right)
{
    return make(kind::binary, operator_name(spelling, 2), make(kind::binary_arguments, left, right));
}

name_node name_builder::conditional(name_node condition, name_node if_true, name_node if_false)
{
    // A node has two children, so the three operands are spread over nested pairs.
    return make(kind::ternary, operator_name("?", 3),
                make(kind::ternary_first, condition, make(kind::ternary_second, if_true, if_false)));
}

name_node name_builder::cast(name_node type, name_node operand)
{
    return make(kind::unary, make(kind::cast, type), operand);
}

namespace {

struct character_type_row {
    std::string_view name;
    int bits;
    bool is_signed;
};

// The character types as this target has them: char is unsigned, and wchar_t a signed int.
constexpr character_type_row character_types[] = {
    {"char", 8, false},      {"signed char", 8, true}, {"unsigned char", 8, false}, {"char8_t", 8, false},
    {"char16_t", 16, false}, {"char32_t", 32, false},  {"wchar_t", 32, true}};

const character_type_row* character_type(std::string_view type_name)
{
    const auto row = std::ranges::find(character_types, type_name, &character_type_row::name);
    return row == std::end(character_types) ? nullptr : row;
}

// The value of an integer literal written in decimal digits, as its type's bits would hold it.
std::optional<std::uint64_t> decimal_literal_bits(name_node literal)
{
    const std::string_view digits = literal->right->text();
    // Nineteen digits always fit in 64 bits, while twenty may not. A leading zero would mean
    // octal, and a prefix or suffix fails the digit test; such literals have no value here.
    if (digits.empty() || digits.size() > 19 || (digits.size() > 1 && digits.starts_with('0')) ||
        !std::ranges::all_of(digits, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::uint64_t value = 0;
    for (const char digit : digits)
        value = value * 10 + static_cast<std::uint64_t>(digit - '0');
    // Unsigned subtraction wraps, giving two's complement: for -3 the low 8 bits are 253.
    return literal->kind == kind::negative_literal ? 0 - value : value;
}

} // namespace

name_node name_builder::character_literal(std::string_view type_name, std::uint64_t code)
{
    const character_type_row* row = character_type(type_name);
    // Refuses a code wider than the type: 256 >> 8 is 1. No row has more than 32 bits, so the
    // shifts here stay below the width of 64.
    if (!row || code >> row->bits)
        return nullptr;
    const std::uint64_t sign = std::uint64_t{1} << (row->bits - 1);
    // A set top bit makes the value of a signed type negative, and the text is then its distance
    // from 2^bits: for wchar_t, 4294967295 becomes 4294967296 - 4294967295, a negative literal
    // "1".
    const bool negative = row->is_signed && (code & sign);
    return literal(row->name, keep(std::to_string(negative ? (std::uint64_t{1} << row->bits) - code : code)), negative);
}

// "(char)65" is how the demangler writes a literal of a type that has no suffix. A literal cast to a character type
// has the value that the type holds, as the mangling writes it: (signed char)'\xfd' is (signed char)-3, and on this
// target (char)-3 is (char)253.
name_node name_builder::c_style_cast(name_node type, name_node operand)
{
    // Any other expression has no value to fold, so it keeps a real cast node.
    if (operand->kind != kind::literal && operand->kind != kind::negative_literal)
        return cast(type, operand);
    // The name parser reads char8_t, char16_t and char32_t as names.
    const std::string_view type_name = type->kind == kind::builtin_type ? type->builtin->name
                                       : type->kind == kind::name       ? type->text()
                                                                        : std::string_view();
    // The value is cut to the type's width first, so the range check in character_literal passes:
    // (char)321 gives 321 & 255, which is 65.
    if (const character_type_row* row = character_type(type_name))
        if (const std::optional<std::uint64_t> bits = decimal_literal_bits(operand))
            return character_literal(row->name, *bits & ((std::uint64_t{1} << row->bits) - 1));
    // The literal is retyped in place and its text kept: (long)5 is a literal of type long with
    // the text "5".
    operand->left = type;
    return operand;
}

name_prefix* name_builder::begin_prefix(name_node scope)
{
    // With one component the first and last nodes are the same; the right side stays empty until a
    // name or another scope fills it.
    name_node node = make(kind::qualified_name, scope);
    return pool_.make<name_prefix>(node, node);
}

name_prefix* name_builder::extend_prefix(name_prefix* prefix, name_node scope)
{
    name_node node = make(kind::qualified_name, scope);
    // The new node has to be hung from the old last node before last moves on to it.
    prefix->close(node);
    prefix->last = node;
    return prefix;
}

name_chain* name_builder::chain(name_node tree, name_node* slot)
{
    return pool_.make<name_chain>(tree, slot);
}

name_chain* name_builder::list_cell(component_kind list, name_node element)
{
    name_node cell = make(list, element);
    // The open slot is the rest of the list, so another cell can be appended with then, without
    // walking the list.
    return chain(cell, &cell->right);
}

name_chain* name_builder::named(name_node name)
{
    name_node node = make(kind::typed_name, name);
    return chain(node, &node->right);
}

name_chain* name_builder::function(name_node parameters, int qualifiers)
{
    name_node node = make(kind::function_type, nullptr, parameters);
    name_node tree = node;
    // The wrappers nest in a fixed order: the reference innermost, then noexcept, then the
    // method's qualifiers. If both reference flags are set, & wins. The slot stays on the function
    // type itself, where the return type goes, however many wrappers surround it.
    if (qualifiers & (qualifier_reference | qualifier_rvalue_reference))
        tree = make(qualifiers & qualifier_reference ? kind::reference_this : kind::rvalue_reference_this, tree);
    if (qualifiers & qualifier_noexcept)
        tree = make(kind::noexcept_spec, tree);
    return chain(qualify(tree, qualifiers & (qualifier_const | qualifier_restrict | qualifier_volatile), true),
                 &node->left);
}

name_chain* name_builder::pointer(component_kind made, int qualifiers)
{
    name_node node = make(made);
    // The qualifiers wrap the pointer, not what it points to: "* const" closed with int is
    // const(pointer(int)).
    return chain(qualify(node, qualifiers), &node->left);
}

name_chain* name_builder::member_pointer(name_prefix* owner, int qualifiers)
{
    *owner->last = *owner->last->left;
    // The prefix of "A::B::*" ended in a node without a right side. Overwriting that node with its
    // own left child has turned qualified(A, qualified(B, empty)) into qualified(A, B) without
    // looking for its parent; a lone A:: becomes just A. The prefix cannot be extended after this.
    name_node node = make(kind::pointer_to_member, owner->tree);
    return chain(qualify(node, qualifiers), &node->right);
}

name_chain* name_builder::array(name_node dimension)
{
    name_node node = make(kind::array_type, dimension);
    return chain(node, &node->right);
}

name_chain* name_builder::then(name_chain* outer, name_chain* inner)
{
    if (!outer)
        return inner;
    // The inner tree fills the outer slot, and the inner slot becomes the open one: a pointer,
    // then an array of 3, is pointer(array(3, open)), the "(*)[3]" of "int (*)[3]". The slot may
    // move only after the close has used it.
    outer->close(inner->tree);
    outer->slot = inner->slot;
    return outer;
}

abstract_declarator* name_builder::declarator(abstract_declarator parts)
{
    return pool_.make<abstract_declarator>(parts);
}

name_chain* name_builder::folded(abstract_declarator* declarator)
{
    // The exchange empties the field, so the parameters are not added twice. Where there was no
    // chain, the result is the only hold on them and the caller must store it, as with_parameters
    // does.
    return declarator->function ? then(declarator->chain, std::exchange(declarator->function, nullptr))
                                : declarator->chain;
}

abstract_declarator* name_builder::with_parameters(abstract_declarator* declarator, name_chain* parameters)
{
    declarator->chain = folded(declarator);
    // After parentheses, as in "void (*)(int)", the list belongs to what they enclose and is
    // nested in the chain: pointer(function). Otherwise it is held apart, so that
    // conversion_function can still tell it from the type. An earlier list has been folded in by
    // then.
    if (declarator->parenthesised)
        declarator->chain = then(declarator->chain, parameters);
    else
        declarator->function = parameters;
    declarator->parenthesised = false;
    return declarator;
}

// A function in a default argument is typed as a whole, its name being local to the argument: so the printer, like the
// demangler's, writes the argument's scope.
name_node name_builder::local(name_node function, name_node entity)
{
    if (!entity)
        return function;
    if (entity->kind != kind::default_argument)
        return make(kind::local_name, function, entity);
    // Turns default_argument(typed(f, type)) into typed(local(function, default_argument(f)),
    // type). Each link is read before it is overwritten, so the order of these assignments
    // matters.
    name_node typed = entity->left;
    entity->left = typed->left;
    typed->left = make(kind::local_name, function, entity);
    return typed;
}

name_chain* name_builder::local(name_chain* function, name_node entity)
{
    // The slot needs no change: it points into the old tree, which now hangs within the new one.
    function->tree = local(function->tree, entity);
    return function;
}

int name_builder::take_qualifiers(name_node& tree)
{
    int qualifiers = 0;
    // Steps the caller's own variable past the qualifiers: const(volatile(X)) leaves X and returns
    // both flags. The tree must not be null.
    for (;; tree = tree->left) {
        switch (tree->kind) {
        case kind::const_qualifier: qualifiers |= qualifier_const; continue;
        case kind::volatile_qualifier: qualifiers |= qualifier_volatile; continue;
        case kind::restrict_qualifier: qualifiers |= qualifier_restrict; continue;
        default: return qualifiers;
        }
    }
}

name_node name_builder::local_scope(name_node scope, name_node function, name_chain* parameters)
{
    // Qualifiers at the front sit on the outermost scope, or on the function when there is none,
    // but belong to the whole name. They are taken off here and put back around the result.
    const int qualifiers = take_qualifiers(scope ? scope : function);
    // Tested once the qualifiers are off, so that without a scope "const int" is refused as "int"
    // is: a built-in type cannot name a function.
    if (function->kind == kind::builtin_type)
        return nullptr;
    name_node typed = named(function)->close(parameters->tree);
    return qualify(scope ? make(kind::local_name, scope, typed) : typed, qualifiers);
}

name_node name_builder::local_type(name_node scope, name_node type_name, int qualifiers)
{
    // A const in front of "f(int)::Local" was attached to the scope; it moves out to the type and
    // joins those passed in, without doubling.
    qualifiers |= take_qualifiers(scope);
    return qualify(make(kind::local_name, scope, type_name), qualifiers);
}

// The conversion's slot holds the base of the type converted to, and the declarator completes that type.
name_node name_builder::conversion_function(name_chain* conversion, const abstract_declarator* declarator)
{
    // The base is read from the slot before close overwrites it: for "operator int*" the slot goes
    // from int to pointer(int).
    if (declarator->chain)
        conversion->close(declarator->chain->close(*conversion->slot));
    // This list was left unfolded because it is the operator's own: in "operator int*()" it types
    // the function, not the int* converted to. Without a list the bare conversion is the name.
    name_node function = declarator->function ? declarator->function->tree : nullptr;
    return local(function ? make(kind::typed_name, conversion->tree, function) : conversion->tree,
                 declarator->local_entity);
}

} // namespace kiv

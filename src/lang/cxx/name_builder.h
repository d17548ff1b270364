// The semantic values of the grammar of C++ names, and the operations from which its actions build the tree.
//
// A declarator is read before the type that it applies to, and a list before its end. So most values are a tree
// together with the slot that is still to be filled.
#pragma once

#include "utility/demangle/component.h"

#include <string_view>

namespace kiv {

class obstack;

using name_node = demangle_component*;

// A tree with the slot still to be filled. Where a chain may be empty, it is null.
struct name_chain {
    name_node tree;
    name_node* slot;

    // Fills the slot for good.
    name_node close(name_node inner) const;
};

// "A::B::", whose last node has no right subtree yet.
struct name_prefix {
    name_node tree;
    name_node last;

    name_node close(name_node name) const;
};

// A declarator without a name. Its last parameter list is kept apart, because after a conversion operator's name that
// list is the operator's own and not part of the type converted to.
struct abstract_declarator {
    name_chain* chain;
    name_chain* function;
    name_node local_entity; // what follows "::" after that list
    bool parenthesised;
};

enum name_qualifier : int { qualifier_const = 1, qualifier_restrict = 2, qualifier_volatile = 4 };
// What only a function type or a method has after its parameters, besides those.
enum function_qualifier : int { qualifier_reference = 8, qualifier_rvalue_reference = 16, qualifier_noexcept = 32 };

enum integer_word : int {
    word_int = 0,
    word_char = 1,
    word_short = 2,
    word_long = 4,
    word_long_long = 8,
    word_signed = 16,
    word_unsigned = 32,
};

// One word, which the parser moves at each step without going through memory. The records live in the parse's pool.
union name_semantic_value {
    name_node node;
    name_chain* chain;
    name_prefix* prefix;
    abstract_declarator* declarator;
    int flags;
    component_kind kind;
    const char* spelling;
};

// The type of a parameter as the function's type has it: a parameter's own qualifiers, as in "f(char const)", are no
// part of that, so "f(char)" names the same function.
name_node parameter_type(name_node type);

// The name of the integer type that these words make; null when they make none.
const char* integer_type_name(int words);

class name_builder {
public:
    explicit name_builder(obstack& pool) : pool_(pool) {}

    // Whether the demangler refused one of the components, which leaves the tree useless.
    bool failed() const { return failed_; }

    name_node make(component_kind kind, name_node left = nullptr, name_node right = nullptr);
    name_node name(std::string_view text);
    name_node builtin_type(std::string_view type_name);
    name_node integer_type(int words); // null when the words make no type
    name_node operator_name(std::string_view spelling, int argument_count);
    name_node destructor(name_node class_name);
    name_node keyed_to(component_kind kind, std::string_view symbol);
    name_node qualify(name_node type, int qualifiers, bool of_method = false);
    // ORDINAL counts from 0, as the demangler does.
    name_node lambda(name_node parameters, int ordinal);
    name_node unnamed_type(int ordinal);
    // Null when ENTITY is no function: the scope of a default argument is written only before one.
    name_node default_argument(name_node entity, int ordinal);

    name_node literal(std::string_view type_name, std::string_view text, bool negative = false);
    // A copy of TEXT that lives as long as the tree.
    std::string_view keep(std::string_view text);
    name_node unary(std::string_view spelling, name_node operand);
    name_node binary(std::string_view spelling, name_node left, name_node right);
    name_node conditional(name_node condition, name_node if_true, name_node if_false);
    name_node cast(name_node type, name_node operand);
    name_node c_style_cast(name_node type, name_node operand);
    // A literal of the character type TYPE_NAME whose bits are CODE; none where CODE does not fit the type.
    name_node character_literal(std::string_view type_name, std::uint64_t code);

    // A value is taken by one rule only, so these change the records they are given and hand them on.
    name_prefix* begin_prefix(name_node scope);
    name_prefix* extend_prefix(name_prefix* prefix, name_node scope);
    name_chain* chain(name_node tree, name_node* slot);
    name_chain* list_cell(component_kind list, name_node element);
    name_chain* parameter(name_node type) { return list_cell(component_kind::argument_list, parameter_type(type)); }
    name_chain* named(name_node name);
    // QUALIFIERS may hold the function_qualifier flags too.
    name_chain* function(name_node parameters, int qualifiers);
    name_chain* pointer(component_kind kind, int qualifiers = 0);
    name_chain* member_pointer(name_prefix* owner, int qualifiers);
    name_chain* array(name_node dimension);
    // Fills OUTER's slot with INNER, whose slot takes its place. An empty OUTER gives INNER.
    static name_chain* then(name_chain* outer, name_chain* inner);

    abstract_declarator* declarator(abstract_declarator parts);
    // The declarator as one chain, its parameter list included.
    static name_chain* folded(abstract_declarator* declarator);
    // After "(*)" a parameter list can only be the pointer's.
    static abstract_declarator* with_parameters(abstract_declarator* declarator, name_chain* parameters);

    // ENTITY within FUNCTION, or the function alone when it is null.
    name_node local(name_node function, name_node entity);
    name_chain* local(name_chain* function, name_node entity);
    // The function FUNCTION with PARAMETERS, within SCOPE when that is given, as the scope of a local type; null for
    // what cannot be a function's name. The qualifiers written before the first function's name are the type's, and
    // are kept above the scope until the type takes them.
    name_node local_scope(name_node scope, name_node function, name_chain* parameters);
    name_node local_type(name_node scope, name_node type_name, int qualifiers);
    name_node conversion_function(name_chain* conversion, const abstract_declarator* declarator);

private:
    name_node allocate();
    static int take_qualifiers(name_node& tree);
    name_node checked(name_node filled, bool accepted);

    obstack& pool_;
    bool failed_ = false;
};

} // namespace kiv

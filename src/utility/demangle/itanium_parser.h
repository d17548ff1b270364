// The parser of Itanium mangled names. Private to the demangler.
#pragma once

#include "utility/demangle/component.h"
#include "utility/demangle/demangle.h"

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

namespace kiv {

// Each production returns its tree, or null, which travels to the top because no component is made of a missing part.
// The parser allocates nothing: it takes components from the caller's array and fails when that is used up.
class itanium_parser {
public:
    using node = demangle_component*;

    // An input of length L can need 2L components and L substitution candidates. It must be followed by this many
    // NUL characters, which let the parser look ahead without testing for its end.
    static constexpr std::size_t lookahead = 2;

    itanium_parser(std::string_view input, demangle_options options, std::span<demangle_component> components,
                   std::span<node> substitutions)
        : at_(input.data()), end_(input.data() + input.size()), options_(options | target_demangle_options),
          next_component_(components.data()), components_end_(components.data() + components.size()),
          substitutions_(substitutions)
    {}

    node mangled_name(bool top_level);
    node type();
    node global_constructor_or_destructor();
    bool at_end() const { return at_ == end_; }
    // Whether the input holds a number that does not fit in 32 bits, which no reading of it may ignore.
    bool number_too_large() const { return number_too_large_; }
    // Whether a text that it took from the input begins with the keyword of a qualifier, const, volatile or restrict.
    bool spells_qualifier() const { return spells_qualifier_; }

private:
    // AHEAD may reach one past the end of the input: no production looks further than that without having seen a
    // character that the NULs there are not.
    char peek(std::size_t ahead = 0) const { return at_[ahead]; }
    std::size_t left() const { return static_cast<std::size_t>(end_ - at_); }
    std::string_view rest() const { return {at_, left()}; }
    char next();
    std::string_view take(std::size_t count);
    bool accept(char c);
    bool accept(std::string_view text);
    node followed_by(node result, char terminator) { return result && accept(terminator) ? result : nullptr; }
    int number();
    std::optional<int> compact_number();

    node make(component_kind kind, node left = nullptr, node right = nullptr, int number = 0);
    node wrap(component_kind kind, node left, int number = 0);
    node join(component_kind kind, node left, node right);
    [[gnu::always_inline]] inline node make_text(std::string_view text, component_kind kind = component_kind::name);
    node make_builtin(std::size_t row);
    node remember(node candidate);

    node encoding(bool top_level);
    node inheriting_constructor(node entity, node base);
    node clone_suffix(node cloned);
    node special_name();
    node table_or_thunk();
    node guard_or_clone();
    node reference_temporary();
    bool call_offset(char kind);
    node java_resource();

    node name();
    node nested_name();
    node prefix();
    node prefix_element();
    node local_name();
    bool discriminator();
    node unqualified_name();
    node abi_tags(node name);
    node constructor_or_destructor();
    node structured_binding();
    node unnamed_entity();
    struct parameter_ordinals {
        int types = 0;
        int values = 0;
        int templates = 0;
    };
    bool is_parameter_declaration() const;
    node parameter_declaration(parameter_ordinals& ordinals);
    node source_name();
    node substitution(bool in_prefix);
    node standard_substitution(char code, bool in_prefix);
    node operator_name();

    node* qualifiers(node* slot, bool of_this);
    node* reference_qualifier(node* slot);
    node exception_spec(char code);
    node qualified_type();
    node substituted_type();
    node extended_type();
    node binary_float_or_fixed_point();
    node bit_int(bool is_unsigned);
    node fixed_point_type();
    node vector_type();
    node array_type();
    node pointer_to_member_type();
    node function_type();
    node bare_function_type(bool has_return_type);
    node parameter_list();
    node template_parameter();
    node conversion_type();
    void bind_forward_references(node arguments);
    void bind_to_enclosing_template(node scope);
    void unbind_forward_references();
    node template_arguments();
    node template_argument();
    node instantiate(node template_name);
    node maybe_instantiate(node entity) { return entity && peek() == 'I' ? instantiate(entity) : entity; }

    node expression();
    std::optional<node> keyword_expression();
    node function_parameter(bool of_outer_scope);
    node template_argument_list(char terminator, bool none_allowed);
    node subobject();
    node designated_initializer(char form);
    node requires_expression(bool has_parameters);
    node base_unresolved_name();
    node unresolved_name();
    node simple_id();
    bool starts_base_name(std::size_t ahead) const;
    node operator_expression();
    node unary_expression(node op, std::string_view code);
    node binary_expression(node op, std::string_view code);
    node ternary_expression(node op, std::string_view code);
    node expression_list(char terminator);
    node literal();

    // A reading whose candidates for substitution are known only once more of the name is read: its own candidates
    // are recorded, and those that the end of the reading shows to be none are dropped.
    void unsettle(std::size_t from);
    void drop_candidate(std::size_t slot);
    bool settle();
    node deferred_substitution(std::size_t index);

    const char* at_; // what is left of the input, to its end
    const char* end_;
    demangle_options options_;
    node next_component_; // of the caller's array
    node components_end_;
    std::span<node> substitutions_;
    std::size_t substitutions_used_ = 0;
    node last_name_ = nullptr; // what a constructor or destructor would be called
    // The parameters of a conversion operator's type, linked through their right subtrees until the operator's
    // arguments are read; those must start where the type ends.
    node forward_references_ = nullptr;
    bool forward_references_allowed_ = false;
    node inherited_base_ = nullptr; // the base of an inheriting constructor just read
    node explicit_object_method_ = nullptr; // the last name read of a method whose object is its first parameter
    bool in_conversion_type_ = false;
    const char* conversion_end_ = nullptr;
    int depth_ = 0;
    bool spells_qualifier_ = false;
    bool number_too_large_ = false;
    // While readings are unsettled, a substitution at or after the first candidate that one of them may drop is
    // answered by a copy of the candidate as it stands, which is made again from the right one once they settle.
    // The rest is set when the first reading is unsettled, and means nothing until then.
    int unsettled_ = 0;
    std::size_t unsettled_from_;
    node deferred_; // records of deferred substitutions, in the order made, linked through their right subtrees
    node* deferred_end_;
};

} // namespace kiv

// The tree that describes a C++ name. The Itanium demangler's parser builds one from a mangled name, the debugger's
// name grammar from source text, and one printer turns either back into text.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace kiv {

// The comments give the left and right subtrees, or the payload.
enum class component_kind : unsigned char {
    name,                   // text
    qualified_name,         // scope, name within it
    local_name,             // enclosing function, local entity
    typed_name,             // name, function type
    template_id,            // template name, argument list
    template_parameter,     // the arguments it stands in, when they were known as it was read; number: the index
    function_parameter,     // number: the index, 0 being "this"
    constructor,            // name; number: the ctor_kind
    destructor,             // name; number: the dtor_kind
    vtable,                 // type
    vtt,                    // type
    construction_vtable,    // base type, the derived type it is built in
    typeinfo,               // type
    typeinfo_name,          // type
    typeinfo_function,      // type
    thunk,                  // encoding
    virtual_thunk,          // encoding
    covariant_thunk,        // encoding
    java_class,             // type
    guard_variable,         // name
    reference_temporary,    // name, number
    hidden_alias,           // encoding
    standard_substitution,  // text
    restrict_qualifier,     // type
    volatile_qualifier,     // type
    const_qualifier,        // type
    restrict_this,          // function type or name
    volatile_this,          // function type or name
    const_this,             // function type or name
    vendor_qualifier,       // type, qualifier name
    pointer,                // type
    reference,              // type
    rvalue_reference,       // type
    complex,                // type
    imaginary,              // type
    builtin_type,           // builtin
    vendor_type,            // name
    function_type,          // return type or none, parameter list or none
    array_type,             // dimension or none, element type
    pointer_to_member,      // class type, member type
    fixed_point_type,       // length type; number: the fixed_point_ flags
    vector_type,            // element count, element type
    argument_list,          // this argument, next cell
    template_argument_list, // this argument, next cell
    initializer_list,       // type or none, argument list
    operator_name,          // op
    extended_operator,      // name; number: the argument count
    cast,                   // target type
    nullary,                // operator
    unary,                  // operator, operand
    binary,                 // operator, binary_arguments
    binary_arguments,       // first operand, second operand
    ternary,                // operator, ternary_first
    ternary_first,          // first operand, ternary_second
    ternary_second,         // second operand, third operand or none
    literal,                // type, name holding the value
    negative_literal,       // type, name holding the magnitude
    java_resource,          // name
    compound_name,          // first part, second part
    character,              // number
    number,                 // number
    decltype_type,          // expression
    global_constructors,    // name or encoding
    global_destructors,     // name or encoding
    lambda,                 // parameter list; number
    default_argument,       // scoped name; number
    unnamed_type,           // number
    transaction_clone,      // encoding
    nontransaction_clone,   // encoding
    pack_expansion,         // pattern
    clone,                  // encoding, name holding the suffix
    // Productions that later editions of the ABI added.
    abi_tag,                     // name, name holding the tag
    reference_this,              // function type or name
    rvalue_reference_this,       // function type or name
    noexcept_spec,               // function type, expression or none
    throw_spec,                  // function type, list of types or none
    tls_init,                    // name
    tls_wrapper,                 // name
    template_parameter_object,   // expression
    structured_binding,          // list of names
    elaborated_type,             // name; number: 's', 'u' or 'e', for struct, union or enum
    constrained_auto,            // concept; number: 1 for decltype(auto)
    bit_int,                     // number or expression of the width; number: 1 when unsigned
    binary_float,                // number: the width, negative for an extended type (_Float32x)
    template_head,               // template parameters, requires-clause or none
    type_parameter,              // constraint or none; number: the index of the parameter
    value_parameter,             // type; number: the index
    template_template_parameter, // parameters of its own; number: the index
    parameter_pack,              // the parameter
    requires_clause,             // what it constrains, expression
    requires_expression,         // parameter list or none, requirements
    expression_requirement,      // expression, type constraint or none; number: 1 when noexcept
    type_requirement,            // type
    nested_requirement,          // expression
    fold,                        // operator, fold_operands; number: the form, 'l', 'r', 'L' or 'R'
    fold_operands,               // first operand, second operand or none
    named_cast,                  // operator, binary_arguments of the type and the operand
    subobject,                   // type, expression; number: the offset
    designated_initializer,      // designator (a name, or an expression list of one or two bounds), value
    explicit_object_parameter,   // type
    keyword_call,                // name, argument list: sizeof...(T), noexcept(x), typeid(x), a vendor's __name(x)
};

// "Unified" is the one body that serves for both the complete object and the base.
enum class ctor_kind { none, complete_object, base_object, complete_object_allocating, group, unified };
enum class dtor_kind { none, deleting, complete_object, base_object, group, unified };

inline constexpr int fixed_point_accumulator = 1;
inline constexpr int fixed_point_saturating = 2;

// How a literal of a builtin type is written.
enum class literal_style : unsigned char {
    plain,
    int_style,
    unsigned_style,
    long_style,
    unsigned_long_style,
    long_long_style,
    unsigned_long_long_style,
    bool_style,
    float_style,
    void_style,
};

struct builtin_type_row {
    std::string_view name;
    std::string_view java_name;
    literal_style style;
};

struct demangle_operator_row {
    std::string_view code;
    std::string_view name;
    int argument_count;
};

struct standard_substitution_row {
    char code;
    std::string_view short_text;
    std::string_view full_text;
    std::string_view class_name; // what its constructors are called, if it has any
};

// Rows 0 to 25 belong to the letters a to z; the next to the letters of `extended_builtin_codes` after a 'D'; the
// last is the one of "DF16b".
std::span<const builtin_type_row> builtin_type_table();
inline constexpr std::string_view extended_builtin_codes = "fdehsinu";
inline constexpr std::size_t bfloat16_row = 26 + extended_builtin_codes.size(); // "DF16b"
std::span<const demangle_operator_row> demangle_operator_table(); // sorted by code
std::span<const standard_substitution_row> standard_substitution_table();

// Has no constructor, so that the parser's array of them costs nothing until it is used.
struct demangle_component {
    component_kind kind;
    std::int32_t number; // of a text, its length
    demangle_component* left;
    demangle_component* right;
    union {
        const char* characters; // borrowed from the input or from a table
        const demangle_operator_row* op;
        const builtin_type_row* builtin;
    };

    std::string_view text() const { return {characters, static_cast<std::size_t>(number)}; }
};

constexpr bool is_type_qualifier(component_kind kind)
{
    return kind >= component_kind::restrict_qualifier && kind <= component_kind::const_qualifier;
}

constexpr bool is_reference_this(component_kind kind)
{
    return kind == component_kind::reference_this || kind == component_kind::rvalue_reference_this;
}

// The qualifiers of a method, which follow its parameter list: const and the like, then & or &&.
constexpr bool is_this_qualifier(component_kind kind)
{
    return (kind >= component_kind::restrict_this && kind <= component_kind::const_this) || is_reference_this(kind);
}

// What a function type may throw, which follows its parameters and its qualifiers.
constexpr bool is_exception_spec(component_kind kind)
{
    return kind == component_kind::noexcept_spec || kind == component_kind::throw_spec;
}

// Building trees by hand. Each answers false, leaving the component alone, when the request makes no sense.
bool demangle_fill_name(demangle_component& component, std::string_view text);
bool demangle_fill_ctor(demangle_component& component, ctor_kind kind, demangle_component* name);
bool demangle_fill_dtor(demangle_component& component, dtor_kind kind, demangle_component* name);
// An operator spelled as a vendor's name ("operator name"), taking `argument_count` operands.
bool demangle_fill_extended_operator(demangle_component& component, int argument_count, demangle_component* name);
bool demangle_fill_component(demangle_component& component, component_kind kind, demangle_component* left,
                             demangle_component* right);
bool demangle_fill_builtin_type(demangle_component& component, std::string_view type_name);
bool demangle_fill_operator(demangle_component& component, std::string_view operator_name, int argument_count);

} // namespace kiv

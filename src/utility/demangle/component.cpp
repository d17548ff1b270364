// The constant tables that components point into, and the operations that fill components by hand.
#include "utility/demangle/component.h"

#include <algorithm>

namespace kiv {
namespace {

using enum literal_style;

// Holds the rows that components refer to by address, and fills single components for callers who
// build a tree without the parser. The tables are constants with static storage, so a pointer to a
// row stays valid for the whole run. A filler checks its request first and then assigns the whole
// component at once, which clears the members it does not name and leaves a refused component as
// it was. Subtrees and texts are linked, not copied, so the caller must keep them alive as long as
// the tree.
constexpr builtin_type_row builtin_types[] = {
    /* a */ {"signed char", "signed char", plain},
    /* b */ {"bool", "boolean", bool_style},
    /* c */ {"char", "byte", plain},
    /* d */ {"double", "double", float_style},
    /* e */ {"long double", "long double", float_style},
    /* f */ {"float", "float", float_style},
    /* g */ {"__float128", "__float128", float_style},
    /* h */ {"unsigned char", "unsigned char", plain},
    /* i */ {"int", "int", int_style},
    /* j */ {"unsigned int", "unsigned", unsigned_style},
    /* k */ {},
    /* l */ {"long", "long", long_style},
    /* m */ {"unsigned long", "unsigned long", unsigned_long_style},
    /* n */ {"__int128", "__int128", plain},
    /* o */ {"unsigned __int128", "unsigned __int128", plain},
    /* p */ {},
    /* q */ {},
    /* r */ {},
    /* s */ {"short", "short", plain},
    /* t */ {"unsigned short", "unsigned short", plain},
    /* u */ {},
    /* v */ {"void", "void", void_style},
    /* w */ {"wchar_t", "char", plain},
    /* x */ {"long long", "long", long_long_style},
    /* y */ {"unsigned long long", "unsigned long long", unsigned_long_long_style},
    /* z */ {"...", "...", plain},
    /* Df */ {"decimal32", "decimal32", plain},
    /* Dd */ {"decimal64", "decimal64", plain},
    /* De */ {"decimal128", "decimal128", plain},
    /* Dh */ {"half", "half", float_style},
    /* Ds */ {"char16_t", "char16_t", plain},
    /* Di */ {"char32_t", "char32_t", plain},
    /* Dn */ {"decltype(nullptr)", "decltype(nullptr)", plain},
    /* Du */ {"char8_t", "char8_t", plain},
    /* DF16b */ {"std::bfloat16_t", "std::bfloat16_t", float_style},
};
// Rows are found by position, so an unused letter keeps an empty row. The count is 26 letters, 8
// extended codes and "DF16b", 35 in all; only the count is checked here, so a new extended code
// must also stand at the same place in both lists: 'i' is at index 5 of the codes, hence row 31,
// char32_t.
static_assert(std::size(builtin_types) == 26 + extended_builtin_codes.size() + 1);

constexpr demangle_operator_row operators[] = {
    {"aN", "&=", 2},        {"aS", "=", 2},        {"aa", "&&", 2},        {"ad", "&", 1},
    {"an", "&", 2},         {"at", "alignof ", 1}, {"aw", "co_await ", 1}, {"az", "alignof ", 1},
    {"cl", "()", 2},        {"cm", ",", 2},        {"co", "~", 1},         {"dV", "/=", 2},
    {"da", "delete[] ", 1}, {"de", "*", 1},        {"dl", "delete ", 1},   {"ds", ".*", 2},
    {"dt", ".", 2},         {"dv", "/", 2},        {"eO", "^=", 2},        {"eo", "^", 2},
    {"eq", "==", 2},        {"ge", ">=", 2},       {"gs", "::", 1},        {"gt", ">", 2},
    {"ix", "[]", 2},        {"lS", "<<=", 2},      {"le", "<=", 2},        {"li", "operator\"\" ", 1},
    {"ls", "<<", 2},        {"lt", "<", 2},        {"mI", "-=", 2},        {"mL", "*=", 2},
    {"mi", "-", 2},         {"ml", "*", 2},        {"mm", "--", 1},        {"na", "new[]", 3},
    {"ne", "!=", 2},        {"ng", "-", 1},        {"nt", "!", 1},         {"nw", "new", 3},
    {"oR", "|=", 2},        {"oo", "||", 2},       {"or", "|", 2},         {"pL", "+=", 2},
    {"pl", "+", 2},         {"pm", "->*", 2},      {"pp", "++", 1},        {"ps", "+", 1},
    {"pt", "->", 2},        {"qu", "?", 3},        {"rM", "%=", 2},        {"rS", ">>=", 2},
    {"rm", "%", 2},         {"rs", ">>", 2},       {"ss", "<=>", 2},       {"st", "sizeof ", 1},
    {"sz", "sizeof ", 1},   {"tr", "throw", 0},    {"tw", "throw ", 1},
};
// The order is that of the character values, where capitals come before small letters: "aS" stands
// before "aa", and "dV" before "da". A row put in the wrong place stops the build rather than
// misleading a search by code.
static_assert(std::ranges::is_sorted(operators, {}, &demangle_operator_row::code));

// The two texts differ only where the short one is a typedef: 's' is "std::string" or the full
// basic_string with its arguments. Its constructors still take the template's name,
// "basic_string". The row of 't' is a namespace and so has no class name.
constexpr standard_substitution_row standard_substitutions[] = {
    {'t', "std", "std", ""},
    {'a', "std::allocator", "std::allocator", "allocator"},
    {'b', "std::basic_string", "std::basic_string", "basic_string"},
    {'s', "std::string", "std::basic_string<char, std::char_traits<char>, std::allocator<char> >", "basic_string"},
    {'i', "std::istream", "std::basic_istream<char, std::char_traits<char> >", "basic_istream"},
    {'o', "std::ostream", "std::basic_ostream<char, std::char_traits<char> >", "basic_ostream"},
    {'d', "std::iostream", "std::basic_iostream<char, std::char_traits<char> >", "basic_iostream"},
};

// How many subtrees a component of this kind may be given from outside; 0 when it cannot be filled that way.
int fillable_subtrees(component_kind kind)
{
    using enum component_kind;
    switch (kind) {
    case qualified_name:
    case local_name:
    case typed_name:
    case template_id:
    case construction_vtable:
    case vendor_qualifier:
    case function_type:
    case array_type:
    case pointer_to_member:
    case argument_list:
    case template_argument_list:
    case unary:
    case binary:
    case binary_arguments:
    case ternary:
    case ternary_first:
    case ternary_second:
    case literal:
    case negative_literal: return 2;
    case vtable:
    case vtt:
    case typeinfo:
    case typeinfo_name:
    case typeinfo_function:
    case thunk:
    case virtual_thunk:
    case covariant_thunk:
    case java_class:
    case guard_variable:
    case reference_temporary:
    case restrict_qualifier:
    case volatile_qualifier:
    case const_qualifier:
    case restrict_this:
    case volatile_this:
    case const_this:
    case pointer:
    case reference:
    case complex:
    case imaginary:
    case vendor_type:
    case cast: return 1;
    // Since demangle_fill_component asks for at least one subtree, 0 refuses the kind altogether.
    // A kind added to the enumeration lands here until it is listed above.
    default: return 0;
    }
}

bool fill_structor(demangle_component& component, component_kind kind, int variant, demangle_component* name)
{
    // Both enumerations run from none, 0, to unified, 5, so this range admits the first real kind
    // up to group, 4, and refuses the two ends. The same number means different things in each: 1
    // is the complete object for a constructor but the deleting form for a destructor. Reordering
    // either enumeration changes what passes.
    if (!name || variant < 1 || variant > 4)
        return false;
    component = {.kind = kind, .number = variant, .left = name};
    return true;
}

} // namespace

// A small letter is its own index once 'a' is subtracted: 'i' gives 8, the row of "int".
std::span<const builtin_type_row> builtin_type_table()
{
    return builtin_types;
}

std::span<const demangle_operator_row> demangle_operator_table()
{
    return operators;
}

std::span<const standard_substitution_row> standard_substitution_table()
{
    return standard_substitutions;
}

bool demangle_fill_name(demangle_component& component, std::string_view text)
{
    if (text.empty())
        return false;
    // The length goes into number, from which text() rebuilds the view, so the characters need no
    // terminating null.
    component = {
        .kind = component_kind::name, .number = static_cast<std::int32_t>(text.size()), .characters = text.data()};
    return true;
}

bool demangle_fill_ctor(demangle_component& component, ctor_kind kind, demangle_component* name)
{
    return fill_structor(component, component_kind::constructor, static_cast<int>(kind), name);
}

bool demangle_fill_extended_operator(demangle_component& component, int argument_count, demangle_component* name)
{
    // An operator without operands is allowed, but one without a name is not.
    if (argument_count < 0 || !name)
        return false;
    component = {.kind = component_kind::extended_operator, .number = argument_count, .left = name};
    return true;
}

bool demangle_fill_dtor(demangle_component& component, dtor_kind kind, demangle_component* name)
{
    return fill_structor(component, component_kind::destructor, static_cast<int>(kind), name);
}

bool demangle_fill_component(demangle_component& component, component_kind kind, demangle_component* left,
                             demangle_component* right)
{
    // A right subtree raises the need to two: a pointer given one is refused, because 1 is less
    // than 2. A kind with two places may leave the right one null, as a function type without
    // parameters does. The left one is stored as given, null included, which a function type
    // without a return type relies on.
    if (fillable_subtrees(kind) < (right ? 2 : 1))
        return false;
    component = {.kind = kind, .left = left, .right = right};
    return true;
}

bool demangle_fill_builtin_type(demangle_component& component, std::string_view type_name)
{
    const auto row = std::ranges::find(builtin_types, type_name, &builtin_type_row::name);
    // The empty rows of unused letters have empty names, so an empty request would find the row of
    // 'k'; it has to be refused separately. Only the C++ spelling is compared: "bool" is found,
    // "boolean" is not.
    if (type_name.empty() || row == std::end(builtin_types))
        return false;
    component = {.kind = component_kind::builtin_type, .builtin = row};
    return true;
}

bool demangle_fill_operator(demangle_component& component, std::string_view operator_name, int argument_count)
{
    // The table is sorted by code, not by name, so the search is linear. The count is needed to
    // tell "-" with one operand, "ng", from "-" with two, "mi". Names must match to the last
    // space, as in "delete ", and where two rows agree in both, as "st" and "sz" do, the first is
    // taken.
    for (const demangle_operator_row& row : operators) {
        if (row.name == operator_name && row.argument_count == argument_count) {
            component = {.kind = component_kind::operator_name, .op = &row};
            return true;
        }
    }
    return false;
}

} // namespace kiv

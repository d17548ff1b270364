// C++ names as text: taking them apart, and giving each one spelling.
#pragma once

#include "utility/function_ref.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

inline constexpr std::string_view cp_anonymous_namespace = "(anonymous namespace)";
// The name of the type of nullptr, which is a primitive type of C++.
inline constexpr std::string_view cp_nullptr_type_name = "decltype(nullptr)";

// The length of what comes before the first "::" outside any brackets.
std::size_t cp_find_first_component(std::string_view name);

// The length of what comes before the last such "::"; 0 when there is none.
std::size_t cp_entire_prefix_len(std::string_view name);

// NAME within SCOPE, which is empty for the global one.
std::string cp_qualified_name(std::string_view scope, std::string_view name);

class spelt_lists;

// Whether the name is an identifier that is spelt canonically as it stands, which most names are.
bool is_plain_identifier(std::string_view name);

// The canonical spelling; none when the name is canonical already, or cannot be parsed. With KNOWN, the spellings
// of template arguments met before serve again, so NAME must outlive KNOWN.
std::optional<std::string> cp_canonicalize_string(std::string_view name, spelt_lists* known = nullptr);
// The same for a name that the caller has found is not a plain identifier, which spares testing it again, and for a
// caller that keeps a copy: the spelling lies in storage that the next call reuses.
std::optional<std::string_view> cp_canonicalize_compound_in_place(std::string_view name, spelt_lists* known = nullptr);

// What cp_canonicalize_string finds, without its warning: `printed` is false where a parsed name could not be spelled.
struct canonical_spelling {
    std::optional<std::string> changed; // none when the name is canonical already, or cannot be parsed
    bool printed = true;
};
canonical_spelling cp_canonical_spelling(std::string_view name, spelt_lists* known = nullptr);

// Likewise, with typedefs replaced by what they stand for. `looked_up` is given each name that is looked up for that,
// in order. The typedefs to which the demangler abbreviates a standard class (std::string, std::ostream and the like)
// stay, unless all are replaced: a class of a later library ABI is not abbreviated.
enum class typedef_names : bool { but_abbreviations, all };
std::optional<std::string> cp_canonicalize_string_no_typedefs(std::string_view name,
                                                              function_ref<void(std::string_view)> looked_up = nullptr,
                                                              typedef_names replaced = typedef_names::but_abbreviations);
// Whether the name holds one of those typedefs.
bool holds_abbreviating_typedef(std::string_view name);

// The demangler spells a parameter whose type is a template's argument as that argument, qualifiers and all, as in
// "apply<char const, 2>(char const)". A parameter's own qualifiers are no part of the function's type, and the
// canonical spelling leaves them out: this respells a demangled name that may have them so.
void cp_drop_parameter_qualifiers(std::string& demangled);

// The spellings other than NAME's own that a demangled name may give a name that is spelt canonically: the demangler
// writes a qualifier that the mangling adds to a type that is qualified already after that type's, so that a
// canonical "const volatile" may read "volatile const", as in "f<int volatile>(int volatile const&)". Each pair may
// read either way, up to a few pairs; past those, all read the other way at once.
std::vector<std::string> cp_demangled_qualifier_orders(std::string_view name);

// Whether the grammar reads the text as one name: a method's name without its parameter list, for one, is none.
bool cp_parses_as_name(std::string_view text);

// The class, and the unqualified name, of the method with this linkage name.
std::optional<std::string> cp_class_name_from_physname(std::string_view physname);
std::optional<std::string> method_name_from_physname(std::string_view physname);

// The last component of a demangled function name, with its template arguments.
std::optional<std::string> cp_func_name(std::string_view name);

// A demangled function name without its parameters; none when the name is not a function's.
std::optional<std::string> cp_name_without_params(std::string_view name);
// The same for the function that the name stands for, when that is local to others, whose parameters stay: as in the
// names of partial symbols, "f(int)::{lambda()#1}::operator()". A name that the grammar cannot read, as one that
// holds a lambda's class spelt by where it lies, loses the list that ends it.
std::optional<std::string> cp_name_without_own_params(std::string_view name);
// That without a parse, for a name whose parentheses balance, as the demangler prints them: the text before the
// parameter list that ends the name, and the qualifiers after it; none when the name does not end in one.
std::optional<std::string_view> cp_text_without_own_params(std::string_view name);

} // namespace kiv

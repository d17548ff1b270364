// Choosing among the overloads of a C++ function or method.
#pragma once

#include <span>
#include <string_view>

namespace kiv {

struct symbol;
struct value;

extern bool overload_resolution; // "set overload-resolution"

enum class overload_search { functions, methods, both };

struct overload_request {
    overload_search search;
    std::string_view name;             // not needed when `function` is given
    std::span<value* const> arguments; // unless only functions are searched, the first points to the object
    symbol* function = nullptr;        // one of the overloads, whose qualified name says where to find the others
    bool argument_dependent_lookup = true;
    bool locate_virtual = true; // otherwise a virtual method gives only its type, and the object is not read
    bool as_named = false;      // a call qualified by its class, as in a.Base::f(): no virtual dispatch
    bool none_is_error = true;  // otherwise finding no candidate gives an empty choice, for the caller to report
};

struct overload_choice {
    symbol* function = nullptr; // set when a function won; the rest is about a method
    value* method = nullptr;    // null when the method has no code
    value* object = nullptr;    // the pointer to pass as "this"
    bool is_static = false;
};

// Warns of a match that needs a non-standard conversion. Finding no candidate is a not-found error, unless the
// request says otherwise.
overload_choice find_overload_match(const overload_request& request);

} // namespace kiv

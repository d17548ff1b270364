// Resolving typedefs and incomplete types, and finding types and members by name.
#pragma once

#include "value/type.h"

#include <optional>
#include <string_view>

namespace kiv {

struct block;
struct language_record;

// The complete type behind typedefs, stubs and opaque declarations, with the qualifiers met on the way.
// Its length is also stored into `t`.
type* check_typedef(type* t);

// A typedef symbol of that name, else a primitive type of the language. With `no_error` a miss gives null.
type* lookup_typename(const language_record* language, kivarch* arch, std::string_view name,
                      const block* scope = nullptr, bool no_error = false);
type* lookup_unsigned_typename(const language_record* language, kivarch* arch, std::string_view name);
type* lookup_signed_typename(const language_record* language, kivarch* arch, std::string_view name);
type* lookup_struct_type(std::string_view name, const block* scope);
type* lookup_union_type(std::string_view name, const block* scope);
type* lookup_enum_type(std::string_view name, const block* scope);
type* lookup_template_type(std::string_view name, type* argument, const block* scope);

// The type of a data member, through pointers, references, anonymous members and base classes.
type* lookup_struct_elt_type(type* aggregate, std::string_view name, bool no_error = false);

struct vptr_location {
    type* holder; // the class that has the field
    int fieldno;
};
std::optional<vptr_location> get_vptr_fieldno(type* class_type);

const char* type_name_or_error(type* t);

// Gives the stub overloads of a method group their parameters and linkage names.
void check_stub_method_group(type* class_type, int group);

// Parses a type name silently; void when it cannot be parsed.
type* safe_parse_type(kivarch* arch, std::string_view text);

} // namespace kiv

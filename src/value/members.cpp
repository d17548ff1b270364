// Finding the data members and methods of an object by name.

#include "value/members.h"

#include "common/errors.h"
#include "common/names.h"
#include "common/stack_guard.h"
#include "lang/cxx/abi.h"
#include "lang/language.h"
#include "utility/demangle/demangle.h"
#include "utility/text.h"
#include "value/memory.h"
#include "value/type_lookup.h"

#include <algorithm>

namespace kiv {

namespace {

// Looks up parts of an object by name, trying a class itself before its bases, so that a derived
// class hides what it inherits. Data members are searched for in two rounds, while methods go
// through search_struct_method, which hands each matching group of overloads to its caller's
// callback and stops when one is accepted. Before a virtual base is located, which can mean
// reading the program, a check on the types alone tells whether the name can be found there. The
// offsets handed down the recursion are in bytes and add up from the object to the class being
// searched.
bool name_matches(const char* member, std::string_view wanted)
{
    return member && compare_names_ignoring_space(member, wanted) == 0;
}

// A member whose own members count as the container's: an anonymous one, or the "else" part of a variant record.
bool is_transparent(const type* container, const field& member)
{
    // An unnamed member of a scalar type, such as a padding bit-field, has nothing inside to
    // search, hence the test of the type.
    std::string_view name = member.name_or_empty();
    return (name.empty() || (container->code() == TYPE_CODE_UNION && name == "else")) &&
           member.type->is_struct_or_union();
}

// The members of a variant part carry their own offsets.
int transparent_member_offset(const field& member)
{
    // An ordinary anonymous union at bit 64 whose first member is at bit 0 adds 8 bytes. A union
    // whose first member is itself at a nonzero bit adds nothing, or its position would be counted
    // twice.
    bool is_variant_part =
        member.type->code() == TYPE_CODE_UNION && member.type->nfields() > 0 && member.type->fields()[0].bitpos() != 0;
    return is_variant_part ? 0 : member.bitpos() / 8;
}

value* static_member(type* aggregate, int fieldno, std::string_view name)
{
    value* member = value_static_field(aggregate, fieldno);
    // Throwing, rather than returning null, keeps the search from going on to a base class and
    // finding a hidden member of the same name.
    if (!member)
        throw_formatted_error("field %s is nonexistent or has been optimized out", name);
    return member;
}

// `offset` is that of `aggregate` within the object. Virtual bases are left to the second round, since a member of
// any class derived from one hides the base's own.
value* search_struct_field_recursive(std::string_view name, value* object, int offset, type* aggregate,
                                     bool into_virtual_bases)
{
    check_host_stack();
    aggregate = check_typedef(aggregate);
    // The first n_baseclasses() fields are the bases, so the loop stops short of them. It runs
    // backwards: of two members that match, the later one is found.
    for (int i = aggregate->nfields() - 1; i >= aggregate->n_baseclasses(); --i) {
        const field& member = aggregate->fields()[i];
        if (name_matches(member.name, name))
            return field_is_static(member) ? static_member(aggregate, i, name)
                                           : value_primitive_field(object, offset, i, aggregate);
        if (is_transparent(aggregate, member))
            if (value* found = search_struct_field_recursive(name, object, offset + transparent_member_offset(member),
                                                             member.type, into_virtual_bases))
                return found;
    }
    for (int i = 0; i < aggregate->n_baseclasses(); ++i) {
        const field& base = aggregate->fields()[i];
        value* found = nullptr;
        // A plain base lies at a fixed offset. A virtual one is first made a value of its own, so
        // the search in it starts again at offset 0 with both rounds.
        if (!aggregate->base_is_virtual(i))
            found =
                search_struct_field_recursive(name, object, offset + base.bitpos() / 8, base.type, into_virtual_bases);
        else if (into_virtual_bases && lookup_struct_elt_type(base.type, name, true))
            found = search_struct_field(name, value_primitive_field(object, offset, i, aggregate), base.type);
        if (found)
            return found;
    }
    return nullptr;
}

bool is_base_named(const field& base, std::string_view name)
{
    // Unlike the names of members, which are compared ignoring space, the name of a base must
    // match exactly.
    return base.name_or_empty() == name;
}

bool has_base_named(type* derived, std::string_view name)
{
    check_host_stack();
    derived = check_typedef(derived);
    return std::ranges::any_of(derived->fields().first(derived->n_baseclasses()), [&](const field& base) {
        return is_base_named(base, name) || has_base_named(base.type, name);
    });
}

// Only paths that lead to the class are followed: locating a virtual base means reading the program.
void collect_bases(std::string_view name, value* object, type* derived, std::vector<value*>& found)
{
    derived = check_typedef(derived);
    for (int i = 0; i < derived->n_baseclasses(); ++i) {
        const field& base = derived->fields()[i];
        // A base that matches is not searched further. A virtual base reached along two paths is
        // added twice, which search_base_class allows for by comparing places.
        if (is_base_named(base, name))
            found.push_back(value_primitive_field(object, 0, i, derived));
        else if (has_base_named(base.type, name))
            collect_bases(name, value_primitive_field(object, 0, i, derived), base.type, found);
    }
}

type* strip_indirections(type* t, bool arrays_too)
{
    // Expects a type whose typedefs are already resolved, and resolves them again after each step.
    // With arrays_too, an array of pointers to int comes down to int.
    while (type_is_pointer_or_reference(t) || (arrays_too && t->code() == TYPE_CODE_ARRAY))
        t = check_typedef(t->target_type());
    return t;
}

bool argument_suits(type* parameter, value*& argument)
{
    type* wanted = check_typedef(parameter);
    type* given = check_typedef(value_type(argument));
    // A reference parameter accepts an object of the type code it refers to, and the argument is
    // replaced by a reference to it, or by a pointer if it is an array. Making the reference
    // throws when the object is not in memory.
    if (wanted->code() == TYPE_CODE_REF && check_typedef(wanted->target_type())->code() == given->code()) {
        argument = given->code() == TYPE_CODE_ARRAY ? value_coerce_array(argument) : value_make_reference(argument);
        return true;
    }
    // Only the codes at the end of the indirections are compared: a "char *" parameter accepts a
    // char[10] argument because both come down to char.
    return strip_indirections(wanted, false)->code() == strip_indirections(given, true)->code() ||
           parameter->code() == value_type(argument)->code();
}

// A rough match, by type codes alone. The arguments are converted only if all of them suit.
bool arguments_suit(const fn_field& method, std::span<value*> arguments)
{
    // A static method has no parameter for the object. Only this local span is shortened, so the
    // caller's first argument stays as it was.
    if (method.is_static() && !arguments.empty())
        arguments = arguments.subspan(1);
    // Conversions are made in a copy, so that an overload that fails on its third argument does
    // not leave the first two changed for the next overload tried.
    std::vector<value*> converted(arguments.begin(), arguments.end());
    std::size_t count = 0;
    for (const field& parameter : method.type->fields()) {
        // A void parameter stands for an empty list, so it takes no argument.
        if (parameter.type->code() == TYPE_CODE_VOID)
            break;
        // The count is tested first, so that a call with too few arguments is refused before
        // anything past the end is read.
        if (count == converted.size() || !argument_suits(parameter.type, converted[count++]))
            return false;
    }
    // Arguments left over are accepted only by a method with a variable argument list.
    if (count < converted.size() && !method.type->has(TYPE_FLAG_VARARGS))
        return false;
    std::ranges::copy(converted, arguments.begin());
    return true;
}

bool has_method(type* aggregate, std::string_view name)
{
    check_host_stack();
    aggregate = check_typedef(aggregate);
    auto is_named = [&](const fn_fieldlist& group) {
        return compare_names_ignoring_space(method_group_name(group), name) == 0;
    };
    // Works on types alone and needs no object. Inherited methods count too.
    return std::ranges::any_of(aggregate->method_groups(), is_named) ||
           std::ranges::any_of(aggregate->fields().first(aggregate->n_baseclasses()),
                               [&](const field& base) { return has_method(base.type, name); });
}

// Offers each group of methods of that name, from the most derived class outwards, until `visit` accepts one.
bool search_struct_method(value* object, std::string_view name, int offset, type* aggregate,
                          function_ref<bool(const method_list&)> visit)
{
    aggregate = check_typedef(aggregate);
    std::span<fn_fieldlist> groups = aggregate->method_groups();
    for (int i = std::ssize(groups) - 1; i >= 0; --i) {
        if (compare_names_ignoring_space(method_group_name(groups[i]), name) == 0) {
            check_stub_method_group(aggregate, i);
            // A group that is refused does not end the search: the bases are still tried, so an
            // inherited overload can be chosen although the derived class has methods of that
            // name.
            if (visit({groups[i].overloads, aggregate, offset}))
                return true;
        }
    }
    for (int i = aggregate->n_baseclasses() - 1; i >= 0; --i) {
        type* base = aggregate->fields()[i].type;
        if (!has_method(base, name))
            continue;
        // The position is counted in the object's buffer, so the embedded offset is added, but the
        // result is relative to this class. With a base 8 bytes into the object and its own base 4
        // bytes into that, the inner call gets offset 12.
        int base_offset = base_class_offset(aggregate, i, object, value_embedded_offset(object) + offset);
        if (search_struct_method(object, name, offset + base_offset, base, visit))
            return true;
    }
    return false;
}

type* reach_aggregate(value*& object, std::string_view kind)
{
    // The caller's variable is replaced, so that a method found later is called on the structure
    // itself and not on the pointer that led to it.
    object = dereference_fully(object);
    type* aggregate = check_typedef(value_type(object));
    if (!aggregate->is_struct_or_union())
        throw_formatted_error("Attempt to extract a component of a value that is not a %s.", kind);
    return aggregate;
}

} // namespace

std::string method_group_name(const fn_fieldlist& group)
{
    std::string_view name = text_or_empty(group.name);
    // The prefixes only mark names that may be encoded. An ordinary method such as "open" passes
    // the test too, fails to decode under both options and is returned unchanged.
    if (name.starts_with("__") || name.starts_with("op") || name.starts_with("type"))
        for (demangle_options options : {demangle_ansi, demangle_no_options})
            if (std::optional<std::string> source_form = demangle_operator_name(name, options))
                return *source_form;
    return std::string(name);
}

value* search_struct_field(std::string_view name, value* object, type* aggregate)
{
    value* found = search_struct_field_recursive(name, object, 0, aggregate, false);
    return found ? found : search_struct_field_recursive(name, object, 0, aggregate, true);
}

value* search_base_class(std::string_view name, value* object, type* aggregate)
{
    std::vector<value*> found;
    collect_bases(name, object, aggregate, found);
    // One virtual base found along two paths has the same place both times and is no conflict. Two
    // copies of a base, say at offsets 0 and 16, differ and make the name ambiguous.
    auto place = [](const value* part) { return value_address(part) + value_embedded_offset(part); };
    for (value* other : found)
        if (place(other) != place(found.front()))
            throw_formatted_error("base class '%s' is ambiguous in type '%s'", name,
                                  aggregate->name() ? aggregate->name() : "<unnamed type>");
    return found.empty() ? nullptr : found.front();
}

value* dereference_fully(value* v)
{
    v = coerce_array_or_function(v);
    while (type_is_pointer_or_reference(check_typedef(value_type(v)))) {
        v = value_ind(v);
        // A function must stay as it is: coercing it would give a pointer to it again, and the
        // loop would never end.
        if (check_typedef(value_type(v))->code() != TYPE_CODE_FUNC)
            v = coerce_array_or_function(v);
    }
    return v;
}

value* value_struct_elt(value*& object, std::string_view name, std::string_view kind)
{
    type* aggregate = reach_aggregate(object, kind);
    if (value* member = search_struct_field(name, object, aggregate))
        return member;

    value* function = nullptr;
    search_struct_method(object, name, 0, aggregate, [&](const method_list& methods) {
        if (methods.overloads.size() > 1)
            throw_formatted_error("cannot resolve overloaded method `%s': no arguments supplied", name);
        if (!methods.overloads.empty())
            function = value_method_field(&object, methods.overloads[0], methods.class_type);
        // A method that yields no function is not accepted, so the search goes on to the base
        // classes.
        return function != nullptr;
    });
    if (function)
        return function;
    // Reached when a method of that name exists but none of those tried gave a function, which
    // deserves a different message from a misspelt name.
    if (has_method(aggregate, name))
        throw_formatted_error("Cannot take address of method %s.", name);
    if (!aggregate->method_groups().empty())
        throw_formatted_error("There is no member or method named %s.", name);
    throw_formatted_error("There is no member named %s.", name);
}

callable_member value_struct_method(value*& object, std::span<value*> arguments, std::string_view name,
                                    std::string_view kind)
{
    type* aggregate = reach_aggregate(object, kind);
    callable_member callee;
    search_struct_method(object, name, 0, aggregate, [&](const method_list& methods) {
        // Overloads are tried from last to first and the first that suits is taken, without
        // ranking. One that suits but has no code leaves the function null, and the loop goes on.
        for (int i = std::ssize(methods.overloads) - 1; i >= 0 && !callee.function; --i) {
            const fn_field& method = methods.overloads[i];
            if (arguments_suit(method, arguments))
                callee = {method_function(object, method, methods), method.is_static()};
        }
        return callee.function != nullptr;
    });
    if (callee.function)
        return callee;
    if (has_method(aggregate, name))
        throw_formatted_error(
            "One of the arguments you tried to pass to %s could not be converted to what the function wants.", name);

    // A data member that points to a function is called without the object.
    if (value* member = search_struct_field(name, object, aggregate))
        return {member, true};
    throw_error(error_code::not_found, "Structure has no component named %s.", name);
}

method_list find_method_list(value* object, std::string_view name, int offset, type* aggregate)
{
    method_list nearest;
    search_struct_method(object, name, offset, aggregate, [&](const method_list& methods) {
        nearest = methods;
        // Accepting whatever group comes first gives the most derived class that has the name.
        // Without any, the list returned is empty and its class null.
        return true;
    });
    return nearest;
}

value* method_function(value*& object, const fn_field& method, const method_list& from)
{
    // Which function a virtual method is depends on the object, so the offset of the class within
    // it is needed. A static method gets no object, which leaves the caller's unadjusted.
    if (method.is_virtual())
        return cp_abi_virtual_fn_field(object, method, from.class_type, from.offset);
    return value_method_field(method.is_static() ? nullptr : &object, method, from.class_type);
}

bool check_field(type* aggregate, std::string_view name)
{
    return check_typedef(aggregate)->is_struct_or_union() &&
           (lookup_struct_elt_type(aggregate, name, true) || has_method(aggregate, name));
}

bool check_destructor_name(std::string_view name, type* class_type)
{
    if (!consume_prefix(name, "~"))
        return false;
    std::string_view class_name = type_name_or_error(class_type);
    // The name is compared without template arguments: the destructor of "box<int>" is "~box".
    // Without a "<", find gives npos and substr the whole name.
    if (name != class_name.substr(0, class_name.find('<')))
        throw_formatted_error("name of destructor must equal name of class");
    return true;
}

} // namespace kiv

// Class relations, and the ranks of the conversions that overload resolution weighs.

#include "value/type_ranking.h"

#include "common/stack_guard.h"
#include "ui/output.h"
#include "value/members.h"
#include "value/scalars.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <string_view>

namespace kiv {

int overload_debug = 0;

namespace {

constexpr overload_rank promotion{1};
constexpr overload_rank conversion{2};
constexpr overload_rank reference_binding{2};
constexpr overload_rank pointer_to_bool{3};

std::string_view name_of(const type* t)
{
    return t->name() ? t->name() : "";
}

bool names_equal(const type* a, const type* b)
{
    return a->name() && b->name() && name_of(a) == name_of(b);
}

bool code_among(const type* t, std::initializer_list<type_code> codes)
{
    return std::ranges::find(codes, t->code()) != codes.end();
}

// Integers of one length and signedness are told apart by their names.
bool integer_type_names_match(std::string_view a, std::string_view b)
{
    for (std::string_view word : {"short", "long", "char"}) {
        bool in_a = a.find(word) != std::string_view::npos;
        bool in_b = b.find(word) != std::string_view::npos;
        if (in_a || in_b)
            return in_a && in_b;
    }
    return true;
}

overload_rank rank_base_conversion(overload_rank category, type* base, type* derived)
{
    std::optional<int> steps = distance_to_ancestor(base, derived, false);
    return steps ? category + overload_rank{0, *steps} : incompatible_types;
}

overload_rank rank_for_pointer(type* parameter, type* argument, value* argument_value)
{
    type* target = parameter->target_type();
    switch (argument->code()) {
    case TYPE_CODE_PTR:
        if (target->code() == TYPE_CODE_VOID)
            return conversion;
        return rank_base_conversion(promotion, target, argument->target_type());
    case TYPE_CODE_ARRAY: return types_equal(target, argument->target_type()) ? exact_match : incompatible_types;
    case TYPE_CODE_FUNC: return rank_one_type(target, argument, argument_value);
    case TYPE_CODE_INT:
        if (argument_value && value_type(argument_value)->code() == TYPE_CODE_INT && value_as_long(argument_value) == 0)
            return conversion;
        return incompatible_types;
    default: return incompatible_types;
    }
}

overload_rank rank_integers_of_equal_length(const type* parameter, const type* argument)
{
    if (parameter->has(TYPE_FLAG_NOSIGN))
        return argument->has(TYPE_FLAG_NOSIGN) ? exact_match : conversion;
    if (parameter->is_unsigned() ? !argument->is_unsigned() : argument->has(TYPE_FLAG_NOSIGN | TYPE_FLAG_UNSIGNED))
        return conversion;
    if (integer_type_names_match(name_of(parameter), name_of(argument)))
        return exact_match;
    if (integer_type_names_match(name_of(argument), "int") && integer_type_names_match(name_of(parameter), "long"))
        return promotion;
    return conversion;
}

overload_rank rank_by_length(const type* parameter, const type* argument, overload_rank when_equal)
{
    if (argument->length == parameter->length)
        return when_equal;
    return argument->length < parameter->length ? promotion : conversion;
}

overload_rank rank_for_integer(const type* parameter, const type* argument)
{
    switch (argument->code()) {
    case TYPE_CODE_INT: return rank_by_length(parameter, argument, rank_integers_of_equal_length(parameter, argument));
    case TYPE_CODE_ENUM:
    case TYPE_CODE_FLAGS:
    case TYPE_CODE_RANGE:
    case TYPE_CODE_CHAR:
    case TYPE_CODE_BOOL: return promotion;
    case TYPE_CODE_FLT: return conversion;
    case TYPE_CODE_PTR: return nonstandard_conversion;
    default: return incompatible_types;
    }
}

overload_rank rank_characters(const type* parameter, const type* argument)
{
    if (parameter->has(TYPE_FLAG_NOSIGN))
        return argument->has(TYPE_FLAG_NOSIGN) ? exact_match : conversion;
    if (parameter->is_unsigned())
        return argument->is_unsigned() ? exact_match : promotion;
    return argument->has(TYPE_FLAG_NOSIGN | TYPE_FLAG_UNSIGNED) ? conversion : exact_match;
}

overload_rank rank_arithmetic_conversion(const type* argument)
{
    return code_among(argument,
                      {TYPE_CODE_ENUM, TYPE_CODE_INT, TYPE_CODE_FLT, TYPE_CODE_RANGE, TYPE_CODE_CHAR, TYPE_CODE_BOOL})
               ? conversion
               : incompatible_types;
}

// Neither type is a typedef or a reference.
overload_rank rank_resolved_types(type* parameter, type* argument, value* argument_value)
{
    type_code given = argument->code();
    switch (parameter->code()) {
    case TYPE_CODE_PTR: return rank_for_pointer(parameter, argument, argument_value);
    case TYPE_CODE_INT: return rank_for_integer(parameter, argument);
    case TYPE_CODE_ENUM:
    case TYPE_CODE_RANGE: return rank_arithmetic_conversion(argument);
    case TYPE_CODE_FLT:
        return given == TYPE_CODE_FLT ? rank_by_length(parameter, argument, exact_match)
                                      : rank_arithmetic_conversion(argument);
    case TYPE_CODE_CHAR:
        if (given == TYPE_CODE_CHAR)
            return rank_characters(parameter, argument);
        return given == TYPE_CODE_INT ? rank_by_length(parameter, argument, rank_characters(parameter, argument))
                                      : rank_arithmetic_conversion(argument);
    case TYPE_CODE_ARRAY:
        if (given == TYPE_CODE_PTR || given == TYPE_CODE_ARRAY)
            return rank_one_type(parameter->target_type(), argument->target_type(), nullptr);
        break;
    case TYPE_CODE_FUNC:
        if (given == TYPE_CODE_PTR)
            return rank_one_type(parameter, argument->target_type(), nullptr);
        break;
    case TYPE_CODE_STRUCT:
        if (given == TYPE_CODE_STRUCT)
            return rank_base_conversion(conversion, parameter, argument);
        break;
    case TYPE_CODE_SET:
        if (given == TYPE_CODE_SET)
            return rank_one_type(parameter->index_type(), argument->index_type(), nullptr);
        break;
    case TYPE_CODE_BOOL:
        if (given == TYPE_CODE_BOOL || given == TYPE_CODE_PTR)
            return given == TYPE_CODE_BOOL ? exact_match : pointer_to_bool;
        break;
    case TYPE_CODE_COMPLEX:
        if (given == TYPE_CODE_COMPLEX || given == TYPE_CODE_FLT)
            return given == TYPE_CODE_COMPLEX ? exact_match : promotion;
        break;
    default: break;
    }
    return incompatible_types;
}

// Collects where the subobjects of class `base` lie, stopping at the second. A virtual base that several paths lead
// to is one subobject.
void find_ancestor_offsets(type* base, type* derived, value* object, int offset, std::vector<int>& found)
{
    check_host_stack();
    derived = check_typedef(derived);
    for (int i = 0; i < derived->n_baseclasses() && found.size() < 2; ++i) {
        type* candidate = check_typedef(derived->fields()[i].type);
        int position = offset + base_class_offset(derived, i, object, offset);
        if (!class_types_same(base, candidate))
            find_ancestor_offsets(base, candidate, object, position, found);
        else if (found.empty() || found.front() != position)
            found.push_back(position);
    }
}

} // namespace

bool types_equal(type* a, type* b)
{
    check_host_stack();
    if (a == b)
        return true;
    if (a->code() == TYPE_CODE_TYPEDEF)
        a = check_typedef(a);
    if (b->code() == TYPE_CODE_TYPEDEF)
        b = check_typedef(b);
    if (a->code() != b->code())
        return false;
    if (a->code() == TYPE_CODE_PTR || a->code() == TYPE_CODE_REF)
        return types_equal(a->target_type(), b->target_type());
    return a == b || names_equal(a, b);
}

bool class_types_same(const type* a, const type* b)
{
    return a->main_type == b->main_type || names_equal(a, b);
}

std::optional<int> distance_to_ancestor(type* base, type* derived, bool public_only)
{
    check_host_stack();
    base = check_typedef(base);
    derived = check_typedef(derived);
    if (class_types_same(base, derived))
        return 0;
    for (int i = 0; i < derived->n_baseclasses(); ++i)
        if (!public_only || derived->field_is_public(i))
            if (std::optional<int> steps = distance_to_ancestor(base, derived->fields()[i].type, public_only))
                return *steps + 1;
    return std::nullopt;
}

bool is_ancestor(type* base, type* derived)
{
    return distance_to_ancestor(base, derived, false).has_value();
}

bool is_public_ancestor(type* base, type* derived)
{
    return distance_to_ancestor(base, derived, true).has_value();
}

bool is_unique_ancestor(type* base, value* object)
{
    std::vector<int> found;
    find_ancestor_offsets(check_typedef(base), value_type(object), object, value_embedded_offset(object), found);
    return found.size() == 1;
}

overload_rank rank_one_type(type* parameter, type* argument, value* argument_value)
{
    check_host_stack();
    if (types_equal(parameter, argument))
        return exact_match;
    parameter = check_typedef(parameter);
    argument = check_typedef(argument);
    if (argument->code() == TYPE_CODE_REF)
        return rank_one_type(parameter, argument->target_type(), nullptr) + reference_binding;
    if (parameter->code() == TYPE_CODE_REF)
        return rank_one_type(parameter->target_type(), argument, nullptr) + reference_binding;

    if (overload_debug)
        filtered_fprintf(*std_err_stream, "------ Arg is %s [%d], parm is %s [%d]\n", name_of(argument),
                         argument->code(), name_of(parameter), parameter->code());
    return rank_resolved_types(parameter, argument, argument_value);
}

badness_vector rank_function(std::span<const field> parameters, std::span<value* const> arguments)
{
    badness_vector badness{parameters.size() == arguments.size() ? exact_match : incompatible_types};
    for (std::size_t i = 0; i < arguments.size(); ++i)
        badness.push_back(i < parameters.size()
                              ? rank_one_type(parameters[i].type, value_type(arguments[i]), arguments[i])
                              : incompatible_types);
    return badness;
}

badness_order compare_badness(const badness_vector& a, const badness_vector& b)
{
    if (a.size() != b.size())
        return badness_order::incomparable;
    bool better_somewhere = false, worse_somewhere = false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        better_somewhere |= a[i] < b[i];
        worse_somewhere |= a[i] > b[i];
    }
    if (better_somewhere)
        return worse_somewhere ? badness_order::incomparable : badness_order::better;
    return worse_somewhere ? badness_order::worse : badness_order::identical;
}

} // namespace kiv

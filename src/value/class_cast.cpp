// Casts along class hierarchies, dynamic_cast, and the run-time types of objects.

#include "common/errors.h"
#include "common/stack_guard.h"
#include "lang/cxx/abi.h"
#include "lang/language.h"
#include "value/cast.h"
#include "value/members.h"
#include "value/memory.h"
#include "value/print_settings.h"
#include "value/scalars.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"
#include "value/type_ranking.h"

#include <set>
#include <string_view>

namespace kiv {

namespace {

bool same_class_name(const type* a, const type* b)
{
    return a->name() && b->name() && std::string_view(a->name()) == b->name();
}

value* cast_down(type* to, value* object)
{
    if (runtime_type_info runtime = cp_abi_rtti_type(object)) {
        value* complete = value_at_lazy(runtime.type, value_address(value_full_object(object, runtime)));
        if (same_class_name(runtime.type, to))
            return complete;
        if (value* part = search_base_class(type_tag_or_name(to), complete, runtime.type))
            return part;
    }

    // Without run-time information, trust that the object is part of a `to`.
    value* part = search_base_class(type_tag_or_name(check_typedef(value_type(object))), value_zero(to, not_lval), to);
    if (!part)
        return nullptr;
    const longest part_offset = longest{value_address(part)} + value_embedded_offset(part);
    return value_at_lazy(to, checked_object_address(value_object_address(object), -part_offset));
}

// Finds where the subobjects of a wanted class lie in a complete object. A shared virtual base is found once.
class subobject_search {
public:
    subobject_search(value* complete, type* wanted) : complete_(complete), wanted_(wanted) {}

    // Each gives the offset when exactly one subobject qualifies.
    std::optional<int> dynamic_cast_find_public_base()
    {
        return unique(true, [](int) { return true; });
    }
    std::optional<int> dynamic_cast_find_containing_base(int inner)
    {
        return unique(false, [&](int offset) { return inner >= offset && inner - offset < longest{wanted_->length}; });
    }

private:
    std::optional<int> unique(bool public_only, function_ref<bool(int offset)> qualifies)
    {
        std::set<int> found;
        walk(value_type(complete_), 0, public_only, found);
        std::erase_if(found, [&](int offset) { return !qualifies(offset); });
        return found.size() == 1 ? std::optional(*found.begin()) : std::nullopt;
    }

    void walk(type* derived, int offset, bool public_only, std::set<int>& found)
    {
        check_host_stack();
        derived = check_typedef(derived);
        if (class_types_same(derived, wanted_)) {
            found.insert(offset);
            return;
        }
        for (int i = 0; i < derived->n_baseclasses(); ++i)
            if (!public_only || derived->field_is_public(i))
                walk(derived->fields()[i].type, offset + base_class_offset(derived, i, complete_, offset), public_only,
                     found);
    }

    value* complete_;
    type* wanted_;
};

// The class object that the operand of a dynamic_cast denotes; null for a null pointer.
value* dynamic_cast_operand(value* v, bool to_pointer)
{
    type* from = check_typedef(value_type(v));
    if (!to_pointer) {
        if (from->code() != TYPE_CODE_STRUCT)
            throw_formatted_error("Argument to dynamic_cast does not have class type");
        return v;
    }
    if (from->code() != TYPE_CODE_PTR && !(from->code() == TYPE_CODE_INT && value_as_long(v) == 0))
        throw_formatted_error("Argument to dynamic_cast does not have pointer type");
    if (from->code() == TYPE_CODE_PTR && check_typedef(from->target_type())->code() != TYPE_CODE_STRUCT)
        throw_formatted_error("Argument to dynamic_cast does not have pointer to class type");
    return value_as_long(v) == 0 ? nullptr : value_ind(v);
}

core_addr complete_object_address(const value* object, const runtime_type_info& runtime)
{
    if (runtime.full)
        return value_address(object);
    return value_address(object) - runtime.top + (runtime.uses_enclosing ? 0 : value_embedded_offset(object));
}

// A cast that only the object's run-time type can decide: down the hierarchy, or across it.
std::optional<core_addr> find_dynamically(type* wanted, value* object)
{
    runtime_type_info runtime = cp_abi_rtti_type(object);
    if (!runtime)
        throw_formatted_error("Couldn't determine value's most derived type for dynamic_cast");
    core_addr start = complete_object_address(object, runtime);
    if (wanted->code() == TYPE_CODE_VOID)
        return start;

    subobject_search search(value_at(runtime.type, start), wanted);
    std::optional<int> offset;
    if (is_public_ancestor(value_type(object), wanted))
        offset =
            search.dynamic_cast_find_containing_base(value_address(object) + value_embedded_offset(object) - start);
    if (!offset && is_public_ancestor(value_type(object), runtime.type))
        offset = search.dynamic_cast_find_public_base();
    return offset ? std::optional<core_addr>(start + *offset) : std::nullopt;
}

type* with_qualifiers_of(type* t, const type* model)
{
    return make_cv_type(model->is_const(), model->is_volatile(), t);
}

} // namespace

value* value_cast_structs(type* to, value* object)
{
    to = check_typedef(to);
    type* from = check_typedef(value_type(object));
    KIV_ASSERT(to->is_struct_or_union() && from->is_struct_or_union());
    if (!to->name() || same_class_name(to, from))
        return nullptr;
    if (value* part = search_base_class(type_tag_or_name(to), object, from))
        return part;
    return from->name() ? cast_down(to, object) : nullptr;
}

value* value_dynamic_cast(type* to, value* v)
{
    type* resolved = check_typedef(to);
    if (!type_is_pointer_or_reference(resolved))
        throw_formatted_error("Argument to dynamic_cast must be a pointer or reference type");
    type* wanted = check_typedef(resolved->target_type());
    if (wanted->code() != TYPE_CODE_VOID && wanted->code() != TYPE_CODE_STRUCT)
        throw_formatted_error("Argument to dynamic_cast must be pointer to class or `void *'");

    bool to_pointer = resolved->code() == TYPE_CODE_PTR;
    v = coerce_ref(v);
    value* object = dynamic_cast_operand(v, to_pointer);
    if (!object)
        return value_zero(to, not_lval);
    if (class_types_same(wanted, check_typedef(value_type(object))))
        return value_cast(to, v);
    if (is_ancestor(wanted, value_type(object))) {
        if (!is_unique_ancestor(wanted, object))
            throw_formatted_error("Ambiguous dynamic_cast");
        return value_cast(to, v);
    }

    std::optional<core_addr> address = find_dynamically(wanted, object);
    if (!address && !to_pointer)
        throw_formatted_error("dynamic_cast failed");
    return value_from_pointer(to, address.value_or(0));
}

value* value_full_object(value* object, runtime_type_info known)
{
    runtime_type_info runtime = known ? known : cp_abi_rtti_type(object);
    if (!runtime || runtime.type == value_enclosing_type(object))
        return object;

    if (runtime.full) {
        // In a destructor the run-time type can be less than what is already known.
        if (check_typedef(runtime.type)->length < value_enclosing_type(object)->length)
            return object;
        value* widened = value_copy(object);
        set_value_enclosing_type(widened, runtime.type);
        return widened;
    }
    if (value_lval_const(object) != lval_memory) {
        report_warning("Couldn't retrieve complete object of RTTI type %s; object may be in register(s).",
                       runtime.type->name());
        return object;
    }
    value* complete = value_at_lazy(runtime.type, complete_object_address(object, runtime));
    set_value_type(complete, value_type(object));
    set_value_embedded_offset(complete, runtime.top + (runtime.uses_enclosing ? value_embedded_offset(object) : 0));
    return complete;
}

runtime_type_info value_rtti_indirect_type(value* pointer)
{
    type* declared = check_typedef(value_type(pointer));
    if (!type_is_pointer_or_reference(declared))
        return {};
    bool is_reference = declared->code() == TYPE_CODE_REF;
    value* object = is_reference ? coerce_ref(pointer) : value_ind(pointer);
    runtime_type_info runtime = cp_abi_rtti_type(object);
    if (runtime) {
        type* target = with_qualifiers_of(runtime.type, value_type(object));
        runtime.type =
            with_qualifiers_of(is_reference ? lookup_reference_type(target) : lookup_pointer_type(target), declared);
    }
    return runtime;
}

shown_type value_runtime_type(value* v, bool resolve_simple_types)
{
    type* declared = value_type(v);
    if (!user_print_settings.object)
        return {declared, false};
    type* resolved = check_typedef(declared);
    if (type_is_pointer_or_reference(resolved) && check_typedef(resolved->target_type())->code() == TYPE_CODE_STRUCT) {
        runtime_type_info runtime = value_rtti_indirect_type(v);
        return runtime ? shown_type{runtime.type, true} : shown_type{declared, false};
    }
    return resolve_simple_types ? shown_type{value_enclosing_type(v), true} : shown_type{declared, false};
}

} // namespace kiv

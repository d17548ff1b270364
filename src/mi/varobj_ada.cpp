// The children and values of variable objects on Ada expressions. Ada's objects are described by their encodings and
// by parallel types, which the object's value decodes; where there is no value (out of scope, or behind a null
// access) the type alone says what the children would be.
#include "common/stack_guard.h"
#include "lang/ada/descriptors.h"
#include "lang/ada/fixing.h"
#include "lang/ada/names.h"
#include "lang/ada/printers.h"
#include "lang/ada/tagged.h"
#include "lang/ada/ada_language.h"
#include "mi/varobj_language.h"
#include "ui/ui_file.h"
#include "utility/text.h"
#include "value/members.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <limits>

namespace kiv {
namespace {

// A value, if there is one, and the type that describes it when there is not.
struct ada_object {
    struct value* value;
    struct type* type;
};

ada_object decoded(ada_object object)
{
    if (object.value)
        if (value* plain = value_or_none([&] { return ada_get_decoded_value(object.value); }))
            return {plain, ada_check_typedef(value_type(plain))};
    return {nullptr, ada_get_decoded_type(object.type)};
}

type* without_typedefs(type* t)
{
    while (t->code() == TYPE_CODE_TYPEDEF && t->target_type())
        t = t->target_type();
    return t;
}

// A pointer to an unconstrained array, which stays a typedef of its descriptor.
bool is_descriptor_typedef(type* t)
{
    return t->code() == TYPE_CODE_TYPEDEF && ada_is_array_descriptor_type(t);
}

// What an access value designates. A null one designates an object that has no value.
ada_object ada_varobj_ind(ada_object access)
{
    if (ada_is_array_descriptor_type(access.type))
        return {nullptr, ada_coerce_to_simple_array_type(without_typedefs(access.type))};
    if (access.value && value_or_none([&] { return value_as_address(access.value) != 0 ? access.value : nullptr; }))
        if (value* target = value_or_none([&] { return ada_value_ind(access.value); }))
            return {target, value_type(target)};
    return {nullptr, access.type->target_type()};
}

// An access to a record has the record's components for children; one to an array or a packed array keeps its own.
ada_object adjusted_for_children(ada_object object)
{
    object = decoded(object);
    if (object.type->code() != TYPE_CODE_PTR)
        return object;
    type* target = object.type->target_type();
    if (check_typedef(target)->is_struct_or_union() && !ada_is_array_descriptor_type(target) &&
        !ada_is_constrained_packed_array_type(target))
        return ada_varobj_ind(object);
    return object;
}

ada_object record_component(ada_object record, int fieldno)
{
    if (record.value)
        if (value* component = value_or_none([&] { return value_field(record.value, fieldno); }))
            return {component, value_type(component)};
    return {nullptr, record.type->fields()[fieldno].type};
}

std::string_view visible_name(std::string_view encoded)
{
    return encoded.substr(0, ada_name_prefix_len(encoded));
}

// A component that is a further record wrapped around some of the components, whose children stand in its place.
bool is_wrapper(type* record, int fieldno)
{
    return ada_is_wrapper_field(record, fieldno);
}

bool is_hidden(type* record, int fieldno)
{
    return ada_is_ignored_field(record, fieldno) || ada_is_variant_part(record, fieldno);
}

longest child_count(ada_object object);
varobj_child child_of(const varobj& parent, ada_object object, longest index);

// A wrapped component that is tagged is walked as a record as it stands: decoding it would read its tag and make it
// the record that holds it again.
longest record_child_count(ada_object record)
{
    check_host_stack();
    longest count = 0;
    for (int i = 0; i < record.type->nfields(); ++i) {
        if (is_hidden(record.type, i))
            continue;
        if (!is_wrapper(record.type, i)) {
            ++count;
            continue;
        }
        const ada_object wrapped = record_component(record, i);
        count += ada_is_tagged_type(wrapped.type, false) ? record_child_count(wrapped) : child_count(wrapped);
    }
    return count;
}

longest array_child_count(type* array)
{
    const std::optional<discrete_bounds> bounds = get_array_bounds(array);
    if (!bounds) {
        report_warning("unable to get bounds of array, assuming null array");
        return 0;
    }
    return static_cast<longest>(std::min<wide_integer>(bounds_count(*bounds), std::numeric_limits<longest>::max()));
}

longest child_count(ada_object object)
{
    check_host_stack();
    object = adjusted_for_children(object);
    if (is_descriptor_typedef(object.type))
        return 1;
    switch (object.type->code()) {
    case TYPE_CODE_ARRAY: return array_child_count(object.type);
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION: return record_child_count(object);
    case TYPE_CODE_PTR: {
        const type_code target = check_typedef(object.type->target_type())->code();
        return target != TYPE_CODE_FUNC && target != TYPE_CODE_VOID;
    }
    default: return 0;
    }
}

varobj_child designated_child(const varobj& parent, ada_object access)
{
    const ada_object target = ada_varobj_ind(access);
    return {parent.name + ".all", target.type, target.value, {{"(", ").all"}}};
}

// The index type of an array's first dimension: that of its parallel description where it has one, as an array
// indexed by an enumeration may.
type* first_index_type(type* array)
{
    if (type* description = ada_find_parallel_type(array, "___XA")) {
        ada_fixup_array_indexes_type(description);
        if (description->nfields() > 0)
            return description->fields()[0].type;
    }
    return array->index_type();
}

varobj_child element_child(ada_object array, longest index)
{
    type* index_type = first_index_type(array.type);
    if (!index_type)
        return {"???"};
    const longest position = index + ada_discrete_type_low_bound(index_type);
    mem_file image_text;
    ada_print_scalar(index_type, position, image_text);
    const std::string image = image_text.take();

    varobj_child child{image, array.type->target_type()};
    if (array.value)
        if (value* element = value_or_none([&] {
                value* subscript = value_from_longest(index_type, position);
                return ada_value_subscript(array.value, std::span(&subscript, 1));
            })) {
            child.value = element;
            child.type = value_type(element);
        }

    // An enumeration literal may be overloaded, so the path qualifies it by its type.
    type* base = index_type;
    while (base->code() == TYPE_CODE_RANGE && base->target_type())
        base = base->target_type();
    const std::string_view type_name = ada_type_name(base);
    if ((base->code() == TYPE_CODE_ENUM || base->code() == TYPE_CODE_BOOL) && !type_name.empty()) {
        const std::string decoded_name = ada_decode(type_name);
        child.path = {"(", string_printf(")(%s'(%s))", visible_name(decoded_name), image)};
    } else {
        child.path = {"(", ")(" + image + ")"};
    }
    return child;
}

varobj_child component_child(ada_object record, int fieldno)
{
    const std::string name(visible_name(record.type->fields()[fieldno].name_or_empty()));
    const ada_object component = record_component(record, fieldno);
    return {name, component.type, component.value, {{"(", ")." + name}}};
}

varobj_child record_child(const varobj& parent, ada_object record, longest index)
{
    check_host_stack();
    for (int i = 0; i < record.type->nfields(); ++i) {
        if (is_hidden(record.type, i))
            continue;
        if (!is_wrapper(record.type, i)) {
            if (index-- == 0)
                return component_child(record, i);
            continue;
        }
        const ada_object wrapped = record_component(record, i);
        const bool is_tagged = ada_is_tagged_type(wrapped.type, false);
        const longest count = is_tagged ? record_child_count(wrapped) : child_count(wrapped);
        if (index < count)
            return is_tagged ? record_child(parent, wrapped, index) : child_of(parent, wrapped, index);
        index -= count;
    }
    return {"???"}; // the record has fewer components than when it was counted
}

varobj_child child_of(const varobj& parent, ada_object object, longest index)
{
    object = adjusted_for_children(object);
    if (is_descriptor_typedef(object.type) || object.type->code() == TYPE_CODE_PTR)
        return designated_child(parent, object);
    switch (object.type->code()) {
    case TYPE_CODE_ARRAY: return element_child(object, index);
    case TYPE_CODE_STRUCT:
    case TYPE_CODE_UNION: return record_child(parent, object, index);
    default: return {"???"};
    }
}

ada_object object_of(const varobj& object)
{
    return {object.value.get(), object.type};
}

class ada_language_ops final : public varobj_language_ops {
public:
    int row() const override { return 4; }
    const char* language_name() const override { return "Ada"; }

    longest number_of_children(const varobj& object) const override { return child_count(object_of(object)); }

    varobj_child describe_child(const varobj& parent, longest index) const override
    {
        return child_of(parent, object_of(parent), index);
    }

    bool value_is_changeable_p(const varobj& object) const override
    {
        type* held = object.value ? value_type(object.value.get()) : object.type;
        if (held && (is_descriptor_typedef(held) || ada_is_string_type(held)))
            return true;
        return varobj_language_ops::value_is_changeable_p(object);
    }

    // A string shows its text after its length, where the format is the natural one.
    std::string value_of_variable(varobj& object, varobj_format format) const override
    {
        if (object.is_access_group())
            return "";
        const ada_object shown = decoded(object_of(object));
        if (shown.type->is_struct_or_union())
            return "{...}";
        if (shown.type->code() == TYPE_CODE_ARRAY) {
            std::string text = string_printf("[%d]", array_child_count(shown.type));
            if (shown.value && format == varobj_format::natural && ada_is_string_type(shown.type))
                text += " " + value_get_print_value(shown.value, format);
            return text;
        }
        return shown.value ? value_get_print_value(shown.value, format) : "";
    }

    value* assign(value* target, value* source) const override { return ada_assign_converted(target, source); }

    // A variant record may have other components for the same type.
    bool value_has_mutated(const varobj& object, value* fresh) const override
    {
        const ada_object now{fresh, value_type(fresh)};
        if (child_count(now) != object.num_children)
            return true;
        for (const auto& [index, child] : object.children)
            if (child_of(object, now, index).name != child->name)
                return true;
        return false;
    }
};

} // namespace

const varobj_language_ops& ada_varobj_language_ops()
{
    static const ada_language_ops ops;
    return ops;
}

} // namespace kiv

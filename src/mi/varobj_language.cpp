#include "mi/varobj_language.h"

#include "utility/text.h"
#include "value/arrays.h"
#include "value/assign.h"
#include "value/cast.h"
#include "value/members.h"
#include "value/memory.h"
#include "value/print_settings.h"
#include "value/type.h"
#include "value/type_lookup.h"

#include <algorithm>
#include <climits>

namespace kiv {
namespace {

// What an object's children are taken from. A pointer to a structure has the structure's members for children.
struct container {
    struct type* type;
    struct value* value;
    bool through_pointer = false;

    const char* member_operator() const { return through_pointer ? "->" : "."; }
};

container adjust_value_for_child_access(const varobj& object, bool by_runtime_type)
{
    container result{get_value_type(object), object.value.get()};
    if (result.type->code() == TYPE_CODE_PTR && check_typedef(result.type->target_type())->is_struct_or_union()) {
        result = {check_typedef(result.type->target_type()), result.value, true};
        if (result.value)
            result.value = value_or_none([&] { return value_ind(result.value); });
    }
    if (by_runtime_type && result.value)
        if (value* whole = value_or_none([&] {
                const shown_type actual = value_runtime_type(result.value, true);
                return actual.is_runtime_type ? value_cast(actual.type, result.value) : nullptr;
            }))
            result = {check_typedef(value_type(whole)), whole, result.through_pointer};
    return result;
}

template <class Read>
value* part_of(const container& whole, Read read)
{
    return whole.value ? value_or_none(read) : nullptr;
}

longest array_length(type* array)
{
    const std::uint32_t length = checked_type_length(array); // an error for one too long to count this way
    const std::uint32_t element_size = check_typedef(array->target_type())->length;
    if (element_size == 0 || array_upper_bound_is_undefined(array))
        return 0;
    return length / element_size;
}

varobj_child describe_element(const container& array, longest index)
{
    const longest subscript = index + get_array_bounds(array.type, wanted_bounds::low).value_or(discrete_bounds()).low;
    const std::string name = std::to_string(subscript);
    return {name, check_typedef(array.type->target_type()),
            part_of(array, [&] { return value_subscript(array.value, subscript); }), {{"(", ")[" + name + "]"}}};
}

varobj_child describe_field(const container& aggregate, longest index)
{
    const field& member = aggregate.type->fields()[index];
    varobj_child child{std::string(member.name_or_empty()), member.type, part_of(aggregate, [&] {
                           return field_is_static(member) ? value_static_field(aggregate.type, index)
                                                          : value_primitive_field(aggregate.value, 0, index, aggregate.type);
                       })};
    if (!child.name.empty())
        child.path = {"(", string_printf(")%s%s", aggregate.member_operator(), child.name)};
    else
        child.name = check_typedef(member.type)->code() == TYPE_CODE_STRUCT ? "<anonymous struct>" : "<anonymous union>";
    return child;
}

varobj_child describe_target(const container& pointer, const varobj& parent)
{
    return {"*" + parent.name, pointer.type->target_type(), part_of(pointer, [&] { return value_ind(pointer.value); }),
            {{"*(", ")"}}};
}

// The children of a class are its bases, and then a group for each kind of access that some member has.
class cplus_language_ops : public varobj_language_ops {
public:
    int row() const override { return 2; }
    const char* language_name() const override { return "C++"; }

    longest number_of_children(const varobj& object) const override
    {
        const container whole = class_of(object);
        if (!whole.type->is_struct_or_union())
            return varobj_language_ops::number_of_children(object);
        if (object.is_access_group())
            return std::ssize(members_of_group(whole.type, object.name));
        return whole.type->n_baseclasses() + std::ssize(groups_of(whole.type));
    }

    varobj_child describe_child(const varobj& parent, longest index) const override
    {
        const container whole = class_of(parent);
        if (!whole.type->is_struct_or_union())
            return varobj_language_ops::describe_child(parent, index);
        if (parent.is_access_group())
            return describe_member(whole, members_of_group(whole.type, parent.name), index);
        if (index < whole.type->n_baseclasses())
            return describe_base(whole, index);
        const std::vector<const char*> groups = groups_of(whole.type);
        const longest group = index - whole.type->n_baseclasses();
        return {group < std::ssize(groups) ? groups[group] : "???"};
    }

private:
    // A base class keeps its own type, or it would turn back into the object that it is part of.
    static container class_of(const varobj& object)
    {
        const varobj& owner = object.is_access_group() ? *object.parent : object;
        const type_code declared = check_typedef(owner.type)->code();
        const bool is_indirect = declared == TYPE_CODE_PTR || declared == TYPE_CODE_REF;
        return adjust_value_for_child_access(owner, user_print_settings.object && is_indirect);
    }

    static std::string_view access_of(const type* owner, int index)
    {
        return owner->field_is_protected(index) ? "protected" : owner->field_is_private(index) ? "private" : "public";
    }

    static std::vector<int> members_of_group(type* owner, std::string_view access)
    {
        const std::optional<vptr_location> table_pointer = get_vptr_fieldno(owner);
        std::vector<int> members;
        for (int i = owner->n_baseclasses(); i < owner->nfields(); ++i) {
            const bool is_table_pointer = table_pointer && table_pointer->holder == owner && table_pointer->fieldno == i;
            if (!is_table_pointer && !owner->fields()[i].artificial && access_of(owner, i) == access)
                members.push_back(i);
        }
        return members;
    }

    static std::vector<const char*> groups_of(type* owner)
    {
        std::vector<const char*> groups{"public", "private", "protected"};
        std::erase_if(groups, [&](const char* access) { return members_of_group(owner, access).empty(); });
        return groups;
    }

    static varobj_child describe_member(const container& whole, const std::vector<int>& members, longest index)
    {
        if (index >= std::ssize(members))
            return {"???"};
        varobj_child child = describe_field(whole, members[index]);
        if (child.path)
            child.path = {"(" + child.path->first, child.path->second + ")"};
        return child;
    }

    static varobj_child describe_base(const container& whole, longest index)
    {
        const field& base = whole.type->fields()[index];
        const char* star = whole.through_pointer ? "*" : "";
        return {std::string(base.name_or_empty()), base.type,
                part_of(whole, [&] { return value_cast(base.type, whole.value); }),
                {{string_printf("(%s(class %s%s) ", star, base.name_or_empty(), star), ")"}}};
    }
};

// A dot parts the names of objects, so those in qualified names are hidden as hyphens.
class java_language_ops final : public cplus_language_ops {
public:
    int row() const override { return 3; }
    const char* language_name() const override { return "Java"; }

    std::string name_of_variable(const varobj& object) const override
    {
        std::string name = object.name;
        std::ranges::replace(name, '-', '.');
        return name;
    }

    varobj_child describe_child(const varobj& parent, longest index) const override
    {
        varobj_child child = cplus_language_ops::describe_child(parent, index);
        std::ranges::replace(child.name, '.', '-');
        child.path.reset();
        return child;
    }
};

} // namespace

type* get_value_type(const varobj& object)
{
    if (object.is_access_group())
        return nullptr;
    type* resolved = check_typedef(object.value ? value_type(object.value.get()) : object.type);
    return resolved->code() == TYPE_CODE_REF ? check_typedef(resolved->target_type()) : resolved;
}

varobj& path_expr_parent(varobj& object)
{
    varobj* named = &object;
    while (!named->is_root() && varobj_get_path_expr(*named).empty())
        named = named->parent;
    return *named;
}

longest varobj_language_ops::number_of_children(const varobj& object) const
{
    type* whole = adjust_value_for_child_access(object, false).type;
    if (whole->code() == TYPE_CODE_ARRAY)
        return array_length(whole);
    if (whole->is_struct_or_union())
        return whole->nfields();
    if (whole->code() != TYPE_CODE_PTR)
        return 0;
    const type_code target = check_typedef(whole->target_type())->code();
    return target != TYPE_CODE_FUNC && target != TYPE_CODE_VOID;
}

varobj_child varobj_language_ops::describe_child(const varobj& parent, longest index) const
{
    const container whole = adjust_value_for_child_access(parent, false);
    if (whole.type->code() == TYPE_CODE_ARRAY)
        return describe_element(whole, index);
    if (whole.type->is_struct_or_union() && index < whole.type->nfields())
        return describe_field(whole, index);
    if (whole.type->code() == TYPE_CODE_PTR)
        return describe_target(whole, parent);
    return {"???"};
}

value* varobj_language_ops::assign(value* target, value* source) const
{
    return value_assign(target, source);
}

bool varobj_language_ops::value_is_changeable_p(const varobj& object) const
{
    const type* held = get_value_type(object);
    return held && !held->is_struct_or_union() && held->code() != TYPE_CODE_ARRAY;
}

std::string varobj_language_ops::value_of_variable(varobj& object, varobj_format format) const
{
    const type* held = get_value_type(object);
    if (!held)
        return "";
    if (held->is_struct_or_union())
        return "{...}";
    if (held->code() == TYPE_CODE_ARRAY)
        return string_printf("[%d]", varobj_get_num_children(object));
    if (!object.print_value)
        return "";
    return format == object.format ? *object.print_value : value_get_print_value(object.value.get(), format);
}

const varobj_language_ops& varobj_language_for(language_number language)
{
    static const varobj_language_ops c_ops;
    static const cplus_language_ops cplus_ops;
    static const java_language_ops java_ops;
    if (language == language_number::java)
        return java_ops;
    if (language == language_number::ada)
        return ada_varobj_language_ops();
    return language == language_number::cplus ? cplus_ops : c_ops;
}

} // namespace kiv

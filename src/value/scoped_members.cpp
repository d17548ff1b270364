// Members named through a class or namespace rather than an object: "scope::name" and "&scope::name".

#include "common/errors.h"
#include "common/stack_guard.h"
#include "frame/frame.h"
#include "frame/frame_values.h"
#include "lang/cxx/abi.h"
#include "lang/cxx/lookup.h"
#include "lang/language.h"
#include "symtab/lookup.h"
#include "utility/text.h"
#include "value/cast.h"
#include "value/members.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"
#include "value/type_ranking.h"

#include <algorithm>

namespace kiv {

namespace {

// Whether a method takes exactly the parameters of `wanted`. Its "this" never counts.
bool compare_parameters(const type* method, const type* wanted, bool skip_artificial)
{
    std::span<const field> own = method->fields();
    if (!own.empty() && own[0].artificial)
        own = own.subspan(1);
    while (skip_artificial && !own.empty() && own[0].artificial)
        own = own.subspan(1);
    if (own.empty() && wanted->nfields() == 1 && wanted->fields()[0].type->code() == TYPE_CODE_VOID)
        return true;
    return std::ranges::equal(own, wanted->fields(), [](const field& a, const field& b) {
        return rank_one_type(a.type, b.type, nullptr) == exact_match;
    });
}

class scoped_lookup {
public:
    scoped_lookup(std::string_view name, type* expected, bool want_address, eval_mode mode)
        : name_(name), expected_(expected), want_address_(want_address), mode_(mode)
    {
        while (expected_ && expected_->code() == TYPE_CODE_PTR)
            expected_ = expected_->target_type();
        if (expected_ && expected_->code() != TYPE_CODE_FUNC && expected_->code() != TYPE_CODE_METHOD)
            expected_ = nullptr;
    }

    // `offset` is that of the class within the domain, the class that a pointer to a data member found here belongs to.
    value* value_struct_elt_for_reference(type* domain, type* scope, int offset) const
    {
        check_host_stack();
        scope = check_typedef(scope);
        for (int i = scope->nfields() - 1; i >= scope->n_baseclasses(); --i)
            if (scope->fields()[i].name_or_empty() == name_)
                return data_member(domain, scope, i, offset);

        std::span<fn_fieldlist> groups = scope->method_groups();
        for (int i = std::ssize(groups) - 1; i >= 0; --i) {
            if (method_group_name(groups[i]) == name_) {
                check_stub_method_group(scope, i);
                if (value* found = method(choose_overload(groups[i].overloads)))
                    return found;
                // A method that the class only declares is named from its declaration's types, where no rvalue
                // reference is kept, so its name may miss the function that another unit defines: that function
                // answers by its qualified name, as it does when the class read lacks the method.
                return value_maybe_namespace_elt(scope);
            }
        }

        // Where a virtual base lies depends on the whole object, so no offset from here can reach its members: a
        // pointer to one of them belongs to the virtual base itself, and the object finds that base when the
        // pointer is applied.
        for (int i = scope->n_baseclasses() - 1; i >= 0; --i) {
            const field& base = scope->fields()[i];
            value* found = scope->base_is_virtual(i)
                               ? value_struct_elt_for_reference(base.type, base.type, 0)
                               : value_struct_elt_for_reference(domain, base.type, offset + base.bitpos() / 8);
            if (found)
                return found;
        }
        return value_maybe_namespace_elt(scope); // nested types and constants
    }

    value* value_maybe_namespace_elt(type* scope) const
    {
        std::string_view prefix = text_or_empty(type_tag_or_name(scope));
        const block* context = get_selected_block();
        symbol* found = cp_lookup_symbol_with_imports(prefix, name_, context, VAR_DOMAIN).sym;
        if (!found)
            found = lookup_static_symbol(string_printf("%s::%s", prefix, name_), VAR_DOMAIN).sym;
        if (!found)
            return nullptr;
        if (found->aclass == LOC_TYPEDEF && mode_ == eval_avoid_side_effects)
            return object_or_address(value_zero(found->type, not_lval));
        value* v = value_of_variable(found, context);
        // A copy of a class read from one unit declares only the member function templates' instances that the unit
        // makes, so another instance is found here by its qualified name: its object parameter says it is a member.
        if (want_address_ && found->aclass == LOC_BLOCK && takes_object_of(found->type, scope))
            return method_pointer(lookup_method_type(found->type, scope), value_address(v), false);
        return object_or_address(v);
    }

private:
    value* object_or_address(value* v) const { return want_address_ ? value_address_of(v) : v; }

    value* data_member(type* domain, type* scope, int fieldno, int offset) const
    {
        const field& member = scope->fields()[fieldno];
        if (field_is_static(member)) {
            value* v = value_static_field(scope, fieldno);
            if (!v)
                throw_formatted_error("static field %s has been optimized out", name_);
            return object_or_address(v);
        }
        if (member.bitsize)
            throw_formatted_error("pointers to bitfield members not allowed");
        if (want_address_)
            return value_from_longest(lookup_memberptr_type(member.type, domain), offset + member.bitpos() / 8);
        if (mode_ == eval_avoid_side_effects)
            return value_zero(member.type, not_lval);
        // Inside a method, the member of a class that "this" is or derives from is that member of "this".
        if (value* self = value_of_this_silent(current_language)) {
            value* object = value_ind(self);
            if (is_ancestor(scope, value_type(object)))
                return value_primitive_field(value_cast(scope, object), 0, fieldno, scope);
        }
        throw_formatted_error("Cannot reference non-static field \"%s\"", name_);
    }

    const fn_field& choose_overload(std::span<const fn_field> overloads) const
    {
        if (expected_) {
            for (const fn_field& candidate : overloads)
                if (compare_parameters(candidate.type, expected_, false) ||
                    compare_parameters(candidate.type, expected_, true))
                    return candidate;
            throw_formatted_error("no member function matches that type instantiation");
        }
        if (overloads.empty())
            throw_formatted_error("no matching member function");
        if (std::ranges::count(overloads, false, &fn_field::is_artificial) > 1)
            throw_formatted_error("non-unique member `%s' requires type instantiation", name_);
        auto written = std::ranges::find(overloads, false, &fn_field::is_artificial);
        return written != overloads.end() ? *written : overloads.front();
    }

    value* method(const fn_field& chosen) const
    {
        if (chosen.is_virtual()) {
            if (want_address_)
                return method_pointer(chosen, chosen.vtable_index());
            if (mode_ != eval_avoid_side_effects)
                throw_formatted_error("Cannot reference virtual member function \"%s\"", name_);
            return value_zero(chosen.type, not_lval);
        }
        symbol* code = lookup_symbol(text_or_empty(chosen.physname), nullptr, VAR_DOMAIN).sym;
        if (!code)
            return nullptr;
        value* function = read_var_value(code, nullptr);
        if (want_address_ && !chosen.is_static())
            return method_pointer(chosen, value_address(function));
        return object_or_address(function);
    }

    static value* method_pointer(const fn_field& chosen, core_addr target)
    {
        return method_pointer(chosen.type, target, chosen.is_virtual());
    }

    static value* method_pointer(type* method, core_addr target, bool is_virtual)
    {
        value* pointer = allocate_value(lookup_methodptr_type(method));
        cp_abi_make_method_ptr(value_type(pointer), value_contents_raw(pointer), target, is_virtual);
        return pointer;
    }

    // Whether a function's first parameter is the hidden object pointer of a class of this one's name: another unit's
    // copy of the class is as good as the one read.
    static bool takes_object_of(type* function, const type* scope)
    {
        function = check_typedef(function);
        if (!scope->is_struct_or_union() || function->code() != TYPE_CODE_FUNC || function->fields().empty() ||
            !function->fields()[0].artificial)
            return false;
        const type* object = check_typedef(function->fields()[0].type);
        if (object->code() != TYPE_CODE_PTR)
            return false;
        const std::string_view name = text_or_empty(type_tag_or_name(check_typedef(object->target_type())));
        return !name.empty() && name == text_or_empty(type_tag_or_name(scope));
    }

    std::string_view name_;
    type* expected_; // a function type whose parameters choose the overload, or null
    bool want_address_;
    eval_mode mode_;
};

} // namespace

value* value_aggregate_elt(type* scope, std::string_view name, type* expected, bool want_address, eval_mode mode)
{
    scope = check_typedef(scope);
    scoped_lookup lookup(name, expected, want_address, mode);
    if (scope->is_struct_or_union())
        return lookup.value_struct_elt_for_reference(scope, scope, 0);
    if (scope->code() != TYPE_CODE_NAMESPACE)
        throw_formatted_error("`%s' is not defined as an aggregate type.", type_tag_or_name(scope));
    value* member = lookup.value_maybe_namespace_elt(scope);
    if (!member)
        throw_formatted_error("No symbol \"%s\" in namespace \"%s\".", name, scope->tagname());
    return member;
}

} // namespace kiv

// Deep copies of types. A list of unfinished copies takes the place of recursion: type graphs can be very long.

#include "value/type_copy.h"

#include "common/errors.h"
#include "utility/obstack.h"
#include "value/type.h"

namespace kiv {
namespace {

// A copy cannot fill itself in once its file has gone, so it takes what can be filled in now. Contents that cannot
// be read, for damaged debugging information, it lacks as a declaration does.
type_core filled_or_as_is(const type* source)
{
    try {
        return source->contents();
    } catch (const error_exception&) {
        type_core core = *source->main_type;
        core.deferred = nullptr;
        core.flags |= TYPE_FLAG_STUB;
        return core;
    }
}

} // namespace

bool type_copier::is_doomed(const type* t) const
{
    return t->owning_objfile() == doomed_;
}

type* type_copier::copy_type_recursive(type* source)
{
    if (!is_doomed(source))
        return source;
    type* copy = copy_of(source);
    while (!unfinished_.empty()) {
        type* next = unfinished_.back();
        unfinished_.pop_back();
        detach(next);
    }
    return copy;
}

// A copy belongs to no object file, so nothing will rescue it later: what it needs of other files is copied too.
type* type_copier::copy_of(type* source)
{
    if (!source || !source->owning_objfile())
        return source;
    type*& copy = copies_[source];
    if (!copy) {
        kivarch* arch = get_type_arch(source);
        copy = alloc_type_arch(arch);
        *copy->main_type = filled_or_as_is(source);
        copy->main_type->owner = arch;
        copy->instance_flags = source->instance_flags;
        copy->length = source->length;
        unfinished_.push_back(copy);
    }
    return copy;
}

void type_copier::detach(type* copy)
{
    obstack& pool = type_storage(copy);
    auto copy_text = [&pool](const char* text) -> const char* { return text ? pool.copy_string(text) : nullptr; };

    type_core& core = *copy->main_type;
    core.name = copy_text(core.name);
    core.tagname = copy_text(core.tagname);
    core.target_type = copy_of(core.target_type);
    core.vptr_basetype = copy_of(core.vptr_basetype);
    if (core.bounds)
        core.bounds = pool.make<range_bounds>(*core.bounds);

    std::span<const field> originals = core.fields;
    allocate_type_fields(copy, originals.size());
    for (std::size_t i = 0; i < originals.size(); ++i) {
        field& member = core.fields[i] = originals[i];
        member.type = copy_of(member.type);
        member.name = copy_text(member.name);
        if (member.location_kind() == field_location_kind::physname)
            member.set_physname(copy_text(member.physname()));
        else if (member.location_kind() == field_location_kind::dwarf_block)
            member.set_bitpos(0);
    }

    if (const func_type_info* function = copy->func_info())
        core.type_specific = pool.make<func_type_info>(func_type_info{function->calling_convention});
    else if (const kelda_aux_type* kelda = copy->kelda_stuff())
        core.type_specific =
            pool.make<kelda_aux_type>(kelda_aux_type{copy_of(kelda->descriptive_type), kelda->stated_small});
    else if (const cplus_struct* classes = copy->own_cplus_stuff())
        core.type_specific = pool.make<cplus_struct>(copy_class_part(*classes, pool));
}

// What makes a structure a class: its bases, methods and typedefs. Template arguments are symbols of the doomed file,
// and have nothing to stand for them.
cplus_struct type_copier::copy_class_part(const cplus_struct& source, obstack& pool)
{
    auto copy_text = [&pool](const char* text) -> const char* { return text ? pool.copy_string(text) : nullptr; };
    auto copy_bits = [&pool](field_bits bits) { return field_bits{pool.copy_array(bits.bytes)}; };

    cplus_struct copy = source;
    copy.virtual_field_bits = copy_bits(source.virtual_field_bits);
    copy.private_field_bits = copy_bits(source.private_field_bits);
    copy.protected_field_bits = copy_bits(source.protected_field_bits);
    copy.ignore_field_bits = copy_bits(source.ignore_field_bits);
    copy.fn_fieldlists = pool.copy_array(source.fn_fieldlists);
    for (fn_fieldlist& group : copy.fn_fieldlists) {
        group.name = copy_text(group.name);
        group.overloads = pool.copy_array(group.overloads);
        for (fn_field& method : group.overloads) {
            method.physname = copy_text(method.physname);
            method.type = copy_of(method.type);
            method.fcontext = copy_of(method.fcontext);
        }
    }
    copy.typedef_fields = pool.copy_array(source.typedef_fields);
    for (typedef_field& member : copy.typedef_fields) {
        member.name = copy_text(member.name);
        member.type = copy_of(member.type);
    }
    copy.template_arguments = {};
    copy.local_file = copy_text(source.local_file);
    return copy;
}

} // namespace kiv

// Deep copies of types. A list of unfinished copies takes the place of recursion: type graphs can be very long.

#include "value/type_copy.h"

#include "utility/obstack.h"
#include "value/type.h"

namespace kiv {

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
        *copy->main_type = *source->main_type;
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
        core.type_specific = pool.make<kelda_aux_type>(kelda_aux_type{copy_of(kelda->descriptive_type)});
    else if (copy->own_cplus_stuff())
        core.type_specific = std::monostate{};
}

} // namespace kiv

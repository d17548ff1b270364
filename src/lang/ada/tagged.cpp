// Ada tagged records. The hidden "_tag" points at the dispatch table of the object's actual type; the word before
// the table, or the table's "tsd" component, leads to the run-time's type-specific data, which holds the type's
// expanded name in upper case.
#include "lang/ada/tagged.h"

#include "common/data_key.h"
#include "common/errors.h"
#include "common/observers.h"
#include "lang/ada/ada_language.h"
#include "lang/ada/fixing.h"
#include "run/inferior.h"
#include "target/memory.h"
#include "value/memory.h"
#include "value/scalars.h"
#include "value/type.h"
#include "value/type_builders.h"
#include "value/type_lookup.h"
#include "value/value.h"

#include <algorithm>

namespace kiv {
namespace {

constexpr int tag_name_capacity = 1024;

// The run-time's type of the type-specific data, once looked up for an inferior.
struct ada_inferior_data {
    bool looked_up = false;
    type* tsd_type = nullptr;
};

const data_key<inferior, ada_inferior_data> ada_inferior_key;

void forget_tsd_types(objfile*)
{
    for (inferior& inf : inferior_list)
        if (ada_inferior_data* data = ada_inferior_key.get(&inf))
            *data = {};
}

type* tsd_type_of(inferior* inf)
{
    static const bool observing = [] {
        observer_attach_new_objfile(forget_tsd_types);
        return true;
    }();
    (void)observing;
    ada_inferior_data& data = ada_inferior_key.get_or_create(inf);
    if (!data.looked_up) {
        data.tsd_type = ada_find_any_type("ada__tags__type_specific_data");
        data.looked_up = true;
    }
    return data.tsd_type;
}

std::optional<std::string> read_tag_name(value* tag)
{
    value* tsd = ada_value_struct_elt(tag, "tsd", true);
    if (!tsd) {
        // The older layout: the pointer to the type-specific data is the word just before the table.
        type* tsd_type = tsd_type_of(current_inferior());
        if (!tsd_type)
            return std::nullopt;
        type* tsd_pointer = lookup_pointer_type(tsd_type);
        const core_addr table = value_as_address(tag);
        tsd = value_at(tsd_pointer, table - check_typedef(tsd_pointer)->length);
    }
    value* name = ada_value_struct_elt(tsd, "expanded_name", true);
    if (!name)
        return std::nullopt;
    std::string text = read_memory_string(value_as_address(name), tag_name_capacity);
    std::ranges::transform(text, text.begin(), [](char c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; });
    return text;
}

} // namespace

bool ada_is_tagged_type(type* t, bool ref_ok)
{
    return ada_lookup_struct_elt_type(t, "_tag", ref_ok, true) != nullptr;
}

bool ada_is_tag_type(type* t)
{
    t = ada_check_typedef(t);
    return t && t->code() == TYPE_CODE_PTR && ada_type_name(t->target_type()) == "ada__tags__dispatch_table";
}

type* ada_tag_type(value* object)
{
    return ada_lookup_struct_elt_type(value_type(object), "_tag", true, false);
}

value* ada_value_tag(value* object)
{
    return ada_value_struct_elt(object, "_tag", false);
}

std::optional<std::string> ada_tag_name(value* tag)
{
    if (!ada_is_tag_type(value_type(tag)))
        return std::nullopt;
    try {
        return read_tag_name(tag);
    } catch (const error_exception&) {
        return std::nullopt; // the caller keeps the static type
    }
}

type* type_from_tag(value* tag)
{
    const std::optional<std::string> name = ada_tag_name(tag);
    if (!name || name->empty())
        return nullptr;
    try {
        return ada_find_any_type(ada_encode(*name));
    } catch (const error_exception&) {
        return nullptr; // a name that does not encode names no type
    }
}

bool ada_is_parent_field(type* record, int index)
{
    const std::string_view name = record->fields()[static_cast<std::size_t>(index)].name_or_empty();
    return name.starts_with("PARENT") || name.starts_with("_parent");
}

type* ada_parent_type(type* t)
{
    t = ada_check_typedef(t);
    if (!t || t->code() != TYPE_CODE_STRUCT)
        return nullptr;
    for (int i = 0; i < t->nfields(); ++i) {
        if (!ada_is_parent_field(t, i))
            continue;
        type* parent = t->fields()[static_cast<std::size_t>(i)].type;
        if (!parent)
            return nullptr;
        if (parent->code() == TYPE_CODE_PTR && parent->target_type())
            parent = parent->target_type();
        return ada_check_typedef(ada_get_base_type(parent));
    }
    return nullptr;
}

bool ada_is_ignored_field(type* record, int index)
{
    if (index < 0 || index >= record->nfields())
        return true;
    const field& member = record->fields()[static_cast<std::size_t>(index)];
    const std::string_view name = member.name_or_empty();
    if (name.empty())
        return true;
    if (name.starts_with('_') && !name.starts_with("_parent"))
        return true;
    return ada_is_tagged_type(record, true) && ada_is_tag_type(member.type);
}

} // namespace kiv

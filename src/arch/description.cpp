/*
 * Builds target descriptions piece by piece and looks things up in them. A description holds
 * features, and a feature holds its types and registers; the create functions append to these
 * containers and return a pointer to the new element, which lives no longer than its owner. Types
 * have to be created before the registers that name them, because the name is resolved when the
 * register is added. Type lengths are worked out as types are built and are capped at one limit.
 */
#include "arch/description.h"

#include "common/errors.h"
#include "ruk/architecture.h"
#include "utility/text.h"

#include <algorithm>

namespace kiv {

namespace {

// Small enough that its number of bits is an int, and that no sum or product of lengths overflows.
constexpr ulongest greatest_length = (1 << 28) - 1;

std::span<const tdesc_type> predefined_types()
{
    // Static, so pointers to these entries stay valid for the whole run and can be shared by
    // different descriptions.
    static const tdesc_type types[] = {
        {"int8", TDESC_TYPE_INT8, 1},
        {"int16", TDESC_TYPE_INT16, 2},
        {"int32", TDESC_TYPE_INT32, 4},
        {"int64", TDESC_TYPE_INT64, 8},
        {"int128", TDESC_TYPE_INT128, 16},
        {"uint8", TDESC_TYPE_UINT8, 1},
        {"uint16", TDESC_TYPE_UINT16, 2},
        {"uint32", TDESC_TYPE_UINT32, 4},
        {"uint64", TDESC_TYPE_UINT64, 8},
        {"uint128", TDESC_TYPE_UINT128, 16},
        {"code_ptr", TDESC_TYPE_CODE_PTR, 8},
        {"data_ptr", TDESC_TYPE_DATA_PTR, 8},
        {"ieee_single", TDESC_TYPE_IEEE_SINGLE, 4},
        {"ieee_double", TDESC_TYPE_IEEE_DOUBLE, 8},
        {"arm_fpa_ext", TDESC_TYPE_ARM_FPA_EXT, 12},
        {"i387_ext", TDESC_TYPE_I387_EXT, 10},
    };
    return types;
}

tdesc_type* create_type(tdesc_feature* feature, std::string_view name, tdesc_type_kind kind)
{
    return &feature->types.emplace_back(std::string(name), kind);
}

void set_length(tdesc_type* type, ulongest length)
{
    // A negative int arrives here as a huge unsigned number and is capped like other excesses: -1
    // becomes 268435455.
    type->length = std::min(length, greatest_length);
}

} // namespace

std::unique_ptr<target_desc> allocate_target_description()
{
    return std::make_unique<target_desc>();
}

void set_tdesc_architecture(target_desc* description, const ruk_arch_info* arch)
{
    description->arch = arch;
}

void set_tdesc_osabi(target_desc* description, kiv_osabi osabi)
{
    description->osabi = osabi;
}

void tdesc_add_compatible(target_desc* description, const ruk_arch_info* arch)
{
    // Null and an architecture already listed are silently ignored.
    if (arch && std::ranges::count(description->compatible, arch) == 0)
        description->compatible.push_back(arch);
}

tdesc_feature* tdesc_create_feature(target_desc* description, std::string_view name)
{
    return &description->features.emplace_back(std::string(name));
}

void tdesc_create_reg(tdesc_feature* feature, std::string_view name, int target_number, bool save_restore,
                      std::optional<std::string_view> group, int bitsize, std::string_view type_name)
{
    // The type is looked up now, and a name not yet known leaves it null while the name itself is
    // kept. A missing group stays distinct from an empty one.
    feature->registers.push_back({.name = std::string(name),
                                  .target_number = target_number,
                                  .save_restore = save_restore,
                                  .group = std::optional<std::string>(group),
                                  .bitsize = bitsize,
                                  .type_name = std::string(type_name),
                                  .type = tdesc_named_type(feature, type_name)});
}

tdesc_type* tdesc_create_vector(tdesc_feature* feature, std::string_view name, const tdesc_type* element, int count)
{
    tdesc_type* type = create_type(feature, name, TDESC_TYPE_VECTOR);
    type->element_type = element;
    type->count = count;
    // A negative count gets the greatest length, without the element being consulted. Otherwise
    // the element must not be null: four elements of uint32 make 4 * 4 = 16 bytes.
    set_length(type, count < 0 ? greatest_length : element->length * count);
    return type;
}

tdesc_type* tdesc_create_struct(tdesc_feature* feature, std::string_view name)
{
    return create_type(feature, name, TDESC_TYPE_STRUCT);
}

tdesc_type* tdesc_create_union(tdesc_feature* feature, std::string_view name)
{
    return create_type(feature, name, TDESC_TYPE_UNION);
}

tdesc_type* tdesc_create_flags(tdesc_feature* feature, std::string_view name, int size)
{
    tdesc_type* type = create_type(feature, name, TDESC_TYPE_FLAGS);
    type->size = size;
    set_length(type, size);
    return type;
}

void tdesc_set_struct_size(tdesc_type* type, int size)
{
    KIV_ASSERT(type->kind == TDESC_TYPE_STRUCT);
    type->size = size;
    // Replaces the length summed up so far. Bit fields add nothing to the length, so a structure
    // made of them gets its length here.
    set_length(type, size);
}

void tdesc_add_field(tdesc_type* type, std::string_view name, const tdesc_type* field_type)
{
    KIV_ASSERT(type->kind == TDESC_TYPE_UNION || type->kind == TDESC_TYPE_STRUCT);
    // Positions of -1 mark an ordinary field, which has a type instead of bits.
    type->fields.push_back({std::string(name), field_type, -1, -1});
    // A union is as long as its longest field, a structure as the sum of its fields without
    // padding. With uint8 and then uint32, the union has 4 bytes and the structure 5.
    set_length(type, type->kind == TDESC_TYPE_UNION ? std::max(type->length, field_type->length)
                                                    : type->length + field_type->length);
}

void tdesc_add_bitfield(tdesc_type* type, std::string_view name, int start, int end)
{
    KIV_ASSERT(type->kind == TDESC_TYPE_STRUCT);
    // The null type tells a bit field from an ordinary one, so code that walks the fields must
    // check before following it.
    type->fields.push_back({std::string(name), nullptr, start, end});
}

void tdesc_add_flag(tdesc_type* type, int start, std::string_view name)
{
    KIV_ASSERT(type->kind == TDESC_TYPE_FLAGS);
    type->flags.push_back({std::string(name), start});
}

bool tdesc_compatible_p(const target_desc* description, const ruk_arch_info* arch)
{
    // Each architecture brings its own test, so both are asked and the agreement of either is
    // enough. An empty list is compatible with nothing.
    return std::ranges::any_of(description->compatible, [&](const ruk_arch_info* listed) {
        return listed == arch || arch->compatible(arch, listed) || listed->compatible(listed, arch);
    });
}

bool tdesc_has_registers(const target_desc* description)
{
    // Null is allowed and has no registers; features that hold only types do not count.
    return description && std::ranges::any_of(description->features,
                                              [](const tdesc_feature& feature) { return !feature.registers.empty(); });
}

const tdesc_feature* tdesc_find_feature(const target_desc* description, std::string_view name)
{
    for (const tdesc_feature& feature : description->features)
        if (feature.name == name)
            return &feature;
    return nullptr;
}

const tdesc_type* tdesc_named_type(const tdesc_feature* feature, std::string_view name)
{
    // The feature's own types come first, so one of them hides a predefined type of the same name.
    for (const tdesc_type& type : feature->types)
        if (type.name == name)
            return &type;
    for (const tdesc_type& type : predefined_types())
        if (type.name == name)
            return &type;
    return nullptr;
}

const tdesc_reg* tdesc_find_register(const tdesc_feature* feature, std::string_view name)
{
    // Case is ignored here, unlike in the searches for features and types; the first match wins.
    for (const tdesc_reg& reg : feature->registers)
        if (equal_ignoring_case(reg.name, name))
            return &reg;
    return nullptr;
}

int tdesc_register_size(const tdesc_feature* feature, std::string_view name)
{
    const tdesc_reg* reg = tdesc_find_register(feature, name);
    // The register must exist; callers unsure of that ask tdesc_find_register() first. The result
    // is in bits, where type lengths are in bytes.
    KIV_ASSERT(reg);
    return reg->bitsize;
}

} // namespace kiv

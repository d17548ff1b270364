/*
 * Turns the registers of a target description into raw registers of an architecture, and answers
 * for their names, types, remote numbers and groups. A family's constructor fills a register map
 * with tdesc_numbered_register and hands it to tdesc_use_registers, which numbers the remaining
 * registers, installs the methods and stores the map as data of the architecture. The methods look
 * a number up in that map, and the family's callbacks answer for pseudo registers. Described types
 * are built on first request and kept in the same data, so later requests get the same object.
 */
#include "arch/description_registers.h"

#include "arch/kivarch.h"
#include "arch/register_groups.h"
#include "common/errors.h"
#include "common/stack_guard.h"
#include "value/builtin_types.h"
#include "value/target_float.h"
#include "value/type.h"
#include "value/type_builders.h"

#include <unordered_map>
#include <unordered_set>

namespace kiv {

namespace {

struct described_registers {
    // Has one entry for each raw register, since tdesc_use_registers sets the raw count from its
    // size.
    tdesc_register_map arch_regs;
    tdesc_pseudo_registers pseudo;
    // Keyed by address, which works because a description never changes and keeps its types in
    // deques. An entry is null while its type is being built.
    std::unordered_map<const tdesc_type*, type*> built_types;
};

const data_key<kivarch, described_registers> tdesc_data;

// Null for pseudo registers, for raw numbers that the description does not cover, and for negative
// numbers, which become huge when cast to size_t. The architecture must have been through
// tdesc_use_registers, which creates the data read here.
const tdesc_reg* described_register(kivarch* arch, int regnum)
{
    const tdesc_register_map& map = tdesc_data.get(arch)->arch_regs;
    return static_cast<size_t>(regnum) < map.size() ? map[regnum].reg : nullptr;
}

// Both counts are read at each call, so the range begins after the registers that
// tdesc_use_registers has appended.
bool is_pseudo_register(kivarch* arch, int regnum)
{
    return regnum >= kivarch_num_regs(arch) && regnum < kivarch_num_cooked_regs(arch);
}

type* tdesc_kiv_type(kivarch* arch, const tdesc_type* described);

type* with_name(type* unnamed, std::string_view name)
{
    unnamed->main_type->name = type_storage(unnamed).copy_string(name);
    return unnamed;
}

type* build_struct(kivarch* arch, const tdesc_type& described)
{
    const builtin_type_set& builtin = arch_builtin_types(arch);
    type* result = with_name(arch_composite_type(arch, described.name, TYPE_CODE_STRUCT), described.name);
    for (const tdesc_type_field& member : described.fields) {
        if (member.type) {
            append_composite_type_field(result, member.name, tdesc_kiv_type(arch, member.type));
            continue;
        }
        KIV_ASSERT(described.size != 0);
        type* container = described.size > 4 ? builtin.builtin_uint64 : builtin.builtin_uint32;
        field& bits = append_composite_type_field_raw(result, member.name, container);
        bits.bitsize = member.end - member.start + 1;
        // The description counts bits from the least significant one, but a big-endian position
        // counts from the other end. In a struct of 4 bytes, bits 0 to 7 go to position 32 - 7 - 1
        // = 24, against 0 on a little-endian architecture.
        bits.set_bitpos(kivarch_bits_big_endian(arch) ? described.size * 8 - member.end - 1 : member.start);
    }
    // A declared size overrides whatever length the fields came to. Zero means that none was
    // declared, and the typed fields determine it.
    if (described.size != 0)
        result->length = described.size;
    return result;
}

type* build_union(kivarch* arch, const tdesc_type& described)
{
    type* result = with_name(arch_composite_type(arch, {}, TYPE_CODE_UNION), described.name);
    for (const tdesc_type_field& member : described.fields) {
        type* member_type = tdesc_kiv_type(arch, member.type);
        append_composite_type_field(result, member.name, member_type);
        // One vector member is enough to mark the whole union as a vector.
        if (member_type->has(TYPE_FLAG_VECTOR))
            result->set_flags(TYPE_FLAG_VECTOR);
    }
    return result;
}

type* build_flags(kivarch* arch, const tdesc_type& described)
{
    type* result = arch_flags_type(arch, described.name, described.size);
    for (const tdesc_type_flag& flag : described.flags)
        append_flags_type_flag(result, flag.start, flag.name);
    return result;
}

type* build_type(kivarch* arch, const tdesc_type& described)
{
    const builtin_type_set& builtin = arch_builtin_types(arch);
    switch (described.kind) {
    case TDESC_TYPE_INT8: return builtin.builtin_int8;
    case TDESC_TYPE_INT16: return builtin.builtin_int16;
    case TDESC_TYPE_INT32: return builtin.builtin_int32;
    case TDESC_TYPE_INT64: return builtin.builtin_int64;
    case TDESC_TYPE_INT128: return builtin.builtin_int128;
    case TDESC_TYPE_UINT8: return builtin.builtin_uint8;
    case TDESC_TYPE_UINT16: return builtin.builtin_uint16;
    case TDESC_TYPE_UINT32: return builtin.builtin_uint32;
    case TDESC_TYPE_UINT64: return builtin.builtin_uint64;
    case TDESC_TYPE_UINT128: return builtin.builtin_uint128;
    case TDESC_TYPE_CODE_PTR: return builtin.builtin_function_pointer;
    case TDESC_TYPE_DATA_PTR: return builtin.builtin_data_pointer;
    case TDESC_TYPE_IEEE_SINGLE: return arch_float_type(arch, -1, "builtin_type_ieee_single", &ieee_single_formats);
    case TDESC_TYPE_IEEE_DOUBLE: return arch_float_type(arch, -1, "builtin_type_ieee_double", &ieee_double_formats);
    case TDESC_TYPE_ARM_FPA_EXT: return arch_float_type(arch, -1, "builtin_type_arm_ext", &arm_ext_formats);
    case TDESC_TYPE_I387_EXT: return arch_float_type(arch, -1, "builtin_type_i387_ext", &i387_ext_formats);
    // The element type comes from tdesc_kiv_type and not from build_type, so that vectors with the
    // same element share one type object.
    case TDESC_TYPE_VECTOR:
        return with_name(init_vector_type(tdesc_kiv_type(arch, described.element_type), described.count),
                         described.name);
    case TDESC_TYPE_STRUCT: return build_struct(arch, described);
    case TDESC_TYPE_UNION: return build_union(arch, described);
    case TDESC_TYPE_FLAGS: return build_flags(arch, described);
    }
    KIV_INTERNAL_ERROR("Type \"%s\" has an unknown kind %d", described.name, described.kind);
}

type* tdesc_kiv_type(kivarch* arch, const tdesc_type* described)
{
    // Vectors, structs and unions come back here for the types they contain, so deep nesting uses
    // up host stack.
    check_host_stack();
    // The reference stays valid while nested types are added, because an unordered_map does not
    // move its elements when it grows. If the build throws, the entry stays null and the next
    // request tries again.
    type*& built = tdesc_data.get(arch)->built_types[described];
    if (!built)
        built = build_type(arch, *described);
    return built;
}

// The first of the candidates that is as wide as the register.
type* type_of_width(const tdesc_reg& reg, std::initializer_list<type*> candidates, type* fallback)
{
    // The order decides between types of equal width: where long and long long both have 8 bytes,
    // a 64-bit "int" register gets long, which is listed first.
    for (type* candidate : candidates)
        if (std::cmp_equal(candidate->length * 8, reg.bitsize))
            return candidate;
    // With no candidate of 3 bytes, a 24-bit "int" register ends here and gets long despite its
    // width. tdesc_register_type keeps the result, so later requests for the register do not warn
    // again.
    report_warning("Register \"%s\" has an unsupported size (%d bits)", reg.name, reg.bitsize);
    return fallback;
}

type* build_register_type(kivarch* arch, const tdesc_reg& reg)
{
    const builtin_type_set& builtin = arch_builtin_types(arch);
    if (reg.type)
        return tdesc_kiv_type(arch, reg.type);
    if (reg.type_name == "float")
        return type_of_width(reg, {builtin.builtin_float, builtin.builtin_double, builtin.builtin_long_double},
                             builtin.builtin_double);
    if (reg.type_name == "int")
        return type_of_width(reg,
                             {builtin.builtin_long, builtin.builtin_char, builtin.builtin_short, builtin.builtin_int,
                              builtin.builtin_long_long, builtin.builtin_data_pointer},
                             builtin.builtin_long);
    KIV_INTERNAL_ERROR("Register \"%s\" has an unknown type \"%s\"", reg.name, reg.type_name);
}

type* tdesc_register_type(kivarch* arch, int regnum)
{
    described_registers& data = *tdesc_data.get(arch);
    if (const tdesc_reg* reg = described_register(arch, regnum)) {
        type*& built = data.arch_regs[regnum].built_type;
        if (!built)
            built = build_register_type(arch, *reg);
        return built;
    }
    // A raw number without a described register still needs a type. tdesc_register_name gives such
    // a number an empty name.
    if (!is_pseudo_register(arch, regnum))
        return arch_builtin_types(arch).builtin_int0;
    KIV_ASSERT(data.pseudo.type);
    return data.pseudo.type(arch, regnum);
}

int tdesc_remote_register_number(kivarch* arch, int regnum)
{
    const tdesc_reg* reg = described_register(arch, regnum);
    return reg ? reg->target_number : -1;
}

bool tdesc_register_reggroup_p(kivarch* arch, int regnum, const reggroup* group)
{
    const tdesc_pseudo_registers& pseudo = tdesc_data.get(arch)->pseudo;
    if (pseudo.reggroup_p && is_pseudo_register(arch, regnum))
        return pseudo.reggroup_p(arch, regnum, group);

    if (const tdesc_reg* reg = described_register(arch, regnum)) {
        // A group named in the description settles these three alone: with "float" the register is
        // in the float group and not in the general one, and with a name of its own it is in none
        // of the three. Without a name, the default rule decides.
        if (reg->group && (group == float_reggroup || group == vector_reggroup || group == general_reggroup))
            return *reg->group == group->name;
        if (group == save_reggroup || group == restore_reggroup)
            return reg->save_restore;
    }
    return default_register_reggroup_p(arch, regnum, group);
}

} // namespace

bool tdesc_numbered_register(const tdesc_feature* feature, tdesc_register_map& map, int regnum, std::string_view name)
{
    const tdesc_reg* reg = tdesc_find_register(feature, name);
    if (!reg)
        return false;
    // Numbers can be given in any order. Giving number 5 to a map of 3 entries grows it to 6, and
    // leaves 3 and 4 null until they are given too.
    if (std::ssize(map) <= regnum)
        map.resize(regnum + 1);
    map[regnum] = {reg};
    return true;
}

bool tdesc_numbered_register_choices(const tdesc_feature* feature, tdesc_register_map& map, int regnum,
                                     std::initializer_list<std::string_view> names)
{
    // The names are in order of preference, and the search stops at the first that exists, so the
    // number goes to one register at most.
    for (std::string_view name : names)
        if (tdesc_numbered_register(feature, map, regnum, name))
            return true;
    return false;
}

void tdesc_use_registers(kivarch* arch, const target_desc* description, tdesc_register_map map,
                         const tdesc_pseudo_registers& pseudo)
{
    KIV_ASSERT(tdesc_has_registers(description));
    KIV_ASSERT(std::ssize(map) <= kivarch_num_regs(arch));
    // Padding to the raw count keeps the family's fixed numbers free. With 10 raw registers and a
    // map of 8, entries 8 and 9 become null and the first unnumbered register gets number 10.
    map.resize(kivarch_num_regs(arch));

    std::unordered_set<const tdesc_reg*> numbered;
    for (const tdesc_arch_reg& entry : map)
        numbered.insert(entry.reg);
    for (const tdesc_feature& feature : description->features)
        for (const tdesc_reg& reg : feature.registers)
            if (!numbered.contains(&reg))
                map.push_back({&reg});

    set_kivarch_num_regs(arch, static_cast<int>(map.size()));
    set_kivarch_register_name(arch, tdesc_register_name);
    set_kivarch_register_type(arch, tdesc_register_type);
    set_kivarch_remote_register_number(arch, tdesc_remote_register_number);
    set_kivarch_register_reggroup_p(arch, tdesc_register_reggroup_p);
    tdesc_data.emplace(arch, std::move(map), pseudo);
}

// True once tdesc_use_registers has run, as nothing else creates the data.
bool tdesc_registers_in_use(kivarch* arch)
{
    return tdesc_data.get(arch);
}

std::string_view tdesc_register_name(kivarch* arch, int regnum)
{
    if (const tdesc_reg* reg = described_register(arch, regnum))
        return reg->name;
    if (!is_pseudo_register(arch, regnum))
        return {};
    const tdesc_pseudo_registers& pseudo = tdesc_data.get(arch)->pseudo;
    KIV_ASSERT(pseudo.name);
    return pseudo.name(arch, regnum);
}

} // namespace kiv

/*
 * Maps the numbers of pseudo registers onto raw registers, so that callers can name, type, read
 * and write a whole register that the target holds in pieces. Each query turns the number into a
 * bank and an index; reads and writes then list the raw parts and move an equal share of the bytes
 * through the register cache for each. The vector types are built on first use and kept in the
 * architecture's private record. A separate group of functions works through a frame and converts
 * between the doubles in floating-point registers and values of other floating-point types.
 */
#include "ppc/pseudo_registers.h"

#include "arch/register_cache.h"
#include "arch/register_groups.h"
#include "common/errors.h"
#include "frame/frame.h"
#include "ppc/registers.h"
#include "value/builtin_types.h"
#include "value/target_float.h"
#include "value/type.h"
#include "value/type_builders.h"

#include <algorithm>

namespace kiv {

namespace {

enum class pseudo_bank { spe, decimal, vsx, extended_float };

struct pseudo_register {
    pseudo_bank bank;
    int index;
};

// A bank that the variant lacks starts at -1 and so matches no number. If ppc_dl0_regnum were 204,
// register 207 would give {decimal, 3}. The number must belong to one of the four banks, or the
// assertion fails.
pseudo_register classify(kivarch* arch, int regnum)
{
    const ppc_tdep& tdep = get_ppc_tdep(arch);
    if (ppc_register_in_range(regnum, tdep.ppc_ev0_regnum, ppc_bank_size))
        return {pseudo_bank::spe, regnum - tdep.ppc_ev0_regnum};
    if (ppc_register_in_range(regnum, tdep.ppc_dl0_regnum, ppc_decimal_count))
        return {pseudo_bank::decimal, regnum - tdep.ppc_dl0_regnum};
    if (ppc_register_in_range(regnum, tdep.ppc_vsr0_regnum, ppc_vsx_count))
        return {pseudo_bank::vsx, regnum - tdep.ppc_vsr0_regnum};
    KIV_ASSERT(ppc_register_in_range(regnum, tdep.ppc_efpr0_regnum, ppc_bank_size));
    return {pseudo_bank::extended_float, regnum - tdep.ppc_efpr0_regnum};
}

// The raw registers whose leading bytes, in equal shares and in this order, make up a pseudo register.
std::vector<int> constituents(kivarch* arch, int regnum)
{
    // Memory order decides which half comes first: the high half on a big-endian machine, the low
    // half on a little-endian one.
    auto high_and_low = [&](int high, int low) {
        return kivarch_byte_order(arch) == byte_order::big ? std::vector{high, low} : std::vector{low, high};
    };
    switch (auto [bank, i] = classify(arch, regnum); bank) {
    case pseudo_bank::spe: return high_and_low(PPC_EV0_UPPER_REGNUM + i, PPC_R0_REGNUM + i);
    case pseudo_bank::decimal: return {PPC_F0_REGNUM + 2 * i, PPC_F0_REGNUM + 2 * i + 1};
    // The 64 registers overlay two files. On a big-endian machine vs5 is f5 (37) followed by raw
    // register 145, while vs35 is a single register, 106 + 35 - 32 = 109, which is vr3.
    case pseudo_bank::vsx:
        if (i >= ppc_bank_size)
            return {PPC_VR0_REGNUM + i - ppc_bank_size};
        return high_and_low(PPC_F0_REGNUM + i, PPC_VSR0_UPPER_REGNUM + i);
    default: return {PPC_VR0_REGNUM + i};
    }
}

// A description may lack the register, or give it fewer bytes than its share.
bool can_hold(kivarch* arch, int raw_regnum, size_t share)
{
    // The comparison is by mathematical value, so a negative size would count as too small instead
    // of turning into a huge unsigned number.
    return std::cmp_greater_equal(register_size(arch, raw_regnum), share);
}

struct lane_view {
    std::string_view name;
    type* element;
};

// A union of an integer and of vectors of the same size.
type* make_vector_union(kivarch* arch, std::string_view name, lane_view whole, std::initializer_list<lane_view> lanes)
{
    type* result = arch_composite_type(arch, string_printf("__%s", name), TYPE_CODE_UNION);
    append_composite_type_field(result, whole.name, whole.element);
    // The lane count follows from the sizes: 2-byte integers in a 16-byte whole give a vector of
    // 16 / 2 = 8.
    for (const lane_view& lane : lanes)
        append_composite_type_field(result, lane.name,
                                    init_vector_type(lane.element, whole.element->length / lane.element->length));
    result->set_flags(TYPE_FLAG_VECTOR);
    result->main_type->name = arch->pool.copy_string(name);
    return result;
}

type* spe_register_type(kivarch* arch)
{
    const builtin_type_set& builtin = arch_builtin_types(arch);
    // A reference into the architecture's record, so the assignment below stores the type there
    // and later calls return the same object.
    type*& made = get_ppc_tdep(arch).ppc_builtin_type_vec64;
    if (!made)
        made = make_vector_union(arch, "ppc_builtin_type_vec64", {"uint64", builtin.builtin_int64},
                                 {{"v2_float", builtin.builtin_float},
                                  {"v2_int32", builtin.builtin_int32},
                                  {"v4_int16", builtin.builtin_int16},
                                  {"v8_int8", builtin.builtin_int8}});
    return made;
}

type* vsx_register_type(kivarch* arch)
{
    const builtin_type_set& builtin = arch_builtin_types(arch);
    type*& made = get_ppc_tdep(arch).ppc_builtin_type_vec128;
    if (!made)
        made = make_vector_union(arch, "ppc_builtin_type_vec128", {"uint128", builtin.builtin_uint128},
                                 {{"v2_double", builtin.builtin_double},
                                  {"v4_float", builtin.builtin_float},
                                  {"v4_int32", builtin.builtin_int32},
                                  {"v8_int16", builtin.builtin_int16},
                                  {"v16_int8", builtin.builtin_int8}});
    return made;
}

std::vector<std::string> numbered_names(std::string_view prefix, int count)
{
    std::vector<std::string> names;
    for (int i = 0; i < count; i++)
        names.push_back(string_printf("%s%d", prefix, i));
    return names;
}

} // namespace

std::string_view rs6000_pseudo_register_name(kivarch* arch, int regnum)
{
    // The tables are static because the caller gets a view into their strings, which must outlive
    // the call. They depend only on the fixed bank sizes, so one set serves every architecture.
    static const std::vector<std::string> spe_names = numbered_names("ev", ppc_bank_size);
    static const std::vector<std::string> decimal_names = numbered_names("dl", ppc_decimal_count);
    static const std::vector<std::string> vsx_names = numbered_names("vs", ppc_vsx_count);
    // The table runs from f0 to f63, but only its second half is used here: index 0 of the bank is
    // named f32.
    static const std::vector<std::string> float_names = numbered_names("f", 2 * ppc_bank_size);
    switch (auto [bank, index] = classify(arch, regnum); bank) {
    case pseudo_bank::spe: return spe_names[index];
    case pseudo_bank::decimal: return decimal_names[index];
    case pseudo_bank::vsx: return vsx_names[index];
    default: return float_names[ppc_bank_size + index];
    }
}

type* rs6000_pseudo_register_type(kivarch* arch, int regnum)
{
    switch (classify(arch, regnum).bank) {
    case pseudo_bank::spe: return spe_register_type(arch);
    case pseudo_bank::decimal: return arch_builtin_types(arch).builtin_decimal128;
    case pseudo_bank::vsx: return vsx_register_type(arch);
    default: return arch_builtin_types(arch).builtin_double;
    }
}

bool rs6000_pseudo_register_reggroup_p(kivarch* arch, int regnum, const reggroup* group)
{
    pseudo_bank bank = classify(arch, regnum).bank;
    bool is_vector = bank == pseudo_bank::spe || bank == pseudo_bank::vsx;
    return group == all_reggroup || group == (is_vector ? vector_reggroup : float_reggroup);
}

// The buffer is filled part by part, so when a later part fails, the earlier shares have already
// been written. The contents count only when the result is REG_VALID.
register_status rs6000_pseudo_register_read(kivarch* arch, regcache* cache, int regnum, std::span<byte> buffer)
{
    KIV_ASSERT(get_regcache_arch(cache) == arch);
    std::vector<int> parts = constituents(arch, regnum);
    size_t share = register_size(arch, regnum) / parts.size();
    for (size_t i = 0; i < parts.size(); i++) {
        if (!can_hold(arch, parts[i], share))
            return REG_UNAVAILABLE;
        // For a 16-byte register in two parts the share is 8, and the second part fills bytes 8 to
        // 15.
        register_status status = regcache_raw_read_part(cache, parts[i], 0, buffer.subspan(i * share, share));
        if (status != REG_VALID)
            return status;
    }
    return REG_VALID;
}

void rs6000_pseudo_register_write(kivarch* arch, regcache* cache, int regnum, std::span<const byte> bytes)
{
    KIV_ASSERT(get_regcache_arch(cache) == arch);
    std::vector<int> parts = constituents(arch, regnum);
    size_t share = register_size(arch, regnum) / parts.size();
    // Every part is checked before the first write, so a missing part raises the error without
    // leaving the register half changed.
    if (!std::ranges::all_of(parts, [&](int part) { return can_hold(arch, part, share); }))
        throw_error(error_code::not_available, "Register %d is not available", regnum);
    for (size_t i = 0; i < parts.size(); i++)
        regcache_raw_write_part(cache, parts[i], 0, bytes.subspan(i * share, share));
}

// True for a 4-byte float in a floating-point register; false for a double, whose bytes can be
// copied as they are, for an integer, and for a variant without floating-point registers.
bool rs6000_convert_register_p(kivarch* arch, int regnum, type* value_type)
{
    return ppc_register_in_range(regnum, get_ppc_tdep(arch).ppc_fp0_regnum, ppc_bank_size) &&
           value_type->code() == TYPE_CODE_FLT && value_type->length != arch_builtin_types(arch).builtin_double->length;
}

register_availability rs6000_register_to_value(frame_record* frame, int regnum, type* value_type, std::span<byte> to)
{
    KIV_ASSERT(value_type->code() == TYPE_CODE_FLT);
    type* held = arch_builtin_types(get_frame_arch(frame)).builtin_double;
    std::vector<byte> image(held->length);
    register_availability availability = get_frame_register_bytes(frame, regnum, 0, image);
    // Without the register's bytes the image holds only zeros, so nothing is converted and `to`
    // stays as it was.
    if (availability == register_availability::available)
        convert_typed_floating(image, held, to, value_type);
    return availability;
}

// The value is widened or narrowed to a double first, so that the whole register is replaced: a
// 4-byte 1.5 is stored as the 8-byte 1.5. A type with more precision than a double can lose some.
void rs6000_value_to_register(frame_record* frame, int regnum, type* value_type, std::span<const byte> from)
{
    KIV_ASSERT(value_type->code() == TYPE_CODE_FLT);
    type* held = arch_builtin_types(get_frame_arch(frame)).builtin_double;
    std::vector<byte> image(held->length);
    convert_typed_floating(from, value_type, image, held);
    put_frame_register_bytes(frame, regnum, 0, image);
}

} // namespace kiv

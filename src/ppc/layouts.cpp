/*
 * Holds the register sets of the PowerPC and POWER variants as constant tables and builds target
 * descriptions from them. A variant names a layout, a layout lists up to four features, and a
 * feature consists of runs of registers with consecutive numbers. `ppc_find_variant` picks the
 * variant by family and machine; `ppc_layout_description` expands a layout when it is first asked
 * for and hands out the same description from then on. The numbers are fixed by hand in the
 * tables, so features that appear in one layout must not overlap.
 */
#include "ppc/layouts.h"

#include "arch/description.h"
#include "ruk/architecture.h"

#include <algorithm>
#include <array>
#include <map>
#include <span>

namespace kiv {

namespace {

// Registers of one size and type with consecutive target numbers. The names are separated by blanks; with a `count`
// there is one name, whose "#" stands for the numbers from 0 on.
struct register_run {
    // The number of the first name; each further name of the run takes the next one.
    int first_number;
    std::string_view names;
    int count = 0;
    int bits = 32;
    // Looked up by name, so a type that is not predefined, such as "vec128", must have been added
    // to the feature before the register.
    std::string_view type = "int";
    // Set only for the control registers of the floating-point and vector units.
    std::optional<std::string_view> group = {};
};

struct feature_layout {
    std::string_view name;
    std::span<const register_run> runs;
    // Called before the feature's registers are made, because they refer to these types by name.
    void (*add_types)(tdesc_feature*) = nullptr;
};

// The vector types come first, for the union looks them up by name. Each of them fills the same
// 128 bits: 4 times 32, 8 times 16 or 16 times 8.
void add_altivec_types(tdesc_feature* feature)
{
    struct lane_layout {
        std::string_view field, vector, element;
        int count;
    };
    static constexpr lane_layout lanes[] = {
        {"v4_float", "v4f", "ieee_single", 4},
        {"v4_int32", "v4i32", "int32", 4},
        {"v8_int16", "v8i16", "int16", 8},
        {"v16_int8", "v16i8", "int8", 16},
    };
    for (const lane_layout& lane : lanes)
        tdesc_create_vector(feature, lane.vector, tdesc_named_type(feature, lane.element), lane.count);

    tdesc_type* vec128 = tdesc_create_union(feature, "vec128");
    tdesc_add_field(vec128, "uint128", tdesc_named_type(feature, "uint128"));
    for (const lane_layout& lane : lanes)
        tdesc_add_field(vec128, lane.field, tdesc_named_type(feature, lane.vector));
}

// clang-format off
constexpr register_run core32_runs[] = {
    {0, "r#", 32, 32, "uint32"}, {64, "pc", 0, 32, "code_ptr"}, {65, "msr cr", 0, 32, "uint32"},
    {67, "lr", 0, 32, "code_ptr"}, {68, "ctr xer", 0, 32, "uint32"},
};
// Here cr and xer stay at 32 bits while their neighbours grow to 64, so they need runs of their
// own. The numbers are those of the 32-bit set.
constexpr register_run core64_runs[] = {
    {0, "r#", 32, 64, "uint64"}, {64, "pc", 0, 64, "code_ptr"}, {65, "msr", 0, 64, "uint64"},
    {66, "cr", 0, 32, "uint32"}, {67, "lr", 0, 64, "code_ptr"}, {68, "ctr", 0, 64, "uint64"},
    {69, "xer", 0, 32, "uint32"},
};
// The mq register sits at 124, in the gap that the 601's own runs leave between pir at 123 and
// rtcu at 125.
constexpr register_run core601_runs[] = {
    {0, "r#", 32}, {64, "pc", 0, 32, "code_ptr"}, {65, "msr cr"}, {67, "lr", 0, 32, "code_ptr"}, {68, "ctr xer"},
    {124, "mq"},
};
// The last run reaches 70 with mq, the number that fpscr has elsewhere.
constexpr register_run core_power_runs[] = {
    {0, "r#", 32}, {64, "pc", 0, 32, "code_ptr"}, {65, "msr cnd"}, {67, "lr", 0, 32, "code_ptr"}, {68, "cnt xer mq"},
};

constexpr register_run fpu_runs[] = {{32, "f#", 32, 64, "ieee_double"}, {70, "fpscr", 0, 32, "int", "float"}};
// Since mq takes 70 in the POWER core set, fpscr moves to 71 here.
constexpr register_run fpu_power_runs[] = {{32, "f#", 32, 64, "ieee_double"}, {71, "fpscr", 0, 32, "int", "float"}};
// Ends with vrsave at 104, which is why the VSX run starts at 105.
constexpr register_run altivec_runs[] = {{71, "vr#", 32, 128, "vec128"}, {103, "vscr vrsave", 0, 32, "int", "vector"}};
// The 7400 also has the supervisor-level registers, which take 71 to 118, so its vector registers
// start at 119 instead of 71.
constexpr register_run altivec7400_runs[] = {
    {119, "vr#", 32, 128, "vec128"}, {151, "vscr vrsave", 0, 32, "int", "vector"},
};
constexpr register_run vsx_runs[] = {{105, "vs#h", 32, 64, "uint64"}};
// The upper halves take 32 to 63, the numbers of the floating-point registers, so this set and
// those cannot share a layout.
constexpr register_run spe_runs[] = {{32, "ev#h", 32}, {73, "acc", 0, 64}, {74, "spefscr"}};

// The supervisor-level registers that the classic processors share.
constexpr register_run oea_runs[] = {
    {71, "sr#", 16},
    {87, "pvr ibat0u ibat0l ibat1u ibat1l ibat2u ibat2l ibat3u ibat3l"},
    {96, "dbat0u dbat0l dbat1u dbat1l dbat2u dbat2l dbat3u dbat3l sdr1"},
    {105, "asr", 0, 64},
    {106, "dar dsisr sprg0 sprg1 sprg2 sprg3 srr0 srr1 tbl tbu dec dabr ear"},
};

// Runs from 119 to 142, and the 403GC goes on at 143. The blank that ends the first string keeps
// iccr and pbl1 apart.
constexpr register_run common403_run = {
    119, "icdbdr esr dear evpr cdbcr tsr tcr pit tbhi tblo srr2 srr3 dbsr dbcr iac1 iac2 dac1 dac2 dccr iccr "
         "pbl1 pbu1 pbl2 pbu2",
};
constexpr register_run model403_runs[] = {common403_run};
constexpr register_run model403gc_runs[] = {common403_run, {143, "zpr pid sgr dcwr tbhu tblu"}};
// Repeats pvr and the sprg to tbu group at the numbers they have in the supervisor-level set,
// which the 405 layout leaves out; with both, these registers would appear twice.
constexpr register_run model405_runs[] = {
    {87, "pvr"}, {108, "sprg0 sprg1 sprg2 sprg3 srr0 srr1 tbl tbu"}, {119, "icdbdr esr dear evpr"},
    {124, "tsr tcr pit"}, {129, "srr2 srr3 dbsr dbcr iac1 iac2 dac1 dac2 dccr iccr"}, {143, "zpr pid sgr dcwr"},
    {149, "ccr0 dbcr1 dvc1 dvc2 iac3 iac4 sler sprg4 sprg5 sprg6 sprg7 su0r usprg0"},
};
constexpr register_run model505_runs[] = {{119, "eie eid nri"}};
constexpr register_run model601_runs[] = {{119, "hid0 hid1 iabr"}, {123, "pir"}, {125, "rtcu rtcl"}};
constexpr register_run model602_runs[] = {{119, "hid0 hid1 iabr"}, {124, "tcr ibr esasrr sebr ser sp lt"}};
constexpr register_run model603_runs[] = {{119, "hid0 hid1 iabr"}, {124, "dmiss dcmp hash1 hash2 imiss icmp rpa"}};
constexpr register_run model604_runs[] = {{119, "hid0 hid1 iabr dabr pir mmcr0 pmc1 pmc2 sia sda"}};
constexpr register_run model750_runs[] = {
    {119, "hid0 hid1 iabr dabr"},
    {124, "ummcr0 upmc1 upmc2 usia ummcr1 upmc3 upmc4 mmcr0 pmc1 pmc2 sia mmcr1 pmc3 pmc4 l2cr ictc thrm1 thrm2 thrm3"},
};
// The runs join without a gap: bar is 137, mi_rpn 151 and m_tw 159. A name put into one of them
// shifts the rest of that run and would collide with the next.
constexpr register_run model860_runs[] = {
    {119, "eie eid nri cmpa cmpb cmpc cmpd icr der counta countb cmpe cmpf cmpg cmph lctrl1 lctrl2 ictrl bar"},
    {138, "ic_cst ic_adr ic_dat dc_cst dc_adr dc_dat dpdr dpir immr mi_ctr mi_ap mi_epn mi_twc mi_rpn"},
    {152, "md_ctr m_casid md_ap md_epn m_twb md_twc md_rpn m_tw"},
    {160, "mi_dbcam mi_dbram0 mi_dbram1 md_dbcam md_dbram0 md_dbram1"},
};
// clang-format on

constexpr feature_layout core32{ppc_core_feature, core32_runs};
constexpr feature_layout core64{ppc_core_feature, core64_runs};
constexpr feature_layout fpu{ppc_fpu_feature, fpu_runs};
constexpr feature_layout altivec{ppc_altivec_feature, altivec_runs, add_altivec_types};
constexpr feature_layout altivec7400{ppc_altivec_feature, altivec7400_runs, add_altivec_types};
constexpr feature_layout vsx{ppc_vsx_feature, vsx_runs};
constexpr feature_layout oea{"OEA", oea_runs};

// A run with a count makes its names from the pattern: "vs#h" from 105 on gives vs0h as 105 up to
// vs31h as 136. Otherwise the list of names is split at its blanks.
void add_registers(tdesc_feature* feature, const register_run& run)
{
    int number = run.first_number;
    auto add = [&](std::string_view name) {
        tdesc_create_reg(feature, name, number++, true, run.group, run.bits, run.type);
    };

    if (run.count > 0) {
        // The name must contain a "#"; without one, `replace` would throw for a position out of
        // range.
        for (int i = 0; i < run.count; i++)
            add(std::string(run.names).replace(run.names.find('#'), 1, std::to_string(i)));
        return;
    }
    for (size_t start = 0; start < run.names.size();) {
        // The last name has no blank after it, so the end is cut back to the length. For "msr cr"
        // at 65 the pieces are 0 to 3 and 4 to 6, which gives msr 65 and cr 66. Names must be one
        // blank apart, for a second blank would yield an empty name that uses up a number.
        size_t end = std::min(run.names.find(' ', start), run.names.size());
        add(run.names.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace

struct ppc_layout {
    std::string_view architecture;          // empty if the layout names none
    // The first feature without a name ends the list, so there can be no gap between those in use.
    std::array<feature_layout, 4> features; // those not needed have no name
};

const ppc_layout tdesc_powerpc_32{"powerpc:common", {{core32, fpu}}};
const ppc_layout tdesc_powerpc_altivec32{"powerpc:common", {{core32, fpu, altivec}}};
const ppc_layout tdesc_powerpc_vsx32{"powerpc:common", {{core32, fpu, altivec, vsx}}};
const ppc_layout tdesc_powerpc_64{"powerpc:common64", {{core64, fpu}}};
const ppc_layout tdesc_powerpc_altivec64{"powerpc:common64", {{core64, fpu, altivec}}};
const ppc_layout tdesc_powerpc_vsx64{"powerpc:common64", {{core64, fpu, altivec, vsx}}};
const ppc_layout tdesc_powerpc_403{"", {{core32, fpu, oea, {"403", model403_runs}}}};
const ppc_layout tdesc_powerpc_403gc{"", {{core32, fpu, oea, {"403GC", model403gc_runs}}}};
const ppc_layout tdesc_powerpc_405{"", {{core32, fpu, {"405", model405_runs}}}};
const ppc_layout tdesc_powerpc_505{"", {{core32, fpu, oea, {"505", model505_runs}}}};
const ppc_layout tdesc_powerpc_601{"", {{{ppc_core_feature, core601_runs}, fpu, oea, {"601", model601_runs}}}};
const ppc_layout tdesc_powerpc_602{"", {{core32, fpu, oea, {"602", model602_runs}}}};
const ppc_layout tdesc_powerpc_603{"", {{core32, fpu, oea, {"603", model603_runs}}}};
const ppc_layout tdesc_powerpc_604{"", {{core32, fpu, oea, {"604", model604_runs}}}};
const ppc_layout tdesc_powerpc_750{"", {{core32, fpu, oea, {"750", model750_runs}}}};
// Pairs the supervisor-level set with the vector run that starts behind it; the ordinary vector
// run would overlap it from 71 on.
const ppc_layout tdesc_powerpc_7400{"", {{core32, fpu, oea, altivec7400}}};
const ppc_layout tdesc_powerpc_860{"", {{core32, fpu, oea, {"860", model860_runs}}}};
// Has no floating-point feature, since the SPE registers occupy those numbers.
const ppc_layout tdesc_powerpc_e500{"powerpc:e500", {{core32, {ppc_spe_feature, spe_runs}}}};
const ppc_layout tdesc_rs6000{"rs6000:6000",
                              {{{ppc_core_feature, core_power_runs}, {ppc_fpu_feature, fpu_power_runs}}}};

const target_desc* ppc_layout_description(const ppc_layout& layout)
{
    // The map owns the descriptions and lives as long as the program, so callers get plain
    // pointers that they must not free. The key is the layout's address, not its contents: an
    // equal copy would get a description of its own.
    static std::map<const ppc_layout*, std::unique_ptr<target_desc>> built;
    // A reference into the map: a new layout gets an empty entry, which is then filled in place.
    std::unique_ptr<target_desc>& description = built[&layout];
    if (description)
        return description.get();

    description = allocate_target_description();
    // A layout without an architecture leaves the description's own unset.
    if (!layout.architecture.empty())
        set_tdesc_architecture(description.get(), ruk_scan_arch(layout.architecture));
    for (const feature_layout& wanted : layout.features) {
        if (wanted.name.empty())
            break;
        tdesc_feature* feature = tdesc_create_feature(description.get(), wanted.name);
        if (wanted.add_types)
            wanted.add_types(feature);
        for (const register_run& run : wanted.runs)
            add_registers(feature, run);
    }
    return description.get();
}

// Both family and machine must match. No pair occurs twice, so the order of the rows does not
// affect the answer, and an unknown pair gives null.
const ppc_variant* ppc_find_variant(ruk_architecture family, uint32_t machine)
{
    using enum ruk_architecture;
    // Static, because the caller gets a pointer into the table.
    static const ppc_variant ppc_variants[] = {
        {"powerpc", "PowerPC user-level", powerpc, 32, tdesc_powerpc_altivec32},
        {"power", "POWER user-level", rs6000, 6000, tdesc_rs6000},
        {"403", "IBM PowerPC 403", powerpc, 403, tdesc_powerpc_403},
        {"405", "IBM PowerPC 405", powerpc, 405, tdesc_powerpc_405},
        {"601", "Motorola PowerPC 601", powerpc, 601, tdesc_powerpc_601},
        {"602", "Motorola PowerPC 602", powerpc, 602, tdesc_powerpc_602},
        {"603", "Motorola/IBM PowerPC 603 or 603e", powerpc, 603, tdesc_powerpc_603},
        {"604", "Motorola PowerPC 604 or 604e", powerpc, 604, tdesc_powerpc_604},
        {"403GC", "IBM PowerPC 403GC", powerpc, 4030, tdesc_powerpc_403gc},
        {"505", "Motorola PowerPC 505", powerpc, 505, tdesc_powerpc_505},
        {"860", "Motorola PowerPC 860 or 850", powerpc, 860, tdesc_powerpc_860},
        {"750", "Motorola/IBM PowerPC 750 or 740", powerpc, 750, tdesc_powerpc_750},
        {"7400", "Motorola/IBM PowerPC 7400 (G4)", powerpc, 7400, tdesc_powerpc_7400},
        {"e500", "Motorola PowerPC e500", powerpc, 500, tdesc_powerpc_e500},
        {"powerpc64", "PowerPC 64-bit user-level", powerpc, 64, tdesc_powerpc_altivec64},
        {"620", "Motorola PowerPC 620", powerpc, 620, tdesc_powerpc_64},
        {"630", "Motorola PowerPC 630", powerpc, 630, tdesc_powerpc_64},
        {"a35", "PowerPC A35", powerpc, 35, tdesc_powerpc_64},
        {"rs64ii", "PowerPC rs64ii", powerpc, 642, tdesc_powerpc_64},
        {"rs64iii", "PowerPC rs64iii", powerpc, 643, tdesc_powerpc_64},
        {"rs1", "IBM POWER RS1", rs6000, 6001, tdesc_rs6000},
        {"rsc", "IBM POWER RSC", rs6000, 6003, tdesc_rs6000},
        {"rs2", "IBM POWER RS2", rs6000, 6002, tdesc_rs6000},
    };
    for (const ppc_variant& variant : ppc_variants)
        if (variant.family == family && variant.machine == machine)
            return &variant;
    return nullptr;
}

} // namespace kiv

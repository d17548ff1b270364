// The register layouts that are compiled in, and the processor variants that use them.

#pragma once

#include "ruk/types.h"

#include <string_view>

namespace kiv {

struct target_desc;

constexpr std::string_view ppc_core_feature = "org.zelk.kiv.power.core";
constexpr std::string_view ppc_fpu_feature = "org.zelk.kiv.power.fpu";
constexpr std::string_view ppc_altivec_feature = "org.zelk.kiv.power.altivec";
constexpr std::string_view ppc_vsx_feature = "org.zelk.kiv.power.vsx";
constexpr std::string_view ppc_spe_feature = "org.zelk.kiv.power.spe";

// A layout is a target description, built when it is first asked for.
struct ppc_layout;
const target_desc* ppc_layout_description(const ppc_layout& layout);

extern const ppc_layout tdesc_powerpc_32, tdesc_powerpc_altivec32, tdesc_powerpc_vsx32;
extern const ppc_layout tdesc_powerpc_64, tdesc_powerpc_altivec64, tdesc_powerpc_vsx64;
extern const ppc_layout tdesc_powerpc_403, tdesc_powerpc_403gc, tdesc_powerpc_405, tdesc_powerpc_505;
extern const ppc_layout tdesc_powerpc_601, tdesc_powerpc_602, tdesc_powerpc_603, tdesc_powerpc_604;
extern const ppc_layout tdesc_powerpc_750, tdesc_powerpc_7400, tdesc_powerpc_860, tdesc_powerpc_e500, tdesc_rs6000;

struct ppc_variant {
    const char* name;
    const char* description;
    ruk_architecture family;
    uint32_t machine;
    const ppc_layout& layout;
};

// Null if no variant is known for the machine.
const ppc_variant* ppc_find_variant(ruk_architecture family, uint32_t machine);

} // namespace kiv

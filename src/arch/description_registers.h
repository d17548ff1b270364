// Giving an architecture the registers of a target description.
//
// The family's constructor gives the registers that it knows their fixed numbers in a register map, sets the number
// of raw registers, and calls tdesc_use_registers, which numbers the rest.

#pragma once

#include "arch/description.h"

#include <initializer_list>

namespace kiv {

struct reggroup;
struct type;

struct tdesc_arch_reg {
    const tdesc_reg* reg = nullptr;    // null for a number that the description does not cover
    struct type* built_type = nullptr; // made on first use
};

// Indexed by register number.
using tdesc_register_map = std::vector<tdesc_arch_reg>;

// What the description cannot tell: the family answers for its pseudo registers.
struct tdesc_pseudo_registers {
    std::string_view (*name)(kivarch*, int regnum) = nullptr;
    struct type* (*type)(kivarch*, int regnum) = nullptr;
    bool (*reggroup_p)(kivarch*, int regnum, const reggroup*) = nullptr; // null for the default rule
};

// Gives the number to the feature's register of that name, or of the first of the names; false if there is none.
bool tdesc_numbered_register(const tdesc_feature* feature, tdesc_register_map& map, int regnum, std::string_view name);
bool tdesc_numbered_register_choices(const tdesc_feature* feature, tdesc_register_map& map, int regnum,
                                     std::initializer_list<std::string_view> names);

// Appends the registers that have no number yet to the raw registers, and installs the methods for the name, type,
// remote number and groups of a register.
void tdesc_use_registers(kivarch* arch, const target_desc* description, tdesc_register_map map,
                         const tdesc_pseudo_registers& pseudo = {});

bool tdesc_registers_in_use(kivarch* arch);
std::string_view tdesc_register_name(kivarch* arch, int regnum);

} // namespace kiv

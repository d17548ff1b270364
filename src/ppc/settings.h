// The "set powerpc" settings that take part in choosing an architecture.

#pragma once

#include "cli/setting.h"
#include "ppc/registers.h"

namespace kiv {

struct ppc_abi_choice {
    auto_boolean soft_float = auto_boolean::automatic;
    ppc_vector_abi vector_abi = ppc_vector_abi::automatic;
};

const ppc_abi_choice& ppc_user_abi_choice();

void add_powerpc_settings();

} // namespace kiv

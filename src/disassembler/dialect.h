// The families of instructions. A dialect is a set of them: those that one processor has.
#pragma once

#include "disassembler/disassembler.h"

#include <string_view>

namespace kiv {

namespace ppc_family {
enum : ppc_dialect {
    ppc = 0x1,
    power = 0x2,
    power2 = 0x4,
    ppc601 = 0x8,
    common = 0x10, // what POWER and PowerPC share
    any = 0x20,    // no instructions of its own: whatever the others leave over is tried with every family
    ppc64 = 0x40,
    ppc64_bridge = 0x80,
    altivec = 0x100,
    ppc403 = 0x200,
    booke = 0x400,
    ppc440 = 0x800,
    power4 = 0x1000,
    power7 = 0x2000,
    spe = 0x4000,
    isel = 0x8000,
    efs = 0x10000,
    branch_lock = 0x20000,
    perf_monitor = 0x40000,
    cache_lock = 0x80000,
    machine_check = 0x100000,
    power5 = 0x200000,
    e300 = 0x400000,
    power6 = 0x800000,
    cell = 0x1000000,
    paired_single = 0x2000000,
    e500mc = 0x4000000,
    ppc405 = 0x8000000,
    vsx = 0x10000000,
    a2 = 0x20000000,
    ppc476 = 0x40000000,
    titan = 0x80000000,
    e500 = 0x100000000,
    altivec2 = 0x200000000,
    e6500 = 0x400000000,
    thread_mgmt = 0x800000000,
    vle = 0x1000000000,

    isa2 = power4 | e500mc | titan, // these predict branches with two bits rather than one
    every_family = ~ppc_dialect{0},
};
} // namespace ppc_family

// The dialect after one more option, or 0 when NAME is no option.
ppc_dialect ppc_parse_cpu_option(ppc_dialect dialect, std::string_view name);

// VLE is in force only in a section that is marked as holding it.
ppc_dialect ppc_dialect_for_section(const disasm_info& info);

} // namespace kiv

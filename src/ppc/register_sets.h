// Blocks of PowerPC registers as an operating system lays them out: one pair of operations for each kind of block,
// steered by a record of byte offsets, so that one implementation serves every layout.
#pragma once

#include "arch/arch_types.h"

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace kiv {

struct kivarch;
struct ppc_tdep;
struct regcache;
struct ruk_file;

// An offset of -1 means that the block has no slot for the register.
struct ppc_reg_offsets {
    int32_t r0_offset = -1; // r1..r31 follow every gpr_size bytes
    int32_t gpr_size = 4;   // r0-r31, pc, msr, lr, ctr
    int32_t xr_size = 4;    // cr, xer, mq
    int32_t pc_offset = -1;
    int32_t ps_offset = -1;
    int32_t cr_offset = -1;
    int32_t lr_offset = -1;
    int32_t ctr_offset = -1;
    int32_t xer_offset = -1;
    int32_t mq_offset = -1;
    int32_t f0_offset = -1; // f1..f31 follow every 8 bytes
    int32_t fpscr_offset = -1;
    int32_t fpscr_size = 4;
    int32_t vr0_offset = -1; // vr1..vr31 follow every 16 bytes
    int32_t vscr_offset = -1;
    int32_t vrsave_offset = -1;
};

// The regset's descriptor is its ppc_reg_offsets. Register -1 stands for every register of the block.
void ppc_supply_gregset(const regset* set, regcache* cache, int regnum, std::span<const byte> block);
void ppc_collect_gregset(const regset* set, const regcache* cache, int regnum, std::span<byte> block);
void ppc_supply_fpregset(const regset* set, regcache* cache, int regnum, std::span<const byte> block);
void ppc_collect_fpregset(const regset* set, const regcache* cache, int regnum, std::span<byte> block);
// vr0-vr31, then vscr and vrsave in slots of 4 bytes; nothing without AltiVec.
void ppc_supply_vrregset(const regset* set, regcache* cache, int regnum, std::span<const byte> block);
void ppc_collect_vrregset(const regset* set, const regcache* cache, int regnum, std::span<byte> block);
// The upper halves of vs0-vs31, 8 bytes each from the start of the block; nothing without VSX.
void ppc_supply_vsxregset(const regset* set, regcache* cache, int regnum, std::span<const byte> block);
void ppc_collect_vsxregset(const regset* set, const regcache* cache, int regnum, std::span<byte> block);

struct ppc_slot {
    int offset = -1; // -1 when the general block has no slot for the register
    int size = 0;
};
ppc_slot ppc_greg_offset(kivarch* arch, const ppc_tdep& tdep, const ppc_reg_offsets& offsets, int regnum);

// The blocks of a core file: ".reg" (general registers, 192 bytes) and ".reg2" (floating point, 264 bytes).
extern const ppc_reg_offsets ppc32_core_reg_offsets;
inline constexpr std::size_t ppc32_core_gregset_size = 192;
inline constexpr std::size_t ppc32_core_fpregset_size = 264;

const regset* ppc_regset_from_core_section(kivarch* arch, std::string_view section, std::size_t size);
// A process-information note, then for each thread its status with the general block and its floating-point block.
std::vector<byte> ppc_make_corefile_notes(kivarch* arch, ruk_file* core);

} // namespace kiv

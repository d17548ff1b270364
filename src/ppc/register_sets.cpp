// Moving PowerPC registers between a register cache and the blocks in which an operating system or a core file holds
// them, and the notes of a core file that the debugger writes.
#include "ppc/register_sets.h"

#include "arch/register_cache.h"
#include "common/errors.h"
#include "common/scope_guard.h"
#include "ppc/registers.h"
#include "ruk/elf/notes.h"
#include "ruk/file.h"
#include "run/inferior.h"
#include "run/thread.h"
#include "target/signals.h"
#include "target/target.h"
#include "utility/file_name.h"

#include <algorithm>

namespace kiv {

namespace {

// The cast is unchecked: a regset passed to the block operations must have a descriptor that
// points to a ppc_reg_offsets.
const ppc_reg_offsets& offsets_of(const regset* set)
{
    return *static_cast<const ppc_reg_offsets*>(set->descriptor);
}

// Where a register narrower than a wide slot sits in it: at its end on a big-endian machine.
int register_position(kivarch* arch, int slot_size, int register_bytes)
{
    // A 4-byte register in an 8-byte slot starts at byte 4 on a big-endian machine and at byte 0
    // on a little-endian one. Slots of 4 bytes or fewer get no shift.
    if (slot_size > 4 && slot_size > register_bytes && kivarch_byte_order(arch) == byte_order::big)
        return slot_size - register_bytes;
    return 0;
}

void ppc_supply_reg(regcache* cache, int regnum, std::span<const byte> block, int offset, int slot_size)
{
    // Here -1 means a register or slot that does not exist, not the whole block as in the block
    // operations, which expand that request before they call this.
    if (regnum == -1 || offset == -1)
        return;
    kivarch* arch = get_regcache_arch(cache);
    const int size = register_size(arch, regnum);
    const int length = slot_size > 4 && slot_size > size ? size : std::max(size, 0);
    // With a 4-byte register in an 8-byte slot at offset 40, a big-endian block supplies bytes 44
    // to 47.
    const std::size_t start = static_cast<std::size_t>(offset) + register_position(arch, slot_size, size);
    if (start + length > block.size())
        return; // a short block leaves the register as it was
    regcache_raw_supply(cache, regnum, block.subspan(start, length));
}

void ppc_collect_reg(const regcache* cache, int regnum, std::span<byte> block, int offset, int slot_size)
{
    if (regnum == -1 || offset == -1)
        return;
    kivarch* arch = get_regcache_arch(cache);
    const int size = register_size(arch, regnum);
    const bool wide_slot = slot_size > 4 && slot_size > size;
    // The whole slot has to fit, padding included, because the padding is written too. A block
    // that is too short is left unchanged.
    const std::size_t extent = wide_slot ? slot_size : size;
    if (static_cast<std::size_t>(offset) + extent > block.size())
        return;
    std::span<byte> slot = block.subspan(offset, extent);
    // Clears the padding, so that no old bytes of the block remain beside a narrow register. This
    // must come before the register is collected, or it would wipe the value.
    if (wide_slot)
        std::ranges::fill(slot, byte{0});
    regcache_raw_collect(cache, regnum, slot.subspan(register_position(arch, slot_size, size), size));
}

// One transfer of a register with its slot; the block kinds below list theirs.
struct register_slot {
    int regnum;
    // An entry with offset -1 stays in the list, and the transfer skips it.
    int offset;
    // The size of the slot, which may be larger than that of the register.
    int size;
};

// A bank of 32 registers of one size, from `first` at `offset` on; none when the architecture lacks the bank.
void add_bank(std::vector<register_slot>& slots, int first, int offset, int size)
{
    if (first < 0)
        return;
    // An absent bank keeps -1 for every register. Adding the stride to it would give the second
    // register of an 8-byte bank offset 7, which would pass for a real slot.
    for (int i = 0; i < ppc_bank_size; i++)
        slots.push_back({first + i, offset == -1 ? -1 : offset + size * i, size});
}

std::vector<register_slot> general_slots(kivarch* arch, const ppc_reg_offsets& offsets)
{
    const ppc_tdep& tdep = get_ppc_tdep(arch);
    std::vector<register_slot> slots;
    for (int i = 0; i < ppc_bank_size; i++)
        slots.push_back({tdep.ppc_gp0_regnum + i, ppc_greg_offset(arch, tdep, offsets, tdep.ppc_gp0_regnum + i).offset,
                         offsets.gpr_size});
    // The int{} gives the list a single element type; an enumerator mixed with ints would not
    // compile here. Only mq is optional among these, and the test below drops it when the variant
    // has none.
    for (int regnum : {int{PPC_PC_REGNUM}, tdep.ppc_ps_regnum, tdep.ppc_lr_regnum, tdep.ppc_ctr_regnum, tdep.ppc_cr_regnum,
                       tdep.ppc_xer_regnum, tdep.ppc_mq_regnum}) {
        if (regnum < 0)
            continue;
        const ppc_slot slot = ppc_greg_offset(arch, tdep, offsets, regnum);
        slots.push_back({regnum, slot.offset, slot.size});
    }
    return slots;
}

std::vector<register_slot> floating_slots(kivarch* arch, const ppc_reg_offsets& offsets)
{
    const ppc_tdep& tdep = get_ppc_tdep(arch);
    std::vector<register_slot> slots;
    // The bank and fpscr go together: if either is missing, the list is empty and even a request
    // for one named register moves nothing.
    if (!ppc_floating_point_unit_p(arch))
        return slots;
    add_bank(slots, tdep.ppc_fp0_regnum, offsets.f0_offset, 8);
    slots.push_back({tdep.ppc_fpscr_regnum, offsets.fpscr_offset, offsets.fpscr_size});
    return slots;
}

std::vector<register_slot> vector_slots(kivarch* arch, const ppc_reg_offsets& offsets)
{
    const ppc_tdep& tdep = get_ppc_tdep(arch);
    std::vector<register_slot> slots;
    // Both must be present because vscr has no field of its own in the record: its number is
    // derived as the one before vrsave, 139 - 1 = 138.
    if (tdep.ppc_vr0_regnum < 0 || tdep.ppc_vrsave_regnum < 0)
        return slots;
    add_bank(slots, tdep.ppc_vr0_regnum, offsets.vr0_offset, 16);
    // With a slot size of 4 no big-endian shift is applied, so the offsets must point at the
    // registers' own bytes.
    slots.push_back({tdep.ppc_vrsave_regnum - 1, offsets.vscr_offset, 4});
    slots.push_back({tdep.ppc_vrsave_regnum, offsets.vrsave_offset, 4});
    return slots;
}

// The upper halves of vs0-vs31, whose lower halves are the floating-point registers.
std::vector<register_slot> vsx_slots(kivarch* arch, const ppc_reg_offsets&)
{
    std::vector<register_slot> slots;
    // The layout is fixed, 32 * 8 = 256 bytes from the start, and the offsets go unused. The
    // regset still needs a valid descriptor, since the block operations dereference it before they
    // call this.
    add_bank(slots, get_ppc_tdep(arch).ppc_vsr0_upper_regnum, 0, 8);
    return slots;
}

using slot_list = std::vector<register_slot>(kivarch*, const ppc_reg_offsets&);

// The list function is a template argument, so one loop serves each kind of block. The list is
// built anew on each call for the cache's own architecture, and a number that is not in it
// transfers nothing.
template <slot_list* slots_of>
void supply_block(const regset* set, regcache* cache, int regnum, std::span<const byte> block)
{
    for (const register_slot& slot : slots_of(get_regcache_arch(cache), offsets_of(set)))
        if (regnum == -1 || regnum == slot.regnum)
            ppc_supply_reg(cache, slot.regnum, block, slot.offset, slot.size);
}

// Bytes of the block that belong to no slot keep their contents, so a caller that wants them zero
// must clear the block beforehand.
template <slot_list* slots_of>
void collect_block(const regset* set, const regcache* cache, int regnum, std::span<byte> block)
{
    for (const register_slot& slot : slots_of(get_regcache_arch(cache), offsets_of(set)))
        if (regnum == -1 || regnum == slot.regnum)
            ppc_collect_reg(cache, slot.regnum, block, slot.offset, slot.size);
}

// The blocks name no architecture: each transfer asks the register cache for its own.
const regset core_general_regset = {&ppc32_core_reg_offsets, ppc_supply_gregset, ppc_collect_gregset, nullptr};
const regset core_floating_regset = {&ppc32_core_reg_offsets, ppc_supply_fpregset, ppc_collect_fpregset, nullptr};

} // namespace

void ppc_supply_gregset(const regset* set, regcache* cache, int regnum, std::span<const byte> block)
{
    supply_block<general_slots>(set, cache, regnum, block);
}

void ppc_collect_gregset(const regset* set, const regcache* cache, int regnum, std::span<byte> block)
{
    collect_block<general_slots>(set, cache, regnum, block);
}

void ppc_supply_fpregset(const regset* set, regcache* cache, int regnum, std::span<const byte> block)
{
    supply_block<floating_slots>(set, cache, regnum, block);
}

void ppc_collect_fpregset(const regset* set, const regcache* cache, int regnum, std::span<byte> block)
{
    collect_block<floating_slots>(set, cache, regnum, block);
}

void ppc_supply_vrregset(const regset* set, regcache* cache, int regnum, std::span<const byte> block)
{
    supply_block<vector_slots>(set, cache, regnum, block);
}

void ppc_collect_vrregset(const regset* set, const regcache* cache, int regnum, std::span<byte> block)
{
    collect_block<vector_slots>(set, cache, regnum, block);
}

void ppc_supply_vsxregset(const regset* set, regcache* cache, int regnum, std::span<const byte> block)
{
    supply_block<vsx_slots>(set, cache, regnum, block);
}

void ppc_collect_vsxregset(const regset* set, const regcache* cache, int regnum, std::span<byte> block)
{
    collect_block<vsx_slots>(set, cache, regnum, block);
}

// With the core layout, r5 gives offset 0 + 5 * 4 = 20 and size 4, and lr gives offset 144. A
// register outside the general block, such as a floating-point one, gives the default slot with
// offset -1 and size 0.
ppc_slot ppc_greg_offset(kivarch*, const ppc_tdep& tdep, const ppc_reg_offsets& offsets, int regnum)
{
    if (ppc_register_in_range(regnum, tdep.ppc_gp0_regnum, ppc_bank_size))
        return {offsets.r0_offset == -1 ? -1 : offsets.r0_offset + (regnum - tdep.ppc_gp0_regnum) * offsets.gpr_size,
                offsets.gpr_size};
    const std::pair<int, ppc_slot> singles[] = {
        {PPC_PC_REGNUM, {offsets.pc_offset, offsets.gpr_size}},
        {tdep.ppc_ps_regnum, {offsets.ps_offset, offsets.gpr_size}},
        {tdep.ppc_lr_regnum, {offsets.lr_offset, offsets.gpr_size}},
        {tdep.ppc_ctr_regnum, {offsets.ctr_offset, offsets.gpr_size}},
        {tdep.ppc_cr_regnum, {offsets.cr_offset, offsets.xr_size}},
        {tdep.ppc_xer_regnum, {offsets.xer_offset, offsets.xr_size}},
        {tdep.ppc_mq_regnum, {offsets.mq_offset, offsets.xr_size}},
    };
    // The test for a negative number matters when the variant has no mq: its entry is then -1, and
    // a lookup of -1 would otherwise return the mq slot.
    for (const auto& [number, slot] : singles)
        if (number >= 0 && number == regnum)
            return slot;
    return {};
}

// r0 and f0 can both be at 0 because they are counted from the start of different blocks. The
// general registers end at byte 128, where pc follows; f31 ends at 256, where the 8-byte fpscr
// completes the 264 bytes. The vector offsets keep their default of -1.
const ppc_reg_offsets ppc32_core_reg_offsets = {
    .r0_offset = 0,
    .gpr_size = 4,
    .xr_size = 4,
    .pc_offset = 128,
    .ps_offset = 132,
    .cr_offset = 152,
    .lr_offset = 144,
    .ctr_offset = 140,
    .xer_offset = 148,
    .mq_offset = 156,
    .f0_offset = 0,
    .fpscr_offset = 256,
    .fpscr_size = 8,
};

// The sizes are minimums, so a longer section is accepted, while a ".reg" of 191 bytes gives null.
// The offsets used with these regsets then lie inside the section.
const regset* ppc_regset_from_core_section(kivarch*, std::string_view section, std::size_t size)
{
    if (section == ".reg" && size >= ppc32_core_gregset_size)
        return &core_general_regset;
    if (section == ".reg2" && size >= ppc32_core_fpregset_size)
        return &core_floating_regset;
    return nullptr;
}

// Returns an empty vector when the process information or a thread's status cannot be written, so
// the caller does not get the notes gathered up to then.
std::vector<byte> ppc_make_corefile_notes(kivarch* arch, ruk_file* core)
{
    std::vector<byte> notes;
    // Asking with the exact minimum sizes means that neither lookup can return null, so the
    // results are used below without a test.
    const regset* general = ppc_regset_from_core_section(arch, ".reg", ppc32_core_gregset_size);
    const regset* floating = ppc_regset_from_core_section(arch, ".reg2", ppc32_core_fpregset_size);

    std::string program_name, command_line;
    // Without an executable both strings stay empty, and the process information is still written.
    if (const ruk_file* executable = current_program_space->exec_file) {
        program_name = std::string(file_base_name(executable->filename));
        command_line = executable->filename;
        if (!current_inferior()->args.empty())
            command_line += " " + current_inferior()->args;
    }
    if (!ruk_elfcore_write_process_info(core, notes, program_name, command_line))
        return {};

    const int pid = inferior_ptid.pid;
    // The threads are gathered before anything is written about them, because the current one may
    // turn up anywhere in the walk and has to be moved to the front.
    std::vector<thread_record*> threads;
    iterate_over_threads([&](thread_record* thread) {
        if (thread->ptid.pid == pid && thread->state != THREAD_EXITED)
            threads.push_back(thread);
        return false;
    });
    // The current thread goes first: a reader takes the first status for the one that the core stopped in.
    std::ranges::stable_partition(threads, [](const thread_record* thread) { return thread->ptid == inferior_ptid; });
    for (thread_record* thread : threads) {
        regcache* cache = get_thread_arch_regcache(thread->ptid, arch);
        {
            // The thread is made the current one just for the fetch. The inner block restores
            // inferior_ptid at its end, and also if the fetch throws, so the caller's selection
            // survives the loop.
            scoped_restore for_this_thread(inferior_ptid, thread->ptid);
            target_fetch_registers(cache, -1);
        }
        // The new block is all zeros, so the bytes without a slot, 136 to 139 and 160 to 191, are
        // written as zeros.
        std::vector<byte> block(ppc32_core_gregset_size);
        general->collect(general, cache, -1, block);
        // The debugger numbers signals in its own way, so the stop signal is translated to the
        // host's number; no signal becomes 0.
        const int signal = thread->stop_signal == KIV_SIGNAL_0 ? 0 : kiv_signal_to_host(thread->stop_signal);
        // A thread without a lwp is recorded under its process id.
        const int id = thread->ptid.lwp != 0 ? static_cast<int>(thread->ptid.lwp) : thread->ptid.pid;
        if (!ruk_elfcore_write_process_status(core, notes, id, signal, block))
            return {};
        // On a variant without a floating-point unit nothing is collected, and the note holds 264
        // zero bytes.
        std::vector<byte> fp_block(ppc32_core_fpregset_size);
        floating->collect(floating, cache, -1, fp_block);
        ruk_elfcore_write_fpregs(core, notes, fp_block);
    }
    return notes;
}

} // namespace kiv

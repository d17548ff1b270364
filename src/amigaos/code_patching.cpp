// A breakpoint is a trap word, written to physical memory in supervisor state.
#include "amigaos/code_patching.h"

#include "amigaos/trace.h"
#include "arch/kivarch.h"
#include "breakpoint/target_info.h"
#include "common/errors.h"
#include "target/transfer.h"

#include <optional>

namespace kiv::amigaos {

using namespace platform;

namespace {

// "tw 31,0,0", whatever instruction the architecture would choose.
constexpr std::uint32_t amigaos_trap_word = 0x7FE00008;
constexpr std::uint32_t word_size = 4;

enum class breakpoint_action { insert, restore };

// Answers the word that was there. With translation off a stray write could hit anything, so only code is touched.
// A planted trap stays whole while it is in: what the program stores there reaches the breakpoint's shadow instead.
std::optional<std::uint32_t> DoBreakpoint(core_addr address, std::uint32_t word, breakpoint_action action)
{
    const routine_trace scope(__func__);
    const std::uint32_t attributes = GetMemoryAttrs(address, 0);
    const std::uint32_t physical = GetPhysicalAddress(address);
    if (!(attributes & MEMATTRF_EXECUTE) || physical == 0 || address % word_size != 0)
        return std::nullopt;

    void* saved_stack = SuperState();
    SetMemoryAttrs(address, word_size, MEMATTRF_READ_WRITE);
    if (action == breakpoint_action::restore)
        RemPlantedWord(address);
    const std::uint32_t old_word = SwapPhysicalWord(physical, word);
    if (action == breakpoint_action::insert)
        AddPlantedWord(address);
    CacheClearE(address, 0xFFFFFFFF, CACRF_ClearI | CACRF_ClearD);
    SetMemoryAttrs(address, word_size, attributes);
    if (saved_stack)
        UserState(saved_stack);
    return old_word;
}

// The architecture may move the address.
bool takes_trap_word(kivarch* arch, core_addr& address)
{
    const std::size_t length = kivarch_breakpoint_from_pc(arch, address).size();
    if (length == 0)
        throw_formatted_error("Software breakpoints not implemented for this target.");
    return length == word_size;
}

} // namespace

int amigaos_memory_insert_breakpoint(kivarch* arch, bp_target_info* placement)
{
    const routine_trace scope(__func__, routine_trace::closing_only);
    trace("Trying to insert breakpoint at 0x%x\n", placement->placed_address);
    if (!takes_trap_word(arch, placement->placed_address))
        return target_io_error;
    const std::optional<std::uint32_t> old_word =
        DoBreakpoint(placement->placed_address, amigaos_trap_word, breakpoint_action::insert);
    if (!old_word)
        return target_io_error;

    store_u32(placement->shadow_contents.data(), byte_order::big, *old_word);
    store_u32(placement->placed_contents.data(), byte_order::big, amigaos_trap_word);
    placement->shadow_len = placement->placed_size = word_size;
    return 0;
}

// The shadow holds the word that the trap displaced, with every byte that the program has stored there since.
int amigaos_memory_remove_breakpoint(kivarch* arch, bp_target_info* placement)
{
    const routine_trace scope(__func__, routine_trace::closing_only);
    trace("Trying to remove breakpoint at 0x%x\n", placement->placed_address);
    const std::uint32_t old_word = load_u32(placement->shadow_contents.data(), byte_order::big);
    if (!takes_trap_word(arch, placement->placed_address))
        return target_io_error;
    return DoBreakpoint(placement->placed_address, old_word, breakpoint_action::restore) ? 0 : target_io_error;
}

} // namespace kiv::amigaos

/*
 * Fetches single instruction words from target memory, in the byte order that the architecture
 * uses for code, which need not be that of its data.
 */
#include "ppc/instruction.h"

#include "arch/kivarch.h"
#include "target/memory.h"

#include <array>

namespace kiv {

ppc_instruction ppc_read_instruction(kivarch* arch, core_addr address)
{
    std::array<byte, ppc_instruction_size> bytes;
    read_memory(address, bytes);
    return {load_u32(bytes.data(), kivarch_byte_order_for_code(arch))};
}

std::optional<ppc_instruction> ppc_try_read_instruction(kivarch* arch, core_addr address)
{
    std::array<byte, ppc_instruction_size> bytes;
    // Any status but 0 means that the word could not be read.
    if (target_read_memory(address, bytes) != 0)
        return std::nullopt;
    return ppc_instruction{load_u32(bytes.data(), kivarch_byte_order_for_code(arch))};
}

} // namespace kiv

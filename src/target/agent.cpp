#include "target/agent.h"

#include "arch/kivarch.h"
#include "arch/target_integers.h"
#include "common/errors.h"
#include "symtab/minimal_symbol.h"
#include "target/target.h"
#include "target/transfer.h"
#include "ui/output.h"

#include <array>

namespace kiv {
namespace {

// Where the agent keeps what the debugger reads and writes, and what has been read of it.
struct agent_state {
    bool loaded = false;
    core_addr helper_thread_id_address = 0;
    core_addr command_buffer_address = 0;
    core_addr capability_address = 0;
    int helper_thread_id = 0;
    std::uint32_t capabilities = 0; // 0 until read
};

agent_state agent;

std::optional<core_addr> agent_symbol_address(objfile* file, const char* name)
{
    if (const minimal_symbol* found = lookup_minimal_symbol(name, {}, file))
        return found->address;
    if (debug_agent)
        log_printf("symbol `%s' not found\n", name);
    return std::nullopt;
}

// The 4-byte word at the address, in the target's order, or nothing if it cannot be read.
std::optional<std::uint32_t> read_agent_word(core_addr address)
{
    std::array<byte, 4> bytes{};
    if (target_read_memory(address, bytes) != 0)
        return std::nullopt;
    return static_cast<std::uint32_t>(extract_unsigned_integer(bytes, kivarch_byte_order(target_kivarch)));
}

} // namespace

bool agent_look_up_symbols(objfile* file)
{
    agent.loaded = false;
    const std::optional<core_addr> helper = agent_symbol_address(file, "kiv_agent_helper_thread_id");
    if (!helper)
        return false;
    const std::optional<core_addr> buffer = agent_symbol_address(file, "kiv_agent_cmd_buf");
    if (!buffer)
        return false;
    const std::optional<core_addr> capability = agent_symbol_address(file, "kiv_agent_capability");
    if (!capability)
        return false;
    agent.helper_thread_id_address = *helper;
    agent.command_buffer_address = *buffer;
    agent.capability_address = *capability;
    agent.loaded = true;
    return true;
}

bool agent_loaded()
{
    return agent.loaded;
}

// There is no channel here on which the helper thread could answer, so the command is only handed over.
int agent_run_command(int pid, std::span<const byte> command)
{
    if (agent.helper_thread_id == 0) {
        if (const std::optional<std::uint32_t> id = read_agent_word(agent.helper_thread_id_address))
            agent.helper_thread_id = static_cast<int>(*id);
        else
            report_warning("Error reading helper thread's id in lib");
    }
    if (target_write_memory(agent.command_buffer_address, command) != 0) {
        report_warning("unable to write");
        return -1;
    }
    if (debug_agent)
        log_printf("agent: resumed helper thread\n");
    target_resume(ptid_from_parts(pid, agent.helper_thread_id, 0), false, KIV_SIGNAL_0);
    return -1;
}

std::uint32_t agent_capability_check(std::uint32_t capability)
{
    if (agent.capabilities == 0) {
        const std::optional<std::uint32_t> read = read_agent_word(agent.capability_address);
        if (!read) {
            report_warning("Error reading capability of agent");
            return 0;
        }
        agent.capabilities = *read;
    }
    return capability & agent.capabilities;
}

} // namespace kiv

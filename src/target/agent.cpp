#include "target/agent.h"

#include "arch/kivarch.h"
#include "common/errors.h"
#include "symtab/minimal_symbol.h"
#include "target/target.h"
#include "target/transfer.h"
#include "ui/output.h"

#include <array>

namespace kiv {
namespace {

bool loaded = false;
core_addr helper_thread_id_address = 0;
core_addr command_buffer_address = 0;
core_addr capability_address = 0;

// 0 until they have been read.
std::uint32_t helper_thread_id = 0;
std::uint32_t capabilities = 0;

bool find_agent_symbol(objfile* file, const char* name, core_addr& address)
{
    const minimal_symbol* found = lookup_minimal_symbol(name, {}, file);
    if (found)
        address = found->address;
    else if (debug_agent)
        log_printf("symbol `%s' not found\n", name);
    return found;
}

void read_word_once(core_addr address, std::uint32_t& word, const char* complaint)
{
    std::array<byte, 4> bytes;
    if (word != 0)
        return;
    if (target_read_memory(address, bytes) == 0)
        word = load_u32(bytes.data(), kivarch_byte_order(target_kivarch));
    else
        report_warning_text(complaint);
}

} // namespace

bool agent_look_up_symbols(objfile* file)
{
    loaded = find_agent_symbol(file, "kiv_agent_helper_thread_id", helper_thread_id_address) &&
             find_agent_symbol(file, "kiv_agent_cmd_buf", command_buffer_address) &&
             find_agent_symbol(file, "kiv_agent_capability", capability_address);
    return loaded;
}

bool agent_loaded()
{
    return loaded;
}

bool agent_run_command(int pid, std::span<const byte> command)
{
    read_word_once(helper_thread_id_address, helper_thread_id, "Error reading helper thread's id in lib");
    if (target_write_memory(command_buffer_address, command) != 0) {
        report_warning("unable to write");
        return false;
    }
    if (debug_agent)
        log_printf("agent: resumed helper thread\n");
    target_resume(ptid_from_parts(pid, static_cast<std::int32_t>(helper_thread_id), 0), false, KIV_SIGNAL_0);
    return false;
}

bool agent_capability_check(std::uint32_t capability)
{
    read_word_once(capability_address, capabilities, "Error reading capability of agent");
    return capabilities & capability;
}

void agent_capability_invalidate()
{
    capabilities = 0;
}

} // namespace kiv

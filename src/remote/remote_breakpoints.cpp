// Breakpoints and watchpoints that the stub plants with "Z" and removes with "z".
#include "remote/remote_internal.h"

#include "arch/kivarch.h"
#include "breakpoint/target_info.h"
#include "common/errors.h"
#include "trace/agent_expr.h"

namespace kiv {
namespace {

// Each expression becomes "X", its byte count in hex, a comma and its bytes in hex, with nothing
// between expressions: the bytes 22 27 give "X2,2227".
std::string agent_expressions(std::span<const agent_expr* const> expressions)
{
    std::string text;
    for (const agent_expr* expression : expressions)
        text += "X" + hex_number(expression->bytes.size()) + "," + bytes_to_hex(expression->bytes);
    return text;
}

// The conditions and commands that the stub is to run itself.
std::string breakpoint_extras(bp_target_info* placement)
{
    const remote_connection_state& rs = remote_state;
    std::string text;
    if (rs.cond_breakpoints_capable && !placement->conditions.empty())
        text += ";" + agent_expressions(placement->conditions);
    if (rs.breakpoint_commands_capable && !placement->commands.empty())
        text += ";cmds:" + hex_number(placement->persist) + "," + agent_expressions(placement->commands);
    // Both lists are emptied even when the stub cannot take them, so a second call for the same
    // placement adds nothing unless the lists have been filled again.
    placement->conditions.clear();
    placement->commands.clear();
    return text;
}

// An insertion that was never answered may or may not have happened: it is a refusal.
packet_result exchange_for(std::string_view body, packet_row_index row)
{
    check_packet_fits(body);
    if (remote_exchange(body) < 0)
        return packet_result::error;
    return packet_ok(remote_state.buf, row);
}

// Tries the "Z0" packet first. Only its success rewrites the placement, with the masked address
// and the size that were sent, because remove_breakpoint builds its "z0" request from these
// fields.
int insert_breakpoint(kivarch* arch, bp_target_info* placement)
{
    if (!packet_disabled(PACKET_Z0)) {
        core_addr address = placement->placed_address;
        const int size = kivarch_remote_breakpoint_from_pc(arch, address);
        address = mask_remote_address(address);
        switch (exchange_for(string_printf("Z0,%x,%d", address, size) + breakpoint_extras(placement), PACKET_Z0)) {
        case packet_result::error: return -1;
        case packet_result::ok:
            placement->placed_address = address;
            placement->placed_size = size;
            return 0;
        case packet_result::unknown: break;
        }
    }
    // Reached when Z0 was already disabled or the stub has just shown that it does not know it. A
    // refusal or silence returns -1 above instead, so a breakpoint that may be planted is not
    // planted a second way.
    return kivarch_memory_insert_breakpoint(arch, placement);
}

int remove_breakpoint(kivarch* arch, bp_target_info* placement)
{
    if (packet_disabled(PACKET_Z0))
        return kivarch_memory_remove_breakpoint(arch, placement);
    const std::string body = string_printf("z0,%x,%d", mask_remote_address(placement->placed_address),
                                           placement->placed_size);
    if (remote_exchange(body) < 0)
        return -1;
    // Silence gives -1 and an "E" reply gives 1; other replies, an empty one included, count as
    // removed.
    return remote_state.buf.starts_with('E') ? 1 : 0;
}

int insert_hw_breakpoint(kivarch* arch, bp_target_info* placement)
{
    core_addr address = placement->placed_address;
    // Size and address are recorded before the support check, so they change even when -1 is
    // returned. remove_hw_breakpoint later sends them back.
    placement->placed_size = kivarch_remote_breakpoint_from_pc(arch, address);
    placement->placed_address = address;
    if (packet_disabled(PACKET_Z1))
        return -1;
    const std::string body = string_printf("Z1,%x,%x", mask_remote_address(address),
                                           static_cast<unsigned>(placement->placed_size)) +
                             breakpoint_extras(placement);
    // Unlike insert_breakpoint, there is no fallback to memory: an unknown packet fails just as a
    // refusal does.
    return exchange_for(body, PACKET_Z1) == packet_result::ok ? 0 : -1;
}

int remove_hw_breakpoint(kivarch*, bp_target_info* placement)
{
    if (packet_disabled(PACKET_Z1))
        return -1;
    const std::string body = string_printf("z1,%x,%x", mask_remote_address(placement->placed_address),
                                           static_cast<unsigned>(placement->placed_size));
    return exchange_for(body, PACKET_Z1) == packet_result::ok ? 0 : -1;
}

// The result serves twice: as the digit after "Z" or "z", and as the distance from PACKET_Z0 to
// the packet's row. A write watchpoint gives 2, so "Z2" and PACKET_Z0 + 2; the rows must therefore
// stay consecutive and in this order.
int watchpoint_kind(watch_access access)
{
    switch (access) {
    case watch_access::write: return 2;
    case watch_access::read: return 3;
    case watch_access::access: return 4;
    default: break;
    }
    KIV_INTERNAL_ERROR("hw_bp_to_z: bad watchpoint type %d", static_cast<int>(access));
}

int insert_watchpoint(core_addr address, int length, watch_access access, expression*)
{
    const int kind = watchpoint_kind(access);
    const auto row = static_cast<packet_row_index>(PACKET_Z0 + kind);
    // 1 means that the stub has no such watchpoint, while -1 below means that it refused or did
    // not answer. remove_watchpoint makes no such difference and returns -1 for both.
    if (packet_disabled(row))
        return 1;
    switch (exchange_for(string_printf("Z%x,%x,%x", kind, mask_remote_address(address), length), row)) {
    case packet_result::error: return -1;
    case packet_result::ok: return 0;
    case packet_result::unknown: break;
    }
    return 1;
}

int remove_watchpoint(core_addr address, int length, watch_access access, expression*)
{
    const int kind = watchpoint_kind(access);
    const auto row = static_cast<packet_row_index>(PACKET_Z0 + kind);
    if (packet_disabled(row))
        return -1;
    return exchange_for(string_printf("z%x,%x,%x", kind, mask_remote_address(address), length), row) ==
                   packet_result::ok
               ? 0
               : -1;
}

// Returns 1 if the request fits, 0 if the target has no such resource and -1 if too many are asked
// for. A negative limit means unlimited. With a breakpoint limit of 4, a count of 4 gives 1 and a
// count of 5 gives -1.
int can_use_hw_breakpoint(int kind, int count, int other_kind_count)
{
    if (kind == 2) { // hardware breakpoints
        const int limit = remote_hardware_breakpoint_limit();
        if (limit == 0)
            return 0;
        return limit < 0 || limit >= count ? 1 : -1;
    }
    const int limit = remote_hardware_watchpoint_limit();
    if (limit == 0)
        return 0;
    if (limit < 0)
        return 1;
    // Under a finite limit, watchpoints are also refused while another kind is in use: limit 4,
    // count 2 and one of the other kind give -1.
    return limit >= count && other_kind_count == 0 ? 1 : -1;
}

int region_ok_for_watchpoint(core_addr, int length)
{
    const int limit = remote_hardware_watchpoint_length_limit();
    if (limit == 0)
        return 0;
    // A limit of 8 accepts a length of 8 and refuses 9; a negative limit accepts any length.
    return limit < 0 || length <= limit ? 1 : 0;
}

} // namespace

void fill_breakpoint_slots(target_vector& ops)
{
    ops.to_insert_breakpoint = insert_breakpoint;
    ops.to_remove_breakpoint = remove_breakpoint;
    ops.to_can_use_hw_breakpoint = can_use_hw_breakpoint;
    ops.to_insert_hw_breakpoint = insert_hw_breakpoint;
    ops.to_remove_hw_breakpoint = remove_hw_breakpoint;
    ops.to_insert_watchpoint = insert_watchpoint;
    ops.to_remove_watchpoint = remove_watchpoint;
    ops.to_stopped_by_watchpoint = remote_stopped_by_watchpoint;
    ops.to_stopped_data_address = remote_stopped_data_address;
    ops.to_watchpoint_addr_within_range = [](target_vector*, core_addr address, core_addr start, int length) {
        // One comparison tests both ends, as an address below `start` wraps round to a large
        // value. With start 0x1000 and length 4, 0x1003 gives 3 and is inside, while 0x1004 gives
        // 4 and is not.
        return mask_remote_address(address - start) < static_cast<core_addr>(length);
    };
    ops.to_region_ok_for_hw_watchpoint = region_ok_for_watchpoint;
}

} // namespace kiv

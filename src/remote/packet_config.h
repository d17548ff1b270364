// What is known of the stub's support for each optional packet, and the "set remote" settings.
#pragma once

#include "cli/setting.h"

#include <string_view>

namespace kiv {

// Three states rather than a bool, since a packet not yet tried is neither supported nor refused.
// A row starts as unknown.
enum class packet_support { unknown, enabled, disabled };
// In the remote serial protocol an empty reply means that the stub does not know the packet, which
// must stay apart from an error reported for a packet it does know.
enum class packet_result { error, ok, unknown };

// The rows, in the order of the table.
enum packet_row_index {
    PACKET_vCont,
    PACKET_X,
    PACKET_qSymbol,
    PACKET_P,
    PACKET_p,
    // Z0 to Z4 take the consecutive values 5 to 9, so PACKET_Z0 + 2 is PACKET_Z2; a row put
    // between them would break that sum.
    PACKET_Z0,
    PACKET_Z1,
    PACKET_Z2,
    PACKET_Z3,
    PACKET_Z4,
    PACKET_vFile_open,
    PACKET_vFile_pread,
    PACKET_vFile_pwrite,
    PACKET_vFile_close,
    PACKET_vFile_unlink,
    PACKET_vFile_readlink,
    PACKET_qXfer_auxv,
    PACKET_qXfer_features,
    PACKET_qXfer_libraries,
    PACKET_qXfer_libraries_svr4,
    PACKET_qXfer_memory_map,
    PACKET_qXfer_spu_read,
    PACKET_qXfer_spu_write,
    PACKET_qXfer_osdata,
    PACKET_qXfer_threads,
    PACKET_qXfer_statictrace_read,
    PACKET_qXfer_traceframe_info,
    PACKET_qXfer_uib,
    PACKET_qGetTIBAddr,
    PACKET_qGetTLSAddr,
    PACKET_qSupported,
    PACKET_QPassSignals,
    PACKET_QProgramSignals,
    PACKET_qSearch_memory,
    PACKET_vAttach,
    PACKET_vRun,
    PACKET_QStartNoAckMode,
    PACKET_vKill,
    PACKET_qXfer_siginfo_read,
    PACKET_qXfer_siginfo_write,
    PACKET_qAttached,
    PACKET_ConditionalTracepoints,
    PACKET_ConditionalBreakpoints,
    PACKET_BreakpointCommands,
    PACKET_FastTracepoints,
    PACKET_StaticTracepoints,
    PACKET_InstallInTrace,
    PACKET_bc,
    PACKET_bs,
    PACKET_TracepointSource,
    PACKET_QAllow,
    PACKET_qXfer_fdpic,
    PACKET_QDisableRandomization,
    PACKET_QAgent,
    // Not a row but their number: the values start at 0, so this is 54 and grows by itself when a
    // row is added before it.
    PACKET_MAX
};

// The row holds bare pointers, so both texts must outlive it.
struct packet_support_row {
    const char* name;
    const char* title;
    auto_boolean detect = auto_boolean::automatic;
    packet_support support = packet_support::unknown;
};

packet_support_row& packet_row(packet_row_index index);
packet_support packet_support_of(packet_row_index index);
// True for disabled alone: unknown gives false, so a packet that was not tried yet is not ruled
// out.
inline bool packet_disabled(packet_row_index index)
{
    return packet_support_of(index) == packet_support::disabled;
}

packet_result check_packet_reply(std::string_view reply);
// Learns the packet's support from the reply.
packet_result packet_ok(std::string_view reply, packet_row_index index);

// On every new connection: forgets what was learnt from the last stub.
void reset_packet_support();

// The qSupported callbacks.
void supported_packet_feature(std::string_view feature, packet_row_index index, packet_support reported, bool has_value);
void packet_size_feature(std::string_view feature, packet_support reported, const std::string_view* value);

extern command_list remote_set_list, remote_show_list;

void register_packet_settings();

} // namespace kiv

// Small questions to the stub: the static tracepoint markers it knows, where a thread's information block and its
// thread-local storage are, and whether the in-process agent is to be used.
#include "remote/remote_internal.h"

#include "arch/kivarch.h"
#include "common/errors.h"
#include "target/agent.h"
#include "trace/scope.h"
#include "trace/tracepoint.h"
#include "utility/text.h"

namespace kiv {
namespace {

void refuse_error_reply()
{
    if (remote_state.buf.starts_with('E'))
        throw_formatted_error("Remote failure reply: %s", remote_state.buf);
}

// All markers, or those of one id; an empty id stands for all. A stub that lists for ever is cut off.
void fetch_markers_by_string_id(std::string_view id, std::vector<static_tracepoint_marker>& markers)
{
    remote_exchange("qTfSTM");
    refuse_error_reply();
    for (int rounds = 0; remote_state.buf.starts_with('m') && rounds < 100000; rounds++) {
        const std::string list = remote_state.buf.substr(1);
        for (std::string_view definition : split_text(list, ',')) {
            static_tracepoint_marker marker = parse_marker_definition(definition);
            if (id.empty() || marker.marker_id == id)
                markers.push_back(std::move(marker));
        }
        remote_exchange("qTsSTM");
        refuse_error_reply();
    }
}

bool fetch_marker_at(core_addr address, static_tracepoint_marker& marker)
{
    remote_exchange(string_printf("qTSTMat:%x", address));
    refuse_error_reply();
    if (!remote_state.buf.starts_with('m'))
        return false;
    marker = parse_marker_definition(std::string_view(remote_state.buf).substr(1));
    return true;
}

// The address a stub answers to an address query, which it names `name`. That the stub does not know the query is
// an error of `unsupported_code`, so that callers can tell it from a failed one.
core_addr query_address(const std::string& request, packet_row_index packet, std::string_view name,
                        error_code unsupported_code)
{
    const std::string failed = string_printf("Remote target failed to process %s request", name);
    remote_exchange_or_fail(request, failed);
    switch (packet_ok(remote_state.buf, packet)) {
    case packet_result::ok: {
        ulongest address = 0;
        unpack_hex_number(remote_state.buf, address);
        return static_cast<core_addr>(address);
    }
    case packet_result::unknown: throw_error(unsupported_code, "Remote target doesn't support %s packet", name);
    case packet_result::error: break;
    }
    throw_formatted_error("%s", failed);
}

std::optional<core_addr> fetch_thread_information_block(ptid thread)
{
    if (packet_disabled(PACKET_qGetTIBAddr))
        throw_formatted_error("qGetTIBAddr not supported or disabled on this target");
    return query_address("qGetTIBAddr:" + format_thread_id(thread), PACKET_qGetTIBAddr, "qGetTIBAddr",
                         error_code::generic);
}

core_addr fetch_thread_local_address(target_vector*, ptid thread, core_addr load_module, core_addr offset)
{
    if (packet_disabled(PACKET_qGetTLSAddr))
        throw_error(error_code::tls_generic, "TLS not supported or disabled on this target");
    return query_address(string_printf("qGetTLSAddr:%s,%x,%x", format_thread_id(thread), offset, load_module),
                         PACKET_qGetTLSAddr, "qGetTLSAddr", error_code::tls_generic);
}

bool switch_agent(bool use)
{
    if (packet_disabled(PACKET_QAgent))
        return false;
    remote_exchange(string_printf("QAgent:%d", int(use)));
    if (remote_state.buf != "OK")
        return false;
    use_agent = use;
    return true;
}

} // namespace

void fill_query_slots(target_vector& ops)
{
    ops.to_static_markers_by_id = fetch_markers_by_string_id;
    ops.to_static_marker_at = fetch_marker_at;
    ops.to_thread_block_address = fetch_thread_information_block;
    ops.to_thread_local_storage_address = fetch_thread_local_address;
    ops.to_switch_agent = switch_agent;
    ops.to_agent_available = [] { return !packet_disabled(PACKET_QAgent); };
    ops.to_apply_permissions = send_permissions;
}

} // namespace kiv

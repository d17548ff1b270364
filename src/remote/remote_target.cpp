// The "remote" and "extended-remote" targets: opening a connection and the conversation that starts it, and the
// ways the debugging of a program ends (detach, disconnect, kill, mourn).
#include "remote/remote_internal.h"

#include "arch/current_description.h"
#include "arch/kivarch.h"
#include "breakpoint/locations.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/options.h"
#include "common/scope_guard.h"
#include "remote/stop_reply.h"
#include "run/inferior.h"
#include "run/program_space.h"
#include "run/run_control.h"
#include "run/signal_handling.h"
#include "run/thread.h"
#include "symtab/download.h"
#include "symtab/objfile.h"
#include "symtab/section_offsets.h"
#include "symtab/shared_library.h"
#include "symtab/symbol_file.h"
#include "target/exec.h"
#include "target/target.h"
#include "ui/output.h"
#include "ui/query.h"
#include "ui/ui_file.h"
#include "utility/argument_vector.h"
#include "utility/text.h"

#include <cerrno>

namespace kiv {

target_vector remote_ops, extended_remote_ops;

namespace {

bool udp_warning_given = false;
std::string remote_exec_file;

struct qsupported_feature {
    const char* name;
    enum kind { size, packet_row, flag } callback;
    packet_row_index packet = PACKET_MAX;
    bool remote_connection_state::*flag_member = nullptr;
};

using rs_t = remote_connection_state;
constexpr qsupported_feature features[] = {
    {"PacketSize", qsupported_feature::size},
    {"qXfer:auxv:read", qsupported_feature::packet_row, PACKET_qXfer_auxv},
    {"qXfer:features:read", qsupported_feature::packet_row, PACKET_qXfer_features},
    {"qXfer:libraries:read", qsupported_feature::packet_row, PACKET_qXfer_libraries},
    {"qXfer:libraries-svr4:read", qsupported_feature::packet_row, PACKET_qXfer_libraries_svr4},
    {"qXfer:memory-map:read", qsupported_feature::packet_row, PACKET_qXfer_memory_map},
    {"qXfer:spu:read", qsupported_feature::packet_row, PACKET_qXfer_spu_read},
    {"qXfer:spu:write", qsupported_feature::packet_row, PACKET_qXfer_spu_write},
    {"qXfer:osdata:read", qsupported_feature::packet_row, PACKET_qXfer_osdata},
    {"qXfer:threads:read", qsupported_feature::packet_row, PACKET_qXfer_threads},
    {"qXfer:traceframe-info:read", qsupported_feature::packet_row, PACKET_qXfer_traceframe_info},
    {"QPassSignals", qsupported_feature::packet_row, PACKET_QPassSignals},
    {"QProgramSignals", qsupported_feature::packet_row, PACKET_QProgramSignals},
    {"QStartNoAckMode", qsupported_feature::packet_row, PACKET_QStartNoAckMode},
    {"multiprocess", qsupported_feature::flag, PACKET_MAX, &rs_t::multiprocess},
    {"QNonStop", qsupported_feature::flag, PACKET_MAX, &rs_t::non_stop_capable},
    {"qXfer:siginfo:read", qsupported_feature::packet_row, PACKET_qXfer_siginfo_read},
    {"qXfer:siginfo:write", qsupported_feature::packet_row, PACKET_qXfer_siginfo_write},
    {"ConditionalTracepoints", qsupported_feature::flag, PACKET_ConditionalTracepoints,
     &rs_t::cond_tracepoints_capable},
    {"ConditionalBreakpoints", qsupported_feature::flag, PACKET_ConditionalBreakpoints,
     &rs_t::cond_breakpoints_capable},
    {"BreakpointCommands", qsupported_feature::flag, PACKET_BreakpointCommands, &rs_t::breakpoint_commands_capable},
    {"FastTracepoints", qsupported_feature::flag, PACKET_FastTracepoints, &rs_t::fast_tracepoints_capable},
    {"StaticTracepoints", qsupported_feature::flag, PACKET_StaticTracepoints, &rs_t::static_tracepoints_capable},
    {"InstallInTrace", qsupported_feature::flag, PACKET_InstallInTrace, &rs_t::install_in_trace_capable},
    {"DisconnectedTracing", qsupported_feature::flag, PACKET_MAX, &rs_t::disconnected_tracing_capable},
    {"ReverseContinue", qsupported_feature::packet_row, PACKET_bc},
    {"ReverseStep", qsupported_feature::packet_row, PACKET_bs},
    {"TracepointSource", qsupported_feature::packet_row, PACKET_TracepointSource},
    {"QAllow", qsupported_feature::packet_row, PACKET_QAllow},
    {"EnableDisableTracepoints", qsupported_feature::flag, PACKET_MAX, &rs_t::enable_disable_tracepoints_capable},
    {"qXfer:fdpic:read", qsupported_feature::packet_row, PACKET_qXfer_fdpic},
    {"qXfer:uib:read", qsupported_feature::packet_row, PACKET_qXfer_uib},
    {"QDisableRandomization", qsupported_feature::packet_row, PACKET_QDisableRandomization},
    {"QAgent", qsupported_feature::packet_row, PACKET_QAgent},
    {"tracenz", qsupported_feature::flag, PACKET_MAX, &rs_t::tracenz_capable},
};

void call_feature(const qsupported_feature& feature, packet_support reported, const std::string_view* value)
{
    switch (feature.callback) {
    case qsupported_feature::size: packet_size_feature(feature.name, reported, value); break;
    case qsupported_feature::packet_row: supported_packet_feature(feature.name, feature.packet, reported, value); break;
    case qsupported_feature::flag: remote_state.*feature.flag_member = reported == packet_support::enabled; break;
    }
}

// "xmlRegisters=" and the register sets named so far, or nothing.
std::string xml_register_sets;

void negotiate_features()
{
    std::string reply;
    if (!packet_disabled(PACKET_qSupported)) {
        std::string request = "qSupported:multiprocess+";
        if (!xml_register_sets.empty())
            request += ";" + xml_register_sets;
        remote_exchange(request + ";qRelocInsn+");
        if (packet_ok(remote_state.buf, PACKET_qSupported) == packet_result::error)
            report_warning("Remote failure reply: %s", remote_state.buf);
        else
            reply = remote_state.buf;
    }

    bool seen[std::size(features)] = {};
    for (std::string_view rest = reply; !reply.empty();) {
        const auto end = rest.find(';');
        std::string_view item = rest.substr(0, end);
        if (item.empty())
            report_warning("empty item in \"qSupported\" response");
        else {
            packet_support reported = packet_support::enabled;
            std::optional<std::string_view> value;
            std::string_view name = item;
            if (const auto equals = item.find('='); equals != std::string_view::npos) {
                name = item.substr(0, equals);
                value = item.substr(equals + 1);
            } else {
                switch (item.back()) {
                case '+': reported = packet_support::enabled; break;
                case '-': reported = packet_support::disabled; break;
                case '?': reported = packet_support::unknown; break;
                default:
                    report_warning("unrecognized item \"%s\" in \"qSupported\" response", item);
                    name = {};
                }
                if (!name.empty())
                    name.remove_suffix(1);
            }
            if (!name.empty() || value)
                for (std::size_t i = 0; i < std::size(features); i++)
                    if (features[i].name == name) {
                        seen[i] = true;
                        call_feature(features[i], reported, value ? &*value : nullptr);
                        break;
                    }
        }
        if (end == std::string_view::npos)
            break;
        rest.remove_prefix(end + 1);
    }
    for (std::size_t i = 0; i < std::size(features); i++)
        if (!seen[i])
            call_feature(features[i], packet_support::disabled, nullptr);
}

// After "?" in all-stop mode: the program is there and stopped.
void start_all_stop(bool from_tty, std::string initial_stop)
{
    remote_connection_state& rs = remote_state;
    if (initial_stop.starts_with('W') || initial_stop.starts_with('X')) {
        if (rs.extended_mode) {
            rs.connecting = false;
            return;
        }
        throw_formatted_error("The target is not running (try extended-remote?)");
    }
    select_remote_thread(wildcard_ptid, false);
    add_current_inferior_and_thread();
    init_wait_for_inferior();
    remote_get_offsets();
    if (have_g_packet_guesses(target_kivarch) && !kivarch_target_desc(target_kivarch)) {
        target_clear_description();
        target_find_description();
    }

    rs.buf = std::move(initial_stop);
    rs.stop_reply_in_buffer = true;
    rs.quit_at_once = false;
    start_remote(from_tty);
}

void start_non_stop()
{
    remote_connection_state& rs = remote_state;
    init_wait_for_inferior();
    if (rs.buf != "OK") {
        dispatch_notification("Stop:" + rs.buf);
        drain_stop_notifications();
        iterate_over_threads([](thread_record* thread) {
            if (stop_reply_queued_for(thread->ptid))
                set_stop_requested(thread->ptid, true);
            return false;
        });
    }
    if (thread_count() == 0) {
        if (rs.extended_mode) {
            rs.connecting = false;
            return;
        }
        throw_formatted_error("The target is not running (try extended-remote?)");
    }
    select_remote_thread(null_ptid, true);
    inferior_ptid = remote_current_thread(wildcard_ptid);
    if (inferior_ptid == wildcard_ptid)
        throw_formatted_error("remote didn't report the current thread in non-stop mode");
    remote_get_offsets();
    if (!packet_disabled(PACKET_QPassSignals))
        remote_pass_signals({});
}

void remote_start_connection(bool from_tty)
{
    remote_connection_state& rs = remote_state;
    const scoped_restore quit_at_once(rs.quit_at_once, true);
    if (interrupt_on_connect)
        send_interrupt();
    serial_write(*rs.desc, "+");
    rs.connecting = true;

    negotiate_features();
    if (!packet_disabled(PACKET_QAllow))
        send_permissions();

    const packet_support_row& noack = packet_row(PACKET_QStartNoAckMode);
    if (noack.detect == auto_boolean::on ||
        (noack.detect == auto_boolean::automatic && noack.support == packet_support::enabled)) {
        remote_exchange("QStartNoAckMode");
        if (packet_ok(rs.buf, PACKET_QStartNoAckMode) == packet_result::ok)
            rs.no_ack = true;
    }
    if (rs.extended_mode)
        remote_exchange("!");

    send_program_signals();
    target_find_description();
    update_address_spaces();
    if (kivarch_has_global_solist(target_kivarch))
        solib_add({}, from_tty, true);

    if (non_stop) {
        if (!rs.non_stop_capable)
            throw_formatted_error("Non-stop mode requested, but remote does not support non-stop");
        remote_exchange("QNonStop:1");
        if (rs.buf != "OK")
            throw_formatted_error("Remote refused setting non-stop mode with: %s", rs.buf);
        remote_update_thread_list();
    } else if (rs.non_stop_capable) {
        remote_exchange("QNonStop:0");
        if (rs.buf != "OK")
            throw_formatted_error("Remote refused setting all-stop mode with: %s", rs.buf);
    }

    remote_exchange("?");
    if (!non_stop) {
        start_all_stop(from_tty, rs.buf);
        if (!rs.connecting)
            return;
    } else {
        start_non_stop();
        if (!rs.connecting)
            return;
    }

    if (target_has_execution_current_thread() && current_program_space->exec_file)
        serve_symbol_lookups();
    adopt_target_trace_state();
    rs.connecting = false;
    if (kivarch_has_global_breakpoints(target_kivarch) && breakpoints_always_inserted())
        insert_breakpoints().raise_if_failed();
}

void remote_open_common(std::string_view name, bool from_tty, target_vector* record, bool extended)
{
    remote_connection_state& rs = remote_state;
    name = skip_spaces(name);
    if (name.empty())
        throw_formatted_error("To open a remote debug connection, you need to specify what\n"
                              "serial device is attached to the remote system\n"
                              "(e.g. /dev/ttyS0, /dev/ttya, COM1, etc.).");
    if (!target_async_permitted)
        rs.wait_forever = true;

    if (rs.desc && !have_inferiors()) {
        if (from_tty && !query_user("Already connected to a remote target.  Disconnect? "))
            throw_formatted_error("Still connected.");
        pop_target();
    }
    target_preopen(from_tty);
    unpush_target(record);
    if (rs.desc && !have_inferiors())
        pop_target();

    forget_signal_packets();
    fileio_reset();
    reopen_exec_file();
    reread_symbols();

    if (!udp_warning_given && name.starts_with("udp:")) {
        report_warning("The remote protocol may be unreliable over UDP.\n"
                       "Some events may be lost, rendering further debugging impossible.");
        udp_warning_given = true;
    }

    rs.desc = serial_open_named(name);
    if (!rs.desc)
        serial_open_failed(name);
    if (baud_rate != -1 && serial_set_baud(*rs.desc, baud_rate) != 0) {
        const int error_number = errno;
        serial_close_handle(*rs.desc);
        rs.desc.reset();
        errno = error_number;
        raise_error_with_errno(name);
    }
    serial_make_raw(*rs.desc);
    serial_discard_input(*rs.desc);

    if (from_tty)
        filtered_printf("Remote debugging using %s\n", name);
    push_target(record);

    reset_packet_support();
    rs.general_thread = rs.continue_thread = remote_not_sent_ptid;
    rs.extended_mode = extended;
    rs.stop_reply_in_buffer = false;
    rs.negotiated_packet_size = 0;
    rs.no_ack = rs.multiprocess = rs.non_stop_capable = rs.awaiting_stop_reply = rs.interrupt_pending = false;
    rs.remote_traceframe_number = -1;
    if (target_async_permitted)
        rs.wait_forever = false;

    no_shared_libraries();
    init_thread_list();

    try {
        remote_start_connection(from_tty);
    } catch (const exception&) {
        rs.connecting = false;
        if (rs.desc)
            pop_target();
        if (target_async_permitted)
            rs.wait_forever = true;
        throw;
    }
    if (target_async_permitted)
        rs.wait_forever = true;
}

void remote_open(std::string_view name, bool from_tty)
{
    remote_open_common(name, from_tty, &remote_ops, false);
}

void extended_remote_open(std::string_view name, bool from_tty)
{
    remote_open_common(name, from_tty, &extended_remote_ops, true);
}

void remote_close(bool quitting)
{
    close_remote_connection(quitting);
}

void remote_detach_common(std::string_view args, bool from_tty, bool extended)
{
    remote_connection_state& rs = remote_state;
    if (!skip_spaces(args).empty())
        throw_formatted_error("Argument given to \"detach\" when remotely debugging.");
    if (!target_has_execution_current_thread())
        throw_formatted_error("No process to detach from.");
    const int pid = inferior_ptid.pid;
    if (from_tty) {
        filtered_printf("Detaching from program: %s, %s\n", get_exec_file(false), target_pid_to_str(ptid_from_pid(pid)));
        std_out_stream->flush();
    }
    remote_exchange(rs.multiprocess ? string_printf("D;%x", pid) : std::string("D"));
    if (rs.buf.empty())
        throw_formatted_error("Remote doesn't know how to detach");
    if (rs.buf != "OK")
        throw_formatted_error("Can't detach process.");
    if (from_tty && !extended)
        filtered_printf("Ending remote debugging.\n");
    discard_stop_replies(pid);
    target_mourn_inferior();
}

void remote_disconnect(target_vector* record, std::string_view args, bool from_tty)
{
    if (!skip_spaces(args).empty())
        throw_formatted_error("Argument given to \"disconnect\" when remotely debugging.");
    unpush_target(record);
    generic_mourn_inferior();
    if (from_tty)
        filtered_printf("Ending remote debugging.\n");
}

void remote_kill(target_vector*)
{
    try {
        putpkt("k");
    } catch (const error_exception& failure) {
        report_warning_text(failure.message);
    }
    target_mourn_inferior();
}

void extended_remote_kill(target_vector*)
{
    remote_connection_state& rs = remote_state;
    const int pid = inferior_ptid.pid;
    if (!packet_disabled(PACKET_vKill)) {
        // Without an answer the process may live on: that is no kill.
        if (remote_exchange(string_printf("vKill;%x", pid)) < 0)
            throw_formatted_error("Can't kill process");
        if (packet_ok(rs.buf, PACKET_vKill) == packet_result::ok) {
            target_mourn_inferior();
            return;
        }
        if (!packet_disabled(PACKET_vKill))
            throw_formatted_error("Can't kill process");
    }
    if (rs.extended_mode && rs.multiprocess)
        throw_formatted_error("Can't kill process");
    putpkt("k");
    target_mourn_inferior();
}

void remote_mourn(target_vector*)
{
    unpush_target(&remote_ops);
    generic_mourn_inferior();
}

void extended_remote_mourn(target_vector*)
{
    remote_connection_state& rs = remote_state;
    rs.awaiting_stop_reply = false;
    discard_stop_replies(inferior_ptid.pid);
    rs.general_thread = wildcard_ptid;
    generic_mourn_inferior();
    if (!have_inferiors() && !rs.multiprocess) {
        remote_exchange("?");
        if (rs.buf.starts_with('S') || rs.buf.starts_with('T'))
            inferior_ptid = remote_magic_ptid;
    }
}

void extended_remote_attach(target_vector*, std::string_view args, bool from_tty)
{
    remote_connection_state& rs = remote_state;
    const int pid = parse_process_id(args);

    if (packet_disabled(PACKET_vAttach))
        throw_formatted_error("This target does not support attaching to a process");
    if (from_tty) {
        const std::string_view exec = get_exec_file(false);
        if (!exec.empty())
            filtered_printf("Attaching to program: %s, %s\n", exec, target_pid_to_str(ptid_from_pid(pid)));
        else
            filtered_printf("Attaching to %s\n", target_pid_to_str(ptid_from_pid(pid)));
        std_out_stream->flush();
    }
    remote_exchange(string_printf("vAttach;%x", pid));
    std::string stop;
    if (packet_ok(rs.buf, PACKET_vAttach) == packet_result::ok) {
        if (!non_stop)
            stop = rs.buf;
        else if (rs.buf != "OK")
            throw_formatted_error("Attaching to %s failed with: %s", target_pid_to_str(ptid_from_pid(pid)), rs.buf);
    } else if (packet_disabled(PACKET_vAttach))
        throw_formatted_error("This target does not support attaching to a process");
    else
        throw_formatted_error("Attaching to %s failed", target_pid_to_str(ptid_from_pid(pid)));

    set_current_inferior(remote_add_inferior(false, pid, 1));
    inferior_ptid = ptid_from_pid(pid);
    if (non_stop) {
        remote_update_thread_list();
        const thread_record* first = first_thread_of_process(pid);
        inferior_ptid = first ? first->ptid : ptid_from_pid(pid);
        rs.general_thread = wildcard_ptid;
    } else {
        inferior_ptid = remote_current_thread(inferior_ptid);
        add_thread_silent(inferior_ptid);
    }
    target_find_description();
    if (!non_stop) {
        rs.buf = stop;
        rs.stop_reply_in_buffer = true;
    }
}

void extended_remote_create_inferior(target_vector*, std::string_view, std::string_view args,
                                     std::span<const std::string>, bool)
{
    remote_connection_state& rs = remote_state;
    if (packet_support_of(PACKET_QDisableRandomization) == packet_support::enabled) {
        const std::string& reply = trace_exchange(string_printf("QDisableRandomization:%x", int(disable_randomization)));
        if (reply.empty())
            throw_formatted_error("Target does not support QDisableRandomization.");
        if (reply != "OK")
            throw_formatted_error("Bogus QDisableRandomization reply from target: %s", reply);
    }
    if (!packet_disabled(PACKET_vRun)) {
        const auto size = static_cast<std::size_t>(get_remote_packet_size());
        std::string body = "vRun;" + text_to_hex(remote_exec_file);
        if (body.size() >= size)
            throw_formatted_error("Remote file name too long for run packet");
        for (const std::string& word : argv_build(args)) {
            body += ";" + text_to_hex(word);
            if (body.size() >= size)
                throw_formatted_error("Argument list too long for run packet");
        }
        remote_exchange(body);
        if (packet_ok(rs.buf, PACKET_vRun) != packet_result::ok && !packet_disabled(PACKET_vRun)) {
            if (remote_exec_file.empty())
                throw_formatted_error("Running the default executable on the remote target failed; "
                                      "try \"set remote exec-file\"?");
            throw_formatted_error("Running \"%s\" on the remote target failed", remote_exec_file);
        }
    }
    if (packet_disabled(PACKET_vRun)) {
        if (!remote_exec_file.empty())
            throw_formatted_error("Remote target does not support \"set remote exec-file\"");
        if (!skip_spaces(args).empty())
            throw_formatted_error("Remote target does not support \"set args\" or run <ARGS>");
        putpkt("R0");
        fileio_reset();
    }
    if (!have_inferiors()) {
        init_thread_list();
        init_wait_for_inferior();
    }
    add_current_inferior_and_thread();
    remote_get_offsets();
}

std::string remote_pid_to_str_slot(target_vector* target, ptid thread)
{
    return remote_pid_to_str(target, thread);
}

} // namespace

void register_remote_xml_support(std::string_view name)
{
    if (xml_register_sets.empty()) {
        xml_register_sets = "xmlRegisters=" + std::string(name);
        return;
    }
    const std::vector<std::string_view> known =
        split_text(std::string_view(xml_register_sets).substr(std::string_view("xmlRegisters=").size()), ',');
    if (std::ranges::find(known, name) == known.end())
        xml_register_sets += "," + std::string(name);
}

int remote_exchange(std::string_view body)
{
    putpkt(body);
    return receive_packet();
}

void remote_exchange_or_fail(std::string_view body, std::string_view failure)
{
    if (remote_exchange(body) < 0)
        throw_formatted_error("%s", failure);
}

void check_packet_fits(std::string_view body)
{
    if (body.size() > static_cast<std::size_t>(get_remote_packet_size()))
        throw_formatted_error("Packet too long for target.");
}

void select_remote_thread(ptid thread, bool general)
{
    remote_connection_state& rs = remote_state;
    ptid& last = general ? rs.general_thread : rs.continue_thread;
    if (last == thread)
        return;
    std::string body = general ? "Hg" : "Hc";
    if (thread == remote_magic_ptid || thread == remote_any_thread_ptid)
        body += "0";
    else if (thread == wildcard_ptid)
        body += "-1";
    else
        body += format_thread_id(thread);
    remote_exchange(body);
    last = thread;
}

void select_general_process()
{
    remote_connection_state& rs = remote_state;
    if (rs.extended_mode && rs.multiprocess && rs.general_thread.pid != inferior_ptid.pid)
        select_remote_thread(inferior_ptid, true);
}

ptid remote_current_thread(ptid old)
{
    remote_exchange("qC");
    if (remote_state.buf.starts_with("QC"))
        return parse_thread_id(std::string_view(remote_state.buf).substr(2));
    return old;
}

inferior* remote_add_inferior(bool fake_pid, int pid, int attached)
{
    remote_connection_state& rs = remote_state;
    if (attached == -1) {
        attached = 0;
        if (!packet_disabled(PACKET_qAttached)) {
            remote_exchange(rs.multiprocess ? string_printf("qAttached:%x", pid) : std::string("qAttached"));
            const packet_result result = packet_ok(rs.buf, PACKET_qAttached);
            if (result == packet_result::error)
                report_warning("Remote failure reply: %s", rs.buf);
            else if (result == packet_result::ok)
                attached = rs.buf == "1";
        }
    }
    inferior* inf;
    if (kivarch_has_global_solist(target_kivarch)) {
        inf = add_inferior(pid);
        inf->aspace = std::make_shared<address_space>();
        inf->pspace = current_program_space;
    } else {
        // A second process of the connection gets an inferior of its own: the one that is held keeps its process.
        inf = current_inferior();
        if (inf->pid != 0 && inf->pid != pid)
            inf = add_inferior_with_spaces();
        inferior_appeared(inf, pid);
    }
    inf->was_attached = attached != 0;
    inf->pid_is_made_up = fake_pid;
    return inf;
}

void add_current_inferior_and_thread()
{
    inferior_ptid = null_ptid;
    const ptid current = remote_current_thread(null_ptid);
    bool fake;
    if (current == null_ptid) {
        inferior_ptid = remote_magic_ptid;
        fake = true;
    } else {
        inferior_ptid = current;
        fake = !remote_state.multiprocess;
    }
    remote_add_inferior(fake, inferior_ptid.pid, -1);
    add_thread_silent(inferior_ptid);
}

// What a qOffsets reply says: offsets of the text, data and bss sections, or the bases of one or two segments.
struct offsets_reply {
    ulongest text = 0, data = 0, bss = 0;
    bool section_offsets = false;
    std::vector<core_addr> segment_bases;
};

offsets_reply parse_offsets_reply(const std::string& reply)
{
    offsets_reply parsed;
    std::string_view rest = reply;
    if (rest.starts_with("Text=")) {
        rest = unpack_hex_number(rest.substr(5), parsed.text);
        if (!rest.starts_with(";Data="))
            throw_formatted_error("Malformed response to offset query, %s", reply);
        rest = unpack_hex_number(rest.substr(6), parsed.data);
        if (!rest.starts_with(";Bss="))
            throw_formatted_error("Malformed response to offset query, %s", reply);
        rest = unpack_hex_number(rest.substr(5), parsed.bss);
        // The bss moves with the data, whatever the stub says of it.
        if (parsed.bss != parsed.data)
            report_warning("Target reported unsupported offsets: %s", reply);
        parsed.section_offsets = true;
    } else if (rest.starts_with("TextSeg=")) {
        ulongest base = 0;
        rest = unpack_hex_number(rest.substr(8), base);
        parsed.segment_bases.push_back(static_cast<core_addr>(base));
        if (rest.starts_with(";DataSeg=")) {
            rest = unpack_hex_number(rest.substr(9), base);
            parsed.segment_bases.push_back(static_cast<core_addr>(base));
        }
    } else
        throw_formatted_error("Malformed response to offset query, %s", reply);
    if (!rest.empty())
        report_warning("Target reported unsupported offsets: %s", reply);
    return parsed;
}

void remote_get_offsets()
{
    objfile* file = symfile_objfile();
    if (!file)
        return;
    remote_exchange("qOffsets");
    const std::string reply = remote_state.buf;
    if (reply.empty())
        return;
    if (reply.starts_with('E')) {
        report_warning("Remote failure reply: %s", reply);
        return;
    }
    offsets_reply moved = parse_offsets_reply(reply);

    std::vector<core_addr> offsets = file->section_offsets;
    const std::optional<file_segment_table> segments = get_file_segment_table(file->oruk.get());
    const bool from_reply = !moved.segment_bases.empty();
    // Section offsets move the file's segments instead when it has them.
    if (!from_reply && segments && moved.section_offsets) {
        if (segments->segments.size() == 2)
            moved.segment_bases = {static_cast<core_addr>(segments->segments[0].base + moved.text),
                                   static_cast<core_addr>(segments->segments[1].base + moved.data)};
        else if (segments->segments.size() == 1)
            moved.segment_bases = {static_cast<core_addr>(segments->segments[0].base + moved.text)};
    }
    if (!moved.segment_bases.empty()) {
        // The bases move the sections of the segments they name; a file without those segments cannot use them.
        const bool mapped = segments && !segments->segments.empty() &&
                            moved.segment_bases.size() <= segments->segments.size() &&
                            segments->segment_info.size() <= offsets.size();
        if (mapped) {
            symfile_map_offsets_to_segments(*segments, offsets, moved.segment_bases);
            moved.section_offsets = false;
        } else if (from_reply)
            throw_formatted_error("Can not handle qOffsets TextSeg response with this symbol file");
    }
    if (moved.section_offsets) {
        // A section the file lacks keeps its place.
        auto apply = [&](int index, ulongest offset) {
            if (index >= 0 && static_cast<std::size_t>(index) < offsets.size())
                offsets[static_cast<std::size_t>(index)] = static_cast<core_addr>(offset);
        };
        apply(file->sect_index_text, moved.text);
        apply(file->sect_index_data, moved.data);
        apply(file->sect_index_bss, moved.data);
    }
    objfile_relocate(file, offsets);
}

void close_remote_connection(bool)
{
    remote_connection_state& rs = remote_state;
    if (!rs.desc)
        return;
    const serial_handle line = std::move(rs.desc);
    rs.desc.reset();
    serial_close_handle(*line);
    inferior_ptid = null_ptid;
    discard_all_inferiors();
    discard_stop_replies(-1);
}

void _initialize_remote()
{
    create_stop_reply_tokens();
    remote_ops = {
        .to_shortname = "remote",
        .to_longname = "Remote serial target in kiv-specific protocol",
        .to_doc = "Use a remote computer via a serial line, using a kiv-specific protocol.\n"
                  "Specify the serial device it is connected to\n"
                  "(e.g. /dev/ttyS0, /dev/ttya, COM1, etc.).",
        .to_open = remote_open,
        .to_close = remote_close,
        .to_detach = [](target_vector*, std::string_view args,
                        bool from_tty) { remote_detach_common(args, from_tty, false); },
        .to_disconnect = remote_disconnect,
        .to_resume = remote_resume,
        .to_wait = remote_wait,
        .to_fetch_registers = remote_fetch_registers,
        .to_store_registers = remote_store_registers,
        .to_prepare_to_store = remote_prepare_to_store,
        .to_xfer_memory = remote_xfer_memory,
        .to_files_info = [](target_vector*) { filtered_puts("Debugging a target over a serial line.\n"); },
        .to_kill = remote_kill,
        .to_load = load_command_1,
        .to_mourn_inferior = remote_mourn,
        .to_pass_signals = remote_pass_signals,
        .to_program_signals = remote_program_signals,
        .to_thread_alive = remote_thread_alive,
        .to_find_new_threads = remote_find_new_threads,
        .to_pid_to_str = remote_pid_to_str_slot,
        .to_extra_thread_info = remote_extra_thread_info,
        .to_stop = remote_stop,
        .to_rcmd = remote_rcmd,
        .to_log_command = serial_log_typed_command,
        .to_stratum = process_stratum,
        .to_has_all_memory = default_child_has_all_memory,
        .to_has_memory = default_child_has_memory,
        .to_has_stack = default_child_has_stack,
        .to_has_registers = default_child_has_registers,
        .to_has_execution = default_child_has_execution,
        .to_thread_control_flags = can_lock_scheduler,
        .to_can_async_p = [] { return false; },
        .to_is_async_p = [] { return false; },
        .to_supports_non_stop = [] { return true; },
        .to_xfer_partial = remote_xfer_partial,
        .to_ada_task_thread_ptid = [](int lwp, int) { return ptid{inferior_ptid.pid, lwp, 0}; },
        .to_can_execute_reverse = [] {
            return packet_support_of(PACKET_bc) == packet_support::enabled ||
                   packet_support_of(PACKET_bs) == packet_support::enabled;
        },
        .to_multi_process = [] { return remote_state.extended_mode && remote_state.multiprocess; },
        .to_can_toggle_tracepoints = [] { return remote_state.enable_disable_tracepoints_capable; },
        .to_can_disable_randomization = [] { return false; },
        .to_string_tracing = [] { return remote_state.tracenz_capable; },
        .to_evaluates_breakpoint_conditions = [] { return remote_state.cond_breakpoints_capable; },
        .to_runs_breakpoint_commands = [] { return remote_state.breakpoint_commands_capable; },
        .to_verify_memory = remote_verify_memory,
        .to_magic = target_magic,
    };
    fill_breakpoint_slots(remote_ops);
    fill_trace_slots(remote_ops);
    fill_object_slots(remote_ops);
    fill_query_slots(remote_ops);
    remote_ops.to_core_of_thread = remote_core_of_thread;
    remote_ops.to_read_description = remote_read_description;
    add_target(&remote_ops);

    extended_remote_ops = remote_ops;
    extended_remote_ops.to_shortname = "extended-remote";
    extended_remote_ops.to_longname = "Extended remote serial target in kiv-specific protocol";
    extended_remote_ops.to_doc = "Use a remote computer via a serial line, using a kiv-specific protocol.\n"
                                 "Specify the serial device it is connected to (e.g. /dev/ttya).";
    extended_remote_ops.to_open = extended_remote_open;
    extended_remote_ops.to_create_inferior = extended_remote_create_inferior;
    extended_remote_ops.to_mourn_inferior = extended_remote_mourn;
    extended_remote_ops.to_detach = [](target_vector*, std::string_view args, bool from_tty) {
        remote_detach_common(args, from_tty, true);
    };
    extended_remote_ops.to_attach = extended_remote_attach;
    extended_remote_ops.to_kill = extended_remote_kill;
    extended_remote_ops.to_can_disable_randomization = [] {
        return packet_support_of(PACKET_QDisableRandomization) == packet_support::enabled;
    };
    add_target(&extended_remote_ops);

    register_packet_settings();
    add_setshow_string_noescape_cmd(remote_exec_file, {.name = "exec-file",
                                                       .category = command_class::files,
                                                       .lists = {&remote_set_list, &remote_show_list},
                                                       .set_doc = "Set the remote pathname for \"run\"",
                                                       .show_doc = "Show the remote pathname for \"run\""});
    register_memory_commands();
    fileio_register_settings();
}

} // namespace kiv

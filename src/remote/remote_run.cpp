// Running and stopping the program behind the stub, the wait for its stop replies, and its threads.
#include "remote/remote_internal.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "common/errors.h"
#include "common/options.h"
#include "remote/stop_reply.h"
#include "run/inferior.h"
#include "run/run_control.h"
#include "run/thread.h"
#include "target/target.h"
#include "ui/output.h"
#include "ui/ui_file.h"
#include "utility/text.h"

#include <optional>

namespace kiv {
namespace {

struct last_resume {
    kiv_signal signal = KIV_SIGNAL_0;
    bool step = false;
} last_resumed;

struct watchpoint_report {
    bool stopped_by_watchpoint = false;
    core_addr address = 0;
} watch_report;

std::optional<std::string> last_pass_signals, last_program_signals;
bool use_threadinfo_query = true;

// The protocol's signal numbers are two hexadecimal digits.
unsigned wire_signal(kiv_signal signal)
{
    return static_cast<unsigned>(signal) & 0xff;
}

void vcont_probe()
{
    remote_connection_state& rs = remote_state;
    remote_exchange("vCont?");
    std::string reply = rs.buf;
    if (reply.starts_with("vCont")) {
        bool s = false, S = false, c = false, C = false;
        rs.vcont_t_capable = false;
        for (std::string_view action : split_text(std::string_view(reply).substr(5), ';')) {
            if (action.size() != 1)
                continue;
            switch (action[0]) {
            case 's': s = true; break;
            case 'S': S = true; break;
            case 'c': c = true; break;
            case 'C': C = true; break;
            case 't': rs.vcont_t_capable = true; break;
            }
        }
        if (!(s && S && c && C))
            reply.clear();
    }
    packet_ok(reply, PACKET_vCont);
}

std::string vcont_action(ptid thread, bool step, kiv_signal signal)
{
    std::string action = step ? (signal != KIV_SIGNAL_0 ? string_printf(";S%02x", wire_signal(signal)) : ";s")
                              : (signal != KIV_SIGNAL_0 ? string_printf(";C%02x", wire_signal(signal)) : ";c");
    if (thread != wildcard_ptid) {
        const ptid named = remote_state.multiprocess && ptid_is_process_only(thread) ? ptid{thread.pid, 0, -1} : thread;
        action += ":" + format_thread_id(named);
    }
    return action;
}

void vcont_resume(ptid thread, bool step, kiv_signal signal)
{
    std::string body = "vCont";
    if (thread == remote_magic_ptid)
        body += vcont_action(wildcard_ptid, step, signal);
    else if (thread == wildcard_ptid || ptid_is_process_only(thread)) {
        if (step || signal != KIV_SIGNAL_0)
            body += vcont_action(inferior_ptid, step, signal);
        body += vcont_action(thread, false, KIV_SIGNAL_0);
    } else
        body += vcont_action(thread, step, signal);
    check_packet_fits(body);
    putpkt(body);
    if (non_stop) {
        receive_packet();
        if (remote_state.buf != "OK")
            throw_formatted_error("Unexpected vCont reply in non-stop mode: %s", remote_state.buf);
    }
}

ptid process_stop_reply(stop_reply reply, wait_status_record& status)
{
    status = reply.status;
    const ptid thread = reply.thread == null_ptid ? inferior_ptid : reply.thread;
    if (!status.process_ended()) {
        if (!reply.registers.empty()) {
            regcache* cache = get_thread_arch_regcache(thread, target_kivarch);
            for (const expedited_register& value : reply.registers)
                regcache_raw_supply(cache, value.regnum, value.bytes);
        }
        watch_report = {reply.stopped_by_watchpoint, reply.watch_address};
        remote_notice_new_inferior(thread, false);
    }
    return thread;
}

std::string signal_list_request(std::string_view prefix, std::span<const bool> by_signal)
{
    KIV_ASSERT(by_signal.size() < 256);
    std::string body(prefix);
    bool first = true;
    for (std::size_t number = 0; number < by_signal.size(); number++)
        if (by_signal[number]) {
            body += first ? "" : ";";
            body += hex_number(number);
            first = false;
        }
    return body;
}

void send_signal_list(std::optional<std::string>& last, packet_row_index row, std::string_view prefix,
                      std::span<const bool> by_signal)
{
    if (packet_disabled(row) || !remote_state.desc)
        return;
    std::string body = signal_list_request(prefix, by_signal);
    if (last == body)
        return;
    check_packet_fits(body);
    remote_exchange(body);
    packet_ok(remote_state.buf, row);
    last = std::move(body);
}

ptid all_stop_wait(ptid filter, wait_status_record& status, int options)
{
    remote_connection_state& rs = remote_state;
    for (;;) {
        status = {.kind = TARGET_WAITKIND_IGNORE};
        if (std::optional<stop_reply> queued = take_queued_stop_reply(filter))
            return process_stop_reply(std::move(*queued), status);

        if (rs.stop_reply_in_buffer)
            rs.stop_reply_in_buffer = false;
        else {
            // Ctrl-C asks the stub to stop the program; the stop reply then ends this wait.
            if (quit_flag && !rs.interrupt_pending) {
                quit_flag = 0;
                remote_stop(inferior_ptid);
            }
            receive_packet(rs.wait_forever);
        }
        watch_report = {};
        rs.awaiting_stop_reply = false;
        const std::string reply = rs.buf;
        if (!reply.starts_with('F') && !reply.starts_with('O'))
            rs.interrupt_pending = false;

        const char kind = reply.empty() ? 0 : reply[0];
        switch (kind) {
        case 'E':
            report_warning("Remote failure reply: %s", reply);
            status = {.kind = TARGET_WAITKIND_STOPPED, .signal = KIV_SIGNAL_0};
            break;
        case 'F':
            fileio_handle_request(reply, rs.interrupt_pending);
            rs.interrupt_pending = false;
            rs.awaiting_stop_reply = true;
            break;
        case 'O':
            print_target_output(std::string_view(reply).substr(1));
            rs.awaiting_stop_reply = true;
            break;
        case 'S':
        case 'T':
        case 'W':
        case 'X': {
            const ptid thread = process_stop_reply(parse_stop_reply_text(reply), status);
            if (status.process_ended()) {
                rs.general_thread = wildcard_ptid;
                return thread;
            }
            if (thread != null_ptid)
                rs.general_thread = thread;
            return thread;
        }
        default:
            if (reply.empty() && last_resumed.signal != KIV_SIGNAL_0) {
                target_terminal_ours_for_output();
                filtered_printf("Can't send signals to this remote system.  %s not sent.\n",
                                kiv_signal_to_name(last_resumed.signal));
                last_resumed.signal = KIV_SIGNAL_0;
                target_terminal_inferior();
                putpkt(last_resumed.step ? "s" : "c");
            } else
                report_warning("Invalid remote reply: %s", reply);
            rs.awaiting_stop_reply = true;
        }
        if (status.kind != TARGET_WAITKIND_IGNORE)
            return inferior_ptid;
        if (options & TARGET_WNOHANG)
            return wildcard_ptid;
    }
}

ptid non_stop_wait(ptid filter, wait_status_record& status, int options)
{
    bool wait_forever = false;
    for (;;) {
        if (receive_packet(wait_forever) >= 0) {
            const std::string_view reply = remote_state.buf;
            if (reply.starts_with('E'))
                report_warning("Remote failure reply: %s", reply);
            else if (reply.starts_with('O'))
                print_target_output(reply.substr(1));
            else
                report_warning("Invalid remote reply: %s", reply);
        }
        if (have_pending_notification())
            drain_stop_notifications();
        if (std::optional<stop_reply> queued = take_queued_stop_reply(filter))
            return process_stop_reply(std::move(*queued), status);
        if (options & TARGET_WNOHANG) {
            status = {.kind = TARGET_WAITKIND_IGNORE};
            return wildcard_ptid;
        }
        wait_forever = true;
    }
}

} // namespace

void remote_resume(target_vector*, ptid thread, bool step, kiv_signal signal)
{
    remote_connection_state& rs = remote_state;
    last_resumed = {signal, step};
    if (execution_direction == exec_direction::forward) {
        if (packet_support_of(PACKET_vCont) == packet_support::unknown)
            vcont_probe();
        if (!packet_disabled(PACKET_vCont)) {
            vcont_resume(thread, step, signal);
            if (!non_stop)
                rs.awaiting_stop_reply = true;
            return;
        }
    }
    select_remote_thread(thread == wildcard_ptid ? remote_any_thread_ptid : thread, false);
    if (execution_direction == exec_direction::reverse) {
        if (step && packet_disabled(PACKET_bs))
            throw_formatted_error("Remote reverse-step not supported.");
        if (!step && packet_disabled(PACKET_bc))
            throw_formatted_error("Remote reverse-continue not supported.");
        putpkt(step ? "bs" : "bc");
    } else if (signal != KIV_SIGNAL_0)
        putpkt(string_printf("%c%02x", step ? 'S' : 'C', wire_signal(signal)));
    else
        putpkt(step ? "s" : "c");
    if (!non_stop)
        rs.awaiting_stop_reply = true;
}

ptid remote_wait(target_vector*, ptid thread, wait_status_record& status, int options)
{
    return non_stop ? non_stop_wait(thread, status, options) : all_stop_wait(thread, status, options);
}

void remote_stop(ptid thread)
{
    remote_connection_state& rs = remote_state;
    if (remote_debug)
        log_printf("remote_stop called\n");
    if (non_stop) {
        if (packet_support_of(PACKET_vCont) == packet_support::unknown)
            vcont_probe();
        if (!rs.vcont_t_capable)
            throw_formatted_error("Remote server does not support stopping threads");
        std::string body;
        if (thread == wildcard_ptid || (ptid_is_process_only(thread) && !rs.multiprocess))
            body = "vCont;t";
        else if (ptid_is_process_only(thread))
            body = "vCont;t:" + format_thread_id({thread.pid, 0, -1});
        else if (stop_reply_queued_for(thread))
            return;
        else
            body = "vCont;t:" + format_thread_id(thread);
        remote_exchange(body);
        if (rs.buf != "OK")
            throw_formatted_error("Stopping %s failed: %s", target_pid_to_str(thread), rs.buf);
        return;
    }
    rs.interrupt_pending = true;
    if (!rs.stop_reply_in_buffer)
        send_interrupt();
}

void remote_pass_signals(std::span<const bool> by_signal)
{
    send_signal_list(last_pass_signals, PACKET_QPassSignals, "QPassSignals:", by_signal);
}

void remote_program_signals(std::span<const bool> by_signal)
{
    send_signal_list(last_program_signals, PACKET_QProgramSignals, "QProgramSignals:", by_signal);
}

void forget_signal_packets()
{
    last_pass_signals.reset();
    last_program_signals.reset();
    use_threadinfo_query = true;
}

void remote_notice_new_inferior(ptid thread, bool running)
{
    if (thread_record* known = find_thread_ptid(thread)) {
        if (!thread_alive(known))
            add_thread(thread);
        return;
    }
    if (ptid_is_process_only(inferior_ptid) && inferior_ptid.pid == thread.pid) {
        if (in_thread_list(inferior_ptid))
            thread_change_ptid(inferior_ptid, thread);
        else {
            add_thread(thread);
            inferior_ptid = thread;
        }
        return;
    }
    if (inferior_ptid == remote_magic_ptid) {
        thread_change_ptid(inferior_ptid, thread);
        return;
    }
    const bool new_inferior = !find_inferior_pid(thread.pid);
    if (new_inferior)
        remote_add_inferior(!remote_state.multiprocess, thread.pid, -1);
    thread_record* added = add_thread(thread);
    set_executing(added->ptid, running);
    set_running(added->ptid, running);
}

void remote_update_thread_list()
{
    if (!remote_state.desc)
        throw_formatted_error("Command can only be used when connected to the remote target.");
    if (!use_threadinfo_query)
        return;
    remote_exchange("qfThreadInfo");
    if (remote_state.buf.empty()) {
        use_threadinfo_query = non_stop;
        return;
    }
    // A stub that lists threads for ever is cut off.
    for (int rounds = 0; remote_state.buf.starts_with('m') && rounds < 100000; rounds++) {
        const std::string list = remote_state.buf.substr(1);
        for (std::string_view id : split_text(list, ',')) {
            if (id.empty())
                continue;
            const ptid thread = parse_thread_id(id);
            if (thread != null_ptid)
                remote_notice_new_inferior(thread, non_stop);
        }
        remote_exchange("qsThreadInfo");
    }
}

bool remote_thread_alive(target_vector*, ptid thread)
{
    if (thread == remote_magic_ptid || (thread.pid != 0 && thread.tid == 0))
        return true;
    remote_exchange("T" + format_thread_id(thread));
    return remote_state.buf.starts_with("OK");
}

void remote_find_new_threads(target_vector*)
{
    remote_update_thread_list();
}

std::string remote_pid_to_str(target_vector*, ptid thread)
{
    if (thread == null_ptid)
        return normal_pid_to_str(thread);
    if (thread.tid == 0 && thread.lwp == 0 && thread != remote_magic_ptid)
        return remote_state.multiprocess ? normal_pid_to_str(thread) : "Remote target";
    if (thread == remote_magic_ptid)
        return "Thread <main>";
    if (remote_state.extended_mode && remote_state.multiprocess)
        return string_printf("Thread %d.%d", thread.pid, thread.tid);
    return string_printf("Thread %d", thread.tid);
}

std::string remote_extra_thread_info(thread_record* thread)
{
    const ptid id = thread->ptid;
    if (id == remote_magic_ptid || (id.pid != 0 && id.tid == 0) || !remote_state.desc)
        return {};
    remote_exchange("qThreadExtraInfo," + format_thread_id(id));
    const std::string_view reply = remote_state.buf;
    std::string text;
    for (std::string_view hex = reply; hex.size() >= 2 && text.size() < 99 && is_hex_digit(hex[0]) &&
                                       is_hex_digit(hex[1]);
         hex.remove_prefix(2))
        text += static_cast<char>(hex_digit_value(hex[0]) * 16 + hex_digit_value(hex[1]));
    return text;
}

bool remote_stopped_by_watchpoint()
{
    return watch_report.stopped_by_watchpoint;
}

std::optional<core_addr> remote_stopped_data_address(target_vector*)
{
    if (!watch_report.stopped_by_watchpoint)
        return std::nullopt;
    return watch_report.address;
}

} // namespace kiv

// Running and stopping the program behind the stub, the wait for its stop replies, and its threads.
#include "remote/remote_internal.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "arch/xml.h"
#include "common/errors.h"
#include "common/options.h"
#include "common/scope_guard.h"
#include "remote/stop_reply.h"
#include "run/execution_commands.h"
#include "run/inferior.h"
#include "run/run_control.h"
#include "run/signal_handling.h"
#include "run/thread.h"
#include "target/target.h"
#include "target/transfer.h"
#include "ui/output.h"
#include "ui/query.h"
#include "ui/ui_file.h"
#include "utility/ascii.h"
#include "utility/text.h"

#include <array>
#include <optional>

namespace kiv {
namespace {

// What remote_resume last asked for. all_stop_wait reads it back when the stub answers a resume
// with an empty reply, to send the same resume again without its signal.
struct last_resume {
    kiv_signal signal = KIV_SIGNAL_0;
    bool step = false;
} last_resumed;

// What the latest stop said about a watchpoint. process_stop_reply writes it for a stop that
// leaves the process alive, all_stop_wait clears it before looking at a newly received reply, and
// the two query functions at the end read it.
struct watchpoint_report {
    bool stopped_by_watchpoint = false;
    core_addr address = 0;
} watch_report;

// The last list request recorded for each packet. No value means nothing has been recorded since
// the last reset, which differs from an empty list: that one is stored as the bare prefix.
std::optional<std::string> last_pass_signals, last_program_signals;
// Both start true and turn false when the stub answers the query with an empty reply, so later
// calls go straight to the older requests. forget_signal_packets turns them on again.
bool use_threadinfo_query = true;
bool use_threadextra_query = true;

// What the remote targets keep of each thread.
struct remote_thread_info final : thread_private_data {
    std::string extra;
    int core = -1;
};

// Gives the thread's remote data, making it on first use. The cast also fails for private data of
// another type, which is then destroyed and replaced, so a pointer to the old data must not be
// kept across this call.
remote_thread_info& demand_private_info(thread_record& thread)
{
    auto* info = dynamic_cast<remote_thread_info*>(thread.private_data.get());
    if (!info) {
        thread.private_data = std::make_unique<remote_thread_info>();
        info = static_cast<remote_thread_info*>(thread.private_data.get());
    }
    return *info;
}

// The old fixed-width thread references: a digit that is no digit makes the value all ones.
long read_hex_field(std::string_view text, std::size_t& position, std::size_t count)
{
    long value = 0;
    for (std::size_t i = 0; i < count; i++, position++) {
        const char c = position < text.size() ? text[position] : '\0';
        // The shift goes through unsigned because the value may already be negative after a bad
        // digit.
        value = static_cast<long>(static_cast<unsigned long>(value) << 4);
        // OR with -1 sets every bit. A position past the end reads as a bad digit too, so a field
        // missing from a short reply comes out as -1, and the position still moves by the full
        // count.
        value |= is_hex_digit(c) ? hex_digit_value(c) : -1;
    }
    return value;
}

using thread_reference = std::array<byte, 8>;

// Takes 16 characters for 8 bytes and moves the position by 16 even past the end. A bad low digit
// makes the whole byte ff, while a bad high digit alone fills just the top half: "x3" gives f3.
thread_reference read_thread_reference(std::string_view text, std::size_t& position)
{
    thread_reference reference{};
    for (byte& b : reference) {
        const char high = position < text.size() ? text[position] : '\0';
        const char low = position + 1 < text.size() ? text[position + 1] : '\0';
        position += 2;
        const unsigned top = is_hex_digit(high) ? unsigned(hex_digit_value(high)) : 0xf;
        b = static_cast<byte>(is_hex_digit(low) ? (top << 4) | unsigned(hex_digit_value(low)) : 0xff);
    }
    return reference;
}

// The number sits in the last four bytes, highest first, and the first four are ignored. Last
// bytes 00 00 01 02 give 258.
std::int32_t reference_thread_number(const thread_reference& reference)
{
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(reference[4]) << 24 | static_cast<std::uint32_t>(reference[5]) << 16 |
                             static_cast<std::uint32_t>(reference[6]) << 8 | reference[7]);
}

// The reverse of reference_thread_number. The process id is not carried, so whoever reads a
// reference back has to supply it.
thread_reference reference_of(ptid thread)
{
    const auto number = static_cast<std::uint32_t>(thread.tid);
    return {0, 0, 0, 0, static_cast<byte>(number >> 24), static_cast<byte>(number >> 16), static_cast<byte>(number >> 8),
            static_cast<byte>(number)};
}

// The protocol's signal numbers are two hexadecimal digits.
unsigned wire_signal(kiv_signal signal)
{
    return static_cast<unsigned>(signal) & 0xff;
}

// Finds out whether the stub can be resumed with vCont. The callers run it while support is still
// unknown, and packet_ok records the outcome.
void vcont_probe()
{
    remote_connection_state& rs = remote_state;
    remote_exchange("vCont?");
    // A copy, so that clearing it below leaves the connection's buffer as it was received.
    std::string reply = rs.buf;
    if (reply.starts_with("vCont")) {
        bool s = false, S = false, c = false, C = false;
        rs.vcont_t_capable = false;
        // Past "vCont" the text looks like ";c;C;s;S;t". The size test skips empty pieces and
        // longer action names.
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
        // vcont_resume may need any of these four actions, so a stub lacking one is treated as if
        // it had sent the empty reply that means "not supported". Stopping with 't' is noted
        // apart, because remote_stop alone depends on it.
        if (!(s && S && c && C))
            reply.clear();
    }
    packet_ok(reply, PACKET_vCont);
}

// Builds one action with its leading semicolon: stepping with signal 5 gives ";S05", plain
// continuing gives ";c". Without a thread suffix the action covers the threads that no earlier
// action in the packet matched.
std::string vcont_action(ptid thread, bool step, kiv_signal signal)
{
    std::string action = step ? (signal != KIV_SIGNAL_0 ? string_printf(";S%02x", wire_signal(signal)) : ";s")
                              : (signal != KIV_SIGNAL_0 ? string_printf(";C%02x", wire_signal(signal)) : ";c");
    if (thread != wildcard_ptid) {
        // With multiprocess a whole process is named by thread -1, which stands for all of its
        // threads.
        const ptid named = remote_state.multiprocess && ptid_is_process_only(thread) ? ptid{thread.pid, 0, -1} : thread;
        action += ":" + format_thread_id(named);
    }
    return action;
}

// Order matters here, since the stub applies the first action that matches a thread. Particular
// threads come first and the catch-all continue last: stepping thread 2 while thread 7 is owed
// signal 14 gives "vCont;s:2;C0e:7;c".
void vcont_resume(ptid thread, bool step, kiv_signal signal)
{
    std::string body = "vCont";
    if (thread == remote_magic_ptid)
        body += vcont_action(wildcard_ptid, step, signal);
    else if (thread == wildcard_ptid || ptid_is_process_only(thread)) {
        // When the current thread just continues without a signal it needs no action of its own;
        // the catch-all at the end covers it.
        if (step || signal != KIV_SIGNAL_0)
            body += vcont_action(inferior_ptid, step, signal);
        // Other threads that stopped with a signal the program may have get it now.
        iterate_over_threads([&](thread_record* other) {
            if (ptid_match(other->ptid, thread) && other->ptid != inferior_ptid &&
                other->stop_signal != KIV_SIGNAL_0 && get_pass_disposition(other->stop_signal)) {
                body += vcont_action(other->ptid, false, other->stop_signal);
                // Cleared once it is in the packet, so the next resume does not deliver the same
                // signal a second time.
                other->stop_signal = KIV_SIGNAL_0;
            }
            return false;
        });
        body += vcont_action(thread, false, KIV_SIGNAL_0);
    } else
        body += vcont_action(thread, step, signal);
    check_packet_fits(body);
    putpkt(body);
    // In non-stop mode the stub acknowledges at once and reports stops later as notifications. In
    // all-stop mode the next reply is the stop itself, so it is left for the wait to read.
    if (non_stop) {
        receive_packet();
        if (remote_state.buf != "OK")
            throw_formatted_error("Unexpected vCont reply in non-stop mode: %s", remote_state.buf);
    }
}

// Applies a parsed stop to the debugger's state and returns the thread it belongs to. Both waits
// end here, whether the reply was queued or has just arrived. A reply that names no thread is
// taken to be about the current one.
ptid process_stop_reply(stop_reply reply, wait_status_record& status)
{
    status = reply.status;
    const ptid thread = reply.thread == null_ptid ? inferior_ptid : reply.thread;
    // A process that has ended has no registers, watchpoint or thread left to update, so
    // watch_report keeps what it held.
    if (!status.process_ended()) {
        if (!reply.registers.empty()) {
            // Registers sent along with the stop go straight into the thread's cache.
            regcache* cache = get_thread_arch_regcache(thread, target_kivarch);
            for (const expedited_register& value : reply.registers)
                regcache_raw_supply(cache, value.regnum, value.bytes);
        }
        watch_report = {reply.stopped_by_watchpoint, reply.watch_address};
        // Comes before the lookup below, because it may add the thread or give a placeholder its
        // real id; until then there may be no record to hold the core.
        remote_notice_new_inferior(thread, false, true);
        if (thread_record* record = find_thread_ptid(thread))
            demand_private_info(*record).core = reply.core;
    }
    return thread;
}

// Joins the numbers of the chosen signals with semicolons, in hexadecimal. With entries 1 and 20
// set, the prefix is followed by hex 1, a semicolon and hex 14. With none set, the bare prefix is
// the request.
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

// Sends a signal list if it differs from the one recorded in `last`. Nothing happens without a
// connection or with the packet disabled, and `last` is left alone then.
void send_signal_list(std::optional<std::string>& last, packet_row_index row, std::string_view prefix,
                      std::span<const bool> by_signal)
{
    if (packet_disabled(row) || !remote_state.desc)
        return;
    std::string body = signal_list_request(prefix, by_signal);
    // An empty optional equals no string, so the first list of a connection goes out even when it
    // names no signal.
    if (last == body)
        return;
    check_packet_fits(body);
    remote_exchange(body);
    packet_ok(remote_state.buf, row);
    // Recorded after the exchange: if that throws, `last` keeps its old text and the next call
    // sends the list again.
    last = std::move(body);
}

// Ctrl-C while a stop is awaited: the first asks the stub to stop the program, a second before the stop came
// offers to give up the connection. The count lasts the whole wait, not one reply: a stub that sends only
// garbage must not turn every Ctrl-C into a first one.
int interrupts_in_wait = 0;

void interrupt_while_waiting()
{
    if (interrupts_in_wait++ == 0) {
        remote_stop(inferior_ptid);
        return;
    }
    // Starts the count afresh, so if the user chooses to go on waiting, the next Ctrl-C asks the
    // stub to stop again instead of repeating the question.
    interrupts_in_wait = 0;
    // The question needs the terminal, which goes back to the program below if the wait continues.
    target_terminal_ours();
    if (query_user("Interrupted while waiting for the program.\nGive up (and stop debugging it)? ")) {
        pop_target();
        raise_quit();
    }
    target_terminal_inferior();
}

// Installs the Ctrl-C handling of the wait for as long as one receive lasts.
class waiting_for_stop {
public:
    // The former handler comes back when the object is destroyed, including when raise_quit leaves
    // the receive by an exception.
    waiting_for_stop() : keep_(remote_state.wait_interrupt, interrupt_while_waiting) {}

private:
    scoped_restore<void (*)()> keep_;
};

// Handles one reply per round until one settles the wait. Output, file requests and invalid
// replies leave the status at "ignore" and lead to another round, or back to the caller under
// TARGET_WNOHANG.
ptid all_stop_wait(ptid filter, wait_status_record& status, int options)
{
    remote_connection_state& rs = remote_state;
    interrupts_in_wait = 0;
    for (;;) {
        status = {.kind = TARGET_WAITKIND_IGNORE};
        if (std::optional<stop_reply> queued = take_queued_stop_reply(filter))
            return process_stop_reply(std::move(*queued), status);

        // The stop reply has already been read into the buffer. Receiving again would wait for a
        // packet the stub has no reason to send.
        if (rs.stop_reply_in_buffer)
            rs.stop_reply_in_buffer = false;
        else {
            const waiting_for_stop interruptible;
            // A Ctrl-C from before the handler was installed has merely set the flag. It is acted
            // on here, or the receive could block with the request unnoticed.
            if (quit_flag) {
                quit_flag = 0;
                interrupt_while_waiting();
            }
            receive_packet(rs.wait_forever);
        }
        watch_report = {};
        // A reply has come, so none is owed. The cases below that leave the program running set
        // this to true again.
        rs.awaiting_stop_reply = false;
        // Copied because handling the reply may exchange further packets through the same buffer.
        const std::string reply = rs.buf;
        // File requests and output arrive while the program still runs, so an interrupt already
        // sent is still to be answered. Other replies settle it.
        if (!reply.starts_with('F') && !reply.starts_with('O'))
            rs.interrupt_pending = false;

        const char kind = reply.empty() ? 0 : reply[0];
        switch (kind) {
        case 'E':
            report_warning("Remote failure reply: %s", reply);
            // Reported as a stop without a signal, so the caller gets control back instead of
            // waiting on.
            status = {.kind = TARGET_WAITKIND_STOPPED, .signal = KIV_SIGNAL_0};
            break;
        case 'F':
            // The request is told about a pending interrupt, which is then used up.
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
                // The thread selected before may have gone with the process, so no particular one
                // is recorded as selected.
                rs.general_thread = wildcard_ptid;
                return thread;
            }
            if (thread != null_ptid)
                rs.general_thread = thread;
            return thread;
        }
        default:
            // An empty reply means the stub does not know the request, here a resume with a
            // signal. The plain step or continue is sent in its place. Clearing the signal first
            // makes a second empty reply end in the warning below rather than in another resend.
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
        // Stops and exits have returned by now; what gets past this test with a settled status is
        // the failure reply.
        if (status.kind != TARGET_WAITKIND_IGNORE)
            return inferior_ptid;
        if (options & TARGET_WNOHANG)
            return wildcard_ptid;
    }
}

// Polls once without waiting for ever, then blocks in later rounds. Ordinary packets seen here are
// shown or warned about and do not end the wait; it ends with a queued stop that suits the filter.
ptid non_stop_wait(ptid filter, wait_status_record& status, int options)
{
    // Stops come as notifications: a receive ends with the first one, rather than waiting on for a packet.
    bool wait_forever = false;
    for (;;) {
        if (receive_packet(wait_forever, true) >= 0) {
            const std::string_view reply = remote_state.buf;
            if (reply.starts_with('E'))
                report_warning("Remote failure reply: %s", reply);
            else if (reply.starts_with('O'))
                print_target_output(reply.substr(1));
            else
                report_warning("Invalid remote reply: %s", reply);
        }
        // Draining comes before the look at the queue, so that a stop just announced can be found
        // in this same round.
        if (have_pending_notification())
            drain_stop_notifications();
        if (std::optional<stop_reply> queued = take_queued_stop_reply(filter))
            return process_stop_reply(std::move(*queued), status);
        // One poll is enough for a caller that does not want to block.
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
    // Kept for all_stop_wait, which may have to repeat the resume without the signal.
    last_resumed = {signal, step};
    if (execution_direction == exec_direction::forward) {
        // Probing comes before the test below, which picks between vCont and the older packets by
        // what the probe found.
        if (packet_support_of(PACKET_vCont) == packet_support::unknown)
            vcont_probe();
        if (!packet_disabled(PACKET_vCont)) {
            vcont_resume(thread, step, signal);
            // In non-stop mode the resume has already been acknowledged and its stops come as
            // notifications, so no reply is owed.
            if (!non_stop)
                rs.awaiting_stop_reply = true;
            return;
        }
    }
    // The packets below carry no thread id, so the thread has to be selected beforehand. Their
    // signal is two digits: stepping with signal 11 sends "S0b".
    select_remote_thread(thread == wildcard_ptid ? remote_any_thread_ptid : thread, false);
    if (execution_direction == exec_direction::reverse) {
        if (info_verbose && signal != KIV_SIGNAL_0)
            report_warning(" - Can't pass signal %d to target in reverse: ignored.", static_cast<int>(signal));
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

// Asks for a stop without waiting for it. Non-stop mode names what to stop in a vCont packet;
// all-stop mode sends an interrupt, and the thread argument plays no part.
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
        // Without multiprocess a packet cannot name a process, so a request for a whole process
        // becomes one for all threads. A single thread whose stop is already queued needs no
        // request at all.
        if (thread == wildcard_ptid || (ptid_is_process_only(thread) && !rs.multiprocess))
            body = "vCont;t";
        else if (ptid_is_process_only(thread))
            body = "vCont;t:" + format_thread_id({thread.pid, 0, -1});
        else if (stop_reply_queued_for(thread))
            return;
        else
            body = "vCont;t:" + format_thread_id(thread);
        // "OK" means the request was accepted; the stop itself is reported later.
        remote_exchange(body);
        if (rs.buf != "OK")
            throw_formatted_error("Stopping %s failed: %s", target_pid_to_str(thread), rs.buf);
        return;
    }
    // Stays set until all_stop_wait sees a reply that settles it or hands it to a file request.
    rs.interrupt_pending = true;
    // A stop reply waiting in the buffer means the program has already stopped, so there is
    // nothing to interrupt.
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

// Drops what was learnt from one stub, so that the next is sent the signal lists in full and asked
// the newer thread queries again. Without it, send_signal_list would skip a list equal to the old
// one.
void forget_signal_packets()
{
    last_pass_signals.reset();
    last_program_signals.reset();
    use_threadinfo_query = use_threadextra_query = true;
}

// Brings a thread named by the stub into the thread list. It tries the cheapest match first: a
// known thread, then a placeholder that gets its real id, and last a new thread, perhaps in a new
// process.
void remote_notice_new_inferior(ptid thread, bool running, bool in_stop_reply)
{
    // A listed thread is new again only once it has exited; one that still lives keeps its number.
    if (thread_record* known = find_thread_ptid(thread)) {
        if (known->state == THREAD_EXITED)
            add_thread(thread);
        return;
    }
    // So far just the process was known. Renaming its entry keeps the existing record instead of
    // leaving a second one beside it.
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
    // Has to be asked before remote_add_inferior, after which the process would be found either
    // way.
    const bool new_inferior = !find_inferior_pid(thread.pid);
    if (new_inferior)
        remote_add_inferior(!remote_state.multiprocess, thread.pid, -1);
    thread_record* added = add_thread(thread);
    set_executing(added->ptid, running);
    set_running(added->ptid, running);
    // A process that the stub found by itself is taken hold of as if it had been attached to. The processes that a
    // connection finds as it starts are set up by the start itself, and the stop of one that a stop reply names is
    // shown by the wait that takes the reply.
    if (!new_inferior || remote_state.connecting)
        return;
    if (in_stop_reply)
        adopt_reporting_inferior(added->ptid);
    else
        adopt_new_inferior(added->ptid, running, false);
}

namespace {

// One entry of the XML thread list. Entries are gathered first and applied after the whole
// document has parsed.
struct thread_item {
    ptid id;
    int core = -1;
    std::string extra;
};

void start_thread_item(xml_parsing_context& parser, xml_attributes attributes)
{
    auto& items = parser.user_data<std::vector<thread_item>>();
    thread_item item;
    try {
        // The lookup is used without a test because the attribute table does not mark "id" as
        // optional.
        item.id = parse_thread_id(xml_find_attribute(attributes, "id")->text);
    } catch (const error_exception& failure) {
        // A malformed id is turned into a parse failure of the document.
        parser.fail(failure.message);
    }
    if (const kiv_xml_value* core = xml_find_attribute(attributes, "core"))
        item.core = static_cast<int>(core->number);
    // Added at the start of the element, so that end_thread_item finds it at the back of the
    // vector when the text arrives.
    items.push_back(std::move(item));
}

void end_thread_item(xml_parsing_context& parser, std::string_view body)
{
    auto& items = parser.user_data<std::vector<thread_item>>();
    if (!body.empty())
        items.back().extra = std::string(body);
}

constexpr xml_attribute_desc thread_attributes[] = {
    {.name = "id"},
    {.name = "core", .flags = XML_ATTRIBUTE_OPTIONAL, .handler = xml_parse_attr_ulongest},
};
// Optional and repeatable, so a list without threads is valid as well.
constexpr xml_element_desc thread_children[] = {
    {.name = "thread",
     .attributes = thread_attributes,
     .flags = XML_ELEMENT_OPTIONAL | XML_ELEMENT_REPEATABLE,
     .start = start_thread_item,
     .end = end_thread_item},
};
constexpr xml_element_desc threads_elements[] = {{.name = "threads", .children = thread_children}};

void threads_from_document()
{
    const std::optional<std::string> document = target_read_stralloc(&current_target, TARGET_OBJECT_THREADS);
    if (!document || document->empty())
        return;
    std::vector<thread_item> items;
    // A document that fails to parse changes no thread, even if some entries were read before the
    // error.
    if (!kiv_xml_parse_quick("threads", "threads.dtd", threads_elements, *document, &items))
        return;
    for (thread_item& item : items) {
        if (item.id == null_ptid)
            continue;
        // In non-stop mode a newly listed thread is entered as running; in all-stop mode, as
        // stopped.
        remote_notice_new_inferior(item.id, non_stop, false);
        if (thread_record* record = find_thread_ptid(item.id)) {
            remote_thread_info& info = demand_private_info(*record);
            // Overwritten with each listing, so a thread listed without a core goes back to -1.
            info.core = item.core;
            info.extra = std::move(item.extra);
        }
    }
}

// The oldest list: threads by reference, a batch at a time, each batch naming where the next begins.
void legacy_thread_list()
{
    const int packet_size = get_remote_packet_size();
    // Each reference takes 16 digits, and the room of two is set aside for the rest of the reply.
    // A packet size of 400 gives 400 / 16 - 2 = 23 threads a batch; above 538 the number is held
    // at 32.
    const long most = packet_size <= 538 ? packet_size / 16 - 2 : 32;
    thread_reference next{};
    for (int round = 0;; round++) {
        // Rounds 0 to 1000 send a request; a stub that has still not finished is given up on, and
        // the threads found so far stay.
        if (round == 1001) {
            report_warning("Remote fetch threadlist -infinite loop-.");
            return;
        }
        // '1' marks the first request and '0' a later one, which goes on from the last thread
        // received. A first request for 32 threads is "qL120" followed by sixteen zeros.
        remote_exchange(string_printf("qL%c%02x%s", round == 0 ? '1' : '0', static_cast<unsigned>(most),
                                      bytes_to_hex(next)));
        const std::string reply = remote_state.buf;
        if (reply.empty())
            return;
        // After two letters come two digits of count, one digit of done and a 16-digit reference
        // that is skipped, so the list starts at position 21.
        std::size_t position = 2;
        const long count = read_hex_field(reply, position, 2);
        const long done = read_hex_field(reply, position, 1);
        read_thread_reference(reply, position);
        std::vector<thread_reference> references;
        // Stops at the announced count or where fewer than 16 characters remain, so a count larger
        // than the text adds no made-up references. A negative count from a bad field yields none.
        while (static_cast<long>(references.size()) < count && position + 16 <= reply.size())
            references.push_back(read_thread_reference(reply, position));
        // An empty batch ends the list either way; it is normal if the stub also said it was done.
        if (references.empty()) {
            if (done != 1)
                report_warning("RMT ERROR : failed to get remote thread list.");
            return;
        }
        if (count > most) {
            report_warning("RMT ERROR: threadlist response longer than requested.");
            return;
        }
        for (const thread_reference& reference : references) {
            // References hold no process id, so the threads are put in the current process.
            const ptid thread{inferior_ptid.pid, 0, reference_thread_number(reference)};
            if (!in_thread_list(thread))
                add_thread(thread);
        }
        next = references.back();
        if (done == 1)
            return;
    }
}

// The oldest description of a thread: its name, state and priority, each asked for by a bit of a mask.
std::string legacy_extra_thread_info(ptid thread)
{
    // The mask 1f is 1 + 2 + 4 + 8 + 16, the five tags handled below.
    remote_exchange("qP0000001f" + bytes_to_hex(reference_of(thread)));
    const std::string reply = remote_state.buf;
    if (reply.empty())
        return {};
    std::size_t position = 2;
    unsigned long mask = static_cast<unsigned long>(read_hex_field(reply, position, 8));
    if (mask == 0)
        report_warning("Incomplete response to threadinfo request.");
    read_thread_reference(reply, position);
    bool exists = false;
    std::string name, display, more_display;
    while (position < reply.size() && mask != 0) {
        const auto tag = static_cast<unsigned long>(read_hex_field(reply, position, 8));
        // Masking turns the -1 of an unreadable length into 255, which substr then cuts to what is
        // left of the reply.
        const auto length = static_cast<std::size_t>(read_hex_field(reply, position, 2)) & 0xff;
        // Reading the tag and length may have moved the position past the end, where substr would
        // throw.
        const std::string_view data = std::string_view(reply).substr(std::min(position, reply.size()), length);
        position += length;
        if ((mask & tag) == 0) {
            report_warning("ERROR RMT: threadinfo tag mismatch.");
            return {};
        }
        // Each announced tag is accepted once. A repeated or unannounced one fails the test above
        // and drops the whole description.
        mask &= ~tag;
        if (tag == 1) {
            if (length != 16) {
                report_warning("ERROR RMT: length of threadid is not 16.");
                return {};
            }
        } else if (tag == 2) {
            if (length > 8) {
                report_warning("ERROR RMT: 'exists' length too long.");
                return {};
            }
            std::size_t at = 0;
            // The length varies, so all the digits present are read. No digits give 0, which
            // counts as not existing.
            exists = read_hex_field(data, at, data.size()) != 0;
        } else if (tag == 4)
            display = data.substr(0, 256);
        else if (tag == 8)
            name = data.substr(0, 32);
        else if (tag == 16)
            more_display = data.substr(0, 256);
        else {
            report_warning("ERROR RMT: unknown thread info tag.");
            break;
        }
    }
    if (!exists)
        return {};
    std::string text;
    if (!name.empty())
        text += " Name: " + name + ",";
    if (!display.empty())
        text += " State: " + display + ",";
    if (!more_display.empty())
        text += " Priority: " + more_display;
    // The cut comes before the comma test because it may itself leave a comma at the end. Name
    // "main" and state "run" give " Name: main, State: run,", whose last comma becomes a blank.
    if (text.size() > 99) // what the description holds
        text.resize(99);
    if (text.ends_with(','))
        text.back() = ' ';
    return text;
}

} // namespace

// Tries the ways of listing threads from newest to oldest: the XML document, the ThreadInfo
// queries, then the batches by reference. Threads are added or renamed here, not removed.
void remote_update_thread_list()
{
    if (!remote_state.desc)
        throw_formatted_error("Command can only be used when connected to the remote target.");
    if (packet_support_of(PACKET_qXfer_threads) == packet_support::enabled) {
        threads_from_document();
        return;
    }
    if (use_threadinfo_query) {
        remote_exchange("qfThreadInfo");
        // Any answer but an empty one shows that the query is known, so the older list is not
        // tried, even if no thread was named.
        if (!remote_state.buf.empty()) {
            // A stub that lists threads for ever is cut off.
            for (int rounds = 0; remote_state.buf.starts_with('m') && rounds < 100000; rounds++) {
                // A copy, because noticing a thread may exchange packets and overwrite the buffer
                // while the ids still point into the list.
                const std::string list = remote_state.buf.substr(1);
                for (std::string_view id : split_text(list, ',')) {
                    if (id.empty())
                        continue;
                    const ptid thread = parse_thread_id(id);
                    if (thread != null_ptid)
                        remote_notice_new_inferior(thread, non_stop, false);
                }
                remote_exchange("qsThreadInfo");
            }
            return;
        }
    }
    // The oldest list is not used in non-stop mode, and the newer query stays enabled there.
    if (non_stop)
        return;
    use_threadinfo_query = false;
    legacy_thread_list();
}

bool remote_thread_alive(target_vector*, ptid thread)
{
    // The placeholder and whole processes have no thread id the stub could be asked about, so they
    // count as alive.
    if (thread == remote_magic_ptid || (thread.pid != 0 && thread.tid == 0))
        return true;
    remote_exchange("T" + format_thread_id(thread));
    // A stub without the request cannot say; its thread is kept rather than lost.
    return remote_state.buf.starts_with("OK") || remote_state.buf.empty();
}

void remote_find_new_threads(target_vector*)
{
    remote_update_thread_list();
}

std::string remote_pid_to_str(target_vector*, ptid thread)
{
    if (thread == null_ptid)
        return normal_pid_to_str(thread);
    // Here the id names a whole process. Its number is shown if the stub tells processes apart;
    // otherwise one fixed name does.
    if (thread.tid == 0 && thread.lwp == 0 && thread != remote_magic_ptid)
        return remote_state.multiprocess ? normal_pid_to_str(thread) : "Remote target";
    if (thread == remote_magic_ptid)
        return "Thread <main>";
    // Process and thread together look like "Thread 3.7"; otherwise the same thread is shown as
    // "Thread 7".
    if (remote_state.extended_mode && remote_state.multiprocess)
        return string_printf("Thread %d.%d", thread.pid, thread.tid);
    return string_printf("Thread %d", thread.tid);
}

std::string remote_extra_thread_info(thread_record* thread)
{
    const ptid id = thread->ptid;
    if (id == remote_magic_ptid || (id.pid != 0 && id.tid == 0) || !remote_state.desc)
        return {};
    // The XML listing has already stored the text with the thread, so the stub need not be asked.
    if (packet_support_of(PACKET_qXfer_threads) == packet_support::enabled)
        return demand_private_info(*thread).extra;
    if (use_threadextra_query) {
        remote_exchange("qThreadExtraInfo," + format_thread_id(id));
        const std::string_view reply = remote_state.buf;
        if (!reply.empty()) {
            std::string text;
            // Two digits make one character, "6d61" giving "ma". Decoding ends at 99 characters or
            // at the first pair that is not hexadecimal, keeping what came before.
            for (std::string_view hex = reply; hex.size() >= 2 && text.size() < 99 && is_hex_digit(hex[0]) &&
                                               is_hex_digit(hex[1]);
                 hex.remove_prefix(2))
                text += static_cast<char>(hex_digit_value(hex[0]) * 16 + hex_digit_value(hex[1]));
            return text;
        }
    }
    // Reached when the stub answered with nothing, now or earlier; from here on the older request
    // is used directly.
    use_threadextra_query = false;
    return legacy_extra_thread_info(id);
}

int remote_core_of_thread(target_vector*, ptid thread)
{
    thread_record* record = find_thread_ptid(thread);
    if (!record)
        return -1;
    // Looks without creating, unlike demand_private_info, so a thread whose core was not reported
    // gives -1 and is left unchanged.
    const auto* info = dynamic_cast<const remote_thread_info*>(record->private_data.get());
    return info ? info->core : -1;
}

bool remote_stopped_by_watchpoint()
{
    return watch_report.stopped_by_watchpoint;
}

std::optional<core_addr> remote_stopped_data_address(target_vector*)
{
    // Zero can be a real address, so the absence of a watchpoint is told by an empty result
    // instead of a special value.
    if (!watch_report.stopped_by_watchpoint)
        return std::nullopt;
    return watch_report.address;
}

} // namespace kiv

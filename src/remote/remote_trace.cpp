// Trace experiments run by the stub: downloading tracepoints and variables, starting and stopping the run, its
// status, and the selection of trace frames.
#include "remote/remote_internal.h"

#include "arch/kivarch.h"
#include "breakpoint/breakpoint.h"
#include "breakpoint/command_lists.h"
#include "breakpoint/tracepoints.h"
#include "cli/script.h"
#include "common/errors.h"
#include "ruk/file.h"
#include "ruk/section.h"
#include "run/program_space.h"
#include "target/target.h"
#include "trace/actions.h"
#include "trace/agent_expr.h"
#include "trace/definitions.h"
#include "trace/trace_file.h"
#include "trace/tracepoint.h"
#include "ui/output.h"
#include "ui/ui_file.h"
#include "utility/ascii.h"

namespace kiv {
namespace {

// Handed to read_trace_reply by trace_exchange for each reply, so one exchange reuses the storage
// of the one before it.
std::string trace_reply_buffer;

} // namespace

// The result is a reference, not a copy: a caller has to finish with the reply before it makes
// another trace exchange, since they all share trace_reply_buffer.
const std::string& trace_exchange(std::string_view body)
{
    // The length is checked before putpkt, so that a body too long for the stub is caught while
    // nothing has gone out yet.
    check_packet_fits(body);
    putpkt(body);
    return read_trace_reply(trace_reply_buffer);
}

namespace {

// The simple check: anything but "OK" means that the stub does not do it.
void simple_request(std::string_view body)
{
    const std::string& reply = trace_exchange(body);
    // In the remote protocol an empty reply means that the stub does not know the packet. It gets
    // its own message here, apart from a stub that knows the packet but answers with something
    // unexpected.
    if (reply.empty())
        throw_formatted_error("Target does not support this command.");
    if (reply != "OK")
        throw_formatted_error("Bogus reply from target: %s", reply);
}

void trace_init()
{
    if (trace_exchange("QTinit") != "OK")
        throw_formatted_error("Target does not support this command.");
}

void download_source(const std::string& encoded)
{
    // Long command lists take one round trip a line, so a Ctrl-C gets its chance before each
    // packet.
    check_quit();
    // A refusal is only a warning. The source text describes a tracepoint that the stub has
    // already accepted, so the definition stays usable without it.
    if (trace_exchange("QTDPsrc:" + encoded) != "OK")
        report_warning("Target does not support source download.");
}

// Walks the command tree depth first, one packet a line. The closing "end" of a loop is not stored
// as a line of its own and has to be added after the body: a while-stepping block holding one
// collect goes out as three packets, the header, the collect and "end".
void download_command_lines(const tracepoint& t, core_addr address, const command_lines& lines)
{
    const auto room = static_cast<std::size_t>(get_remote_packet_size());
    for (const command_line& line : lines) {
        download_source(encode_tracepoint_source(t.number, address, "cmd", line.line, room));
        if (line.kind == control_kind::while_loop || line.kind == control_kind::while_stepping) {
            download_command_lines(t, address, line.body);
            download_source(encode_tracepoint_source(t.number, address, "cmd", "end", room));
        }
    }
}

// Sends one location of a tracepoint in a fixed order: the definition, the actions for the hit,
// the actions for the steps, then the optional source text. The location's owner must be a
// tracepoint, since the cast does not check it. Refused definitions and actions throw, which ends
// the download at that packet.
void download_tracepoint(bp_location* location)
{
    remote_connection_state& rs = remote_state;
    auto* t = static_cast<tracepoint*>(location->owner);
    // The actions are encoded before the first packet leaves, so an action that cannot be encoded
    // does not leave half a tracepoint on the stub.
    const encoded_actions actions = encode_tracepoint_actions(t, *location);
    // The same number and address head each later packet for this location; they are what ties an
    // action or source line to its definition.
    const std::string address = string_printf("%08x", location->address);

    // Numbers are in hex. Tracepoint 3 at 0x1000, enabled, with no steps and no pass count, starts
    // as "QTDP:3:00001000:E:0:0".
    std::string definition = string_printf("QTDP:%x:%s:%c:%x:%x", t->number, address, t->is_enabled() ? 'E' : 'D',
                                           t->step_count, t->pass_count);
    // A fast tracepoint can fall back to a regular one with a warning when the stub lacks the
    // feature, but an address that cannot hold the jump is an error. A static tracepoint has no
    // such fallback, so both of its checks throw.
    if (t->type == bp_fast_tracepoint) {
        if (rs.fast_tracepoints_capable) {
            const fast_tracepoint_site site = kivarch_fast_tracepoint_valid_at(location->arch,
                                                                                location->address);
            if (!site.valid)
                throw_formatted_error("Fast tracepoint not valid during download");
            // The stub is told how long the instruction at the site is: four bytes give ":F4".
            definition += string_printf(":F%x", site.instruction_size);
        } else
            report_warning("Target does not support fast tracepoints, downloading %d as regular tracepoint",
                           t->number);
    } else if (t->type == bp_static_tracepoint) {
        if (!rs.static_tracepoints_capable)
            throw_formatted_error("Target does not support static tracepoints");
        // The marker is filled in only to learn whether one exists at this address; its contents
        // are not used afterwards.
        static_tracepoint_marker marker;
        if (!current_target.to_static_marker_at || !current_target.to_static_marker_at(location->address, marker))
            throw_formatted_error("Static tracepoint not valid during download");
        definition += ":S";
    }
    // The condition travels as agent bytecode, its length in bytes first and then two digits a
    // byte: the bytes 22 01 27 become ":X3,220127". If the stub cannot evaluate conditions, the
    // tracepoint is sent without one and the user is warned.
    if (location->cond) {
        if (rs.cond_tracepoints_capable) {
            const std::unique_ptr<agent_expr> code = gen_condition_bytecode(location->address, *location->cond);
            definition += string_printf(":X%x,", static_cast<unsigned>(code->bytes.size())) + bytes_to_hex(code->bytes);
        } else
            report_warning("Target does not support conditional tracepoints, ignoring tp %d cond", t->number);
    }
    // A trailing "-" tells the stub that more packets for this tracepoint follow. default_collect
    // counts too, because it can give actions to a tracepoint that has no commands.
    if ((t->commands && !t->commands->lines.empty()) || !default_collect.empty())
        definition += "-";
    if (trace_exchange(definition) != "OK")
        throw_formatted_error("Target does not support tracepoints.");

    for (std::size_t i = 0; i < actions.hit.size(); i++) {
        check_quit();
        // The last hit action still carries the "-" when step actions come after it. With two hit
        // actions and one step action, the first two packets end in "-" and the third does not.
        const bool more = i + 1 < actions.hit.size() || !actions.steps.empty();
        if (trace_exchange(string_printf("QTDP:-%x:%s:%s%s", t->number, address, actions.hit[i], more ? "-" : "")) !=
            "OK")
            throw_formatted_error("Error on target while setting tracepoints.");
    }
    for (std::size_t i = 0; i < actions.steps.size(); i++) {
        check_quit();
        const bool more = i + 1 < actions.steps.size();
        // The "S" goes on the first step action alone. It marks where the while-stepping actions
        // begin, and the packets after it belong to the same group.
        if (trace_exchange(string_printf("QTDP:-%x:%s:%s%s%s", t->number, address, i == 0 ? "S" : "",
                                         actions.steps[i], more ? "-" : "")) != "OK")
            throw_formatted_error("Error on target while setting tracepoints.");
    }

    // The source strings let a debugger that connects later rebuild the tracepoint as the user
    // typed it. They come last because they refer to a definition that must already exist on the
    // stub.
    if (packet_support_of(PACKET_TracepointSource) == packet_support::enabled) {
        const auto room = static_cast<std::size_t>(get_remote_packet_size());
        if (!t->addr_string.empty())
            download_source(encode_tracepoint_source(t->number, location->address, "at", t->addr_string, room));
        if (!t->cond_string.empty())
            download_source(encode_tracepoint_source(t->number, location->address, "cond", t->cond_string, room));
        if (t->commands)
            download_command_lines(*t, location->address, t->commands->lines);
    }
}

void download_trace_variable(tsv_s* variable)
{
    // The value takes sixteen hex digits and the name is hex encoded. Variable 2 named "ab", not
    // built in, with initial value 5, gives "QTDV:2:0000000000000005:0:6162".
    const std::string body = string_printf("QTDV:%x:%016llx:%x:", variable->number,
                                           static_cast<unsigned long long>(variable->initial_value),
                                           int(variable->builtin)) +
                             text_to_hex(variable->name);
    // Tested ahead of trace_exchange's own length check so that the error names the cause: each
    // character of the name costs two in the packet.
    if (body.size() >= static_cast<std::size_t>(get_remote_packet_size()))
        throw_formatted_error("Trace state variable name too long for tsv definition packet");
    const std::string& reply = trace_exchange(body);
    if (reply.empty())
        throw_formatted_error("Target does not support this command.");
    if (reply != "OK")
        throw_formatted_error("Error on target while downloading trace state variable.");
}

// Changes one location while a run is going on. The answer is read from remote_state.buf, where
// remote_exchange leaves it, rather than from the trace reply buffer.
void toggle_tracepoint(bp_location* location, bool enable)
{
    const std::string body = string_printf("%s:%x:%08x", enable ? "QTEnable" : "QTDisable", location->owner->number,
                                           location->address);
    remote_exchange(body);
    if (remote_state.buf.empty())
        throw_formatted_error("%s", enable ? "Target does not support enabling tracepoints while a trace run is ongoing."
                                           : "Target does not support disabling tracepoints while a trace run is "
                                             "ongoing.");
    if (remote_state.buf != "OK")
        throw_formatted_error("%s", enable ? "Error on target while enabling tracepoint."
                                           : "Error on target while disabling tracepoint.");
}

// Lists the loaded read-only parts of the program for the stub, which may then serve them from
// live memory during a replay. Without a program file there is nothing to list. The stub's answer
// is not examined.
void send_readonly_regions()
{
    ruk_file* exec = current_program_space->exec_file;
    if (!exec)
        return;
    constexpr std::size_t capacity = 2048;
    std::string body = "QTro";
    bool any = false;
    for (const ruk_section* section : exec->sections) {
        if (!section->has(ruk_section::LOAD | ruk_section::READONLY))
            continue;
        // A region is given as start and end, with the end just past the last byte: a section of
        // 0x200 bytes at 0x1000 becomes ":00001000,00001200".
        const std::string entry = string_printf(":%08x,%08x", static_cast<core_addr>(section->vma),
                                                static_cast<core_addr>(section->vma + section->size));
        // An entry with eight-digit addresses takes 18 characters and "QTro" takes 4, so 113
        // entries fit. The list is cut at the first entry that does not, and what was gathered is
        // still sent. The warning is left out when the stub can describe trace frames through
        // qXfer.
        if (body.size() + entry.size() + 1 > capacity) {
            if (packet_support_of(PACKET_qXfer_traceframe_info) != packet_support::enabled)
                report_warning("Too many sections for read-only sections definition packet.");
            break;
        }
        body += entry;
        any = true;
    }
    if (any)
        remote_exchange(body);
}

// Returns -1 when the stub has no usable status, otherwise the running flag. Errors are printed
// and turned into -1, so callers test one value and need no handler of their own.
int trace_status_remote(trace_status& status)
{
    trace_register_block_size = static_cast<std::uint32_t>(remote_register_layout().g_packet_size);
    try {
        const std::string& reply = trace_exchange("qTStatus");
        if (reply.empty())
            return -1;
        // The reset waits until some reply has come: an unsupported packet leaves the caller's
        // record as it was. From here on, fields that the status line does not give keep these
        // starting values.
        status = trace_status{};
        status.frames = -1;
        status.buffer_free = 0;
        if (!reply.starts_with('T'))
            throw_formatted_error("Bogus trace status reply from target: %s", reply);
        parse_status_line(std::string_view(reply).substr(1), status);
        return status.running;
    } catch (const error_exception& failure) {
        unfiltered_fprintf(*std_err_stream, "qTStatus: %s\n", failure.message);
        return -1;
    }
}

trace_frame_match find_trace_frame(trace_find_type type, int number, core_addr first, core_addr second)
{
    remote_connection_state& rs = remote_state;
    // The other searches start from the frame the stub has selected, so the stub is first brought
    // to the user's frame. A search by number needs no starting point, and must not take this
    // path: select_remote_traceframe itself searches by number and would call back here without
    // end.
    if (type != trace_find_type::number)
        select_remote_traceframe();
    std::string body = "QTFrame:";
    switch (type) {
    case trace_find_type::number:
        // The cast makes a negative number print as a 32-bit pattern: -1 goes out as "ffffffff".
        body += string_printf("%x", static_cast<std::uint32_t>(number));
        break;
    case trace_find_type::pc: body += string_printf("pc:%x", first); break;
    case trace_find_type::tracepoint: body += string_printf("tdp:%x", number); break;
    case trace_find_type::range: body += string_printf("range:%x:%x", first, second); break;
    case trace_find_type::outside: body += string_printf("outside:%x:%x", first, second); break;
    }
    remote_exchange(body);
    std::string_view reply = rs.buf;
    if (reply.empty())
        throw_formatted_error("Target does not support this command.");
    trace_frame_match found;
    // The loop eats the reply from the front, so a copy of the whole text is kept for the error
    // message.
    const std::string whole(reply);
    // The reply is a run of tagged hex numbers: "F1aT3" gives frame 26 and tracepoint 3.
    // unpack_hex_number hands back what follows the digits, which is where the next round starts.
    while (!reply.empty()) {
        ulongest value = 0;
        if (reply.starts_with('F')) {
            if (reply.size() < 2 || !is_hex_digit(reply[1])) {
                // "F-1" says that no frame matched. This return leaves remote_traceframe_number
                // untouched, as the stub has not moved to a new frame.
                if (reply.starts_with("F-1"))
                    return {-1, -1};
                throw_formatted_error("Unable to parse trace frame number");
            }
            reply = unpack_hex_number(reply.substr(1), value);
            // Narrowing to 32 signed bits turns "Fffffffff" into -1, so this spelling of "no
            // frame" ends the same way as "F-1".
            found.frame = static_cast<int>(static_cast<std::int32_t>(value));
            if (found.frame == -1)
                return {-1, -1};
        } else if (reply.starts_with('T')) {
            if (reply.size() < 2 || !is_hex_digit(reply[1]))
                throw_formatted_error("Unable to parse tracepoint number");
            reply = unpack_hex_number(reply.substr(1), value);
            found.tracepoint = static_cast<int>(value);
        } else if (reply.starts_with("OK"))
            break;
        else
            throw_formatted_error("Bogus reply from target: %s", whole);
    }
    // Remembered so that select_remote_traceframe can skip the packet while the user's frame and
    // the stub's agree.
    rs.remote_traceframe_number = found.frame;
    return found;
}

std::optional<longest> trace_variable_value(int number)
{
    // The variable's value depends on the frame, so the stub must be on the user's frame before it
    // is asked.
    select_remote_traceframe();
    remote_exchange(string_printf("qTV:%x", number));
    const std::string_view reply = remote_state.buf;
    if (!reply.starts_with('V'))
        return std::nullopt;
    ulongest value = 0;
    unpack_hex_number(reply.substr(1), value);
    // The digits are read as unsigned and then reinterpreted, so sixteen f's come back as -1.
    return static_cast<longest>(value);
}

int save_trace_data(std::string_view file_name)
{
    // "QTSave:" is 7 characters and each character of the name becomes two digits. With a packet
    // size of 400, a name of 196 characters gives 399 and passes, while 197 gives 401 and is
    // refused.
    if (7 + 2 * file_name.size() >= static_cast<std::size_t>(get_remote_packet_size()))
        throw_formatted_error("Remote file name too long for trace save packet");
    simple_request("QTSave:" + text_to_hex(file_name));
    return 0;
}

// Returns -1 when the request failed or is unknown, 0 at the end of the buffer, which the stub
// marks with "l", and otherwise the number of bytes stored.
longest raw_trace_data(std::span<byte> buffer, ulongest offset)
{
    if (remote_exchange(string_printf("qTBuffer:%llx,%x", static_cast<unsigned long long>(offset),
                                      static_cast<unsigned>(buffer.size()))) < 0 ||
        remote_state.buf.empty())
        return -1;
    const std::string_view reply = remote_state.buf;
    if (reply.starts_with('l'))
        return 0;
    std::size_t n = 0;
    // Stops at a full buffer, at a character that is no hex digit, or when a digit has no partner:
    // "0a1" yields the single byte 10.
    for (; n < buffer.size() && 2 * n + 1 < reply.size() && is_hex_digit(reply[2 * n]) &&
           is_hex_digit(reply[2 * n + 1]);
         n++)
        buffer[n] = static_cast<byte>(hex_digit_value(reply[2 * n]) * 16 + hex_digit_value(reply[2 * n + 1]));
    return static_cast<longest>(n);
}

// The stub lists its definitions one by one; a stub that never ends the list is cut off.
template <class List, class Parse>
int upload(std::string_view first, std::string_view next, List& list, Parse parse)
{
    remote_exchange(first);
    // The parser is handed remote_state.buf itself, and the next request overwrites it, so each
    // definition must be taken in completely before the loop goes on. An empty reply, or one
    // starting with "l", ends the list.
    for (int count = 0; !remote_state.buf.empty() && !remote_state.buf.starts_with('l') && count < 100000; count++) {
        parse(remote_state.buf, list);
        remote_exchange(next);
    }
    return 0;
}

void tracepoint_hit_status(breakpoint* b, uploaded_tp* uploaded)
{
    if (b) {
        auto* t = static_cast<tracepoint*>(b);
        // Cleared before asking, so that a stub without an answer leaves zeros and not the counts
        // of an earlier run.
        t->hit_count = 0;
        t->traceframe_usage = 0;
        // Zero means that the tracepoint has no number on the stub, so there is nothing to ask
        // about.
        if (t->number_on_target == 0)
            return;
        for (const bp_location_ref& location : t->locations) {
            remote_exchange(string_printf("qTP:%x:%x", t->number_on_target, location->address));
            if (remote_state.buf.starts_with('V')) {
                // The parser needs an uploaded record to write to as well; here the tracepoint is
                // what matters and the scratch copy is dropped.
                uploaded_tp scratch;
                parse_tracepoint_status_line(std::string_view(remote_state.buf).substr(1), t, scratch);
            }
        }
    } else if (uploaded) {
        uploaded->hit_count = 0;
        uploaded->traceframe_usage = 0;
        remote_exchange(string_printf("qTP:%x:%llx", uploaded->number,
                                      static_cast<unsigned long long>(uploaded->address)));
        if (remote_state.buf.starts_with('V'))
            parse_tracepoint_status_line(std::string_view(remote_state.buf).substr(1), nullptr, *uploaded);
    }
}

// A note that is not given is left out of the packet, while one given as empty text is sent with
// nothing after its colon. The user "ab" alone makes "QTNotes:user:6162;". False means that the
// stub does not know the packet.
bool set_trace_notes(std::optional<std::string_view> user, std::optional<std::string_view> notes,
                     std::optional<std::string_view> stop_notes)
{
    std::string body = "QTNotes:";
    if (user)
        body += "user:" + text_to_hex(*user) + ";";
    if (notes)
        body += "notes:" + text_to_hex(*notes) + ";";
    if (stop_notes)
        body += "tstop:" + text_to_hex(*stop_notes) + ";";
    check_packet_fits(body);
    remote_exchange(body);
    if (remote_state.buf.empty())
        return false;
    if (remote_state.buf != "OK")
        throw_formatted_error("Bogus reply from target: %s", remote_state.buf);
    return true;
}

} // namespace

// Run against a stub that may already hold an experiment: its definitions are merged with the
// debugger's own. A stub without trace status is left alone.
void adopt_target_trace_state()
{
    trace_status& status = current_trace_status();
    if (trace_status_remote(status) == -1)
        return;
    if (status.running)
        filtered_puts("Trace is already running on the target.\n");
    // Variables are merged ahead of the tracepoints, whose conditions and actions can refer to
    // them.
    uploaded_variables variables;
    upload("qTfV", "qTsV", variables, [](std::string_view line, uploaded_variables& into) { parse_tsv_line(line, into); });
    merge_target_tsvs(variables);
    uploaded_tracepoints tracepoints;
    upload("qTfP", "qTsP", tracepoints,
           [](std::string_view line, uploaded_tracepoints& into) { parse_tracepoint_line(line, into); });
    merge_target_tracepoints(tracepoints);
}

void select_remote_traceframe()
{
    remote_connection_state& rs = remote_state;
    const int selected = get_traceframe_number();
    if (rs.remote_traceframe_number == selected)
        return;
    // Recorded before the request: if the stub then finds no such frame, the user is warned once
    // and later accesses do not repeat the request. When no frame is selected, the number is -1,
    // and the answer "F-1" counts as agreement.
    rs.remote_traceframe_number = selected;
    const trace_frame_match found = find_trace_frame(trace_find_type::number, selected, 0, 0);
    if (found.frame != selected)
        report_warning("could not set remote traceframe");
}

void fill_trace_slots(target_vector& ops)
{
    ops.to_start_trace_setup = trace_init;
    ops.to_send_tracepoint = download_tracepoint;
    ops.to_tracepoint_download_allowed = [] {
        // While the connection is still being set up, the answer is no, without sending a status
        // packet.
        if (remote_state.connecting)
            return false;
        // A local record, so that asking does not disturb the status the rest of the debugger
        // sees.
        trace_status status;
        return trace_status_remote(status) != -1 && status.running_known && status.running &&
               remote_state.install_in_trace_capable;
    };
    ops.to_send_trace_variable = download_trace_variable;
    ops.to_tracepoint_on = [](bp_location* location) { toggle_tracepoint(location, true); };
    ops.to_tracepoint_off = [](bp_location* location) { toggle_tracepoint(location, false); };
    ops.to_send_readonly_regions = send_readonly_regions;
    ops.to_start_trace_run = [] { simple_request("QTStart"); };
    ops.to_trace_run_status = trace_status_remote;
    ops.to_tracepoint_hit_status = tracepoint_hit_status;
    ops.to_stop_trace_run = [] { simple_request("QTStop"); };
    ops.to_select_trace_frame = find_trace_frame;
    ops.to_trace_variable_value = trace_variable_value;
    ops.to_write_trace_file = save_trace_data;
    // Unlike adopt_target_trace_state, this replaces the caller's list with the stub's definitions
    // and merges nothing.
    ops.to_fetch_tracepoints = [](std::vector<uploaded_tp>& list) {
        uploaded_tracepoints fetched;
        const int result = upload("qTfP", "qTsP", fetched, [](std::string_view line, uploaded_tracepoints& into) {
            parse_tracepoint_line(line, into);
        });
        list = std::move(fetched.records);
        return result;
    };
    ops.to_fetch_trace_variables = [](std::vector<uploaded_tsv>& list) {
        uploaded_variables fetched;
        const int result = upload("qTfV", "qTsV", fetched,
                                  [](std::string_view line, uploaded_variables& into) { parse_tsv_line(line, into); });
        list = std::move(fetched.records);
        return result;
    };
    ops.to_read_trace_buffer = raw_trace_data;
    ops.to_fast_tracepoint_min_length = [] {
        // Three kinds of result: 0 while no program runs and the question cannot be put, -1 when
        // the stub does not know the packet, and otherwise the length it reported.
        if (!target_has_execution_current_thread())
            return 0;
        select_general_process();
        remote_exchange("qTMinFTPILen");
        if (remote_state.buf.empty())
            return -1;
        ulongest length = 0;
        unpack_hex_number(std::string_view(remote_state.buf), length);
        return static_cast<int>(length);
    };
    ops.to_disconnected_tracing = [](bool on) {
        // A stub without the feature already behaves as if it were off, so only a request to turn
        // it on deserves the warning.
        if (remote_state.disconnected_tracing_capable)
            simple_request(string_printf("QTDisconnected:%x", int(on)));
        else if (on)
            report_warning("Target does not support disconnected tracing.");
    };
    ops.to_circular_trace_buffer = [](bool on) { simple_request(string_printf("QTBuffer:circular:%x", int(on))); };
    ops.to_trace_notes = set_trace_notes;
}

} // namespace kiv

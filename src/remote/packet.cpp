// Packets on the wire: "$body#cs" with acknowledgements, "%body#cs" notifications, run-length coded replies.
#include "arch/kivarch.h"
#include "common/errors.h"
#include "common/options.h"
#include "remote/protocol.h"
#include "remote/stop_reply.h"
#include "run/run_control.h"
#include "target/target.h"
#include "ui/output.h"
#include "ui/ui_file.h"
#include "utility/ascii.h"

#include <cerrno>

namespace kiv {

// The one connection state that sending, receiving and the settings code share. A null desc means
// that no line is open, so it is tested before each use of the line.
remote_connection_state remote_state;

namespace {

bool tracing()
{
    return remote_debug != 0;
}

// Every character goes through here: the end of the line or an error of it ends the connection.
int read_char(int timeout)
{
    remote_connection_state& rs = remote_state;
    if (!rs.desc)
        throw_formatted_error("Remote connection closed");
    // Checked before the read, since the read may block for a long time and a Ctrl-C that is
    // already pending should not have to wait for it.
    if (rs.quit_at_once)
        check_quit();
    const int c = serial_read_char(*rs.desc, timeout);
    // A Ctrl-C that interrupted the read ends nothing: the caller decides what it means.
    if (c == serial_error && errno == EINTR && quit_flag)
        return serial_timeout;
    if (c == serial_eof) {
        pop_target();
        throw_formatted_error("Remote connection closed");
    }
    if (c == serial_error) {
        // pop_target may make calls that change errno, so the value of the failed read is kept and
        // put back for the message.
        const int error_number = errno;
        pop_target();
        errno = error_number;
        raise_error_with_errno("Remote communication error.  Target disconnected.");
    }
    return c;
}

// Sends bare bytes with no frame and waits for no answer, as the acknowledgements "+" and "-"
// need. Without a connection it does nothing, and a failed write is not reported.
void write_bytes(std::string_view bytes)
{
    if (remote_state.desc)
        serial_write(*remote_state.desc, bytes);
}

// Sums the bytes modulo 256. They are taken as unsigned, so that a byte above 0x7f adds to the sum
// where char is signed. For "OK" it is 0x4f + 0x4b = 0x9a, and the frame is "$OK#9a".
unsigned checksum(std::string_view body)
{
    unsigned sum = 0;
    for (const char c : body)
        sum += static_cast<unsigned char>(c);
    return sum & 0xff;
}

// After an unexpected "$": drops the rest of that frame.
void skip_frame()
{
    for (;;) {
        const int c = read_char(remote_timeout);
        if (c == serial_timeout)
            return;
        // Two checksum characters follow the "#". The second is waited for only if the first came,
        // so a dead line costs one timeout and not two.
        if (c == '#') {
            if (read_char(remote_timeout) != serial_timeout)
                read_char(remote_timeout);
            return;
        }
        // The character after "*" is a repeat count and may have any value, so it is read here and
        // cannot be taken for the "#" that ends the frame.
        if (c == '*' && read_char(remote_timeout) == serial_timeout)
            return;
    }
}

// Reads the rest of a frame whose start character has been read. False for a bad frame.
bool read_frame(std::string& body)
{
    body.clear();
    // Summed over the characters as they arrive, before runs are expanded: "*" and its count are
    // added, the copies they stand for are not.
    unsigned sum = 0;
    for (;;) {
        const int c = read_char(remote_timeout);
        if (c == serial_timeout) {
            if (tracing())
                log_printf("Timeout in mid-packet, retrying\n");
            return false;
        }
        if (c == '$') {
            if (tracing())
                log_printf("Saw new packet start in middle of old one\n");
            return false;
        }
        if (c == '#') {
            const int first = read_char(remote_timeout);
            // If the first read failed, its code is passed on as the second one, so the tests
            // below see the failure without another wait.
            const int second = first >= 0 ? read_char(remote_timeout) : first;
            if (first == serial_timeout || second == serial_timeout) {
                if (tracing())
                    log_printf("Timeout in checksum, retrying\n");
                return false;
            }
            if (first < 0 || second < 0) {
                if (tracing())
                    log_printf("Communication error in checksum\n");
                return false;
            }
            // Without acknowledgements the two checksum characters are still taken off the line,
            // but not compared.
            if (remote_state.no_ack)
                return true;
            // A checksum that is no number matches nothing.
            const unsigned received = is_hex_digit(static_cast<char>(first)) && is_hex_digit(static_cast<char>(second))
                                          ? unsigned(hex_digit_value(static_cast<char>(first)) * 16 +
                                                     hex_digit_value(static_cast<char>(second)))
                                          : 0x100;
            // At most 0xff, so the 0x100 given to an unreadable checksum cannot equal it.
            const unsigned computed = sum & 0xff;
            if (received == computed)
                return true;
            if (tracing())
                log_printf("Bad checksum, sentsum=0x%x, csum=0x%x, buf=%s\n", received, computed,
                           escape_for_log(body));
            return false;
        }
        if (c == '*') {
            const int count = read_char(remote_timeout);
            if (count == serial_timeout) {
                if (tracing())
                    log_printf("Timeout in mid-packet, retrying\n");
                return false;
            }
            sum += '*' + static_cast<unsigned>(count);
            // The count is a printable character with 29 added. In "0* " the space is 32, which
            // gives 3 more copies of the "0" before it, so the body becomes "0000". A run needs a
            // character to repeat, hence the test for an empty body.
            const int repeat = count - 29;
            if (repeat < 1 || repeat > 255 || body.empty()) {
                unfiltered_printf("Invalid run length encoding: %s\n", escape_for_log(body));
                return false;
            }
            // Tested before the append, so a short frame full of runs cannot grow the body past
            // the limit that also holds for plain characters.
            if (body.size() + repeat > max_incoming_packet)
                return false;
            body.append(static_cast<std::size_t>(repeat), body.back());
            continue;
        }
        if (body.size() >= max_incoming_packet) {
            if (tracing())
                log_printf("Remote packet too long: %s\n", escape_for_log(body.substr(0, 64)));
            return false;
        }
        body += static_cast<char>(c);
        sum += static_cast<unsigned>(c);
    }
}

// The stub asks where an instruction that it moves lands.
void answer_relocation_request(std::string_view request)
{
    ulongest from = 0, to = 0;
    // The request reads "qRelocInsn:FROM;TO" with hexadecimal addresses, and the prefix is 11
    // characters long. A request without the ";" throws before the try block, so no reply goes out
    // for it.
    std::string_view rest = unpack_hex_number(request.substr(11), from);
    if (!rest.starts_with(';'))
        throw_formatted_error("invalid qRelocInsn packet: %s", request);
    unpack_hex_number(rest.substr(1), to);
    auto destination = static_cast<core_addr>(to);
    // An error_exception in here is turned into the reply "E01", so that the stub gets an answer
    // and the exchange can go on. Memory errors are answered in the same way but without a warning
    // to the user.
    try {
        if (!kivarch_relocate_instruction_p(target_kivarch))
            throw_formatted_error("This architecture does not relocate instructions.");
        kivarch_relocate_instruction(target_kivarch, destination, static_cast<core_addr>(from));
        // The reply tells how far the destination has moved past the requested address. If it went
        // from 0x1000 to 0x1005, "qRelocInsn:5" is sent.
        putpkt(string_printf("qRelocInsn:%x", destination - static_cast<core_addr>(to)));
    } catch (const error_exception& failure) {
        if (failure.code != error_code::memory)
            unfiltered_fprintf(*std_err_stream, "warning: relocating instruction: %s\n", failure.message);
        putpkt("E01");
    }
}

} // namespace

void require_remote_connection()
{
    if (!remote_state.desc)
        throw_formatted_error("command can only be used with remote target");
}

// Sends one frame and waits for its acknowledgement. True means that a "+" came. False means that
// the tries ran out or that acknowledgements are off, so it does not prove that the packet was
// lost.
bool putpkt(std::string_view body)
{
    remote_connection_state& rs = remote_state;
    // In all-stop mode the next packet from an asynchronous target is to be the stop reply, so
    // nothing else may be sent before it has come.
    if (!non_stop && target_can_async_p() && rs.awaiting_stop_reply)
        throw_formatted_error("Cannot execute this command while the target is running.");
    if (!rs.desc)
        throw_formatted_error("Remote connection closed");
    rs.stop_reply_in_buffer = false;

    const std::string frame = string_printf("$%s#%02x", body, checksum(body));
    std::string notification;
    // Counts refusals and timeouts over all resends. The fourth one gives up, so without
    // notifications the frame goes out at most four times. A notification that is read well shows
    // a live stub and starts the count again.
    for (int failures = 0;;) {
        if (tracing()) {
            log_printf("Sending packet: %s...", escape_for_log(frame));
            std_log_stream->flush();
        }
        if (serial_write(*rs.desc, frame) != 0)
            raise_error_with_errno("putpkt: write failed");
        if (rs.no_ack)
            return false;

        bool in_junk = false;
        // Stays in this loop, without sending again, until an acknowledgement, a refusal or a
        // timeout comes. Other input is consumed on the way.
        for (bool resend = false; !resend;) {
            const int c = read_char(remote_timeout);
            if (in_junk && (c == '+' || c == '-' || c == serial_timeout || c == '$' || c == '%')) {
                log_printf("\n");
                in_junk = false;
            }
            switch (c) {
            case '+':
                if (tracing())
                    log_printf("Ack\n");
                return true;
            case '-':
                if (tracing())
                    log_printf("Nak\n");
                [[fallthrough]];
            case serial_timeout:
                if (++failures >= 4)
                    return false;
                resend = true;
                break;
            case '$':
                if (tracing())
                    log_printf("Packet instead of Ack, ignoring it\n");
                // A packet that comes in place of the acknowledgement is dropped, but still
                // acknowledged, so that the stub does not send it again.
                skip_frame();
                write_bytes("+");
                break;
            case '%':
                if (read_frame(notification)) {
                    if (tracing())
                        log_printf("  Notification received: %s\n", escape_for_log(notification));
                    dispatch_notification(notification);
                    failures = 0;
                } else if (tracing()) {
                    log_printf("%%%s\n", escape_for_log(notification));
                }
                break;
            default:
                if (tracing()) {
                    if (!in_junk)
                        log_printf("putpkt: Junk: ");
                    in_junk = true;
                    log_printf("%c", static_cast<char>(c & 0x7f));
                }
            }
        }
    }
}

// Reads the next packet into the buffer and returns its length, or -1 if none came. Notifications
// met on the way are dispatched and not returned.
int receive_packet_into(std::string& buffer, bool wait_forever, bool expecting_notification)
{
    remote_connection_state& rs = remote_state;
    rs.stop_reply_in_buffer = false;
    // Left in place when the read fails, so a caller that looks at the buffer and not at the
    // result does not find an old reply or the empty one that means "not supported".
    buffer = "timeout";
    // Waiting forever comes first: it takes the watchdog's time if one is set, otherwise no limit.
    // A caller that expects a notification just polls, with a timeout of 0.
    const int timeout = wait_forever ? (watchdog > 0 ? watchdog : -1) : expecting_notification ? 0 : remote_timeout;

    std::string frame;
    // Each notification brings fresh tries, but only so many: a stub that sends nothing else ends like a silent one.
    int notifications = 0;
    for (int tries = 0;;) {
        bool good = false;
        bool is_notification = false;
        for (; tries < 3 && !good; tries++) {
            int c;
            for (;;) {
                if (wait_forever && rs.wait_interrupt && quit_flag) {
                    // Cleared before the hook runs, so that one Ctrl-C calls it once. The second
                    // test below sends a read that Ctrl-C broke off back here, where it would
                    // otherwise count as an expired watchdog.
                    quit_flag = 0;
                    rs.wait_interrupt();
                }
                c = read_char(timeout);
                if (c == serial_timeout && wait_forever && rs.wait_interrupt && quit_flag)
                    continue;
                if (c == serial_timeout || c == '$' || c == '%')
                    break;
            }

            if (c == serial_timeout) {
                if (expecting_notification)
                    return -1;
                if (wait_forever) {
                    // read_char also reports a timeout for a read that Ctrl-C interrupted. Without
                    // a hook that case arrives here and must end as a quit before the watchdog is
                    // blamed.
                    check_quit();
                    pop_target();
                    throw_formatted_error("Watchdog timeout has expired.  Target detached.");
                }
                if (tracing())
                    log_printf("Timed out.\n");
            } else {
                is_notification = c == '%';
                good = read_frame(frame);
            }
            if (!good)
                write_bytes("-");
        }
        if (!good) {
            unfiltered_printf("Ignoring packet error, continuing...\n");
            // After three bad tries the packet is acknowledged anyway, which stops the stub from
            // sending it again.
            if (!rs.no_ack)
                write_bytes("+");
            return -1;
        }
        if (!is_notification) {
            if (tracing())
                log_printf("Packet received: %s\n", escape_for_log(frame));
            if (!rs.no_ack)
                write_bytes("+");
            buffer = std::move(frame);
            return static_cast<int>(buffer.size());
        }
        if (tracing())
            log_printf("  Notification received: %s\n", escape_for_log(frame));
        // Notifications get no "+": the protocol does not acknowledge them.
        dispatch_notification(frame);
        if (expecting_notification)
            return -1;
        // A good frame uses up a try as well. After the 64th notification the tries are no longer
        // set back, so if the 65th, 66th and 67th follow without errors, they use up the three
        // tries and the function returns -1.
        if (++notifications <= 64)
            tries = 0;
    }
}

int receive_packet(bool wait_forever, bool expecting_notification)
{
    return receive_packet_into(remote_state.buf, wait_forever, expecting_notification);
}

const std::string& read_trace_reply(std::string& buffer)
{
    for (;;) {
        // A stub may send output without end, so each round gives the user a chance to quit.
        check_quit();
        receive_packet_into(buffer, false, false);
        const std::string_view reply = buffer;
        if (reply.starts_with('E')) {
            const std::string_view rest = reply.substr(1);
            // "E1" carries the number of the bad field in hexadecimal: "E13" names field 3, while
            // "E10" names none and gets the general message.
            if (rest.starts_with("1")) {
                if (rest.substr(1) == "0" || (rest.substr(1).starts_with('0') && rest.size() == 2))
                    throw_formatted_error("remote: error in outgoing packet.");
                ulongest field = 0;
                unpack_hex_number(rest.substr(1), field);
                throw_formatted_error("remote: error in outgoing packet at field #%ld.", static_cast<long>(field));
            }
            if (rest.starts_with("2"))
                throw_formatted_error("trace API error 0x%s.", rest.substr(1));
            throw_formatted_error("Target returns error code '%s'.", rest);
        }
        if (reply.starts_with("qRelocInsn:")) {
            answer_relocation_request(reply);
            continue;
        }
        // Console output is "O" followed by hex digits. "OK" starts with the same letter and is a
        // real reply, so it is left out.
        if (reply.starts_with('O') && reply != "OK") {
            print_target_output(reply.substr(1));
            continue;
        }
        return buffer;
    }
}

void print_target_output(std::string_view hex)
{
    // Two digits make one character, so "4869" prints "Hi". Decoding stops at the first pair that
    // is not hexadecimal, and a single digit left at the end is dropped.
    std::string text;
    for (; hex.size() >= 2 && is_hex_digit(hex[0]) && is_hex_digit(hex[1]); hex.remove_prefix(2))
        text += static_cast<char>(hex_digit_value(hex[0]) * 16 + hex_digit_value(hex[1]));
    target_out_stream->write(text);
    target_out_stream->flush();
}

// The interrupt goes out raw, with no frame, checksum or acknowledgement, because the stub has to
// notice it while the program runs. Without a connection there is nothing to do.
void send_interrupt()
{
    remote_connection_state& rs = remote_state;
    if (!rs.desc)
        return;
    const std::string_view mode = interrupt_sequence_mode;
    if (mode == "Ctrl-C")
        serial_write(*rs.desc, "\x03");
    else if (mode == "BREAK")
        serial_break(*rs.desc);
    else if (mode == "BREAK-g") {
        serial_break(*rs.desc);
        serial_write(*rs.desc, "g");
    } else
        KIV_INTERNAL_ERROR("Invalid value for interrupt_sequence_mode: %s.", mode);
}

} // namespace kiv

/*
 * Turns stop-reply text into records and holds those records until run control takes them. A
 * notification is parsed into a single pending slot, and the event loop later acknowledges it and
 * collects the stops that follow into a queue. Stops leave that queue by thread filter, in order
 * of arrival. Arrivals wake the loop through two tokens, which have to be created first; before
 * that, stops are stored but nothing is marked.
 */
#include "remote/stop_reply.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "common/errors.h"
#include "common/options.h"
#include "remote/protocol.h"
#include "run/run_control.h"
#include "run/thread.h"
#include "target/target.h"
#include "ui/event_loop.h"
#include "ui/output.h"
#include "utility/ascii.h"

#include <deque>

namespace kiv {
namespace {

// Filled means that a notification has arrived and vStopped has not been sent for it yet. There is
// room for one, so later ones are ignored until it is drained or discarded.
std::optional<stop_reply> pending_notification;
std::deque<stop_reply> queued;

// The work that arriving stops ask of the event loop: acknowledging a notification, which may come in the middle
// of any exchange, and handing a queued stop to run control.
struct stop_reply_tokens {
    async_handler* pending_notification = nullptr;
    async_handler* inferior_event = nullptr;
};
stop_reply_tokens tokens;

void mark(async_handler* token)
{
    if (token)
        mark_async_event_handler(token);
}

kiv_signal signal_of(ulongest number)
{
    // A number past the known signals becomes the unknown signal and is not cast to a value
    // outside the enumeration.
    return number < KIV_SIGNAL_LAST ? static_cast<kiv_signal>(number) : KIV_SIGNAL_UNKNOWN;
}

// "awatch" and "core" would read as register numbers.
bool is_keyword_field(std::string_view field)
{
    // Looks at the first character, so the field must not be empty; the loop in parse_t_reply sees
    // to that.
    return field.starts_with("awatch") || field.starts_with("core") || !is_hex_digit(field[0]);
}

std::string_view parse_keyword_field(stop_reply& reply, std::string_view field, std::string_view whole)
{
    const auto colon = field.find(':');
    if (colon == std::string_view::npos)
        throw_formatted_error("Malformed packet(a) (missing colon): %s\nPacket: '%s'\n", field, whole);
    const std::string_view name = field.substr(0, colon);
    std::string_view value = field.substr(colon + 1);
    // The sent name may be shortened to a beginning of the keyword, so the order of the tests
    // below decides what a short name means: "r" is taken as rwatch before replaylog is tried.
    auto is = [&](std::string_view keyword) { return keyword.starts_with(name); };
    // Without a semicolon the field itself comes back, so that parse_t_reply finds no separator at
    // its front and reports the reply as badly formatted.
    auto skip_to_semicolon = [&](std::string_view from) {
        const auto end = from.find(';');
        return end == std::string_view::npos ? field : from.substr(end);
    };
    ulongest number = 0;
    if (is("thread"))
        reply.thread = parse_thread_id(value, &value);
    else if (is("watch") || is("rwatch") || is("awatch")) {
        reply.stopped_by_watchpoint = true;
        value = unpack_hex_number(value, number);
        reply.watch_address = static_cast<core_addr>(number);
    } else if (is("library")) {
        reply.libraries_changed = true;
        const auto end = value.find(';');
        value = end == std::string_view::npos ? std::string_view() : value.substr(end);
    } else if (is("replaylog")) {
        reply.replay_event = true;
        value = skip_to_semicolon(value);
    } else if (is("core")) {
        value = unpack_hex_number(value, number);
        reply.core = static_cast<int>(number);
    } else
        value = skip_to_semicolon(value);
    return value;
}

std::string_view parse_register_field(stop_reply& reply, std::string_view field, std::string_view whole)
{
    ulongest number = 0;
    std::string_view value = unpack_hex_number(field, number);
    if (!value.starts_with(':'))
        throw_formatted_error("Malformed packet(b) (missing colon): %s\nPacket: '%s'\n", field, whole);
    value.remove_prefix(1);
    // Narrowing to 32 bits first brings back the sign: ffffffff on the wire becomes -1, not
    // 4294967295.
    const auto remote_number = static_cast<std::int64_t>(static_cast<std::int32_t>(number));
    const remote_register_slot* slot = packet_reg_from_remote_number(remote_register_layout(), remote_number);
    if (!slot)
        throw_formatted_error("Remote sent bad register number 0x%llx: %s\nPacket: '%s'\n",
                              static_cast<unsigned long long>(number), value, whole);
    const auto size = static_cast<std::size_t>(register_size(target_kivarch, slot->regnum));
    std::vector<byte> bytes = hex_to_bytes(value, size);
    // Drops two digits for each byte that was decoded. If two bytes came for a four-byte register,
    // four characters go here, and the resize below adds two zero bytes after the warning.
    value.remove_prefix(std::min(value.size(), bytes.size() * 2));
    if (bytes.size() < size) {
        report_warning("Remote reply is too short: %s", whole);
        bytes.resize(size);
    }
    reply.registers.push_back({slot->regnum, std::move(bytes)});
    return value;
}

void parse_t_reply(stop_reply& reply, std::string_view whole)
{
    // Skips the T and the two signal digits; the caller has checked that they are there.
    std::string_view rest = whole.substr(3);
    while (!rest.empty()) {
        rest = is_keyword_field(rest) ? parse_keyword_field(reply, rest, whole) : parse_register_field(reply, rest, whole);
        // Each field ends with a semicolon, the last one too: "T05thread:1;" is accepted, while
        // the same text without the final semicolon throws.
        if (!rest.starts_with(';'))
            throw_formatted_error("Remote register badly formatted: %s\nhere: %s", whole, rest);
        rest.remove_prefix(1);
    }
    // A library change outranks a replay event, and both outrank the signal, whose digits are then
    // not used. With neither, "T05" gives signal 0 * 16 + 5 = 5.
    if (reply.libraries_changed)
        reply.status.kind = TARGET_WAITKIND_LOADED;
    else if (reply.replay_event)
        reply.status.kind = TARGET_WAITKIND_NO_HISTORY;
    else
        reply.status = {.kind = TARGET_WAITKIND_STOPPED, .signal = signal_of(hex_digit_value(whole[1]) * 16 +
                                                                              hex_digit_value(whole[2]))};
}

// "W01;process:2a" means exit code 1 in process 42, as both numbers are hexadecimal. For X the
// number is a signal instead.
void parse_exit_reply(stop_reply& reply, std::string_view whole)
{
    ulongest value = 0;
    std::string_view rest = unpack_hex_number(whole.substr(1), value);
    if (whole[0] == 'W')
        reply.status = {.kind = TARGET_WAITKIND_EXITED, .exit_code = static_cast<int>(value)};
    else
        reply.status = {.kind = TARGET_WAITKIND_SIGNALLED, .signal = signal_of(value)};
    // The current inferior stands in when the reply names no process, also when only a bare
    // semicolon follows the number.
    int pid = inferior_ptid.pid;
    if (!rest.empty()) {
        if (!rest.starts_with(';'))
            throw_formatted_error("unknown stop reply packet: %s", whole);
        rest.remove_prefix(1);
        if (!rest.empty()) {
            ulongest process = 0;
            // The number has to use up the rest of the text; anything behind it makes the packet
            // unknown.
            if (!rest.starts_with("process:") || !unpack_hex_number(rest.substr(8), process).empty())
                throw_formatted_error("unknown stop reply packet: %s", whole);
            pid = static_cast<int>(process);
        }
    }
    reply.thread = ptid_from_pid(pid);
}

} // namespace

stop_reply parse_stop_reply_text(std::string_view whole)
{
    stop_reply reply;
    // An empty text gives an ignored status with no thread, and returns before the non-stop check
    // below could reject it.
    if (whole.empty())
        return reply;
    switch (whole[0]) {
    case 'T':
        if (whole.size() < 3)
            throw_formatted_error("Remote register badly formatted: %s\nhere: %s", whole, whole);
        parse_t_reply(reply, whole);
        break;
    case 'S':
        if (whole.size() < 3)
            throw_formatted_error("unknown stop reply packet: %s", whole);
        reply.status = {.kind = TARGET_WAITKIND_STOPPED,
                        .signal = signal_of(hex_digit_value(whole[1]) * 16 + hex_digit_value(whole[2]))};
        break;
    case 'W':
    case 'X': parse_exit_reply(reply, whole); break;
    }
    // An S reply carries no thread and so is refused in non-stop mode, as is text with an
    // unrecognised first letter. In all-stop mode such text comes back with the ignored status.
    if (non_stop && reply.thread == null_ptid)
        throw_formatted_error("No process or thread specified in stop reply: %s", whole);
    return reply;
}

void dispatch_notification(std::string_view body)
{
    if (!body.starts_with("Stop:"))
        return;
    if (pending_notification) {
        if (remote_debug)
            log_printf("ignoring resent notification\n");
        return;
    }
    // Only parsed and stored here; sending vStopped is left to the event loop, since another
    // exchange may be under way. If the parse throws, the slot stays empty.
    pending_notification = parse_stop_reply_text(body.substr(5));
    mark(tokens.pending_notification);
    if (remote_debug)
        log_printf("stop notification captured\n");
}

void create_stop_reply_tokens()
{
    if (tokens.pending_notification)
        return;
    tokens.pending_notification = create_async_event_handler(drain_stop_notifications);
    // A target that waits synchronously takes the queue itself at its next wait.
    tokens.inferior_event = create_async_event_handler([] {
        if (target_can_async_p())
            inferior_event_handler(inferior_event::ready);
    });
}

bool have_pending_notification()
{
    return pending_notification.has_value();
}

void drain_stop_notifications()
{
    if (!pending_notification)
        return;
    putpkt("vStopped");
    queue_stop_reply(std::move(*pending_notification));
    // Moving from an optional leaves it engaged, so without this reset have_pending_notification
    // would go on answering true and new notifications would be ignored.
    pending_notification.reset();
    // Each answer brings another stop until the stub says that there are no more; a stub that never does is cut off
    // by the receive's own limits.
    for (int rounds = 0; rounds < 100000; rounds++) {
        if (receive_packet() < 0 || remote_state.buf == "OK")
            return;
        // Parsing precedes the next vStopped, so a malformed answer throws before another stop is
        // requested. An ignored status is still acknowledged but not queued.
        stop_reply reply = parse_stop_reply_text(remote_state.buf);
        putpkt("vStopped");
        if (reply.status.kind != TARGET_WAITKIND_IGNORE)
            queue_stop_reply(std::move(reply));
    }
}

void queue_stop_reply(stop_reply reply)
{
    queued.push_back(std::move(reply));
    mark(tokens.inferior_event);
}

// What is left is announced again, so that each queued stop gets its own turn of the loop.
std::optional<stop_reply> take_queued_stop_reply(ptid filter)
{
    for (auto it = queued.begin(); it != queued.end(); ++it)
        if (ptid_match(it->thread, filter)) {
            // The reply is moved out before the erase, which destroys the element and invalidates
            // the iterator.
            stop_reply reply = std::move(*it);
            queued.erase(it);
            if (!queued.empty())
                mark(tokens.inferior_event);
            return reply;
        }
    return std::nullopt;
}

bool stop_reply_queued_for(ptid thread)
{
    // Wants exactly this thread, not a filter, and counts ordinary stops only: a queued exit or
    // library change does not make the answer true.
    return std::ranges::any_of(queued, [&](const stop_reply& reply) {
        return reply.thread == thread && reply.status.kind == TARGET_WAITKIND_STOPPED;
    });
}

void discard_stop_replies(int pid)
{
    // Emptying the slot also lets dispatch_notification accept the next notification.
    if (pending_notification && (pid == -1 || pending_notification->thread.pid == pid))
        pending_notification.reset();
    std::erase_if(queued, [&](const stop_reply& reply) { return pid == -1 || reply.thread.pid == pid; });
}

} // namespace kiv

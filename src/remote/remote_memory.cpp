// Memory and the target's named objects over the protocol; pass-through commands; symbol lookups for the stub.
#include "remote/remote_internal.h"

#include "arch/kivarch.h"
#include "cli/command.h"
#include "common/errors.h"
#include "common/number_format.h"
#include "common/options.h"
#include "common/scope_guard.h"
#include "ruk/file.h"
#include "ruk/section.h"
#include "run/program_space.h"
#include "run/thread.h"
#include "symtab/minimal_symbol.h"
#include "target/memory_regions.h"
#include "target/target.h"
#include "target/transfer.h"
#include "trace/tracepoint.h"
#include "ui/escapes.h"
#include "ui/output.h"
#include "ui/ui_file.h"
#include "utility/ascii.h"
#include "utility/text.h"

#include <array>
#include <cctype>
#include <cerrno>

namespace kiv {
namespace {

// Exactly three characters are required: "E01" is an error, while "E012" is not. Memory data comes
// in pairs of digits, so a reply of odd length cannot be mistaken for whole bytes.
bool is_two_digit_error(std::string_view reply)
{
    return reply.size() == 3 && reply[0] == 'E' && is_hex_digit(reply[1]) && is_hex_digit(reply[2]);
}

// The room a number takes in a packet, without leading zeros: 0x1000 takes 4.
int hex_digit_count(ulongest value)
{
    return static_cast<int>(hex_number(value).size());
}

// The bytes read, or 0 with errno set.
int read_memory_packet(core_addr address, std::span<byte> buffer)
{
    if (buffer.empty())
        return 0;
    // Each byte comes back as two hex digits, so a limit of 400 characters allows 200 bytes per
    // request. The caller gets a short count for a larger buffer and has to ask again for the
    // rest.
    const int limit = std::min(effective_memory_packet_size(memory_read_packet_limit), get_remote_packet_size());
    const std::size_t count = std::min(buffer.size(), static_cast<std::size_t>(limit / 2));
    if (remote_exchange(string_printf("m%x,%x", mask_remote_address(address), static_cast<unsigned>(count))) < 0 ||
        is_two_digit_error(remote_state.buf)) {
        errno = EIO;
        return 0;
    }
    std::string_view reply = remote_state.buf;
    std::size_t pairs = 0;
    // Only the leading whole pairs count: "12345" yields two bytes, and a character that is no hex
    // digit ends the data. A stub may thus return the readable front of a range.
    while (pairs < count && reply.size() >= 2 * (pairs + 1) && is_hex_digit(reply[2 * pairs]) &&
           is_hex_digit(reply[2 * pairs + 1]))
        pairs++;
    const std::vector<byte> bytes = hex_to_bytes(reply.substr(0, 2 * pairs), count);
    std::copy(bytes.begin(), bytes.end(), buffer.begin());
    // Sets a failed read apart from an empty request, since both return 0; remote_xfer_partial
    // relies on errno for this.
    if (bytes.empty())
        errno = EIO;
    return static_cast<int>(bytes.size());
}

// The bytes placed in the packet, or 0 with errno set. `length_field` adds ",count" to the header.
int build_memory_write(std::string_view header, core_addr address, std::span<const byte> data, bool binary,
                       bool length_field)
{
    if (data.empty())
        return 0;
    const core_addr masked = mask_remote_address(address);
    // The characters left for data. With a limit of 400, the header "M" and the address 1000, this
    // is 400 - 6 - 1 - 4 = 389. Without a length field there is one more, as no comma is written.
    int payload = effective_memory_packet_size(memory_write_packet_limit) - 6 + (length_field ? 0 : 1) -
                  static_cast<int>(header.size()) - hex_digit_count(masked);
    const int length = static_cast<int>(data.size());
    int n;
    if (binary) {
        n = std::min(length, payload);
        if (length_field) {
            payload -= hex_digit_count(static_cast<ulongest>(n));
            n = std::min(n, payload);
        }
    } else {
        // The count's own digits take room too, but depend on the count, so it is worked out
        // twice. For 1000 bytes and a payload of 389, the first try is 194, which is "c2" in hex;
        // two digits leave 387, so 193 bytes go out.
        n = std::min(length, payload / 2);
        if (length_field) {
            payload -= hex_digit_count(static_cast<ulongest>(n));
            n = std::min(n, payload / 2);
        }
    }
    // `data` is not empty here, so this happens only when the packet limit leaves no room beside
    // the header.
    if (n < 1)
        KIV_INTERNAL_ERROR("minimum packet size too small to write data");
    // A write that has to be split ends on a 16-byte boundary, so that the next one starts
    // aligned. With address 0x1004 and n 193, the end 0x10c5 drops to 0x10c0, and 188 bytes are
    // sent. The test for more than 32 keeps the cut from eating up a small packet.
    if (n < length && n > 32)
        n = static_cast<int>(((masked + static_cast<core_addr>(n)) & ~core_addr(15)) - masked);

    std::string body(header);
    body += hex_number(masked);
    // The place of the count is remembered because escaping may leave room for fewer bytes than
    // are announced here.
    std::size_t length_position = 0, length_digits = 0;
    if (length_field) {
        body += ',';
        length_position = body.size();
        body += hex_number(static_cast<ulongest>(n));
        length_digits = body.size() - length_position;
    }
    body += ':';

    int placed = n;
    if (binary) {
        std::size_t consumed = 0;
        // An escaped byte takes two characters, so fewer than n bytes may fit; `consumed` tells
        // how many source bytes went in.
        std::string escaped = escape_binary(data.first(static_cast<std::size_t>(n)),
                                            static_cast<std::size_t>(std::max(payload, 0)), consumed);
        // Escaping may have moved the end off its boundary, so it is aligned again. The shorter
        // run is escaped afresh, because cutting the escaped text could split a pair, and the
        // second call also brings `consumed` up to date.
        if (consumed < static_cast<std::size_t>(n) && consumed > 32) {
            const auto aligned = static_cast<std::size_t>(((masked + consumed) & ~core_addr(15)) - masked);
            if (aligned != consumed && aligned > 0)
                escaped = escape_binary(data.first(aligned), static_cast<std::size_t>(payload), consumed);
        }
        placed = static_cast<int>(consumed);
        if (placed == 0) {
            errno = EIO;
            return 0;
        }
        // The count is overwritten in place with the same number of digits, so the packet does not
        // change its length: if "c1" was announced and only 12 bytes fitted, it becomes "0c".
        if (length_field && placed < n)
            body.replace(length_position, length_digits,
                         string_printf("%0*x", static_cast<int>(length_digits), static_cast<unsigned>(placed)));
        body += escaped;
    } else
        body += bytes_to_hex(data.first(static_cast<std::size_t>(n)));

    // Silence, an error and a stub that does not know the request all leave the memory as it was.
    if (remote_exchange(body) < 0 || remote_state.buf.empty() || remote_state.buf.starts_with('E')) {
        errno = EIO;
        return 0;
    }
    return placed;
}

int write_memory_packet(core_addr address, std::span<const byte> data)
{
    // While support is unknown, an "X" write of zero bytes finds it out without changing memory.
    // An empty reply disables the row, and any other but "timeout" enables it. As long as it stays
    // unknown, data goes out in hex as "M", and the next write probes again.
    packet_support_row& row = packet_row(PACKET_X);
    if (row.support == packet_support::unknown) {
        if (remote_exchange(string_printf("X%x,0:", address)) >= 0 && remote_state.buf.empty()) {
            row.support = packet_support::disabled;
            if (remote_debug)
                log_printf("binary downloading NOT supported by target\n");
        } else if (!remote_state.buf.empty() && remote_state.buf != "timeout") {
            row.support = packet_support::enabled;
            if (remote_debug)
                log_printf("binary downloading supported by target\n");
        }
    }
    // The letter and the binary flag must agree, since the stub decodes the data by the letter.
    return build_memory_write(row.support == packet_support::enabled ? "X" : "M", address, data,
                              row.support == packet_support::enabled, true);
}

// 16 MiB, held against the offset at which a read starts, so an object can pass it by at most the
// data of one reply.
constexpr ulongest max_qxfer_object = 16 << 20;

// Remembers where the last fully read object ended. Readers go on until they get 0, and this
// answers that final read without another exchange. There is a single entry, which the next
// request that is sent replaces or clears.
struct qxfer_cache {
    std::string object, annex;
    ulongest offset = 0;
    bool valid = false;
} finished_object;

longest qxfer_read_object(std::string_view object, std::string_view annex, std::span<byte> buffer, ulongest offset,
                          packet_row_index row)
{
    if (packet_disabled(row))
        return -1;
    if (finished_object.valid && finished_object.object == object && finished_object.annex == annex &&
        finished_object.offset == offset)
        return 0;
    // The objects are documents and small records; a stub that never ends one is refused before it fills memory.
    if (offset >= max_qxfer_object)
        throw_formatted_error("Remote object \"%s\" is larger than %d bytes.", object, int(max_qxfer_object));
    // Cleared before the request, so that a read that fails or starts over leaves no old end mark
    // behind.
    finished_object.valid = false;
    const auto n = std::min(static_cast<std::size_t>(get_remote_packet_size() - 5), buffer.size());
    const std::string body = string_printf("qXfer:%s:read:%s:%llx,%llx", object, annex,
                                           static_cast<unsigned long long>(offset), static_cast<unsigned long long>(n));
    check_packet_fits(body);
    if (remote_exchange(body) < 0 || packet_ok(remote_state.buf, row) != packet_result::ok)
        return -1;
    const std::string_view reply = remote_state.buf;
    // "m" brings data with more to follow, and "l" brings the last of it.
    if (!reply.starts_with('l') && !reply.starts_with('m'))
        throw_formatted_error("Unknown remote qXfer reply: %s", reply);
    // Returned as 0, such a reply would look like the end of the object, although the stub says
    // that more follows.
    if (reply.starts_with('m') && reply.size() == 1)
        throw_formatted_error("Remote qXfer reply contained no data.");
    const std::vector<byte> data = unescape_binary(reply.substr(1), n);
    std::copy(data.begin(), data.end(), buffer.begin());
    // An "l" reply with 100 bytes at offset 300 records the end at 400, and a read at 400 then
    // returns 0 at once. An empty object is not recorded, since its end is offset 0, where a new
    // read has to ask the stub.
    if (reply.starts_with('l') && offset + data.size() > 0)
        finished_object = {std::string(object), std::string(annex), offset + data.size(), true};
    return static_cast<longest>(data.size());
}

// The bytes the stub took, or -1. A stub that claims more than it was sent is believed only for what it was sent.
longest qxfer_write_object(std::string_view object, std::string_view annex, std::span<const byte> data,
                           ulongest offset, packet_row_index row)
{
    if (packet_disabled(row))
        return -1;
    const auto limit = static_cast<std::size_t>(effective_memory_packet_size(memory_write_packet_limit));
    std::string body =
        string_printf("qXfer:%s:write:%s:%llx:", object, annex, static_cast<unsigned long long>(offset));
    if (body.size() + 1 >= limit)
        throw_formatted_error("Packet too long for target.");
    // Only the front of `data` that fits the packet once escaped is sent. The caller has to go on
    // from the count returned.
    std::size_t consumed = 0;
    body += escape_binary(data, limit - body.size() - 1, consumed);
    if (remote_exchange(body) < 0 || packet_ok(remote_state.buf, row) != packet_result::ok)
        return -1;
    ulongest taken = 0;
    unpack_hex_number(remote_state.buf, taken);
    return static_cast<longest>(std::min<ulongest>(taken, consumed));
}

// The one-time request of a read of the old "qR" kind, for the annex given.
longest qr_query(std::string_view annex, std::span<byte> buffer, ulongest offset)
{
    const auto size = static_cast<std::size_t>(get_remote_packet_size());
    // An empty buffer at offset 0 asks how large a buffer is needed, and no packet is sent. Any
    // buffer smaller than that size is refused, so a reply is not handed over in pieces.
    if (offset == 0 && buffer.empty())
        return static_cast<longest>(size);
    if (buffer.size() < size)
        return -1;
    if (!remote_state.desc)
        throw_formatted_error("remote query is only available after target open");
    // The annex comes from the debugger's own callers; what cannot travel in a packet is refused, never cut.
    if (annex.size() > size - 8 || std::ranges::any_of(annex, [](char c) {
            return !std::isprint(static_cast<unsigned char>(c)) || c == '$' || c == '#';
        }))
        throw_formatted_error("Packet too long for target.");
    if (remote_exchange("qR" + std::string(annex)) < 0)
        return -1;
    const std::string& reply = remote_state.buf;
    const std::size_t count = std::min(reply.size(), buffer.size());
    std::copy_n(reply.begin(), count, buffer.begin());
    return static_cast<longest>(count);
}

// The flash requests wait long: erasing a sector takes its time.
class flash_timeout {
public:
    // Sets `remote_timeout` to 1000 for as long as the object lives, and the old value returns on
    // every way out, exceptions included. Users must give the object a name, as a temporary would
    // restore the value at once.
    flash_timeout() : keep_(remote_timeout, 1000) {}

private:
    scoped_restore<int> keep_;
};

// Stops at the first pair that is not two hex digits and drops a single last digit: "4f4b5" gives
// "OK".
std::string hex_decoded_text(std::string_view hex)
{
    std::string text;
    for (; hex.size() >= 2 && is_hex_digit(hex[0]) && is_hex_digit(hex[1]); hex.remove_prefix(2))
        text += static_cast<char>(hex_digit_value(hex[0]) * 16 + hex_digit_value(hex[1]));
    return text;
}

void maintenance_packet_command(std::string_view args, bool)
{
    require_remote_connection();
    if (args.empty())
        throw_formatted_error("remote-packet command requires packet text as argument");
    filtered_puts("sending: ");
    print_escaped_string_filtered(args, '"', *std_out_stream);
    filtered_puts("\n");
    // The text goes out as the user typed it, and the reply is shown without being interpreted, so
    // no packet's support row is consulted or changed.
    putpkt(args);
    receive_packet();
    filtered_puts("received: ");
    print_escaped_string_filtered(remote_state.buf, '"', *std_out_stream);
    filtered_puts("\n");
}

} // namespace

int remote_xfer_memory(core_addr address, std::span<byte> buffer, bool write, target_vector*)
{
    // The memory packets name neither a trace frame nor a thread, so the stub has to be told both
    // before the request goes out.
    select_remote_traceframe();
    select_remote_thread(inferior_ptid, true);
    if (buffer.empty())
        return 0;
    return write ? write_memory_packet(address, buffer) : read_memory_packet(address, buffer);
}

longest remote_xfer_partial(target_vector*, const transfer_request& request)
{
    select_remote_traceframe();
    select_remote_thread(inferior_ptid, true);
    const bool write = request.is_write();
    // Combines a count with errno: a positive count stands, 0 with errno clear stays 0, and 0 with
    // errno set becomes -1. errno must therefore be cleared before the call whose result is passed
    // in, as both users do.
    const auto memory_result = [](int moved) -> longest { return moved > 0 ? moved : moved == 0 && errno == 0 ? 0 : -1; };
    if (request.object == TARGET_OBJECT_MEMORY) {
        // Without execution the answer is 0 rather than -1: nothing was moved, but nothing failed
        // either.
        if (!target_has_execution_current_thread())
            return 0;
        errno = 0;
        return memory_result(write ? write_memory_packet(static_cast<core_addr>(request.offset), request.write_buffer)
                                   : read_memory_packet(static_cast<core_addr>(request.offset), request.read_buffer));
    }
    switch (request.object) {
    case TARGET_OBJECT_SPU:
        return write ? qxfer_write_object("spu", request.annex, request.write_buffer, request.offset,
                                          PACKET_qXfer_spu_write)
                     : qxfer_read_object("spu", request.annex, request.read_buffer, request.offset,
                                         PACKET_qXfer_spu_read);
    case TARGET_OBJECT_SIGINFO:
        return write ? qxfer_write_object("siginfo", request.annex, request.write_buffer, request.offset,
                                          PACKET_qXfer_siginfo_write)
                     : qxfer_read_object("siginfo", request.annex, request.read_buffer, request.offset,
                                         PACKET_qXfer_siginfo_read);
    case TARGET_OBJECT_STATICTRACE:
        return write ? -1
                     : qxfer_read_object("statictrace", request.annex, request.read_buffer, request.offset,
                                         PACKET_qXfer_statictrace_read);
    default: break;
    }
    // Flash is the only object left that can be written. Its request is binary without a byte
    // count, so the length of the packet alone bounds the data.
    if (write) {
        if (request.object != TARGET_OBJECT_FLASH)
            return -1;
        const flash_timeout patience;
        errno = 0;
        return memory_result(build_memory_write("vFlashWrite:", static_cast<core_addr>(request.offset),
                                                request.write_buffer, true, false));
    }
    const std::span<byte> into = request.read_buffer;
    switch (request.object) {
    case TARGET_OBJECT_AUXV: return qxfer_read_object("auxv", "", into, request.offset, PACKET_qXfer_auxv);
    case TARGET_OBJECT_FEATURES:
        return qxfer_read_object("features", request.annex, into, request.offset, PACKET_qXfer_features);
    case TARGET_OBJECT_LIBRARIES:
        return qxfer_read_object("libraries", request.annex, into, request.offset, PACKET_qXfer_libraries);
    case TARGET_OBJECT_LIBRARIES_SVR4:
        return qxfer_read_object("libraries-svr4", request.annex, into, request.offset,
                                 PACKET_qXfer_libraries_svr4);
    case TARGET_OBJECT_MEMORY_MAP:
        // The annex is fixed as empty here, as it is for "auxv", "threads" and "traceframe-info",
        // so one given in the request is ignored.
        return qxfer_read_object("memory-map", "", into, request.offset, PACKET_qXfer_memory_map);
    case TARGET_OBJECT_OSDATA:
        if (!remote_state.desc)
            return -1;
        return qxfer_read_object("osdata", request.annex, into, request.offset, PACKET_qXfer_osdata);
    case TARGET_OBJECT_THREADS:
        return qxfer_read_object("threads", "", into, request.offset, PACKET_qXfer_threads);
    case TARGET_OBJECT_TRACEFRAME_INFO:
        return qxfer_read_object("traceframe-info", "", into, request.offset, PACKET_qXfer_traceframe_info);
    case TARGET_OBJECT_FDPIC:
        return qxfer_read_object("fdpic", request.annex, into, request.offset, PACKET_qXfer_fdpic);
    case TARGET_OBJECT_UIB: return qxfer_read_object("uib", request.annex, into, request.offset, PACKET_qXfer_uib);
    case TARGET_OBJECT_QR: return qr_query(request.annex, into, request.offset);
    default: return -1;
    }
}

// Returns 1 with the address of a match, 0 for no match and -1 for a failure. The stub does the
// search if it can; otherwise simple_search_memory does it from this side.
memory_search_result search_target_memory(target_vector* target, core_addr start, ulongest length,
                                          std::span<const byte> pattern)
{
    // Besides answering early, this keeps `length - pattern.size()` further down from wrapping
    // round.
    if (pattern.size() > length)
        return {0};
    if (pattern.empty())
        return {1, start};
    if (!packet_disabled(PACKET_qSearch_memory)) {
        const auto limit = static_cast<std::size_t>(effective_memory_packet_size(memory_write_packet_limit));
        std::string body =
            string_printf("qSearch:memory:%x;%llx;", start, static_cast<unsigned long long>(length));
        std::size_t consumed = 0;
        if (body.size() + 1 < limit)
            body += escape_binary(pattern, limit - body.size() - 1, consumed);
        // The pattern must travel whole: a search for its front part alone could report false
        // matches.
        if (consumed < pattern.size())
            throw_formatted_error("Pattern is too large to transmit to remote target.");
        if (remote_exchange(body) >= 0 && packet_ok(remote_state.buf, PACKET_qSearch_memory) == packet_result::ok) {
            const std::string_view reply = remote_state.buf;
            if (reply == "0")
                return {0};
            if (reply.starts_with("1,")) {
                // For start 0x1000, length 0x100 and a pattern of 4 bytes, the last address
                // accepted is 0x10fc. The lower bound is tested first, so that the subtraction
                // cannot wrap.
                ulongest found = 0;
                unpack_hex_number(reply.substr(2), found);
                // A match outside the range searched is no match of it: believed, it would restart the search.
                if (found < start || found - start > length - pattern.size())
                    return {-1};
                return {1, static_cast<core_addr>(found)};
            }
            throw_formatted_error("Unknown qSearch:memory reply: %s", reply);
        }
        // If the packet is still enabled, the stub knows the request and the search itself failed.
        // If the exchange has just disabled it, control falls through to the search from this
        // side.
        if (!packet_disabled(PACKET_qSearch_memory))
            return {-1};
    }
    return simple_search_memory(target, start, length, pattern);
}

// A flash request that was never answered did not happen.
void erase_flash_range(target_vector*, ulongest address, longest length)
{
    const flash_timeout patience;
    // The address is padded to the full width of the architecture, with the bits rounded up to
    // whole digits: 32 bits give 8 digits, and 33 give 9.
    const int digits = (kivarch_addr_bit(target_kivarch) + 3) / 4;
    const int received = remote_exchange(string_printf("vFlashErase:%0*llx,%08llx", digits,
                                                       static_cast<unsigned long long>(address),
                                                       static_cast<unsigned long long>(length)));
    // The reply is judged without a support row, so a stub that lacks the request is asked again
    // each time and each time ends in an error.
    const packet_result result = received < 0 ? packet_result::error : check_packet_reply(remote_state.buf);
    if (result == packet_result::error)
        throw_formatted_error("Error erasing flash with vFlashErase packet");
    if (result == packet_result::unknown)
        throw_formatted_error("Remote target does not support flash erase");
}

void finish_flash(target_vector*)
{
    const flash_timeout patience;
    const int received = remote_exchange("vFlashDone");
    const packet_result result = received < 0 ? packet_result::error : check_packet_reply(remote_state.buf);
    if (result == packet_result::error)
        throw_formatted_error("Error finishing flash operation");
    if (result == packet_result::unknown)
        throw_formatted_error("Remote target does not support vFlashDone");
}

std::vector<mem_region> fetch_remote_memory_map(target_vector*)
{
    const std::optional<std::string> document = target_read_stralloc(&current_target, TARGET_OBJECT_MEMORY_MAP);
    if (!document || document->empty())
        return {};
    // A document that does not parse counts as no map at all, so callers see an empty list for
    // both.
    return parse_memory_map(*document).value_or(std::vector<mem_region>{});
}

bool fetch_remote_traceframe_info(traceframe_info& contents)
{
    const std::optional<std::string> document =
        target_read_stralloc(&current_target, TARGET_OBJECT_TRACEFRAME_INFO);
    if (!document || document->empty())
        return false;
    // Parsed into a local first, so `contents` keeps its old value whenever false is returned.
    std::optional<traceframe_info> parsed = parse_traceframe_info_xml(*document);
    if (!parsed)
        return false;
    contents = std::move(*parsed);
    return true;
}

void remote_rcmd(std::string_view command, ui_file& output)
{
    if (!remote_state.desc)
        throw_formatted_error("remote rcmd is only available after target open");
    // Hex doubles the length of the command: 100 characters become 200, after the six of "qRcmd,".
    const std::string body = "qRcmd," + text_to_hex(command);
    if (body.size() + 8 > static_cast<std::size_t>(get_remote_packet_size()))
        throw_formatted_error("\"monitor\" command ``%s'' is too long.", command);
    // Sent once, outside the loop: the rounds below only receive, so a slow stub does not run the
    // command twice.
    putpkt(body);
    // A stub may work for long; silence only makes the debugger ask again, and Ctrl-C ends it.
    for (;;) {
        check_quit();
        if (receive_packet() < 0)
            continue;
        const std::string_view reply = remote_state.buf;
        if (reply.empty())
            throw_formatted_error("Target does not support this command.");
        // "O" followed by hex is output on the way and more replies will come. "OK" starts with
        // the same letter but ends the command, so it has to be excluded here.
        if (reply.starts_with('O') && reply != "OK") {
            print_target_output(reply.substr(1));
            continue;
        }
        if (reply == "OK")
            return;
        if (reply.size() == 3 && reply[0] == 'E' && std::isdigit(static_cast<unsigned char>(reply[1])) &&
            std::isdigit(static_cast<unsigned char>(reply[2])))
            throw_formatted_error("Protocol error with Rcmd");
        // A final reply that is none of the above is itself the last output, in hex without the
        // "O".
        output.write(hex_decoded_text(reply));
        return;
    }
}

namespace {

// The CRC-32 with polynomial 0x04c11db7, taking the top bit first, starting from all ones and
// without a final inversion. The value is compared with the stub's, so each of these choices has
// to match what qCRC computes there.
std::uint32_t crc32_msb_first(std::span<const byte> data)
{
    // Built on the first call and kept. For i = 1 the bit moves up seven times to the top, and the
    // eighth round shifts it out and leaves 0x04c11db7.
    static const auto table = [] {
        std::array<std::uint32_t, 256> entries{};
        for (std::uint32_t i = 0; i < 256; i++) {
            std::uint32_t c = i << 24;
            for (int round = 0; round < 8; round++)
                c = c & 0x80000000 ? (c << 1) ^ 0x04c11db7 : c << 1;
            entries[i] = c;
        }
        return entries;
    }();
    std::uint32_t crc = 0xffffffff;
    for (const byte b : data)
        crc = (crc << 8) ^ table[((crc >> 24) ^ b) & 0xff];
    return crc;
}

} // namespace

// Returns 1 if the checksums agree, 0 if they differ and -1 if the stub reports an error. Only the
// checksum crosses the link, so a large section costs one short exchange.
int remote_verify_memory(target_vector*, std::span<const byte> data, core_addr address)
{
    remote_exchange(string_printf("qCRC:%x,%x", address, static_cast<std::uint32_t>(data.size())));
    const std::uint32_t host = crc32_msb_first(data);
    const std::string_view reply = remote_state.buf;
    if (reply.starts_with('E'))
        return -1;
    if (!reply.starts_with('C'))
        throw_formatted_error("remote target does not support this operation");
    ulongest target = 0;
    unpack_hex_number(reply.substr(1), target);
    return target == host ? 1 : 0;
}

void send_permissions()
{
    remote_exchange(string_printf("QAllow:WriteReg:%x;WriteMem:%x;InsertBreak:%x;InsertTrace:%x;InsertFastTrace:%x;"
                                  "Stop:%x",
                                  int(may_write_registers), int(may_write_memory), int(may_insert_breakpoints),
                                  int(may_insert_tracepoints), int(may_insert_fast_tracepoints), int(may_stop)));
    // A refusal is only a warning, so the caller goes on with its work.
    if (remote_state.buf != "OK")
        report_warning("Remote refused setting permissions with: %s", remote_state.buf);
}

// Offers the stub symbol lookups and then answers its questions one by one. The loop ends at the
// first reply that is not a "qSymbol:" request.
void serve_symbol_lookups()
{
    if (!target_has_execution_current_thread() || packet_disabled(PACKET_qSymbol))
        return;
    select_general_process();
    remote_exchange("qSymbol::");
    packet_ok(remote_state.buf, PACKET_qSymbol);
    // Each answer may bring another question; a stub that never ends its questions is stopped by the count.
    for (int asked = 0; remote_state.buf.starts_with("qSymbol:") && asked < 100000; asked++) {
        // Copied because the next exchange overwrites the buffer. The name is kept in hex as well,
        // since the answer repeats it: "qSymbol:6d61696e" asks for "main", and the answer is
        // "qSymbol:8000:6d61696e" if it lies at 0x8000, or "qSymbol::6d61696e" if it is not found.
        const std::string sent = remote_state.buf.substr(8);
        const std::string name = hex_decoded_text(sent);
        const minimal_symbol* symbol = lookup_minimal_symbol(name);
        const std::string answer =
            symbol ? string_printf("qSymbol:%x:%s",
                                   kivarch_convert_from_func_ptr_addr(target_kivarch, symbol->address,
                                                                      &current_target),
                                   sent)
                   : "qSymbol::" + sent;
        check_packet_fits(answer);
        remote_exchange(answer);
    }
}

namespace {

void compare_sections_command(std::string_view args, bool)
{
    args = skip_spaces(args);
    ruk_file* exec = current_program_space->exec_file;
    if (!exec)
        throw_formatted_error("command cannot be used without an exec file");
    bool matched_name = false;
    int mismatches = 0;
    for (ruk_section* section : exec->sections) {
        // Sections that are not loaded or have no bytes have nothing on the target to compare.
        // Naming one as the argument therefore ends in the "No loaded section" message.
        if (!section->has(ruk_section::LOAD) || section->size == 0)
            continue;
        if (!args.empty() && args != section->name)
            continue;
        matched_name = true;
        const std::optional<std::span<const byte>> contents = ruk_get_full_section_contents(exec, section);
        if (!contents)
            throw_formatted_error("Can't read contents of section %s", section->name);
        const auto start = static_cast<core_addr>(section->lma);
        const std::string from = format_target_address(target_kivarch, start);
        // The end shown is one past the last byte: a start of 0x1000 and a size of 0x200 print
        // 0x1000 -- 0x1200.
        const std::string to = format_target_address(target_kivarch, start + section->size);
        const int result = target_verify_memory(*contents, start);
        // A target error ends the command at once, while a mismatch is only counted, so that the
        // remaining sections are still compared.
        if (result == -1)
            throw_formatted_error("target memory fault, section %s, range %s -- %s", section->name, from, to);
        filtered_printf("Section %s, range %s -- %s: ", section->name, from, to);
        if (result)
            filtered_puts("matched.\n");
        else {
            filtered_puts("MIS-MATCHED!\n");
            mismatches++;
        }
    }
    if (mismatches > 0)
        report_warning("One or more sections of the remote executable does not match\nthe loaded file\n");
    if (!args.empty() && !matched_name)
        filtered_printf("No loaded section named '%s'.\n", args);
}

} // namespace

void fill_object_slots(target_vector& ops)
{
    ops.to_xfer_partial = remote_xfer_partial;
    ops.to_search_memory = search_target_memory;
    ops.to_flash_erase = erase_flash_range;
    ops.to_flash_done = finish_flash;
    ops.to_memory_map = fetch_remote_memory_map;
    ops.to_trace_frame_contents = fetch_remote_traceframe_info;
}

void register_memory_commands()
{
    add_top_command("compare-sections", command_class::obscure, compare_sections_command,
                    "Compare section data on target to the exec file.\n"
                    "Argument is a single section name (default: all loaded sections).");
    add_cmd("packet", command_class::internals, maintenance_packet_command,
            "Send an arbitrary packet to a remote target.\n"
            "   maintenance packet TEXT\n"
            "If KIV is talking to an inferior via the KIV serial protocol, then\n"
            "this command sends the string TEXT to the inferior, and displays the\n"
            "response packet.  KIV supplies the initial `$' character, and the\n"
            "terminating `#' character and checksum.",
            maintenancelist);
}

} // namespace kiv

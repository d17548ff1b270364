// The remote serial protocol's bottom layer: the state of the one connection, the framing of packets, sending with
// retransmission, receiving with retries and a watchdog, and the text helpers that every request builder uses.
//
// A stub is a peer that may lie. Every reply is read as hostile: a damaged frame is retried, never trusted, and no
// length that the stub sends decides an allocation without a bound.
#pragma once

#include "common/basic_types.h"
#include "common/ptid.h"
#include "remote/serial.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kiv {

struct kivarch;
struct regcache;

// The body of the largest frame that is read at all, whatever the stub announced: room for the largest "g" reply
// and memory packet with their framing, and no more.
inline constexpr std::size_t max_incoming_packet = 1 << 20;
inline constexpr int max_packet_size = 16384;

struct remote_connection_state {
    std::string buf; // the last reply's body, or the request being built

    bool connecting = false;
    int negotiated_packet_size = 0; // 0 when the stub announced none
    bool stop_reply_in_buffer = false;
    bool no_ack = false;
    bool extended_mode = false;
    bool multiprocess = false;
    bool awaiting_stop_reply = false;
    bool non_stop_capable = false;
    bool vcont_t_capable = false;
    bool cond_tracepoints_capable = false;
    bool cond_breakpoints_capable = false;
    bool breakpoint_commands_capable = false;
    bool fast_tracepoints_capable = false;
    bool static_tracepoints_capable = false;
    bool install_in_trace_capable = false;
    bool disconnected_tracing_capable = false;
    bool enable_disable_tracepoints_capable = false;
    bool tracenz_capable = false;
    bool interrupt_pending = false;

    serial_handle desc; // the open connection; null when there is none
    bool wait_forever = true;
    int remote_traceframe_number = -1;
    ptid general_thread{};
    ptid continue_thread{};
    // While a stop is awaited: what a Ctrl-C does. The signal catcher only sets the quit flag and interrupts the
    // read; the reader of the stop reply calls this.
    void (*wait_interrupt)() = nullptr;
    // While the connection starts, a Ctrl-C ends the attempt at once.
    bool quit_at_once = false;
};

// The protocol has one connection at a time.
extern remote_connection_state remote_state;

inline constexpr ptid remote_magic_ptid{42000, 1, -1};    // the stub's current thread, while it is not known
inline constexpr ptid remote_not_sent_ptid{42000, 1, -2}; // a selection never sent
inline constexpr ptid remote_any_thread_ptid{42000, 1, 0};

// Settings of the layer.
extern int remote_address_size; // bits kept of an address; 0 for the architecture's width
extern const char* interrupt_sequence_mode;
extern bool interrupt_on_connect;

// Sending and receiving. `putpkt` gives true when the stub acknowledged the packet; a packet longer than the
// packet size is refused with "Packet too long for target." before anything is written.
bool putpkt(std::string_view body);
// The reply's length, or -1 when no good packet arrived; `remote_state.buf` then holds "timeout".
int receive_packet(bool wait_forever = false, bool expecting_notification = false);
// Receives into another buffer, for the trace requests.
int receive_packet_into(std::string& buffer, bool wait_forever, bool expecting_notification);
// Answers the stub's own requests (output, instruction relocation) until a real reply comes; trace errors throw.
const std::string& read_trace_reply(std::string& buffer);
void print_target_output(std::string_view hex);

int get_remote_packet_size();
void require_remote_connection();

// Says that the debugger reads the stub's register descriptions of this register set, which the connection then
// offers as it starts.
void register_remote_xml_support(std::string_view name);

// Text helpers. Hexadecimal input accepts both cases; output is lower case.
int hex_digit_value(char c); // an error for anything else
std::string hex_number(ulongest value);
// Reads digits up to the first non-hex character; no digits give 0.
std::string_view unpack_hex_number(std::string_view text, ulongest& value);
std::string bytes_to_hex(std::span<const byte> bytes);
std::string text_to_hex(std::string_view text);
// Pairs until `limit` bytes or the text or its pairs end.
std::vector<byte> hex_to_bytes(std::string_view text, std::size_t limit);
// Escapes "#", "$" and "}" until the next byte would not fit; `consumed` is how many input bytes went in.
std::string escape_binary(std::span<const byte> input, std::size_t output_limit, std::size_t& consumed);
std::vector<byte> unescape_binary(std::string_view input, std::size_t output_limit);
std::string escape_for_log(std::string_view bytes);
std::string format_thread_id(ptid thread);
ptid parse_thread_id(std::string_view text, std::string_view* rest = nullptr);
core_addr mask_remote_address(core_addr address);

// The interrupt sequence chosen by "set remote interrupt-sequence".
void send_interrupt();
void close_remote_connection(bool quitting);

// Where the protocol carries each register of an architecture, and how large a packet is by default.
struct remote_register_slot {
    int offset = 0;
    int regnum = 0;
    std::int64_t remote_number = -1;
    bool in_g_packet = false;
};

struct remote_arch_layout {
    int g_packet_size = 0;
    std::vector<remote_register_slot> registers;
    int observed_g_size = 0;
    int packet_size = 399;
};

remote_arch_layout& remote_register_layout();
const remote_register_slot* packet_reg_from_regnum(const remote_arch_layout& layout, int regnum);
const remote_register_slot* packet_reg_from_remote_number(const remote_arch_layout& layout, std::int64_t number);
void process_g_reply(regcache* cache);

// Limits of one memory transfer.
struct memory_packet_limit {
    const char* name;
    int size = 0;
    bool fixed = false;
};
extern memory_packet_limit memory_read_packet_limit, memory_write_packet_limit;
int effective_memory_packet_size(const memory_packet_limit& limit);

} // namespace kiv

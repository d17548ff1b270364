// The text of packet bodies: numbers, bytes, escaped binary data, thread identifiers; and the sizes that bound them.
#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "common/errors.h"
#include "remote/protocol.h"
#include "run/thread.h"
#include "ui/escapes.h"
#include "utility/ascii.h"

#include <algorithm>
#include <climits>

namespace kiv {

// The setting shows 0 as unlimited and stores it as the largest number, which masks nothing.
int remote_address_size = INT_MAX;

// The cast to unsigned char makes the message show a byte such as 0xff as 255, not as a negative
// number.
int hex_digit_value(char c)
{
    if (const int value = value_of_hex_digit(c); value >= 0)
        return value;
    throw_formatted_error("Reply contains invalid hex digit %d", static_cast<int>(static_cast<unsigned char>(c)));
}

std::string hex_number(ulongest value)
{
    return string_printf("%llx", static_cast<unsigned long long>(value));
}

// "1f;x" gives 0x1f and returns ";x". Without a leading digit the text comes back unchanged, which
// is how a caller can tell a missing number from a real 0.
std::string_view unpack_hex_number(std::string_view text, ulongest& value)
{
    value = 0;
    while (!text.empty() && is_hex_digit(text.front())) {
        value = (value << 4) | static_cast<ulongest>(hex_digit_value(text.front()));
        text.remove_prefix(1);
    }
    return text;
}

std::string bytes_to_hex(std::span<const byte> bytes)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const byte b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

std::string text_to_hex(std::string_view text)
{
    return bytes_to_hex({reinterpret_cast<const byte*>(text.data()), text.size()});
}

// An odd last digit is dropped: "abc" gives the single byte 0xab. The reservation is bounded by
// the text as well as by the limit, so a huge limit alone allocates nothing. A character that is
// not a hex digit throws.
std::vector<byte> hex_to_bytes(std::string_view text, std::size_t limit)
{
    std::vector<byte> bytes;
    bytes.reserve(std::min(limit, text.size() / 2));
    for (; bytes.size() < limit && text.size() >= 2; text.remove_prefix(2))
        bytes.push_back(static_cast<byte>(hex_digit_value(text[0]) * 16 + hex_digit_value(text[1])));
    return bytes;
}

std::string escape_binary(std::span<const byte> input, std::size_t output_limit, std::size_t& consumed)
{
    std::string output;
    consumed = 0;
    for (const byte b : input) {
        const bool escaped = b == '#' || b == '$' || b == '}';
        // Counts both bytes of an escape, so a pair is never split. With a limit of 3, "a#b" gives
        // "a", "}" and 0x03, and consumed is 2; the caller still has "b" to send.
        if (output.size() + (escaped ? 2 : 1) > output_limit)
            break;
        if (escaped) {
            output += '}';
            // Flipping bit 0x20 turns "#" (0x23) into 0x03, "$" into 0x04 and "}" into "]", none
            // of which needs escaping itself. unescape_binary flips the same bit back.
            output += static_cast<char>(b ^ 0x20);
        } else
            output += static_cast<char>(b);
        consumed++;
    }
    return output;
}

std::vector<byte> unescape_binary(std::string_view input, std::size_t output_limit)
{
    std::vector<byte> output;
    for (std::size_t i = 0; i < input.size(); i++) {
        // The limit counts decoded bytes and is tested while input remains, so data that fills it
        // exactly gives no warning.
        if (output.size() >= output_limit) {
            report_warning("Received too much data from remote target; ignoring overflow.");
            break;
        }
        byte b = static_cast<byte>(input[i]);
        if (b == '}') {
            if (++i == input.size())
                throw_formatted_error("Unmatched escape character in target response.");
            b = static_cast<byte>(input[i]) ^ 0x20;
        }
        output.push_back(b);
    }
    return output;
}

std::string escape_for_log(std::string_view bytes)
{
    return escaped_string(bytes, 0);
}

std::string format_thread_id(ptid thread)
{
    // Negative numbers are written as a minus sign and the magnitude, so -1 is "-1" and not
    // "ffffffff". Widening to 64 bits first lets even the smallest 32-bit number be negated.
    auto signed_hex = [](std::int32_t number) {
        return number < 0 ? "-" + hex_number(-static_cast<std::int64_t>(number)) : hex_number(std::uint32_t(number));
    };
    std::string text;
    if (remote_state.multiprocess)
        text = "p" + signed_hex(thread.pid) + ".";
    return text + signed_hex(thread.tid);
}

// "p1f.2;" gives process 31 and thread 2, and leaves ";" in rest, which may be null when the
// caller does not need it.
ptid parse_thread_id(std::string_view text, std::string_view* rest)
{
    ulongest number = 0;
    std::int32_t pid;
    if (text.starts_with('p')) {
        std::string_view after = unpack_hex_number(text.substr(1), number);
        if (!after.starts_with('.'))
            throw_formatted_error("invalid remote ptid: %s", text);
        pid = static_cast<std::int32_t>(number);
        after = unpack_hex_number(after.substr(1), number);
        if (rest)
            *rest = after;
        return {pid, 0, static_cast<std::int32_t>(number)};
    }
    const std::string_view after = unpack_hex_number(text, number);
    if (rest)
        *rest = after;
    // The short form names no process, so the current one is assumed, or the placeholder process
    // while there is none.
    pid = inferior_ptid == null_ptid ? remote_magic_ptid.pid : inferior_ptid.pid;
    return {pid, 0, static_cast<std::int32_t>(number)};
}

core_addr mask_remote_address(core_addr address)
{
    const int bits = remote_address_size ? remote_address_size : kivarch_addr_bit(target_kivarch);
    if (bits > 0 && bits < 32)
        return address & ((core_addr(1) << bits) - 1);
    return address;
}

// The register layout of an architecture, made at its first use.
namespace {

const data_key<kivarch, remote_arch_layout> layout_key;

remote_arch_layout make_layout(kivarch* arch)
{
    remote_arch_layout layout;
    const int count = kivarch_num_regs(arch);
    layout.registers.resize(static_cast<std::size_t>(count));
    // Pointers into layout.registers, valid because the vector got its full size above and does
    // not grow again.
    std::vector<remote_register_slot*> carried;
    for (int n = 0; n < count; n++) {
        remote_register_slot& slot = layout.registers[static_cast<std::size_t>(n)];
        slot.regnum = n;
        // A register of size 0 has nothing to transfer, so it is marked -1 like one without a
        // remote number, and gets no place in the "g" packet.
        slot.remote_number = register_size(arch, n) == 0 ? -1 : kivarch_remote_register_number(arch, n);
        if (slot.remote_number != -1)
            carried.push_back(&slot);
    }
    // The packet carries registers by remote number, not by the debugger's own, so offsets can be
    // added up only after sorting. Stability keeps registers with equal numbers in their own
    // order.
    std::ranges::stable_sort(carried, {}, &remote_register_slot::remote_number);
    for (remote_register_slot* slot : carried) {
        slot->in_g_packet = true;
        slot->offset = layout.g_packet_size;
        layout.g_packet_size += register_size(arch, slot->regnum);
    }
    // A "g" reply needs two digits per byte, plus 32 for the rest. The bound is 183: that many
    // bytes need 398 and fit in 399, while 184 need 400 and raise the size.
    if (layout.g_packet_size > (399 - 32) / 2)
        layout.packet_size = 2 * layout.g_packet_size + 32;
    return layout;
}

} // namespace

// One layout is kept per architecture and handed out by reference, so what process_g_reply changes
// in it lasts for later requests.
remote_arch_layout& remote_register_layout()
{
    kivarch* arch = target_kivarch;
    if (remote_arch_layout* layout = layout_key.get(arch))
        return *layout;
    return layout_key.set(arch, std::make_unique<remote_arch_layout>(make_layout(arch)));
}

const remote_register_slot* packet_reg_from_regnum(const remote_arch_layout& layout, int regnum)
{
    if (regnum < 0 || static_cast<std::size_t>(regnum) >= layout.registers.size())
        return nullptr;
    const remote_register_slot& slot = layout.registers[static_cast<std::size_t>(regnum)];
    KIV_ASSERT(slot.regnum == regnum);
    return &slot;
}

const remote_register_slot* packet_reg_from_remote_number(const remote_arch_layout& layout, std::int64_t number)
{
    const auto found = std::ranges::find(layout.registers, number, &remote_register_slot::remote_number);
    // -1 marks registers that the protocol does not carry, so a search for it could hit such a
    // slot and must give null.
    return found == layout.registers.end() || number == -1 ? nullptr : &*found;
}

int get_remote_packet_size()
{
    if (remote_state.negotiated_packet_size)
        return remote_state.negotiated_packet_size;
    return remote_register_layout().packet_size;
}

memory_packet_limit memory_read_packet_limit{"memory-read-packet-size"};
memory_packet_limit memory_write_packet_limit{"memory-write-packet-size"};

// A fixed limit ignores the packet size; otherwise the smallest bound wins. With nothing
// negotiated, a packet size of 399 and a first "g" reply of 300 characters, the result is 300.
int effective_memory_packet_size(const memory_packet_limit& limit)
{
    int size;
    if (limit.fixed)
        size = limit.size > 0 ? limit.size : max_packet_size;
    else {
        size = get_remote_packet_size();
        if (limit.size > 0 && limit.size < size)
            size = limit.size;
        const int observed = remote_register_layout().observed_g_size;
        if (!remote_state.negotiated_packet_size && observed > 0 && observed < size)
            size = observed;
    }
    // Holds for fixed limits too: a setting of 10 still gives 20.
    return std::clamp(size, 20, max_packet_size);
}

void process_g_reply(regcache* cache)
{
    kivarch* arch = get_regcache_arch(cache);
    remote_arch_layout& layout = remote_register_layout();
    // A view of the shared buffer, so no other packet may be received into it before the registers
    // are supplied.
    const std::string_view reply = remote_state.buf;
    const auto n = static_cast<int>(reply.size());

    if (n > 2 * layout.g_packet_size)
        throw_formatted_error("Remote 'g' packet reply is too long: %s", reply);
    // Recorded once, from the first reply that is not empty; effective_memory_packet_size uses it
    // as a bound.
    if (layout.observed_g_size == 0)
        layout.observed_g_size = n;
    if (n < 2 * layout.g_packet_size) {
        // A shorter reply means that the stub leaves out the last registers. The smaller size
        // stays in the layout, and later replies are measured against it. It also ensures that the
        // decoding loop, which reads two characters per byte, stays inside the reply.
        layout.g_packet_size = n / 2;
        for (remote_register_slot& slot : layout.registers)
            if (slot.remote_number != -1)
                slot.in_g_packet = slot.offset < layout.g_packet_size;
    }

    std::vector<byte> data(static_cast<std::size_t>(layout.g_packet_size));
    for (std::size_t i = 0; i < data.size(); i++) {
        const char high = reply[2 * i], low = reply[2 * i + 1];
        // "xx" stands for a byte whose value the stub cannot give. The 0 is a filler that keeps
        // the offsets right; the loop below looks at the reply's text again to tell it from a real
        // 0.
        data[i] = high == 'x' && low == 'x' ? 0 : static_cast<byte>(hex_digit_value(high) * 16 + hex_digit_value(low));
    }
    for (const remote_register_slot& slot : layout.registers) {
        if (!slot.in_g_packet)
            continue;
        // With 10 bytes received, a 4-byte register at offset 8 starts inside the packet but ends
        // at 12, so it is supplied empty.
        const int size = register_size(arch, slot.regnum);
        // A register that the reply cuts in two is as good as absent.
        if (slot.offset + size > layout.g_packet_size || reply[2 * static_cast<std::size_t>(slot.offset)] == 'x')
            regcache_raw_supply(cache, slot.regnum, {});
        else
            regcache_raw_supply(cache, slot.regnum,
                                std::span<const byte>(data).subspan(static_cast<std::size_t>(slot.offset),
                                                                    static_cast<std::size_t>(size)));
    }
}

} // namespace kiv

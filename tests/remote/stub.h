// A debugging stub inside the test's own process: the serial interface's write parses what the debugger sends and
// queues the acknowledgement and the answer; read hands out the queued bytes one at a time, or a timeout at once.
// It needs no thread, socket or sleep. A case may replace the answer to any request, or damage what is sent.
#pragma once

#include "arch/kivarch.h"
#include "common/errors.h"
#include "remote/protocol.h"
#include "remote/serial.h"
#include "utility/format.h"

#include <cerrno>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace kiv::testing_stub {

struct stub_state {
    std::vector<std::string> received;                                            // bodies, in order
    std::function<std::optional<std::optional<std::string>>(const std::string&)> answer; // a case's own answers
    std::deque<std::string> stops;                                                // answers to resumes
    std::map<core_addr, byte> memory;
    std::string registers; // the "g" data, made at the first "g" from the layout
    std::string input;     // bytes not yet read by the debugger, from `read_at` on
    std::size_t read_at = 0;
    std::string partial;   // bytes sent that make no whole frame yet
    std::string last_frame;
    std::map<std::string, std::string> files; // the stub's file system, by name
    std::map<int, std::string> open_files;    // descriptor to name
    bool ack = true;
    bool swallow_all = false; // a stub that never answers
    int interrupts = 0;       // Ctrl-Cs received
    int naks = 0;             // "-"s received: frames the debugger refused or never saw
    bool ignore_interrupt = false;
    // What a read gives when nothing is queued; a timeout unless a case says otherwise.
    std::function<int()> on_silence;
};

inline stub_state stub;

inline std::string frame(std::string_view body, char start = '$')
{
    unsigned sum = 0;
    for (const char c : body)
        sum += static_cast<unsigned char>(c);
    return string_printf("%c%s#%02x", start, body, sum & 0xff);
}

inline std::string hex_of(std::span<const byte> bytes)
{
    return bytes_to_hex(bytes);
}

inline void ensure_registers()
{
    if (stub.registers.empty())
        stub.registers.assign(static_cast<std::size_t>(2 * remote_register_layout().g_packet_size), '0');
}

inline void set_register_word(int regnum, std::uint32_t value)
{
    ensure_registers();
    const remote_register_slot* slot = packet_reg_from_regnum(remote_register_layout(), regnum);
    stub.registers.replace(static_cast<std::size_t>(2 * slot->offset), 8, string_printf("%08x", value));
}

inline std::string read_memory(std::string_view args)
{
    ulongest address = 0, length = 0;
    std::string_view rest = unpack_hex_number(args, address);
    unpack_hex_number(rest.substr(1), length);
    std::string text;
    for (ulongest i = 0; i < length; i++)
        text += string_printf("%02x", stub.memory[static_cast<core_addr>(address + i)]);
    return text;
}

inline void write_memory(ulongest address, std::span<const byte> bytes)
{
    for (std::size_t i = 0; i < bytes.size(); i++)
        stub.memory[static_cast<core_addr>(address + i)] = bytes[i];
}

inline std::string resume_reply()
{
    if (stub.stops.empty())
        return "S05";
    std::string reply = stub.stops.front();
    stub.stops.pop_front();
    return reply;
}

// Written here from the definition, apart from the debugger's own: CRC-32, most significant bit first, no inversion.
inline std::uint32_t stub_crc(core_addr address, ulongest length)
{
    std::uint32_t crc = 0xffffffff;
    for (ulongest i = 0; i < length; i++) {
        crc ^= std::uint32_t(stub.memory[static_cast<core_addr>(address + i)]) << 24;
        for (int bit = 0; bit < 8; bit++)
            crc = crc & 0x80000000 ? (crc << 1) ^ 0x04c11db7 : crc << 1;
    }
    return crc;
}

inline std::vector<std::string_view> fields(std::string_view text)
{
    std::vector<std::string_view> parts;
    for (std::size_t comma; (comma = text.find(',')) != std::string_view::npos; text.remove_prefix(comma + 1))
        parts.push_back(text.substr(0, comma));
    parts.push_back(text);
    return parts;
}

inline ulongest number(std::string_view hex)
{
    ulongest value = 0;
    unpack_hex_number(hex, value);
    return value;
}

// A stub escapes "*" too, which would read as a repeat.
inline std::string escaped(std::string_view data)
{
    std::string text;
    for (const char c : data) {
        if (c == '#' || c == '$' || c == '}' || c == '*') {
            text += '}';
            text += static_cast<char>(c ^ 0x20);
        } else
            text += c;
    }
    return text;
}

inline std::optional<std::string> file_answer(std::string_view request)
{
    if (request.starts_with("open:")) {
        const auto parts = fields(request.substr(5));
        if (parts.size() != 3)
            return "F-1,16";
        const std::vector<byte> name = hex_to_bytes(parts[0], parts[0].size());
        const std::string path(name.begin(), name.end());
        const ulongest flags = number(parts[1]);
        if (!stub.files.contains(path) && !(flags & 0x200))
            return "F-1,2";
        if (flags & 0x400)
            stub.files[path].clear();
        const int fd = static_cast<int>(stub.open_files.size()) + 3;
        stub.open_files[fd] = path;
        stub.files[path];
        return string_printf("F%x", fd);
    }
    if (request.starts_with("pwrite:")) {
        std::string_view rest = request.substr(7);
        const auto first = rest.find(','), second = rest.find(',', first + 1);
        const int fd = static_cast<int>(number(rest.substr(0, first)));
        if (!stub.open_files.contains(fd) || second == std::string_view::npos)
            return "F-1,9";
        const ulongest offset = number(rest.substr(first + 1));
        const std::vector<byte> data = unescape_binary(rest.substr(second + 1), 1 << 20);
        std::string& file = stub.files[stub.open_files.at(fd)];
        if (file.size() < offset + data.size())
            file.resize(offset + data.size());
        std::copy(data.begin(), data.end(), file.begin() + static_cast<std::ptrdiff_t>(offset));
        return string_printf("F%x", static_cast<unsigned>(data.size()));
    }
    if (request.starts_with("pread:")) {
        const auto parts = fields(request.substr(6));
        if (parts.size() != 3 || !stub.open_files.contains(static_cast<int>(number(parts[0]))))
            return "F-1,9";
        const std::string& file = stub.files[stub.open_files.at(static_cast<int>(number(parts[0])))];
        const ulongest count = number(parts[1]), offset = number(parts[2]);
        const std::string data = offset < file.size() ? file.substr(offset, count) : "";
        return string_printf("F%x;", static_cast<unsigned>(data.size())) + escaped(data);
    }
    if (request.starts_with("close:"))
        return "F0";
    if (request.starts_with("unlink:")) {
        const std::vector<byte> name = hex_to_bytes(request.substr(7), request.size());
        return stub.files.erase(std::string(name.begin(), name.end())) ? "F0" : "F-1,2";
    }
    return "";
}

// The answer of an ordinary stub; nothing for a request that has none.
inline std::optional<std::string> default_answer(const std::string& body)
{
    if (body == "?")
        return "S05";
    if (body == "g") {
        ensure_registers();
        return stub.registers;
    }
    if (body.starts_with('G')) {
        stub.registers = body.substr(1);
        return "OK";
    }
    if (body.starts_with('m'))
        return read_memory(std::string_view(body).substr(1));
    if (body.starts_with('M') || body.starts_with('X')) {
        ulongest address = 0, length = 0;
        std::string_view rest = unpack_hex_number(std::string_view(body).substr(1), address);
        rest = unpack_hex_number(rest.substr(1), length);
        rest.remove_prefix(1);
        write_memory(address, body[0] == 'M' ? hex_to_bytes(rest, length) : unescape_binary(rest, length));
        return "OK";
    }
    if (body == "c" || body == "s" || body.starts_with("vCont;") || body.starts_with('C') || body.starts_with('S'))
        return resume_reply();
    if (body.starts_with("Z0") || body.starts_with("z0") || body == "D" || body.starts_with("Hg") ||
        body.starts_with("Hc"))
        return "OK";
    if (body.starts_with("qCRC:")) {
        const auto parts = fields(std::string_view(body).substr(5));
        return string_printf("C%08x", stub_crc(static_cast<core_addr>(number(parts[0])), number(parts[1])));
    }
    if (body.starts_with("vFile:"))
        return file_answer(std::string_view(body).substr(6));
    if (body.starts_with('F')) // the answer to a file request of the program, which then goes on
        return resume_reply();
    if (body == "k" || body == "R0")
        return std::nullopt;
    return "";
}

inline void handle_frame(const std::string& body)
{
    stub.received.push_back(body);
    if (stub.swallow_all)
        return;
    if (stub.ack)
        stub.input += '+';
    std::optional<std::optional<std::string>> given;
    if (stub.answer)
        given = stub.answer(body);
    const std::optional<std::string> reply = given ? *given : default_answer(body);
    if (reply) {
        stub.last_frame = frame(*reply);
        stub.input += stub.last_frame;
    }
}

inline int stub_write(serial&, std::string_view bytes)
{
    stub.partial += bytes;
    for (;;) {
        std::string& p = stub.partial;
        if (p.empty())
            return 0;
        if (p[0] == '+') {
            p.erase(0, 1);
        } else if (p[0] == '-') {
            p.erase(0, 1);
            stub.naks++;
            if (!stub.swallow_all)
                stub.input += stub.last_frame;
        } else if (p[0] == '\x03') {
            p.erase(0, 1);
            stub.interrupts++;
            if (!stub.ignore_interrupt)
                stub.input += frame(resume_reply());
        } else if (p[0] == '$') {
            const auto hash = p.find('#');
            if (hash == std::string::npos || hash + 3 > p.size())
                return 0;
            const std::string body = p.substr(1, hash - 1);
            p.erase(0, hash + 3);
            handle_frame(body);
        } else
            p.erase(0, 1);
    }
}

inline int stub_read(serial&, int)
{
    if (stub.read_at >= stub.input.size()) {
        stub.input.clear();
        stub.read_at = 0;
        return stub.on_silence ? stub.on_silence() : serial_timeout;
    }
    const auto c = static_cast<unsigned char>(stub.input[stub.read_at++]);
    if (stub.read_at > 4096 && 2 * stub.read_at > stub.input.size()) { // long replies are read in linear time
        stub.input.erase(0, stub.read_at);
        stub.read_at = 0;
    }
    return c;
}

inline constexpr serial_interface interface{
    .name = "tcp",
    .open =
        [](serial&, std::string_view name) {
            if (name == "stub:1")
                return 0;
            errno = ECONNREFUSED;
            return -1;
        },
    .read_char = stub_read,
    .write = stub_write,
};

inline void install()
{
    static bool registered = false;
    if (!std::exchange(registered, true))
        serial_register_interface(interface);
}

// A Ctrl-C typed while the debugger waits: the catcher raises the flag and the read is interrupted.
inline int ctrl_c()
{
    quit_flag = 1;
    errno = EINTR;
    return serial_error;
}

inline void drop_input()
{
    stub.input.clear();
    stub.read_at = 0;
}

inline bool was_sent(std::string_view body)
{
    for (const std::string& sent : stub.received)
        if (sent == body)
            return true;
    return false;
}

} // namespace kiv::testing_stub

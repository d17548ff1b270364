// A whole remote session against a stub whose answers come from a file, which the mutation driver damages: bad
// checksums, run-length codes past the end, over-long replies, wrong register counts, replies that never come. The
// debugger must end normally, with at worst its errors in the output, and must leave the host's files alone: the one
// file it may write is the one that the session's "remote get" names. "--sample PROGRAM FILE" writes the undamaged
// answers.
//
// The file: "KIVSTUB1", then records of a 2-byte prefix length, the prefix, a 4-byte reply length and the reply, all
// big-endian. A request takes the next unused record whose prefix begins it, or the last such record when all are
// used; the reply is the raw bytes of the line, acknowledgement and frames included.
#include "remote/stub.h"

#include "cli/execute.h"
#include "common/errors.h"
#include "common/options.h"
#include "remote/protocol.h"
#include "target/target.h"
#include "top/interpreter.h"
#include "top/startup.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string_view>

namespace kiv {
namespace {

using namespace testing_stub;

struct canned_reply {
    std::string prefix;
    std::string raw;
    bool used = false;
};

std::vector<canned_reply> replies;

// The records up to the first that the file does not hold whole.
std::vector<canned_reply> read_replies(std::string_view bytes)
{
    std::vector<canned_reply> list;
    if (!bytes.starts_with("KIVSTUB1"))
        return list;
    bytes.remove_prefix(8);
    auto number = [&](std::size_t width, std::size_t& value) {
        if (bytes.size() < width)
            return false;
        value = 0;
        for (std::size_t i = 0; i < width; i++)
            value = value << 8 | static_cast<unsigned char>(bytes[i]);
        bytes.remove_prefix(width);
        return true;
    };
    for (std::size_t length = 0;;) {
        canned_reply reply;
        if (!number(2, length) || bytes.size() < length)
            break;
        reply.prefix = bytes.substr(0, length);
        bytes.remove_prefix(length);
        if (!number(4, length) || bytes.size() < length)
            break;
        reply.raw = bytes.substr(0, length);
        bytes.remove_prefix(length);
        list.push_back(std::move(reply));
    }
    return list;
}

std::string encode(const std::vector<canned_reply>& list)
{
    std::string bytes = "KIVSTUB1";
    for (const canned_reply& reply : list) {
        bytes += static_cast<char>(reply.prefix.size() >> 8);
        bytes += static_cast<char>(reply.prefix.size());
        bytes += reply.prefix;
        for (int shift = 24; shift >= 0; shift -= 8)
            bytes += static_cast<char>(reply.raw.size() >> shift);
        bytes += reply.raw;
    }
    return bytes;
}

// Some answers come in run-length code, as stubs send them.
std::string run_length(char c, std::size_t count)
{
    std::string text;
    while (count > 0) {
        const std::size_t repeat = std::min<std::size_t>(count - 1, 97);
        text += c;
        if (repeat >= 3 && repeat + 29 != '#' && repeat + 29 != '$' && repeat + 29 != '+' && repeat + 29 != '-') {
            text += '*';
            text += static_cast<char>(repeat + 29);
            count -= repeat + 1;
        } else
            count--;
    }
    return text;
}

std::vector<canned_reply> sample()
{
    const int g_size = remote_register_layout().g_packet_size;
    std::string registers = run_length('0', static_cast<std::size_t>(2 * g_size));
    const std::pair<std::string, std::string> answers[] = {
        {"qSupported", "PacketSize=4000;qXfer:threads:read+;QPassSignals+;multiprocess-"},
        {"?", "T0501:00001000;thread:1;core:0;"},
        {"qC", "QC1"},
        {"qOffsets", "Text=0;Data=0;Bss=0"},
        {"qAttached", "1"},
        {"g", registers},
        {"m", "0102030405060708" + run_length('9', 24)},
        {"vCont?", "vCont;c;C;s;S;t"},
        {"qXfer:threads:read::0,", "l<threads><thread id=\"1\" core=\"0\">main</thread><thread id=\"2\"/></threads>"},
        {"qThreadExtraInfo", "62757379"},
        {"T", "OK"},
        {"Z", "OK"},
        {"z", "OK"},
        {"H", "OK"},
        {"QPassSignals:", "OK"},
        {"vCont;", "T0505:00001000;thread:1;"},
        {"vCont;", "T0505:00001004;thread:2;"},
        {"qSymbol::", "qSymbol:6465707468"},
        {"qSymbol:", "OK"},
        {"qSearch:memory:", "1,1004"},
        {"vFile:open:", "F3"},
        {"vFile:pread:", "F4;abcd"},
        {"vFile:pread:", "F0;"},
        {"vFile:close:", "F0"},
        {"qTStatus", "T0;tnotrun:0"},
        {"qTfV", "l"},
        {"qTfP", "l"},
        {"qTfSTM", "m1000:6162:63"},
        {"qTsSTM", "l"},
        {"qCRC:", "C00000000"},
        {"D", "OK"},
    };
    std::vector<canned_reply> list;
    for (const auto& [prefix, body] : answers)
        list.push_back({prefix, "+" + frame(body)});
    // The monitor's output and its answer; output before a stop, and a notification on the way.
    list.push_back({"qRcmd,", "+" + frame("O6869") + frame("6f6b0a")});
    list.push_back({"c", "+" + frame("O48690a") + frame("Stop:T05", '%') + frame("T0505:00001000;thread:1;")});
    return list;
}

void install_stub()
{
    install();
    stub.ack = false; // the acknowledgements are the file's, to be damaged with the rest
    stub.answer = [](const std::string& body) -> std::optional<std::optional<std::string>> {
        stub.received.clear(); // a session may send for ever, as to a stub that sends an endless file
        canned_reply* last = nullptr;
        for (canned_reply& reply : replies)
            if (body.starts_with(reply.prefix)) {
                if (!reply.used) {
                    last = &reply;
                    break;
                }
                last = &reply;
            }
        if (!last) {
            stub.input += '+';
            return std::nullopt; // an ordinary stub's answer
        }
        last->used = true;
        stub.input += last->raw;
        stub.last_frame = last->raw.starts_with('+') ? last->raw.substr(1) : last->raw;
        return std::optional<std::string>();
    };
}

constexpr const char* session[] = {
    "target remote stub:1",
    "info registers",
    "x/16xb 0x1000",
    "info threads",
    "thread 2",
    "break depth",
    "continue",
    "stepi",
    "monitor hello",
    "find /b 0x1000, +0x100, 0x12",
    "remote get notes fetched",
    "info static-tracepoint-markers",
    "tstatus",
    "compare-sections",
    "detach",
};

// Every file of the folder with its size and contents.
std::map<std::string, std::string> folder_contents()
{
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(".")) {
        if (entry.path().filename() == "output") // the driver's, which the session writes
            continue;
        std::ifstream in(entry.path(), std::ios::binary);
        files[entry.path().filename().string()] = std::string(std::istreambuf_iterator<char>(in), {});
    }
    return files;
}

void start(const char* program)
{
    targetdebug = 0;
    initialize_debugger();
    interp_set(*interp_lookup("console"), true);
    execute_command_line(std::string("file ") + program, false);
}

int probe(const char* program, const char* path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "%s: cannot open\n", path);
        return 2;
    }
    replies = read_replies(std::string(std::istreambuf_iterator<char>(in), {}));
    const std::map<std::string, std::string> before = folder_contents();
    start(program);
    install_stub();
    if (std::getenv("KIV_PROBE_TRACE")) // to see a failing case's traffic
        remote_debug = 1;
    for (const char* line : session)
        try {
            execute_command_line(line, false);
        } catch (const exception& failure) {
            std::printf("%s\n", failure.message.c_str());
        }
    std::map<std::string, std::string> after = folder_contents();
    after.erase("fetched"); // what the user asked for
    std::map<std::string, std::string> expected = before;
    expected.erase("fetched");
    for (const auto& [name, text] : after)
        if (!expected.contains(name) || expected.at(name) != text) {
            std::printf("remote_probe:1: internal-error: the host file %s was touched\n", name.c_str());
            return 3;
        }
    for (const auto& [name, text] : expected)
        if (!after.contains(name)) {
            std::printf("remote_probe:1: internal-error: the host file %s was removed\n", name.c_str());
            return 3;
        }
    return 0;
}

} // namespace
} // namespace kiv

int main(int argc, char** argv)
{
    if (argc == 4 && std::string_view(argv[1]) == "--sample") {
        kiv::start(argv[2]);
        const std::string bytes = kiv::encode(kiv::sample());
        std::ofstream out(argv[3], std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return out ? 0 : 1;
    }
    if (argc != 3) {
        std::fprintf(stderr, "usage: remote_probe PROGRAM FILE | --sample PROGRAM FILE\n");
        return 2;
    }
    return kiv::probe(argv[1], argv[2]);
}

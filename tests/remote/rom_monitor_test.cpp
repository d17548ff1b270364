// A PPCBug monitor played by the test: it echoes what it is sent and answers each command line as the board would.
#include "remote/rom_monitor.h"

#include "arch/kivarch.h"
#include "arch/register_cache.h"
#include "common/scope_guard.h"
#include "remote/protocol.h"
#include "remote/serial.h"
#include "remote/srec.h"
#include "symtab/download.h"
#include "support/debugger.h"
#include "target/target.h"

#include <array>
#include <map>
#include <regex>

namespace kiv {
namespace {

#define EXPECT_CONTAINS(text, part)                                                                                    \
    EXPECT_PRED2([](const std::string& a, const std::string& b) { return a.find(b) != a.npos; }, text, part)

struct board {
    std::string input, line;
    std::vector<std::string> commands, records;
    std::map<core_addr, byte> memory;
    int (*silence)() = nullptr; // what a read gives when nothing is queued; a timeout without it
    std::string hold_after;     // a command after which the board prints nothing
    std::map<std::string, std::string> said; // answers to whole command lines, in place of the board's own
} ppcbug;

constexpr std::string_view prompt = "PPC1-Bug>";

void answer(const std::string& command)
{
    ppcbug.commands.push_back(command);
    if (!ppcbug.hold_after.empty() && command == ppcbug.hold_after) {
        ppcbug.input += command + "\r\n";
        return;
    }
    if (command.starts_with('S')) { // a record of a download, which the board does not echo
        ppcbug.records.push_back(command);
        return;
    }
    ppcbug.input += command + "\r\n";
    unsigned address = 0, count = 0;
    char name[16] = {};
    if (const auto given = ppcbug.said.find(command); given != ppcbug.said.end())
        ppcbug.input += given->second;
    else if (std::sscanf(command.c_str(), "mw %x", &address) == 1) // one 32-bit unit
        ppcbug.input += string_printf("%08x = 0x%02x%02x%02x%02x\r\n", address, unsigned(ppcbug.memory[address]),
                                      unsigned(ppcbug.memory[address + 1]), unsigned(ppcbug.memory[address + 2]),
                                      unsigned(ppcbug.memory[address + 3]));
    else if (std::sscanf(command.c_str(), "rs %15s", name) == 1 && command.find(' ', 3) == std::string::npos)
        ppcbug.input += std::string(name) + " =" + (std::string(name) == "ip" ? "00010000" : "00000005") + "\r\n";
    else if (std::sscanf(command.c_str(), "md %x:%x;b", &address, &count) == 2) {
        ppcbug.input += string_printf("%08x ", address);
        for (unsigned i = 0; i < count; i++)
            ppcbug.input += string_printf(" %02x", unsigned(ppcbug.memory[address + i]));
        ppcbug.input += "\r\n";
    } else if (command == "rd")
        ppcbug.input += "IP =00020000 R3 =00000007\r\n";
    else if (command.starts_with("lo "))
        return; // the download follows; the prompt comes at its end
    ppcbug.input += prompt;
}

constexpr serial_interface board_line{
    .name = "hardwire",
    .open = [](serial&, std::string_view name) { return name == "/dev/board" ? 0 : -1; },
    .read_char = [](serial&, int) -> int {
        if (ppcbug.input.empty())
            return ppcbug.silence ? ppcbug.silence() : serial_timeout;
        const auto c = static_cast<unsigned char>(ppcbug.input.front());
        ppcbug.input.erase(0, 1);
        return c;
    },
    .write =
        [](serial&, std::string_view bytes) {
            for (const char c : bytes) {
                if (c != '\r') {
                    ppcbug.line += c;
                    continue;
                }
                if (ppcbug.line.empty() && !ppcbug.records.empty() && ppcbug.commands.back().starts_with('S')) {
                    ppcbug.commands.push_back("");
                    ppcbug.input += prompt; // the end of a download
                } else
                    answer(std::exchange(ppcbug.line, {}));
            }
            return 0;
        },
};

class rom_monitor : public debugger_test {
protected:
    void SetUp() override
    {
        debugger_test::SetUp();
        serial_register_interface(board_line);
    }

    // Registers a board kind of the test's own, whose records are `ops` and its target, and opens it on the test line.
    template <monitor_ops& ops>
    void open_test_board(const char* name, const char* long_name, const char* doc)
    {
        target_vector& target = *ops.target;
        monitor_target_init(target);
        target.to_shortname = name;
        target.to_longname = long_name;
        target.to_doc = doc;
        target.to_open = [](std::string_view device, bool from_tty) { monitor_target_open(device, ops, from_tty); };
        add_target(&target);
        command(std::string("target ") + name + " /dev/board");
        ASSERT_STREQ(top_target()->to_shortname, name);
    }
};

TEST_F(rom_monitor, open_read_registers_break_and_load)
{
    command("file " KIV_TEST_PROGRAMS "/stepping.clang-O0");
    EXPECT_CONTAINS(command("target ppcbug /dev/board"), "");
    ASSERT_STREQ(top_target()->to_shortname, "ppcbug");
    EXPECT_EQ(ppcbug.commands.at(0), "");
    EXPECT_EQ(ppcbug.commands.at(1), "nobr");
    EXPECT_EQ(command("print $pc"), "$1 = (void (*)()) 0x10000\n");
    EXPECT_EQ(command("print $r3"), "$2 = 5\n");

    // What the framework offers a kind's own routines: the line's name, its raw bytes, a dump of its registers.
    EXPECT_EQ(monitor_device_name(), "/dev/board");
    ppcbug.input = "\xc1";
    EXPECT_EQ(monitor_read_byte(), 0xc1);
    EXPECT_THROW(monitor_read_byte(), error_exception);
    EXPECT_EQ(monitor_dump_register_block(get_current_regcache(), "rd\r"), 1);
    EXPECT_EQ(command("print $pc"), "$3 = (void (*)()) 0x20000\n");
    EXPECT_EQ(command("print $r3"), "$4 = 7\n");

    ppcbug.memory[0x2000] = 0x12;
    ppcbug.memory[0x2001] = 0x34;
    EXPECT_EQ(command("x/2xb 0x2000"), "0x2000:\t0x12\t0x34\n");

    ppcbug.commands.clear();
    command("break *0x10100");
    command("continue");
    const std::vector<std::string> expected{"br 10100", "g", "nobr 10100"};
    std::vector<std::string> sent;
    for (const std::string& c : ppcbug.commands)
        if (c.starts_with("br") || c == "g" || c.starts_with("nobr"))
            sent.push_back(c);
    EXPECT_EQ(sent, expected);

    ppcbug.commands.clear();
    EXPECT_CONTAINS(command("load"), "Transfer rate");
    ASSERT_FALSE(ppcbug.records.empty());
    EXPECT_EQ(ppcbug.records.front(), "S0030000FC");
    EXPECT_EQ(ppcbug.commands.front(), "lo 0");
    EXPECT_TRUE(ppcbug.records.back().starts_with("S7"));
}

// A board like the first, whose monitor takes memory in an editing mode: the address once, then a value a line.
monitor_ops block_ops;
target_vector block_target;

TEST_F(rom_monitor, block_writes_and_a_second_interrupt)
{
    block_ops = {
        .flags = block_writes | fold_newlines | clear_break_by_address,
        .init_commands = {"\r"},
        .continue_command = "g\r",
        .step_command = "t\r",
        .set_break = "br %x\r",
        .clr_break = "nobr %x\r",
        .setmem = {.byte_command = "mm %x\r", .longlong_command = "mmd %x\r"},
        .getmem = {.byte_command = "md %x:%x;b\r", .resp_delim = " "},
        .getreg = {.command = "rs %s\r", .resp_delim = "="},
        .load_command = "lo 0\r",
        .prompt = "PPC1-Bug>",
        .line_term = "\r",
        .target = &block_target,
        .stop_bits = 1,
        .register_names = {"r0", "r1", "r2", "r3"},
        .magic = monitor_ops_magic,
    };
    open_test_board<block_ops>("blocky", "A monitor that writes blocks", "A monitor that writes blocks.");
    if (HasFatalFailure())
        return;

    // The editing mode ends with the register sub-mode's leaving command.
    block_ops.getreg.term_cmd = ".\r";
    const struct {
        core_addr address;
        std::vector<byte> data;
        std::vector<std::string> typed;
    } cases[] = {
        {0x2000, {0x12, 0x0a}, {"mm 2000", "12", "a", "."}},
        {0x3000,
         {1, 2, 3, 4, 5, 6, 7, 8, 0, 0, 0, 0, 0, 0, 0, 0},
         {"mmd 3000", "102030405060708", "0", "."}},
    };
    for (const auto& c : cases) {
        ppcbug.commands.clear();
        EXPECT_EQ(target_write_memory(c.address, c.data), 0);
        EXPECT_EQ(ppcbug.commands, c.typed);
    }

    // The board never stops the program: the first Ctrl-C asks it to, the second offers to give up.
    static int silences = 0;
    ppcbug.silence = [] {
        silences++;
        quit_flag = 1;
        errno = EINTR;
        return serial_error;
    };
    ppcbug.hold_after = "g"; // the board says nothing after "g"
    const std::string printed = command("continue");
    EXPECT_CONTAINS(printed, "Interrupted while waiting for the program.\nGive up (and stop debugging it)? ");
    EXPECT_EQ(silences, 2);
    EXPECT_STRNE(top_target()->to_shortname, "blocky");
}

// With monitor debugging on, each block read names the delimiter it looks for and what it scans, and each write
// its length and address, and for a 32-bit unit the value as this machine holds it and as the monitor is given it.
TEST_F(rom_monitor, memory_traffic_is_traced)
{
    command("file " KIV_TEST_PROGRAMS "/stepping.clang-O0");
    command("target ppcbug /dev/board");
    ppcbug.memory[0x2000] = 0x12;
    command("set debug monitor 1");
    const std::string read = command("x/xb 0x2000");
    EXPECT_CONTAINS(read, "MON getmem.resp_delim  \nMON scanning  1 ,0x");
    EXPECT_CONTAINS(read, " ' 12\rPPC1-Bug>'\nMON scanning bytes\n");
    EXPECT_TRUE(read.starts_with("0x2000:\t") && read.ends_with("0x12\n")) << read;

    const std::vector<byte> word{0x12, 0x34, 0x56, 0x78};
    EXPECT_EQ(target_write_memory(0x3000, word), 0);
    const std::string written = printed();
    EXPECT_CONTAINS(written, "MON write 4 0x3000\n");
    EXPECT_CONTAINS(written, "Hostval(12345678) val(12345678)\n");
    EXPECT_CONTAINS(written, "sent[ms 3000 12345678\\r]");
}

// The bytes that go each way are logged a line of the board's at a time, and a download a record a line.
TEST_F(rom_monitor, exchanges_are_traced_a_line_at_a_time)
{
    command("file " KIV_TEST_PROGRAMS "/stepping.clang-O0");
    command("target ppcbug /dev/board");
    ppcbug.memory[0x2000] = 0x12;
    command("set debug monitor 1");
    EXPECT_CONTAINS(command("x/xb 0x2000"), "\nread -->00002000  12\\r\\n<--\nread -->PPC1-Bug>");
    command("set debug monitor 0");

    command("set debug remote 1");
    const std::string loaded = command("load");
    command("set debug remote 0");
    // A record ends with a carriage return, after which the next one starts a line of its own; the first starts one
    // because the line before it was read, not sent.
    EXPECT_CONTAINS(loaded, "\\r<--\nsent -->S0030000FC\\r");
    ASSERT_GE(ppcbug.records.size(), 2u);
    EXPECT_CONTAINS(loaded, "<--\nsent -->" + ppcbug.records[1] + "\\r<--\nsent -->" + ppcbug.records[2] + "\\r");
    EXPECT_CONTAINS(loaded, "<--\nsent -->" + ppcbug.records.back() + "\\r<--\nsent -->\\r\\r");
    EXPECT_CONTAINS(loaded, "<---\nread -->");
}

// A user interface is asked after each record that goes to the board and after each section, and may cancel.
TEST_F(rom_monitor, download_progress_can_cancel)
{
    command("file " KIV_TEST_PROGRAMS "/stepping.clang-O0");
    command("target ppcbug /dev/board");
    using question = std::pair<std::string, std::uint64_t>;
    static std::vector<question> asked;
    static std::size_t cancel_at;
    const scope_exit unhook([] { ui_load_progress_hook = nullptr; });
    ui_load_progress_hook = [](std::string_view section, std::uint64_t offset) {
        asked.emplace_back(section, offset);
        return asked.size() == cancel_at ? 1 : 0;
    };

    asked.clear();
    cancel_at = 0;
    const std::string loaded = command("load");
    EXPECT_CONTAINS(loaded, "Transfer rate");
    // Each section's line gives its bounds; its records take 9 bytes each, as 4-byte addresses leave room for.
    std::vector<question> expected;
    const std::regex section_line(R"(([.\w]+)\t: 0x([0-9a-f]+) \.\. 0x([0-9a-f]+))");
    for (auto line = std::sregex_iterator(loaded.begin(), loaded.end(), section_line); line != std::sregex_iterator();
         ++line) {
        const std::uint64_t size = std::stoull((*line)[3], nullptr, 16) - std::stoull((*line)[2], nullptr, 16);
        for (std::uint64_t offset = 0; offset < size; offset += 9)
            expected.emplace_back((*line)[1], offset);
        expected.emplace_back((*line)[1], size);
    }
    EXPECT_GE(expected.size(), 4u);
    EXPECT_EQ(asked, expected);

    ppcbug.records.clear();
    asked.clear();
    cancel_at = 3;
    EXPECT_CONTAINS(command("load"), "Canceled the download");
    EXPECT_EQ(ppcbug.records.size(), 1u + 3u); // the header and the three records asked about
}

// A monitor that shows memory a unit at a time, its value after "0x": a bad answer names the routine, the address and
// what had come of the value.
monitor_ops unit_ops;
target_vector unit_target;

TEST_F(rom_monitor, single_unit_read_errors_say_where_they_failed)
{
    unit_ops = {
        .flags = getmem_one_unit | hex_prefix | fold_newlines | clear_break_by_address,
        .init_commands = {"\r"},
        .continue_command = "g\r",
        .step_command = "t\r",
        .getmem = {.byte_command = "mb %x\r", .word_command = "mh %x\r", .long_command = "mw %x\r", .resp_delim = "= "},
        .getreg = {.command = "rs %s\r", .resp_delim = "="},
        .load_command = "lo 0\r",
        .prompt = "PPC1-Bug>",
        .line_term = "\r",
        .target = &unit_target,
        .stop_bits = 1,
        .register_names = {"r0", "r1", "r2", "r3"},
        .magic = monitor_ops_magic,
    };
    open_test_board<unit_ops>("unitary", "A monitor that reads a unit a command",
                              "A monitor that reads a unit a command.");
    if (HasFatalFailure())
        return;

    for (int i = 0; i < 4; i++)
        ppcbug.memory[0x2000 + i] = static_cast<byte>(0x10 + i);
    ppcbug.said = {{"mw 3000", "= zz\r\n"}, {"mw 3004", "= 0x12zz\r\n"}};
    const struct {
        core_addr address;
        std::string error; // none: the word 0x10111213
    } cases[] = {
        {0x2000, ""},
        {0x3000, "monitor_read_memory_single (0x3000): bad response from monitor: "},
        {0x3004, "monitor_read_memory_single (0x3004): bad response from monitor: 12"},
    };
    for (const auto& c : cases) {
        std::array<byte, 4> got{};
        try {
            EXPECT_EQ(top_target()->to_xfer_memory(c.address, got, false, top_target()), 4);
            EXPECT_EQ(got, (std::array<byte, 4>{0x10, 0x11, 0x12, 0x13}));
            EXPECT_EQ(c.error, "");
        } catch (const error_exception& failure) {
            EXPECT_EQ(failure.message, c.error);
        }
        printed();
    }
}

TEST(srec, records_by_address_width)
{
    std::size_t taken = 0;
    EXPECT_EQ(make_srec(srec_kind::header, 0, {}, 32, srec_all_widths, taken), "S0030000FC\r");
    const std::string data(20, '\x80');
    const std::string record = make_srec(srec_kind::data, 0x10000, data, 32, srec_all_widths, taken);
    EXPECT_EQ(taken, 10u);
    EXPECT_TRUE(record.starts_with("S20E01000080808080")) << record;
    EXPECT_EQ(make_srec(srec_kind::termination, 0x01000000, {}, 32, srec_all_widths, taken).substr(0, 2), "S7");
}

TEST(monitor_dump, register_names)
{
    const std::pair<std::string_view, int> cases[] = {{"R3", 3},    {"R31", 31}, {"FR0", 32},  {"FR12", 44},
                                                     {"IP", 64},   {"SPR8", 67}, {"R", -1},    {"FRX", -1},
                                                     {"SPR5", -1}, {"SPR0", 70}, {"RR1", -1}};
    for (const auto& [name, number] : cases)
        EXPECT_EQ(monitor_dump_register_number(name), number) << name;
}

} // namespace
} // namespace kiv

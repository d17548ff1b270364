// A whole session with the stub of stub.h: what goes over the line, and how damaged replies are survived.
#include "remote/stub_session.h"

#include "arch/kivarch.h"
#include "common/options.h"
#include "remote/protocol.h"
#include "support/debugger.h"
#include "symtab/minimal_symbol.h"
#include "target/target.h"

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace kiv {
namespace {

using namespace testing_stub;

constexpr uid_t other_user = 65534;

TEST_F(remote_connection, session_from_connection_to_detach)
{
    EXPECT_EQ(connect(), "0x00000000 in ?? ()\n");
    ASSERT_TRUE(remote_state.desc);
    EXPECT_EQ(stub.received.at(0), "qSupported:multiprocess+;qRelocInsn+");
    EXPECT_TRUE(was_sent("?"));
    EXPECT_TRUE(was_sent("g"));

    const std::string planted = command("break depth");
    EXPECT_CONTAINS(planted, "Breakpoint 1 at 0x");
    const auto f = static_cast<core_addr>(std::stoul(planted.substr(planted.find("0x")), nullptr, 16));
    stub.received.clear();
    const int pc = kivarch_pc_regnum(target_kivarch);
    stub.answer = [&](const std::string& body) -> std::optional<std::optional<std::string>> {
        if (body == "c") {
            set_register_word(pc, f);
            return "S05";
        }
        return std::nullopt;
    };
    const std::string stopped = command("continue");
    EXPECT_CONTAINS(stopped, "Breakpoint 1, ");
    const std::vector<std::string> resumed = sent({"Z0", "z0", "c", "vCont"});
    const std::vector<std::string> expected{string_printf("Z0,%x,4", f), "vCont?", "c", string_printf("z0,%x,4", f)};
    EXPECT_EQ(resumed, expected);

    EXPECT_CONTAINS(command("info registers"), "pc ");
    EXPECT_CONTAINS(command("info threads"), "Thread <main>");
    stub.received.clear();
    execute_command_line("detach", true); // as typed, which says how the session ends
    const std::string ended = printed();
    EXPECT_CONTAINS(ended, "Detaching from program: ");
    EXPECT_TRUE(ended.ends_with("Ending remote debugging.\n")) << ended;
    EXPECT_TRUE(was_sent("D"));
    EXPECT_FALSE(remote_state.desc);
}

TEST_F(remote_connection, breakpoint_request_names_address_and_size)
{
    connect();
    const core_addr f = address_of("depth");
    command("break *" + std::to_string(f));
    stub.stops = {"S05"};
    stub.received.clear();
    command("continue");
    EXPECT_TRUE(was_sent(string_printf("Z0,%x,4", f)));
}

TEST_F(remote_connection, no_interface_is_no_such_file)
{
    EXPECT_EQ(command("target remote host:1234"), "host:1234: Connection refused.");
    EXPECT_EQ(command("target remote"), "To open a remote debug connection, you need to specify what\n"
                                        "serial device is attached to the remote system\n"
                                        "(e.g. /dev/ttyS0, /dev/ttya, COM1, etc.).");
}

TEST_F(remote_connection, exited_program_is_not_connected)
{
    stub.answer = [](const std::string& body) -> std::optional<std::optional<std::string>> {
        if (body == "?")
            return "W00";
        return std::nullopt;
    };
    EXPECT_EQ(connect(""), "The target is not running (try extended-remote?)");
    EXPECT_FALSE(remote_state.desc);
    EXPECT_FALSE(target_is_pushed(&current_target) && top_target()->to_shortname == std::string_view("remote"));
}

// Damaged frames cost a "-" and a resend; run-length data is expanded.
TEST_F(remote_connection, resend_after_bad_checksum_and_run_length_replies)
{
    connect();
    stub.received.clear();
    bool damaged = false;
    stub.answer = [&](const std::string& body) -> std::optional<std::optional<std::string>> {
        if (body.starts_with("m1000,") && !std::exchange(damaged, true)) {
            stub.input += "+$11223344#00"; // a wrong checksum
            stub.last_frame = "$11*%#" + string_printf("%02x", ('1' + '1' + '*' + '%') & 0xff);
            return std::optional<std::string>();
        }
        return std::nullopt;
    };
    // "11" and "*" with the count "%" (37 - 29 = 8 more) gives ten "1"s, of which four bytes are asked for.
    EXPECT_EQ(command("x/xw 0x1000"), "0x1000:\t0x11111111\n");
    EXPECT_EQ(std::ranges::count(stub.received, std::string("m1000,4")), 1);
}

TEST_F(remote_connection, escaped_bytes_round_trip_through_memory)
{
    connect();
    command("set var counter = 0x7d24237d");
    const core_addr where = address_of("counter");
    EXPECT_EQ(stub.memory[where], 0x7d);
    EXPECT_EQ(stub.memory[where + 1], 0x24);
    EXPECT_EQ(stub.memory[where + 2], 0x23);
    EXPECT_EQ(command("print/x counter"), "$1 = 0x7d24237d\n");
    EXPECT_CONTAINS(command("x/4xb &counter"), ":\t0x7d\t0x24\t0x23\t0x7d\n");
}

struct hostile_case {
    const char* name;
    std::string reply; // the raw bytes the stub sends for "m1000,4"
    std::string expected;
};

// Hostile answers to one memory read: an error or a resend, never a crash, hang or unbounded allocation.
TEST_F(remote_connection, hostile_replies_are_refused)
{
    connect();
    const hostile_case cases[] = {
        {"run length past the end", frame("*~"), "Cannot access memory at address 0x1000"},
        {"count below one", frame("1*\x1d"), "Cannot access memory at address 0x1000"},
        {"no reply at all", "", "Cannot access memory at address 0x1000"},
        {"over-long reply", frame(std::string(40000, '5')), "0x1000:\t0x55\n"},
        {"not hex", frame("zz"), "Cannot access memory at address 0x1000"},
    };
    for (const hostile_case& c : cases) {
        stub.answer = [&](const std::string& body) -> std::optional<std::optional<std::string>> {
            if (body.starts_with("m1000,")) {
                stub.input += c.reply;
                stub.last_frame = c.reply;
                return std::optional<std::string>();
            }
            return std::nullopt;
        };
        std::string printed = command("x/1xb 0x1000");
        printed.erase(std::remove(printed.begin(), printed.end(), '\0'), printed.end());
        EXPECT_CONTAINS(printed, c.expected) << c.name;
        drop_input();
    }
    // A stub that goes silent while the program runs: the watchdog gives up the connection.
    stub.answer = {};
    stub.swallow_all = true;
    EXPECT_CONTAINS(command("continue"), "Watchdog timeout has expired.  Target detached.");
    EXPECT_FALSE(remote_state.desc);
}

TEST_F(remote_connection, short_g_reply_shrinks_the_register_packet)
{
    stub.answer = [](const std::string& body) -> std::optional<std::optional<std::string>> {
        if (body == "g")
            return std::string(8 * 10, '0') + "xxxxxxxx";
        if (body.starts_with('p')) // the registers beyond the "g" data, one by one
            return "00001000";
        return std::nullopt;
    };
    EXPECT_EQ(connect(), "0x00001000 in ?? ()\n");
    EXPECT_EQ(remote_register_layout().g_packet_size, 44);
    EXPECT_EQ(command("print $r10"), "$1 = <unavailable>\n");
    EXPECT_EQ(command("print $r9"), "$2 = 0\n");
}

TEST_F(remote_connection, over_long_g_reply_ends_the_connection_attempt)
{
    stub.answer = [](const std::string& body) -> std::optional<std::optional<std::string>> {
        if (body == "g")
            return std::string(2 * remote_register_layout().g_packet_size + 2, '0');
        return std::nullopt;
    };
    EXPECT_CONTAINS(connect(), "Remote 'g' packet reply is too long: ");
    EXPECT_FALSE(remote_state.desc);
}

TEST_F(remote_connection, memory_write_that_is_not_answered_fails)
{
    connect();
    stub.answer = [](const std::string& body) -> std::optional<std::optional<std::string>> {
        if (body.starts_with('X') || body.starts_with('M'))
            return std::optional<std::string>("");
        return std::nullopt;
    };
    EXPECT_CONTAINS(command("set var counter = 1"), "Cannot access memory at address ");
}

TEST_F(remote_connection, loaded_sections_compare_and_files_travel_both_ways)
{
    connect();
    EXPECT_CONTAINS(command("load"), "Transfer rate");
    const std::string compared = command("compare-sections");
    EXPECT_CONTAINS(compared, "matched.\n");
    EXPECT_EQ(compared.find("MIS-MATCHED"), std::string::npos);
    stub.memory[address_of("counter")] ^= 1;
    EXPECT_CONTAINS(command("compare-sections .data"), "MIS-MATCHED!");

    const std::string local = ::testing::TempDir() + "remote-put-" + std::to_string(getpid());
    std::string contents;
    for (int i = 0; i < 3000; i++)
        contents += static_cast<char>(i * 7); // every byte value, "#", "$" and "}" among them
    {
        std::FILE* file = std::fopen(local.c_str(), "wb");
        std::fwrite(contents.data(), 1, contents.size(), file);
        std::fclose(file);
    }
    EXPECT_EQ(command("remote put " + local + " copy"), "");
    EXPECT_EQ(stub.files["copy"], contents);
    EXPECT_EQ(command("remote get copy " + local + ".back"), "");
    std::string back(contents.size() + 1, '\0');
    std::FILE* file = std::fopen((local + ".back").c_str(), "rb");
    ASSERT_TRUE(file);
    back.resize(std::fread(back.data(), 1, back.size(), file));
    std::fclose(file);
    EXPECT_EQ(back, contents);
    EXPECT_EQ(command("remote delete copy"), "");
    EXPECT_FALSE(stub.files.contains("copy"));
    EXPECT_EQ(command("remote get copy " + local), "Remote I/O error: No such file or directory");
    std::remove(local.c_str());
    std::remove((local + ".back").c_str());
}

// A copy that fails on the way leaves the local file that it was to replace as it was, and nothing beside it.
TEST_F(remote_connection, a_get_that_fails_leaves_the_local_file_as_it_was)
{
    connect();
    stub.files["copy"] = std::string(5000, 'n');
    const std::filesystem::path folder = ::testing::TempDir() + "remote-get-" + std::to_string(getpid());
    std::filesystem::create_directory(folder);
    const std::string local = (folder / "local").string();
    std::ofstream(local) << "the user's own";
    answer_by_prefix({{"vFile:pread:", "F-1,5"}});
    EXPECT_CONTAINS(command("remote get copy " + local), "Remote I/O error");
    std::ostringstream kept;
    kept << std::ifstream(local).rdbuf();
    EXPECT_EQ(kept.str(), "the user's own");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
    std::filesystem::remove_all(folder);
}

// The copy goes into the local file itself where a new file would not be all that it was: its other names see the
// copy, and another user's file stays his.
TEST_F(remote_connection, a_get_keeps_the_other_names_and_the_owner_of_the_local_file)
{
    connect();
    stub.files["copy"] = std::string(5000, 'n');
    const std::filesystem::path folder = ::testing::TempDir() + "remote-kept-" + std::to_string(getpid());
    std::filesystem::create_directory(folder);
    const std::string linked = (folder / "linked").string(), owned = (folder / "owned").string();
    std::ofstream(linked) << "the user's own";
    std::filesystem::create_hard_link(linked, folder / "other_name");
    std::ofstream(owned) << "another's";
    const bool administrator = ::geteuid() == 0;
    if (administrator) {
        ASSERT_EQ(::chown(owned.c_str(), other_user, other_user), 0);
        ASSERT_EQ(::chmod(owned.c_str(), 0640), 0);
    }
    for (const std::string& local : {linked, owned})
        EXPECT_EQ(command("remote get copy " + local), "");
    for (const std::filesystem::path& name : {folder / "linked", folder / "other_name", folder / "owned"}) {
        std::ostringstream copied;
        copied << std::ifstream(name).rdbuf();
        EXPECT_EQ(copied.str(), stub.files["copy"]) << name;
    }
    EXPECT_EQ(std::filesystem::hard_link_count(linked), 2u);
    struct stat status;
    ASSERT_EQ(::stat(owned.c_str(), &status), 0);
    if (administrator) {
        EXPECT_EQ(status.st_uid, other_user);
        EXPECT_EQ(status.st_gid, other_user);
        EXPECT_EQ(status.st_mode & 07777, 0640u);
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 3);
    std::filesystem::remove_all(folder);
}

// A session ended by a signal while the copy is under way, in a process of its own as the end of the session is the
// end of the process, leaves the local file as it was, whether the copy went beside it or into it; and it is so
// before the program is killed, which may never end.
TEST_F(remote_connection, a_get_ended_by_a_signal_leaves_the_local_file_as_it_was)
{
    connect();
    stub.files["copy"] = std::string(50000, 'n');
    const std::filesystem::path folder = ::testing::TempDir() + "remote-ended-" + std::to_string(getpid());
    std::filesystem::create_directory(folder);
    const std::string alone = (folder / "alone").string(), linked = (folder / "linked").string();
    std::ofstream(alone) << "the user's own";
    std::ofstream(linked) << "the user's own";
    std::filesystem::create_hard_link(linked, folder / "other_name");
    for (const int ending : {SIGTERM, SIGHUP}) {
        for (const std::string& local : {alone, linked}) {
            SCOPED_TRACE(local + (ending == SIGTERM ? " SIGTERM" : " SIGHUP"));
            const pid_t child = ::fork();
            if (child == 0) {
                int reads = 0;
                stub.answer = [&](const std::string& body) -> std::optional<std::optional<std::string>> {
                    if (body.starts_with("vFile:pread:") && ++reads == 3)
                        std::raise(ending);
                    if (body == "k" || body.starts_with("vKill")) {
                        std::ostringstream held;
                        held << std::ifstream(local).rdbuf();
                        if (held.str() != "the user's own" ||
                            std::distance(std::filesystem::directory_iterator(folder), {}) != 3)
                            ::_exit(4);
                    }
                    return std::nullopt;
                };
                command("remote get copy " + local);
                ::_exit(3); // the copy was not cut short
            }
            int status = 0;
            ASSERT_EQ(::waitpid(child, &status, 0), child);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
            std::ostringstream kept;
            kept << std::ifstream(local).rdbuf();
            EXPECT_EQ(kept.str(), "the user's own");
            EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 3);
        }
    }
    std::filesystem::remove_all(folder);
}

// Another process that puts a file of its own where the copy is being written does not get it the local name.
TEST_F(remote_connection, a_get_puts_no_new_file_in_the_folder_for_another_to_replace_while_it_copies)
{
    connect();
    stub.files["copy"] = std::string(5000, 'n');
    const std::filesystem::path folder = ::testing::TempDir() + "remote-swap-" + std::to_string(getpid());
    std::filesystem::create_directory(folder);
    const std::string local = (folder / "local").string();
    std::ofstream(local) << "the user's own";
    const int probe = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (probe < 0) {
        std::filesystem::remove_all(folder);
        GTEST_SKIP() << "the file system of the temporary folder makes no file without a name";
    }
    ::close(probe);
    // What the folder holds at each read of the remote file, while the copy is under way.
    std::vector<std::string> seen;
    stub.answer = [&](const std::string& body) -> std::optional<std::optional<std::string>> {
        if (body.starts_with("vFile:pread:"))
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                seen.push_back(entry.path().filename().string());
        return std::nullopt;
    };
    EXPECT_EQ(command("remote get copy " + local), "");
    ASSERT_FALSE(seen.empty());
    EXPECT_TRUE(std::ranges::all_of(seen, [](const std::string& name) { return name == "local"; }));
    std::ostringstream fetched;
    fetched << std::ifstream(local).rdbuf();
    EXPECT_EQ(fetched.str(), std::string(5000, 'n'));
    std::filesystem::remove_all(folder);
}

// A stub that says it wrote more than it was sent has not stored the file.
TEST_F(remote_connection, put_refuses_a_write_larger_than_was_sent)
{
    connect();
    answer_by_prefix({{"vFile:pwrite:", "F10000"}});
    const std::string local = ::testing::TempDir() + "remote-put-" + std::to_string(getpid());
    {
        std::FILE* file = std::fopen(local.c_str(), "wb");
        std::fputs("abc", file);
        std::fclose(file);
    }
    EXPECT_EQ(command("remote put " + local + " copy"), "Remote I/O error: Invalid argument");
    std::remove(local.c_str());
}

// The program's own requests to the host: console output, a refused shell, an unknown call, and calls that touch
// no host file, whose parameters beyond those they take are passed over.
TEST_F(remote_connection, program_requests_host_io)
{
    connect();
    for (int i = 0; i < 4; i++)
        stub.memory[0x3000 + i] = static_cast<byte>("ab\ncd"[i]);
    stub.stops = {"Fwrite,1,3000,4", "Fsystem,5000/3",         "Ffoo,1",      "Fwrite,7,3000,4",
                  "Fread,1,0,-1",    "Fgettimeofday,4000,0,0", "Fisatty,1,0", "S05"};
    stub.received.clear();
    EXPECT_CONTAINS(command("continue"), "ab\nc");
    const std::vector<std::string> replies = sent({"F"});
    const std::vector<std::string> expected{"F4", "F-1,1", "F-1,58", "F-1,9", "F-1,9", "F0", "F1"};
    EXPECT_EQ(replies, expected);
    EXPECT_NE(stub.memory[0x4000] | stub.memory[0x4001] | stub.memory[0x4002] | stub.memory[0x4003], 0); // seconds
}

// A Ctrl-C that the stub has not answered yet interrupts the program's next request before the host is asked.
TEST_F(remote_connection, ctrl_c_before_a_host_request_interrupts_it)
{
    connect();
    answer_by_prefix({{"c", std::nullopt}});
    int silences = 0;
    stub.on_silence = [&] { return silences++ == 0 ? ctrl_c() : serial_timeout; };
    stub.stops = {"Fwrite,1,3000,4", "S02"};
    stub.received.clear();
    EXPECT_CONTAINS(command("continue"), "SIGINT");
    EXPECT_EQ(sent({"F"}), std::vector<std::string>{"F-1,4,C"});
}

TEST_F(remote_connection, trace_run_and_frame_selection)
{
    connect();
    command("break depth");
    command("break main");
    EXPECT_CONTAINS(command("trace *0x10000"), "Tracepoint 3 at 0x10000");
    stub.answer = [](const std::string& body) -> std::optional<std::optional<std::string>> {
        if (body == "QTinit" || body.starts_with("QTDP") || body.starts_with("QTBuffer:") || body == "QTStart" ||
            body == "QTStop")
            return "OK";
        if (body == "QTFrame:5")
            return "F05T03";
        return std::nullopt;
    };
    stub.received.clear();
    EXPECT_EQ(command("tstart"), "");
    const std::vector<std::string> started = sent({"QT", "qT"});
    const std::vector<std::string> expected{"QTinit", "QTDP:3:00010000:E:0:0", "QTStart"};
    EXPECT_EQ(std::vector(started.begin(), started.begin() + std::min<std::size_t>(started.size(), 2)),
              std::vector(expected.begin(), expected.begin() + 2));
    EXPECT_TRUE(std::ranges::find(started, "QTStart") != started.end());
    EXPECT_EQ(command("tstop"), "");
    EXPECT_CONTAINS(command("tfind 5"), "Found trace frame 5, tracepoint 3");
    EXPECT_EQ(remote_state.remote_traceframe_number, 5);
    stub.answer = [](const std::string& body) -> std::optional<std::optional<std::string>> {
        if (body == "QTFrame:ffffffff")
            return "F-1";
        return std::nullopt;
    };
    command("tfind none");
    EXPECT_TRUE(was_sent("QTFrame:ffffffff"));
}

// With a stub that keeps tracepoint sources: the location, the condition and every command line, a loop's body and
// its "end" included.
TEST_F(remote_connection, tracepoint_sources_travel_with_the_definition)
{
    answer_by_prefix({{"qSupported", "TracepointSource+;ConditionalTracepoints+"},
                      {"QT", "OK"},
                      {"qTStatus", ""}});
    connect();
    command("break depth");
    command("break main");
    command("trace *0x10000 if 1");
    const std::string script = ::testing::TempDir() + "actions-" + std::to_string(getpid());
    {
        std::FILE* file = std::fopen(script.c_str(), "w");
        std::fputs("actions 3\ncollect $regs\nwhile-stepping 2\ncollect $pc\nend\nend\n", file);
        std::fclose(file);
    }
    command("source " + script);
    std::remove(script.c_str());
    stub.received.clear();
    command("tstart");
    std::vector<std::pair<std::string, std::string>> sources;
    for (const std::string& body : sent({"QTDPsrc:"})) {
        // number:address:kind:start:length:hex
        std::vector<std::string_view> parts;
        std::string_view rest = std::string_view(body).substr(8);
        for (std::size_t colon; (colon = rest.find(':')) != std::string_view::npos; rest.remove_prefix(colon + 1))
            parts.push_back(rest.substr(0, colon));
        parts.push_back(rest);
        ASSERT_EQ(parts.size(), 6u) << body;
        EXPECT_EQ(parts[0], "3");
        const std::vector<byte> text = hex_to_bytes(parts[5], parts[5].size());
        sources.emplace_back(parts[2], std::string(text.begin(), text.end()));
    }
    const std::vector<std::pair<std::string, std::string>> expected{
        {"at", "*0x10000"},   {"cond", "1"}, {"cmd", "collect $regs"}, {"cmd", "while-stepping 2"},
        {"cmd", "collect $pc"}, {"cmd", "end"}};
    EXPECT_EQ(sources, expected);
}

} // namespace
} // namespace kiv

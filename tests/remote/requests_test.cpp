// The requests beyond memory and registers: named objects, search, flash, static markers, thread blocks, the agent,
// and the oldest thread queries, each through the stub of stub.h.
#include "remote/stub_session.h"

#include "common/options.h"
#include "remote/remote_internal.h"
#include "run/thread.h"
#include "target/agent.h"
#include "target/memory_regions.h"
#include "target/target.h"
#include "target/transfer.h"
#include "trace/tracepoint.h"
#include "ui/query.h"

namespace kiv {
namespace {

// Drives the debugger through target calls and console commands against a scripted stub, then
// checks both the results and the packets that were sent. Replies needed while connecting are set
// before connect(), and the record of received packets is cleared where only later traffic
// matters. What a reply teaches about packet support lasts into later requests, so several tests
// depend on the order of their steps. The helpers here view text as bytes, without copying it, and
// write thread numbers as the oldest queries carry them.
std::span<const byte> bytes_of(std::string_view text)
{
    return {reinterpret_cast<const byte*>(text.data()), text.size()};
}

TEST_F(remote_connection, object_writes_flash_and_memory_map)
{
    answer_by_prefix({
        {"qSupported", "qXfer:siginfo:write+;qXfer:memory-map:read+"},
        {"qXfer:siginfo:write::0:", "ff"}, // more than was sent
        {"qXfer:memory-map:read::0,",
         "l<memory-map><memory type=\"flash\" start=\"0x10000\" length=\"0x1000\">"
         "<property name=\"blocksize\">0x100</property></memory></memory-map>"},
        {"vFlashWrite:", "OK"},
        {"vFlashErase:", ""},
        {"vFlashDone", "OK"},
    });
    connect();
    stub.received.clear();

    // The stub claims ff, or 255 bytes, but the result is held to the 4 that were offered.
    EXPECT_EQ(target_write(&current_target, TARGET_OBJECT_SIGINFO, {}, bytes_of("a#b}"), 0), 4);
    // The literal is in two pieces because "b" is a hex digit and would otherwise become part of
    // the \x03 escape.
    EXPECT_TRUE(was_sent("qXfer:siginfo:write::0:a}\x03" "b}]"));

    // The count is of bytes before escaping: 3, although "$" travels as two.
    EXPECT_EQ(target_write(&current_target, TARGET_OBJECT_FLASH, {}, bytes_of("ab$"), 0x10000), 3);
    EXPECT_TRUE(was_sent("vFlashWrite:10000:ab}\x04"));

    const std::vector<mem_region> regions = target_memory_map();
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].lo, 0x10000u);

    // An empty reply means that the stub lacks the request; silence means that the request itself
    // failed. Each has its own message.
    const struct {
        bool silent;
        const char* message;
    } erases[] = {{false, "Remote target does not support flash erase"},
                  {true, "Error erasing flash with vFlashErase packet"}};
    for (const auto& erase : erases) {
        stub.swallow_all = erase.silent;
        try {
            target_flash_erase(0x10000, 0x100);
            ADD_FAILURE() << "no error for " << erase.message;
        } catch (const error_exception& failure) {
            EXPECT_EQ(failure.message, erase.message);
        }
        EXPECT_EQ(remote_timeout, 2); // the long wait of flash requests is undone
    }
    EXPECT_TRUE(was_sent("vFlashErase:00010000,00000100"));
    stub.swallow_all = false;
    // The stub must answer again before this call, which waits for the "OK" to vFlashDone.
    target_flash_done();
    EXPECT_TRUE(was_sent("vFlashDone"));
}

TEST_F(remote_connection, memory_search_by_the_stub_or_by_reading)
{
    connect();
    for (int i = 0; i < 4; i++)
        stub.memory[0x2004 + i] = static_cast<byte>(0xa0 + i);
    const byte pattern[] = {0xa1, 0xa2};
    // The bytes a1 a2 lie at 0x2005. A stub's answer of 2010 is still taken as given, since it is
    // within 0x2000 to 0x203f; 1000 is outside and gives status -1. The empty reply comes last
    // because the check after the loop looks at the support it leaves behind.
    const struct {
        const char* reply;
        int status;
        core_addr address;
    } cases[] = {{"1,2010", 1, 0x2010}, {"1,1000", -1, 0}, {"0", 0, 0}, {"", 1, 0x2005}};
    for (const auto& c : cases) {
        // Each case must start undecided: an empty reply to a packet already known to be supported
        // would be an error instead of a reason to read the memory.
        packet_row(PACKET_qSearch_memory).support = packet_support::unknown;
        answer_by_prefix({{"qSearch:memory:2000;40;", c.reply}});
        const memory_search_result found = target_search_memory(0x2000, 0x40, pattern);
        EXPECT_EQ(found.status, c.status) << c.reply;
        EXPECT_EQ(found.address, c.address) << c.reply;
    }
    // The stub does not search: the memory is read instead, and the stub is not asked again.
    EXPECT_EQ(packet_support_of(PACKET_qSearch_memory), packet_support::disabled);

    stub.received.clear();
    // The last case above left the packet disabled, and the bad reply would never be asked for
    // without this.
    packet_row(PACKET_qSearch_memory).support = packet_support::enabled;
    answer_by_prefix({{"qSearch:memory:", "2"}});
    EXPECT_CONTAINS(command("find /b 0x2000, +0x40, 0xa1"), "Unknown qSearch:memory reply: 2");
}

TEST_F(remote_connection, markers_thread_blocks_local_storage_and_agent)
{
    answer_by_prefix({
        {"qSupported", "QAgent+"},
        {"qTfSTM", "m10000:6162:78,10020:6364:"},
        {"qTsSTM", "l"},
        {"qTSTMat:10020", "m10020:6364:"},
        {"qTSTMat:", "l"},
        {"qGetTIBAddr:", "1234"},
        {"qGetTLSAddr:", ""},
        {"QAgent:1", "OK"},
    });
    connect();
    std::vector<static_tracepoint_marker> markers;
    // The two markers come in one batch, their names and extra data in hex: 6162 is "ab", with 78,
    // "x", as its extra data, and 6364 is "cd". An identifier selects by name; an empty one
    // selects both.
    current_target.to_static_markers_by_id("cd", markers);
    ASSERT_EQ(markers.size(), 1u);
    EXPECT_EQ(markers[0].address, 0x10020u);
    markers.clear();
    current_target.to_static_markers_by_id({}, markers);
    ASSERT_EQ(markers.size(), 2u);
    EXPECT_EQ(markers[0].extra_data, "x");
    static_tracepoint_marker marker;
    EXPECT_TRUE(current_target.to_static_marker_at(0x10020, marker));
    EXPECT_EQ(marker.marker_id, "cd");
    // An answer of "l" means that there is no marker at the address.
    EXPECT_FALSE(current_target.to_static_marker_at(0x10040, marker));

    EXPECT_EQ(current_target.to_thread_block_address(inferior_ptid), std::optional<core_addr>(0x1234));
    // The same call is made twice. The empty reply to the first disables qGetTLSAddr, so the
    // second fails with the general message; both carry the same error code.
    for (const char* expected :
         {"Remote target doesn't support qGetTLSAddr packet", "TLS not supported or disabled on this target"}) {
        try {
            top_target()->to_thread_local_storage_address(top_target(), inferior_ptid, 0x100, 8);
            ADD_FAILURE() << "no error";
        } catch (const error_exception& failure) {
            EXPECT_EQ(failure.message, expected);
            EXPECT_EQ(failure.code, error_code::tls_generic);
        }
    }

    EXPECT_TRUE(current_target.to_agent_available());
    EXPECT_EQ(command("set agent on"), "");
    EXPECT_TRUE(was_sent("QAgent:1"));
    EXPECT_TRUE(use_agent);
}

// Sixteen hex digits, padded with zeros: thread 5 ends in 05 after fourteen zeros.
std::string reference(int thread)
{
    return string_printf("%016x", thread);
}

TEST_F(remote_connection, thread_document_and_the_oldest_thread_queries)
{
    answer_by_prefix({
        {"qSupported", "qXfer:threads:read+"},
        {"qXfer:threads:read::0,",
         "l<threads><thread id=\"2\" core=\"1\">busy</thread><thread id=\"3\"></thread></threads>"},
    });
    connect();
    command("info threads");
    ASSERT_TRUE(find_thread_ptid({42000, 0, 2}));
    EXPECT_EQ(current_target.to_extra_thread_info(find_thread_ptid({42000, 0, 2})), "busy");
    EXPECT_EQ(target_core_of_thread({42000, 0, 2}), 1);
    // Thread 3 has no core attribute in the document, which gives -1.
    EXPECT_EQ(target_core_of_thread({42000, 0, 3}), -1);
}

TEST_F(remote_connection, oldest_thread_list_and_description)
{
    connect();
    const int size = get_remote_packet_size();
    // The batch asked for must fit in a packet at 16 digits a reference, less two references'
    // room: a size of 538 gives 33 - 2 = 31, and larger sizes stop at 32. The scripted qL prefix
    // contains this number, so it must agree with what the debugger computes.
    const int most = size <= 538 ? size / 16 - 2 : 32;
    // Two threads in one batch, which ends the list.
    answer_by_prefix({
        {"qfThreadInfo", ""},
        {"qL1" + string_printf("%02x", most) + reference(0), "qM021" + reference(0) + reference(5) + reference(6)},
        {"qThreadExtraInfo", ""},
        {"qP0000001f" + reference(5),
         "qQ0000000e" + reference(5) + "0000000201" + "1" + "0000000804" + "main" + "0000000403" + "run"},
        {"qP0000001f" + reference(6), "qQ00000002" + reference(6) + "0000000201" + "0"},
    });
    command("info threads");
    thread_record* five = find_thread_ptid({42000, 0, 5});
    ASSERT_TRUE(five);
    ASSERT_TRUE(find_thread_ptid({42000, 0, 6}));
    // After the reference, each field of a qQ reply is a tag of eight hex digits, a length of two
    // and the value: 00000008, 04, "main". Tag 8 supplies the name and tag 4 the state, while tag
    // 2 tells whether the thread exists.
    EXPECT_EQ(current_target.to_extra_thread_info(five), " Name: main, State: run ");
    EXPECT_EQ(current_target.to_extra_thread_info(find_thread_ptid({42000, 0, 6})), ""); // it does not exist
    // Neither newer query is tried again on this connection.
    stub.received.clear();
    current_target.to_extra_thread_info(five);
    EXPECT_FALSE(was_sent("qThreadExtraInfo,5"));

    // The mask announces only 0x40, but the field that follows has tag 2. The mismatch is printed,
    // not thrown, and the description stays empty.
    answer_by_prefix({{"qP", "qQ00000040" + reference(5) + "0000000201" + "1"}});
    EXPECT_EQ(current_target.to_extra_thread_info(five), "");
    EXPECT_CONTAINS(printed(), "ERROR RMT: threadinfo tag mismatch.");
}

// Ctrl-C while the program runs: the first asks the stub to stop it; a second, before the stop came, offers to
// give up the connection.
TEST_F(remote_connection, interrupt_then_give_up)
{
    connect();
    answer_by_prefix({{"c", std::nullopt}, {"C", std::nullopt}}); // the stop comes only when it is asked for
    int silences = 0;
    // The first silent read acts as a Ctrl-C and later ones time out, so exactly one interrupt
    // reaches the stub, which then reports signal 2.
    stub.on_silence = [&] { return silences++ == 0 ? ctrl_c() : serial_timeout; };
    stub.stops = {"S02"};
    EXPECT_CONTAINS(command("continue"), "Program received signal SIGINT");
    EXPECT_EQ(stub.interrupts, 1);

    stub.ignore_interrupt = true;
    stub.interrupts = 0;
    // The lambda below counts from zero, so the count of the first run must not carry over.
    silences = 0;
    stub.on_silence = [&] { return silences++ < 2 ? ctrl_c() : serial_timeout; };
    // Input is not from a terminal, so the question is answered "yes" at once.
    const std::string printed = command("continue");
    EXPECT_CONTAINS(printed, "Interrupted while waiting for the program.\nGive up (and stop debugging it)? ");
    EXPECT_CONTAINS(printed, "Quit");
    // Only the first Ctrl-C was sent on to the stub; the second raised the question instead.
    EXPECT_EQ(stub.interrupts, 1);
    EXPECT_FALSE(remote_state.desc);
}

TEST_F(remote_connection, non_stop_start_up)
{
    command("set non-stop on");
    answer_by_prefix({
        {"qSupported", "QNonStop+"},
        {"QNonStop:1", "OK"},
        {"qfThreadInfo", "m1,2"},
        {"qsThreadInfo", "l"},
        {"?", "T05thread:2;"},
        {"vStopped", "OK"},
        {"qC", "QC2"},
        {"QPassSignals:", "OK"},
    });
    EXPECT_EQ(connect(), "[New Thread 1]\n[New Thread 2]\n");
    ASSERT_TRUE(remote_state.desc);
    // The general thread is chosen before the description is read, and so is not chosen again.
    const std::vector<std::string> order = sent({"QNonStop", "?", "vStopped", "Hg", "qC"});
    // The packets are listed as they arrived, not in the order of the prefixes above. vStopped
    // follows "?" to ask for further stops, and its "OK" says there are none.
    const std::vector<std::string> expected{"Hg0", "QNonStop:1", "?", "vStopped", "qC"};
    EXPECT_EQ(order, expected);
    EXPECT_EQ(inferior_ptid.tid, 2);
    ASSERT_TRUE(find_thread_ptid({42000, 0, 1}));
    // Only thread 2 was named in the answer to "?", so thread 1 is not marked.
    EXPECT_TRUE(find_thread_ptid({42000, 0, 2})->stop_requested);
    EXPECT_FALSE(find_thread_ptid({42000, 0, 1})->stop_requested);
}

TEST_F(remote_connection, non_stop_needs_the_stub)
{
    command("set non-stop on");
    EXPECT_EQ(connect(), "Non-stop mode requested, but remote does not support non-stop");
    EXPECT_FALSE(remote_state.desc);
}

// All threads resume at once; another thread that stopped with a signal the program may have gets it now.
TEST_F(remote_connection, resume_hands_other_threads_their_signals)
{
    answer_by_prefix({{"vCont?", "vCont;c;C;s;S"}, {"qfThreadInfo", "m1,2"}, {"qsThreadInfo", "l"}, {"qC", "QC1"}});
    connect();
    // Listing the threads makes thread 2 known to the debugger, which the signal set below needs.
    command("info threads");
    ASSERT_TRUE(find_thread_ptid({42000, 0, 2}));
    command("handle SIGUSR1 nostop noprint pass");
    find_thread_ptid({42000, 0, 2})->stop_signal = KIV_SIGNAL_USR1;
    stub.received.clear();
    command("continue");
    // The action for thread 2 comes first, because a thread takes the leftmost action that matches
    // it; the bare "c" resumes the rest.
    EXPECT_EQ(sent({"vCont;"}), std::vector<std::string>{string_printf("vCont;C%02x:2;c", unsigned(KIV_SIGNAL_USR1))});
    // The signal is cleared once handed over, so that another resume does not deliver it again.
    EXPECT_EQ(find_thread_ptid({42000, 0, 2})->stop_signal, KIV_SIGNAL_0);
}

// A stub that never ends an object is refused before the debugger's memory fills with it.
TEST_F(remote_connection, endless_object_is_refused)
{
    // "m" says that more follows, and this stub never answers "l", so only the size limit ends the
    // reading.
    answer_by_prefix({{"qSupported", "qXfer:threads:read+"}, {"qXfer:threads:read:", "m" + std::string(4000, 'a')}});
    connect();
    stub.received.clear();
    EXPECT_CONTAINS(command("info threads"), "Remote object \"threads\" is larger than 16777216 bytes.");
}

} // namespace
} // namespace kiv

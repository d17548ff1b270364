// The grammar of replies, with no connection: stop replies, thread identifiers, reply classes, escapes.
#include "remote/packet_config.h"
#include "remote/protocol.h"
#include "remote/stop_reply.h"
#include "run/thread.h"
#include "support/debugger.h"

namespace kiv {
namespace {

// Gives literal reply strings to the protocol's parsers and formatters and compares what comes
// back, for stop replies down to the exact text of a refusal. No stub is connected. The test of
// thread identifiers and reply classes also changes shared state, the multiprocess flag and the
// packet support table, so its checks depend on their order.
class protocol_text : public debugger_test {};

TEST_F(protocol_text, stop_replies)
{
    const stop_reply t = parse_stop_reply_text("T0501:00000010;thread:p1a.1;core:3;");
    EXPECT_EQ(t.status.kind, TARGET_WAITKIND_STOPPED);
    EXPECT_EQ(t.status.signal, KIV_SIGNAL_TRAP);
    ASSERT_EQ(t.registers.size(), 1u);
    EXPECT_EQ(t.registers[0].regnum, 1);
    EXPECT_EQ(t.thread, (ptid{0x1a, 0, 1}));
    EXPECT_EQ(t.core, 3);
    EXPECT_TRUE(parse_stop_reply_text("T05watch:1000;").stopped_by_watchpoint);
    // An unknown key with a colon is passed over if it does not start with a hex digit; foo in the
    // table below starts with one and is refused.
    EXPECT_EQ(parse_stop_reply_text("T05xyz:bar;").status.kind, TARGET_WAITKIND_STOPPED);
    EXPECT_EQ(parse_stop_reply_text("W00;process:1f").thread, ptid_from_pid(0x1f));
    const stop_reply killed = parse_stop_reply_text("X09");
    EXPECT_EQ(killed.status.kind, TARGET_WAITKIND_SIGNALLED);
    EXPECT_EQ(killed.status.signal, KIV_SIGNAL_KILL);

    const std::pair<const char*, const char*> refused[] = {
        {"T05thread:1", "Remote register badly formatted: T05thread:1\nhere: "},
        {"T05zz;", "Malformed packet(a) (missing colon): zz;\nPacket: 'T05zz;'\n"},
        {"T05foo:bar;", "Malformed packet(b) (missing colon): foo:bar;\nPacket: 'T05foo:bar;'\n"},
        {"T05ffff:00;", "Remote sent bad register number 0xffff: 00;\nPacket: 'T05ffff:00;'\n"},
        {"W00;xyz", "unknown stop reply packet: W00;xyz"},
        {"T0", "Remote register badly formatted: T0\nhere: T0"},
        {"S0", "unknown stop reply packet: S0"},
    };
    for (const auto& [reply, message] : refused) {
        try {
            parse_stop_reply_text(reply);
            ADD_FAILURE() << reply;
        } catch (const error_exception& failure) {
            EXPECT_EQ(failure.message, message) << reply;
        }
    }
}

TEST_F(protocol_text, thread_identifiers_and_reply_classes)
{
    EXPECT_EQ(parse_thread_id("p1a.2"), (ptid{26, 0, 2}));
    // Without a "p" part the process is taken to be 42000, and a thread of -1 becomes tid 0.
    EXPECT_EQ(parse_thread_id("2"), (ptid{42000, 0, 2}));
    EXPECT_EQ(parse_thread_id("-1"), (ptid{42000, 0, 0}));
    EXPECT_THROW(parse_thread_id("p1a"), error_exception);
    remote_state.multiprocess = true;
    EXPECT_EQ(format_thread_id({0x1a, 0, -1}), "p1a.-1");
    remote_state.multiprocess = false;
    EXPECT_EQ(format_thread_id({0x1a, 0, 5}), "5");

    // An error is "E" with exactly two digits, or "E." with text; one digit or three make an
    // ordinary reply.
    const std::pair<const char*, packet_result> classes[] = {
        {"E01", packet_result::error}, {"E1", packet_result::ok},       {"E012", packet_result::ok},
        {"E.text", packet_result::error}, {"", packet_result::unknown}, {"OK", packet_result::ok},
    };
    for (const auto& [reply, expected] : classes)
        EXPECT_EQ(check_packet_reply(reply), expected) << reply;

    // Support starts out unknown again. An empty reply then disables vCont, while "OK" settles P
    // as supported, so that a later empty reply to P is a contradiction and throws.
    reset_packet_support();
    EXPECT_EQ(packet_ok("", PACKET_vCont), packet_result::unknown);
    EXPECT_TRUE(packet_disabled(PACKET_vCont));
    EXPECT_EQ(packet_ok("OK", PACKET_P), packet_result::ok);
    EXPECT_THROW(packet_ok("", PACKET_P), error_exception); // conflicting enabled responses
}

TEST_F(protocol_text, binary_escapes)
{
    const std::vector<byte> bytes{'#', '$', '}', '*', 'a'};
    std::size_t consumed = 0;
    // An escaped byte is sent as "}" and the byte xor 0x20: "#" is 0x23 and becomes 0x03. "*" goes
    // out as it is.
    EXPECT_EQ(escape_binary(bytes, 100, consumed), "}\x03}\x04}]*a");
    EXPECT_EQ(consumed, 5u);
    // The first pair takes two of the three places, and a pair is never split, so only one byte is
    // consumed.
    EXPECT_EQ(escape_binary(bytes, 3, consumed), "}\x03");
    EXPECT_EQ(consumed, 1u);
    EXPECT_EQ(unescape_binary("}\x03}\x04}]*a", 100), bytes);
    EXPECT_THROW(unescape_binary("ab}", 100), error_exception);
    EXPECT_EQ(unescape_binary("abcdef", 2).size(), 2u);
}

} // namespace
} // namespace kiv

// What the connection learns as it starts, and what the extended target sends to start a program.
#include "remote/stub_session.h"

#include "remote/protocol.h"
#include "symtab/objfile.h"
#include "symtab/section_offsets.h"
#include "symtab/symbol_file.h"
#include "target/target.h"

namespace kiv {
namespace {

// The names have to be registered before the connection is made, because they travel in its very
// first packet. A name given twice is offered once, in the place of its first registration: e500,
// altivec, e500 becomes "e500,altivec".
TEST_F(remote_connection, register_sets_the_debugger_reads_are_offered)
{
    for (const char* name : {"e500", "altivec", "e500"})
        register_remote_xml_support(name);
    connect();
    EXPECT_EQ(stub.received.at(0), "qSupported:multiprocess+;xmlRegisters=e500,altivec;qRelocInsn+");
}

TEST_F(remote_connection, extended_target_runs_the_named_program)
{
    // "W00" in answer to "?" reports a process that has exited, so the connection stands without a
    // program until vRun starts one.
    answer_by_prefix({
        {"qSupported", "QDisableRandomization+"},
        {"?", "W00"},
        {"QDisableRandomization:1", "OK"},
        {"vRun;", "S05"},
    });
    command("file " KIV_TEST_PROGRAMS "/stepping.clang-O0");
    EXPECT_EQ(command("target extended-remote stub:1"), "");
    ASSERT_TRUE(remote_state.desc); // connected, with no program yet
    command("set remote exec-file /bin/prog");
    // Drops the packets of the connection, so that the comparison below sees those of the run
    // alone.
    stub.received.clear();
    command("run a 'b c'");
    const std::vector<std::string> started = sent({"QDisableRandomization", "vRun", "R"});
    // The fields of vRun are hex text parted by semicolons: 2f62696e2f70726f67 is /bin/prog, 61 is
    // a, and 622063 is b c, which the quotes kept as one argument.
    const std::vector<std::string> expected{"QDisableRandomization:1", "vRun;2f62696e2f70726f67;61;622063"};
    EXPECT_EQ(started, expected);
}

// The stub answers vRun with an empty reply, which means unsupported. The message then depends on
// what the user asked for: a named exec-file is blamed first, and without one the argument x is.
// In the last case the bad reply to QDisableRandomization is what gets reported.
TEST_F(remote_connection, extended_run_refusals)
{
    const struct {
        const char* exec_file;
        const char* randomization_reply;
        const char* expected;
    } cases[] = {
        {"/bin/prog", "OK", "Remote target does not support \"set remote exec-file\""},
        {"", "OK", "Remote target does not support \"set args\" or run <ARGS>"},
        {"", "X", "Bogus QDisableRandomization reply from target: X"},
    };
    answer_by_prefix({{"qSupported", "QDisableRandomization+"}, {"?", "W00"}});
    command("file " KIV_TEST_PROGRAMS "/stepping.clang-O0");
    command("target extended-remote stub:1");
    for (const auto& c : cases) {
        answer_by_prefix({{"QDisableRandomization:", c.randomization_reply}});
        command(std::string("set remote exec-file ") + c.exec_file);
        EXPECT_CONTAINS(command("run x"), c.expected) << c.expected;
        EXPECT_TRUE(remote_state.desc); // the connection stays
    }
}

// TextSeg gives the address where the segment now lies, so the move is that address less the
// segment's base in the file, here 0x100000. Text and Data give the move itself, in hex. Each move
// is measured against the address before any connection, so the second case expects 0x200, not
// 0x100200: moves do not add up.
TEST_F(remote_connection, offsets_move_sections_or_segments)
{
    command("file " KIV_TEST_PROGRAMS "/stepping.clang-O0");
    const core_addr before = address_of("depth");
    const std::optional<file_segment_table> segments = get_file_segment_table(symfile_objfile()->oruk.get());
    ASSERT_TRUE(segments && !segments->segments.empty());
    const struct {
        std::string reply;
        core_addr moved;
        std::string warning;
    } cases[] = {
        {string_printf("TextSeg=%x;Foo=1", segments->segments[0].base + 0x100000), 0x100000,
         "unsupported offsets"},
        {"Text=200;Data=200;Bss=300", 0x200, "Target reported unsupported offsets: Text=200;Data=200;Bss=300"},
    };
    for (const auto& c : cases) {
        answer_by_prefix({{"qOffsets", c.reply}});
        EXPECT_CONTAINS(command("target remote stub:1"), c.warning);
        EXPECT_EQ(address_of("depth") - before, c.moved) << c.reply;
        command("disconnect");
    }
    // Text without Data is an error rather than a warning, and the connection is given up.
    answer_by_prefix({{"qOffsets", "Text=100"}});
    EXPECT_EQ(command("target remote stub:1"), "Malformed response to offset query, Text=100");
    EXPECT_FALSE(remote_state.desc);
}

} // namespace
} // namespace kiv

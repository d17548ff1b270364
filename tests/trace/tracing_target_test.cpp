// A trace run on a target that can trace, which only a test supplies: what is downloaded, what the target reports,
// and a trace file saved from its buffer and read back.
#include "arch/kivarch.h"
#include "breakpoint/command_lists.h"
#include "breakpoint/tracepoints.h"
#include "cli/script.h"
#include "support/debugger.h"
#include "target/target_vector.h"
#include "trace/actions.h"
#include "trace/trace_file.h"
#include "trace/tracepoint.h"

#include <cerrno>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace kiv {
namespace {

// Runs the debugger's trace commands against a target made of small callbacks, which note what
// they are sent in the one global board and answer from it. A test gives commands such as tstart,
// tstop and tsave, then compares the board, the replies or the saved file with what it expects. No
// tracepoint is really hit: add_frame puts encoded frames straight into the board's buffer, from
// which tsave fetches them through to_read_trace_buffer. The fixture must have pushed the target
// before a run starts, and a saved file is read back only after the target is taken off again.
struct tracing_board {
    // Holds only "init" and "regions", in the order in which those two callbacks ran.
    std::vector<std::string> calls;
    std::vector<encoded_actions> downloaded;
    std::vector<std::string> variables;
    // Set and cleared by the start and stop callbacks; the reported status and the permission to
    // download tracepoints both follow it.
    bool running = false;
    std::string notes;
    std::vector<byte> buffer;
    std::optional<ulongest> buffer_fails_at; // a read of the buffer from here on fails
} board;

// Writes the lowest SIZE bytes of VALUE, highest first: 0x19c in two bytes gives 01 9c. Higher
// bits are dropped, and a SIZE above 8 would shift by more than the value's width.
void append_big_endian(std::vector<byte>& out, ulongest value, int size)
{
    for (int shift = (size - 1) * 8; shift >= 0; shift -= 8)
        out.push_back(static_cast<byte>(value >> shift));
}

// One trace frame of tracepoint 1: four bytes of memory and a trace state variable.
void add_frame(core_addr address, std::uint32_t contents, int variable, longest value)
{
    // The blocks are gathered apart from the buffer because the frame's header, written first,
    // holds their total length. Here that is 15 bytes for 'M' and 13 for 'V', so 28, and 34 with
    // the header.
    std::vector<byte> blocks{'M'};
    append_big_endian(blocks, address, 8);
    append_big_endian(blocks, 4, 2);
    append_big_endian(blocks, contents, 4);
    blocks.push_back('V');
    append_big_endian(blocks, static_cast<ulongest>(variable), 4);
    append_big_endian(blocks, static_cast<ulongest>(value), 8);
    // The header is the tracepoint's number on the target in two bytes, then the length of the
    // blocks in four.
    append_big_endian(board.buffer, 1, 2);
    append_big_endian(board.buffer, blocks.size(), 4);
    board.buffer.insert(board.buffer.end(), blocks.begin(), blocks.end());
}

// Answers from the debugger's own tracepoints, not from what was downloaded, and encodes their
// actions afresh. An action list changed after tstart would therefore show here. Each tracepoint
// must have a location, as the first one is used unchecked.
int fetch_tracepoints(std::vector<uploaded_tp>& list)
{
    for (tracepoint* t : list_all_tracepoints()) {
        uploaded_tp record{.number = t->number_on_target,
                           .type = t->type,
                           .address = t->first_location()->address,
                           .enabled = t->is_enabled(),
                           .at_string = t->addr_string};
        const encoded_actions items = encode_tracepoint_actions(t, *t->first_location());
        record.actions = items.hit;
        record.step_actions = items.steps;
        list.push_back(std::move(record));
    }
    return static_cast<int>(list.size());
}

int fetch_trace_variables(std::vector<uploaded_tsv>& list)
{
    for (const tsv_s& variable : all_trace_state_variables())
        list.push_back({variable.name, variable.number, variable.initial_value, variable.builtin});
    return static_cast<int>(list.size());
}

target_vector tracing_target{
    .to_shortname = "tracing",
    .to_longname = "A target that traces",
    .to_doc = "For tests.",
    .to_stratum = process_stratum,
    .to_can_toggle_tracepoints = [] { return true; },
    .to_start_trace_setup = [] { board.calls.emplace_back("init"); },
    .to_send_tracepoint =
        [](bp_location* location) {
            // The cast is unchecked and relies on the location belonging to a tracepoint. Encoding
            // at this moment keeps the actions as they stood when the download took place.
            board.downloaded.push_back(encode_tracepoint_actions(static_cast<tracepoint*>(location->owner), *location));
        },
    .to_tracepoint_download_allowed = [] { return board.running; },
    .to_send_trace_variable =
        [](tsv_s* variable) {
            board.variables.push_back(string_printf("%s=%d", variable->name, variable->initial_value));
        },
    .to_send_readonly_regions = [] { board.calls.emplace_back("regions"); },
    .to_start_trace_run = [] { board.running = true; },
    .to_trace_run_status =
        [](trace_status& status) {
            // The figures are fixed and do not follow the buffer: two frames are reported however
            // many add_frame has put there. 250 free of 1000 bytes is what tstatus shows as 75%
            // full, and the start time in microseconds comes out as 1500000000.123456 seconds.
            status.running_known = true;
            status.running = board.running;
            status.stop_reason = board.running ? trace_stop_reason::unknown : trace_stop_reason::stop_command;
            status.frames = 2;
            status.buffer_size = 1000;
            status.buffer_free = 250;
            status.notes = board.notes;
            status.start_time = 1500000000123456;
            return 0;
        },
    .to_tracepoint_hit_status =
        [](breakpoint*, uploaded_tp* record) {
            // The record is optional, so a null one is passed over.
            if (record)
                record->hit_count = 2;
        },
    .to_stop_trace_run = [] { board.running = false; },
    .to_fetch_tracepoints = fetch_tracepoints,
    .to_fetch_trace_variables = fetch_trace_variables,
    .to_read_trace_buffer =
        [](std::span<byte> buffer, ulongest offset) {
            // Only the start of a read counts: with the limit at 2000, a read from 0 succeeds even
            // if it runs past 2000, while one from 2000 on gives -1.
            if (board.buffer_fails_at && offset >= *board.buffer_fails_at)
                return longest{-1};
            // 0 tells the end of the data, as distinct from -1 for a failure. The check also keeps
            // the subtraction below from wrapping.
            if (offset >= board.buffer.size())
                return longest{0};
            // The last read may be short: with 3400 bytes in the buffer, a read at 2000 gets at
            // most 1400.
            const std::size_t count = std::min(buffer.size(), board.buffer.size() - offset);
            std::copy_n(board.buffer.begin() + static_cast<std::ptrdiff_t>(offset), count, buffer.begin());
            return static_cast<longest>(count);
        },
    .to_trace_notes =
        [](std::optional<std::string_view>, std::optional<std::string_view> notes, std::optional<std::string_view>) {
            // Absent notes leave the earlier ones in place, while an empty text replaces them.
            if (notes)
                board.notes = *notes;
            return true;
        },
    .to_magic = target_magic,
};

// Each case runs in a process of its own, and cases run side by side: a file that a case writes is named for its
// process, so that another case's file of the same name cannot take its place between the writing and the reading.
struct scratch_file {
    explicit scratch_file(std::string_view name)
        : path(string_printf("%s%d-%s", testing::TempDir(), static_cast<int>(::getpid()), name))
    {}
    // A copy would unlink the same path when it ended, while the first object still needed the
    // file.
    scratch_file(const scratch_file&) = delete;
    scratch_file& operator=(const scratch_file&) = delete;
    // The constructor creates no file, so there may be nothing to remove; the result is not looked
    // at.
    ~scratch_file() { ::unlink(path.c_str()); }

    const std::string path;
};

class trace_run : public debugger_test {
protected:
    void SetUp() override
    {
        debugger_test::SetUp();
        command(string_printf("file %s/counting.clang-O0", KIV_TEST_PROGRAMS));
        add_target(&tracing_target);
        push_target(&tracing_target);
        // 412 is 0x19c, which the saved file must show in its line "R 19c".
        trace_register_block_size = 412;
    }

    // Replaces the whole action list of the tracepoint, which must exist already.
    static void give_actions(int number, std::vector<command_line> actions)
    {
        breakpoint_set_commands(find_tracepoint_by_number(number), std::move(actions));
    }

    // Gives the hexadecimal digits without the leading "0x", so a caller that wants a number must
    // parse them in base 16.
    std::string address_of(std::string_view variable)
    {
        return command(string_printf("output/x &%s", variable)).substr(2);
    }
};

TEST_F(trace_run, start_downloads_tracepoints_and_variables)
{
    command("trace f");
    command("tvariable $hits = 5");
    // No action names this variable, yet it must turn up among what is collected at a hit.
    command("set default-collect current");
    command_line stepping{.kind = control_kind::while_stepping, .line = "while-stepping 2"};
    stepping.body.push_back({.line = "collect i"});
    give_actions(1, {{.line = "collect total, $regs"}, std::move(stepping)});
    EXPECT_EQ(find_tracepoint_by_number(1)->step_count, 2);

    EXPECT_EQ(command("tstart first run"), "");
    EXPECT_EQ(board.calls, (std::vector<std::string>{"init", "regions"}));
    EXPECT_EQ(board.variables, std::vector<std::string>{"hits=5"});
    EXPECT_EQ(board.notes, "first run");
    EXPECT_EQ(find_tracepoint_by_number(1)->number_on_target, 1);
    ASSERT_EQ(board.downloaded.size(), 1u);
    // Both texts are brought to eight characters, so that std::min on them further down picks the
    // lower address.
    const std::string total = string_printf("%08s", address_of("total"));
    const std::string current = string_printf("%08s", address_of("current"));
    const std::vector<std::string>& hit = board.downloaded[0].hit;
    ASSERT_EQ(hit.size(), 2u);
    // The expected mask is built from the architecture's register count, so the test does not
    // spell it out.
    collection_list all_registers;
    for (int regnum = 0; regnum < kivarch_num_regs(get_current_arch()); ++regnum)
        all_registers.add_register(regnum);
    EXPECT_EQ(hit[0], all_registers.to_strings().front());
    // The two variables lie side by side, and are collected as one range.
    EXPECT_EQ(hit[1], string_printf("M-1,%s,8", std::min(total, current)));
    // The local lives at an offset from r31, so the step collects r31 and an expression.
    const std::vector<std::string>& steps = board.downloaded[0].steps;
    ASSERT_EQ(steps.size(), 2u);
    // One bit for each register: 1 << 31 is 0x80000000, register 31 alone.
    EXPECT_EQ(steps[0], "R80000000");
    // The first number is the length of the bytecode: 0xA, for the ten bytes written as twenty
    // digits.
    EXPECT_EQ(steps[1], "X0000000A,26001f22180222040c27"); // reg 31, const8 24, add, const8 4, trace, end

    const std::string status = command("tstatus");
    EXPECT_NE(status.find("Trace is running on the target.\nCollected 2 trace frames.\n"
                          "Trace buffer has 250 bytes of 1000 bytes free (75% full).\n"
                          "Trace will stop if KIV disconnects.\nTrace notes: first run.\n"
                          "Not looking at any trace frame.\nTrace started at 1500000000.123456 secs.\n"),
              std::string::npos)
        << status;
    EXPECT_EQ(command("tfind"), "May not look at trace frames while trace is running.");
    EXPECT_EQ(command("tstop"), "");
    EXPECT_NE(command("tstatus").find("Trace stopped by a tstop command.\n"), std::string::npos);

    // The step count is that of the list in place.
    give_actions(1, {{.line = "collect total"}});
    EXPECT_EQ(find_tracepoint_by_number(1)->step_count, 0);
}

TEST_F(trace_run, nothing_that_may_be_inserted_is_no_run)
{
    command("trace f");
    command("set may-insert-tracepoints off");
    // A tracepoint skipped for want of permission leaves nothing to download, which is an error
    // and starts no run. Further down, a disabled one brings only a warning and the run does
    // start.
    EXPECT_EQ(command("tstart"), "\nwarning: May not insert tracepoints, skipping tracepoint 1\n"
                                 "No tracepoints that may be downloaded, not starting trace");
    command("set may-insert-tracepoints on");
    command("disable 1");
    EXPECT_EQ(command("tstart"), "\nwarning: No tracepoints enabled\n");
    EXPECT_TRUE(board.running);
}

TEST_F(trace_run, saved_trace_data_reads_back_as_a_trace_file)
{
    command("trace f");
    command("tvariable $hits = 5");
    give_actions(1, {{.line = "collect total"}});
    command("tstart");
    // The frames differ in both values, 10 with 7 and 20 with 8, so that reading from the wrong
    // frame would show.
    add_frame(static_cast<core_addr>(std::stoul(address_of("total"), nullptr, 16)), 10, 1, 7);
    add_frame(static_cast<core_addr>(std::stoul(address_of("total"), nullptr, 16)), 20, 1, 8);
    command("tstop");
    const scratch_file trace_file("saved.tf");
    const std::string& path = trace_file.path;
    EXPECT_EQ(command("tsave " + path), "");

    std::ifstream saved(path, std::ios::binary);
    std::stringstream contents;
    contents << saved.rdbuf();
    const std::string file = contents.str();
    // The numbers are hexadecimal: fa is 250 and 3e8 is 1000, as the status callback gave them.
    // 68697473 is "hits", with number 1 and initial value 5.
    EXPECT_TRUE(file.starts_with("\x7fTRACE0\nR 19c\nstatus 0;tstop:0;tframes:2;tfree:fa;tsize:3e8\n"
                                 "tsv 1:5:0:68697473\ntp T1:"))
        << file;
    EXPECT_NE(file.find("\ntp V1:"), std::string::npos);
    // The last frame ends in the byte 8, so these four zeros are not part of it but close the
    // file.
    EXPECT_TRUE(file.ends_with(std::string(4, '\0')));

    // From here on the values must come from the file and not from the board.
    unpush_target(&tracing_target);
    const std::string opened = command("target tfile " + path);
    EXPECT_NE(opened.find("Assuming tracepoint 1 is same as target's tracepoint 1 at 0x"), std::string::npos) << opened;
    EXPECT_EQ(command("tfind start"), "Found trace frame 0, tracepoint 1\n");
    EXPECT_EQ(command("print total"), "$1 = 10\n");
    EXPECT_EQ(command("print $hits"), "$2 = 7\n");
    EXPECT_EQ(command("tfind"), "Found trace frame 1, tracepoint 1\n");
    // 20 + 8: memory and variable must both come from the second frame.
    EXPECT_EQ(command("print total + $hits"), "$3 = 28\n");
    EXPECT_EQ(command("tfind"), "No trace frame found\n");
}

// What a reader of the FIFO at PATH, opened before the writer and read once it is done, was sent. A trace file of a
// few frames fits in the FIFO's buffer, so the writer never waits for the reading.
class fifo_reader {
public:
    explicit fifo_reader(const std::string& path)
    {
        ::unlink(path.c_str());
        EXPECT_EQ(::mkfifo(path.c_str(), 0600), 0);
        // Without O_NONBLOCK, opening a FIFO for reading would wait for a writer, which comes only
        // later in this same thread.
        descriptor_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK);
        EXPECT_GE(descriptor_, 0);
    }
    ~fifo_reader() { ::close(descriptor_); }

    // Reading takes the bytes out of the FIFO, so a second call would give only what was sent
    // since. The loop ends at the end of the data and also on an error.
    std::string sent() const
    {
        std::string bytes;
        char buffer[4096];
        for (ssize_t got; (got = ::read(descriptor_, buffer, sizeof buffer)) > 0;)
            bytes.append(buffer, static_cast<std::size_t>(got));
        return bytes;
    }

private:
    int descriptor_ = -1;
};

std::string contents_of(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream contents;
    contents << file.rdbuf();
    return contents.str();
}

TEST_F(trace_run, a_fifo_that_another_reads_is_sent_the_file_and_one_that_fails_is_sent_nothing)
{
    board = {};
    command("trace f");
    give_actions(1, {{.line = "collect total"}});
    const auto total = static_cast<core_addr>(std::stoul(address_of("total"), nullptr, 16));
    command("tstart");
    // 100 frames of 34 bytes make 3400.
    for (std::uint32_t n = 0; n < 100; ++n)
        add_frame(total, n, 1, n);
    command("tstop");
    const scratch_file trace_file("saved.tf"), fifo_file("saved.fifo");
    const std::string &file = trace_file.path, &fifo = fifo_file.path;
    EXPECT_EQ(command("tsave " + file), "");
    ASSERT_GT(board.buffer.size(), 2000u); // more than one block of the buffer
    {
        // The braces matter: the reader must be closed before the next tsave, which expects a FIFO
        // that nobody reads. The FIFO itself stays, as the destructor only closes the descriptor.
        const fifo_reader reader(fifo);
        EXPECT_EQ(command("tsave " + fifo), "");
        EXPECT_EQ(reader.sent(), contents_of(file));
    }
    // Nobody reads it: refused at once.
    EXPECT_EQ(command("tsave " + fifo),
              string_printf("Unable to open file '%s' for saving trace data (No process reads this FIFO)", fifo));
    // A buffer that fails after its first block is found out before anything is sent.
    board.buffer_fails_at = 2000;
    {
        const fifo_reader reader(fifo);
        EXPECT_EQ(command("tsave " + fifo), "Failure to get requested trace buffer data");
        EXPECT_EQ(reader.sent(), "");
    }
    struct stat status;
    // The failed save must have neither removed the FIFO nor put a regular file in its place.
    ASSERT_EQ(::stat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
}

} // namespace
} // namespace kiv

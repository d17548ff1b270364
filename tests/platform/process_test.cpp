// Whole programs, run through the public header alone.
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <random>
#include <sstream>
#include <sys/time.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace kiv::platform {
namespace {

constexpr std::uint32_t trap_word = 0x7fe00008;
constexpr std::uint32_t event_signal = 1u << 20;

std::string program_file(std::string_view name)
{
    return KIV_TEST_PROGRAMS "/" + std::string(name);
}

// A file of this process's own, outside the folder of the programs, which other tests list while this one runs.
std::string scratch_file(std::string_view name)
{
    return testing::TempDir() + std::string(name) + "." + std::to_string(getpid());
}

// "/a/b/c" is "a:b/c".
std::string dos_path(std::string path)
{
    path.erase(0, 1);
    path[path.find('/')] = ':';
    return path;
}

std::string contents_of(const std::string& file)
{
    std::ostringstream text;
    text << std::ifstream(file, std::ios::binary).rdbuf();
    return text.str();
}

// Outside Wait the interrupts are ignored. Zero ends them.
void interrupt_every(int microseconds)
{
    std::signal(SIGINT, SIG_IGN);
    std::signal(SIGALRM, [](int) { std::raise(SIGINT); });
    const timeval period{.tv_usec = microseconds};
    const itimerval timer{period, period};
    setitimer(ITIMER_REAL, &timer, nullptr);
}

// A suspended process with a hook that notes what happens to it.
struct debugged {
    debugged(SegList* segments, std::string_view arguments, FileHandle* output = Output())
    {
        GetSegListInfoTags(segments, {{GSLI_ElfHandle, &elf}});
        task = CreateNewProcTags(
            {{NP_Seglist, segments}, {NP_Arguments, arguments}, {NP_Input, Input()}, {NP_Output, output}});
        SuspendTask(task, 0);
        AddDebugHook(task, &hook);
    }
    debugged(std::string_view name, std::string_view arguments)
        : debugged(LoadSeg(dos_path(program_file(name))), arguments)
    {}
    ~debugged()
    {
        AddDebugHook(task, nullptr);
        RemTask(task);
    }

    static int note(Hook* hook, Task*, const KernelDebugMessage* message)
    {
        auto& self = *static_cast<debugged*>(hook->data);
        if (message->type == DBHMT_PLANTEDSTORE) {
            self.planted_stores.push_back(*message->store);
            return self.takes_planted_stores;
        }
        if (message->type == DBHMT_EXCEPTION && !self.takes_exceptions)
            return 0;
        if (message->type == DBHMT_EXCEPTION)
            self.stop = *message->context;
        else
            self.return_code = message->return_code;
        Signal(self.debugger, event_signal);
        return 1;
    }

    std::uint32_t run()
    {
        RestartTask(task, 0);
        return Wait(event_signal | SIGBREAKF_CTRL_C);
    }

    std::string output_to_the_end()
    {
        testing::internal::CaptureStdout();
        run();
        return testing::internal::GetCapturedStdout();
    }

    Task* debugger = FindTask();
    Task* task;
    ElfHandle* elf = nullptr;
    Hook hook{note, nullptr, this};
    ExceptionContext stop;
    std::optional<std::int32_t> return_code;
    std::vector<PlantedStore> planted_stores;
    bool takes_planted_stores = true;
    bool takes_exceptions = true;
};

std::uint32_t word_at(std::uint32_t address)
{
    std::array<byte, 4> bytes{};
    EXPECT_EQ(ReadMemory(address, bytes), 4u);
    return load_u32(bytes.data(), byte_order::big);
}

TEST(process, stops_at_a_trap_steps_and_runs_to_its_end)
{
    for (const std::string_view name : {"recursion.clang-O0", "recursion.clang-O0-moved"}) {
        SCOPED_TRACE(name);
        debugged program(name, " \"6\" more");
        const auto text = GetSectionPlacement(program.elf, ".text");
        ASSERT_TRUE(text);
        EXPECT_EQ(text->loaded_address != text->linked_address, name.ends_with("moved"));

        // fib comes first in the section.
        const std::uint32_t fib = text->loaded_address;
        const std::uint32_t instruction = SwapPhysicalWord(GetPhysicalAddress(fib), trap_word);
        program.run();
        EXPECT_EQ(program.stop.trap_type, TRAP_PROGRAM);
        EXPECT_TRUE(program.stop.msr & MSR_TRAP);
        EXPECT_EQ(program.task->state, TS_SUSPENDED);

        ExceptionContext context;
        ASSERT_TRUE(ReadTaskContext(program.task, context));
        EXPECT_EQ(context.ip, fib);
        EXPECT_EQ(context.gpr[3], 6u);

        SwapPhysicalWord(fib, instruction);
        context.gpr[3] = 10;
        context.msr |= MSR_SINGLE_STEP;
        WriteTaskContext(program.task, context);
        program.run();
        EXPECT_EQ(program.stop.trap_type, TRAP_TRACE);
        EXPECT_EQ(program.stop.ip, fib + 4);

        program.stop.msr &= ~MSR_SINGLE_STEP;
        WriteTaskContext(program.task, program.stop);
        EXPECT_EQ(program.output_to_the_end(), "fib(6) = 55\n");
        EXPECT_EQ(program.return_code, 55);
        EXPECT_EQ(GetMemoryAttrs(fib, 0), MEMATTRF_NOT_MAPPED);
    }
}

TEST(process, computes_what_the_host_computes)
{
    const std::string expected = contents_of(program_file("workout.expected"));
    ASSERT_FALSE(expected.empty());
    for (const std::string build :
         {"clang-O0", "clang-O2", "clang-Os", "gcc-O0", "gcc-O2", "gcc-Os", "gcc-O2-moved", "clang-O2-moved"}) {
        debugged program("workout." + build, "");
        EXPECT_EQ(program.output_to_the_end(), expected) << build;
        EXPECT_EQ(program.return_code, 0) << build;
    }
}

TEST(process, faults_reach_the_hook_at_the_instruction)
{
    const struct {
        std::string_view argument;
        TrapType trap;
        std::uint32_t reason;
        std::uint32_t instruction, mask;
    } cases[] = {
        {"null", TRAP_DATA_STORAGE, 0, 0x90000000, 0xfc000000},     // stw
        {"code", TRAP_DATA_STORAGE, 0, 0x90000000, 0xfc000000},     // stw
        {"overflow", TRAP_DATA_STORAGE, 0, 0x94210000, 0xffff0000}, // stwu r1
        {"zero", TRAP_PROGRAM, MSR_ILLEGAL_INSTRUCTION, 0, ~0u},
        {"privileged", TRAP_PROGRAM, MSR_PRIVILEGED_INSTRUCTION, 0x7c6000a6, ~0u},
        {"call", TRAP_SYSTEM_CALL, 0, 0x44000002, ~0u},
        {"jump", TRAP_INSTRUCTION_STORAGE, 0, 0, 0},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.argument);
        debugged program("misbehave.clang-O0", each.argument);
        program.run();
        EXPECT_EQ(program.stop.trap_type, each.trap);
        EXPECT_EQ(program.stop.msr & 0xffff0000, each.reason);
        if (each.trap == TRAP_INSTRUCTION_STORAGE)
            EXPECT_EQ(program.stop.ip, 0x4000u);
        else
            EXPECT_EQ(word_at(program.stop.ip) & each.mask, each.instruction);

        // A fault happens again; a system call is over.
        program.run();
        EXPECT_EQ(program.return_code, each.trap == TRAP_SYSTEM_CALL ? std::optional(7) : std::nullopt);
    }
}

// The program's stores into a planted word reach the hook, byte by byte and whatever their values, and the word keeps
// its trap; a hook that does not take them has them made.
TEST(process, stores_into_a_planted_word_go_to_the_hook)
{
    for (const bool taken : {true, false}) {
        SCOPED_TRACE(taken);
        debugged program("planted_words.clang-O0", "");
        program.takes_planted_stores = taken;
        const auto placement = GetSectionPlacement(program.elf, ".rewritten");
        ASSERT_TRUE(placement);
        const std::uint32_t wx = placement->loaded_address;
        SwapPhysicalWord(wx, trap_word);
        AddPlantedWord(wx);
        AddPlantedWord(wx);

        program.run();
        ASSERT_EQ(program.planted_stores.size(), 1u);
        const PlantedStore& store = program.planted_stores[0];
        EXPECT_EQ(store.address, wx);
        EXPECT_EQ(store.stored, 0xf);
        EXPECT_EQ(load_u32(store.bytes.data(), byte_order::big), 0x3860012cu);
        EXPECT_EQ(word_at(wx + 4), 0x4e800020u);
        if (!taken) {
            EXPECT_EQ(word_at(wx), 0x3860012cu);
            continue;
        }
        EXPECT_EQ(word_at(wx), trap_word);
        EXPECT_EQ(program.stop.trap_type, TRAP_PROGRAM);
        EXPECT_EQ(program.stop.ip, wx);

        // Lifted, though planted twice, the word takes the program's stores again.
        RemPlantedWord(wx);
        program.planted_stores.clear();
        SwapPhysicalWord(wx, 0x3860012c);
        EXPECT_EQ(program.output_to_the_end(), "300 44 520 19660800\n");
        EXPECT_TRUE(program.planted_stores.empty());
    }
}

// A fault that no hook takes goes to the program's handler of its signal; a signal raised by the debugger runs the
// program's handler where it stands, which for a fault means that the fault comes again.
TEST(process, signals_reach_the_handlers_that_the_program_installed)
{
    {
        debugged program("signal_handlers.clang-O0", "");
        program.takes_exceptions = false;
        EXPECT_EQ(program.output_to_the_end(), "fault 11, others 0\n");
        EXPECT_EQ(program.return_code, 0);
    }

    // The program's own system call comes first; once handled, it is not made again.
    debugged program("signal_handlers.clang-O0", "");
    program.run();
    ASSERT_EQ(program.stop.trap_type, TRAP_SYSTEM_CALL);
    EXPECT_EQ(RaiseTaskSignal(program.task, 20), 1);
    program.run();
    ASSERT_EQ(program.stop.trap_type, TRAP_DATA_STORAGE);
    EXPECT_EQ(RaiseTaskSignal(program.task, 31), 0);
    EXPECT_EQ(RaiseTaskSignal(program.task, 99), 0);
    EXPECT_EQ(RaiseTaskSignal(program.task, 30), 1);
    program.run();
    EXPECT_EQ(program.stop.trap_type, TRAP_DATA_STORAGE);
    EXPECT_EQ(RaiseTaskSignal(program.task, 11), 1);
    EXPECT_EQ(program.output_to_the_end(), "fault 11, others 30\n");

    // A program without handlers is ended by the fault.
    debugged unhandled("misbehave.clang-O0", "null");
    unhandled.takes_exceptions = false;
    unhandled.run();
    EXPECT_EQ(unhandled.return_code, 20);
    EXPECT_EQ(RaiseTaskSignal(unhandled.task, 11), 0);
}

// Without a debugger, a signal that the program does not handle has the same default action as one that a debugger
// passes on: a fault ends the program, and its own system call, whose signal is ignored unless handled, is over.
TEST(process, an_unhandled_signal_has_its_default_action)
{
    const struct {
        std::string_view argument;
        std::int32_t return_code;
    } cases[] = {{"zero", 20}, {"jump", 20}, {"call", 7}};
    for (const auto& each : cases) {
        SCOPED_TRACE(each.argument);
        debugged program("misbehave.clang-O0", each.argument);
        program.takes_exceptions = false;
        program.run();
        EXPECT_EQ(program.return_code, std::optional(each.return_code));
    }
}

// A handler is called as if from the trampoline of the page of services, with the interrupted registers above its
// stack pointer, which is where a debugger finds them. Its return takes them back as they are there then.
TEST(process, a_handler_returns_to_the_registers_on_its_stack)
{
    debugged program("signal_handlers.clang-O0", "");
    program.run();
    ASSERT_EQ(program.stop.trap_type, TRAP_SYSTEM_CALL);
    ASSERT_EQ(RaiseTaskSignal(program.task, 20), 1);
    program.run();
    ASSERT_EQ(program.stop.trap_type, TRAP_DATA_STORAGE);
    const ExceptionContext interrupted = program.stop;

    ASSERT_EQ(RaiseTaskSignal(program.task, 30), 1);
    ExceptionContext handler;
    ASSERT_TRUE(ReadTaskContext(program.task, handler));
    const std::uint32_t frame = handler.gpr[1];
    EXPECT_EQ(frame % 16, 0u);
    EXPECT_EQ(handler.gpr[3], 30u);
    EXPECT_EQ(word_at(handler.lr), 0x380001d1u);     // li r0,0x1d1
    EXPECT_EQ(word_at(handler.lr + 4), 0x44000002u); // sc
    EXPECT_EQ(word_at(frame), interrupted.gpr[1]);
    EXPECT_EQ(word_at(frame + 16 + 8), interrupted.msr);
    EXPECT_EQ(word_at(frame + 16 + 12), interrupted.ip);
    for (int i = 0; i < 32; i++)
        EXPECT_EQ(word_at(frame + 16 + 16 + 4 * i), interrupted.gpr[i]) << i;
    EXPECT_EQ(word_at(frame + 16 + 156), interrupted.lr);

    std::array<byte, 4> changed;
    store_u32(changed.data(), byte_order::big, 0x1234);
    WriteMemory(frame + 16 + 16 + 4 * 14, changed);
    program.run();
    EXPECT_EQ(program.stop.trap_type, TRAP_DATA_STORAGE);
    EXPECT_EQ(program.stop.ip, interrupted.ip);
    EXPECT_EQ(program.stop.gpr[1], interrupted.gpr[1]);
    EXPECT_EQ(program.stop.gpr[14], 0x1234u);
}

// A signal that a debugger gives while it single-steps the program is that step: the program stops where the handler
// begins, none of whose instructions has run.
TEST(process, a_signal_given_in_a_single_step_is_the_step)
{
    debugged program("signal_handlers.clang-O0", "");
    program.run();
    ASSERT_EQ(program.stop.trap_type, TRAP_SYSTEM_CALL);
    ExceptionContext stepping = program.stop;
    stepping.msr |= MSR_SINGLE_STEP;
    WriteTaskContext(program.task, stepping);
    ASSERT_EQ(RaiseTaskSignal(program.task, 20), 1);
    ExceptionContext handler;
    ASSERT_TRUE(ReadTaskContext(program.task, handler));

    program.run();
    EXPECT_EQ(program.stop.trap_type, TRAP_TRACE);
    EXPECT_EQ(program.stop.ip, handler.ip);
    EXPECT_EQ(program.stop.gpr[1], handler.gpr[1]);
    EXPECT_EQ(program.stop.gpr[3], 20u);

    // The next step is the handler's first instruction.
    program.run();
    EXPECT_EQ(program.stop.trap_type, TRAP_TRACE);
    EXPECT_EQ(program.stop.ip, handler.ip + 4);
}

// The system and a debugger that reports exceptions as signals agree on each one's signal.
TEST(process, every_exception_has_its_signal)
{
    const struct {
        std::uint32_t trap, msr;
        int signal;
    } cases[] = {
        {TRAP_MACHINE_CHECK, 0, 11},
        {TRAP_DATA_STORAGE, 0, 11},
        {TRAP_INSTRUCTION_STORAGE, 0, 10},
        {TRAP_EXTERNAL_INTERRUPT, 0, 2},
        {TRAP_ALIGNMENT, 0, 10},
        {TRAP_PROGRAM, MSR_FLOAT_EXCEPTION | MSR_ILLEGAL_INSTRUCTION, 8},
        {TRAP_PROGRAM, MSR_ILLEGAL_INSTRUCTION, 4},
        {TRAP_PROGRAM, MSR_PRIVILEGED_INSTRUCTION, 4},
        {TRAP_PROGRAM, MSR_TRAP, 5},
        {TRAP_FLOAT_UNAVAILABLE, 0, 8},
        {TRAP_DECREMENTER, 0, 14},
        {TRAP_RESERVED_A, 0, 4},
        {TRAP_RESERVED_B, 0, 4},
        {TRAP_SYSTEM_CALL, 0, 20},
        {TRAP_TRACE, 0, 5},
        {TRAP_FLOAT_ASSIST, 0, 8},
        {0xf00, 0, 0},
        {TRAP_NONE, 0, 0},
    };
    for (const auto& each : cases)
        EXPECT_EQ(SignalOfException({.trap_type = each.trap, .msr = each.msr}), each.signal) << std::hex << each.trap;
}

// No program may handle SIGKILL or SIGSTOP, so the debugger cannot have a handler run for them either.
TEST(process, signals_that_cannot_be_caught)
{
    debugged program("uncatchable.clang-O0", "");
    program.takes_exceptions = false;
    EXPECT_EQ(program.output_to_the_end(), "2 refused\ncaught 0\n");
}

TEST(process, services_refuse_bad_streams_and_buffers)
{
    debugged program("misbehave.clang-O0", "services");
    EXPECT_EQ(program.output_to_the_end(), "");
    EXPECT_EQ(program.return_code, -4);
}

TEST(process, an_endless_loop_gives_way_to_an_interrupt)
{
    debugged program("misbehave.clang-O0", "spin");
    interrupt_every(20000);
    EXPECT_EQ(program.run(), SIGBREAKF_CTRL_C);
    EXPECT_EQ(SysBase().TaskReady, std::vector{program.task});
    interrupt_every(0);

    // One that comes between two waits is kept.
    HoldCtrlC(true);
    std::raise(SIGINT);
    EXPECT_EQ(program.run(), SIGBREAKF_CTRL_C);
    HoldCtrlC(false);
}

// Descriptor 0, which Input() stands for, is another file until the end of a test.
class standard_input {
public:
    explicit standard_input(int replacement) : saved_(dup(0))
    {
        dup2(replacement, 0);
        close(replacement);
    }
    ~standard_input()
    {
        dup2(saved_, 0);
        close(saved_);
    }
    standard_input(const standard_input&) = delete;
    standard_input& operator=(const standard_input&) = delete;

private:
    int saved_;
};

// "reading" reads no bytes, which it has at once; then it says "ready", reads a line and says what it read, until its
// input ends.
TEST(process, reads_a_pipe_as_it_fills_and_a_file)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    {
        const standard_input from_pipe(ends[0]);
        debugged program("reading.clang-O0", "");
        // Whenever the line comes, before the read or while Wait sleeps.
        std::thread writer([&] {
            [[maybe_unused]] const ssize_t written = ::write(ends[1], "one\n", 4);
            close(ends[1]);
        });
        EXPECT_EQ(program.output_to_the_end(), "asked for nothing: 0\nready\nread 4: one\nready\nend 0\n");
        writer.join();
    }

    const std::string file = scratch_file("input");
    std::ofstream(file) << "from a file\n";
    const standard_input from_file(::open(file.c_str(), O_RDONLY));
    debugged program("reading.clang-O0", "");
    EXPECT_EQ(program.output_to_the_end(), "asked for nothing: 0\nready\nread 12: from a file\nready\nend 0\n");
    std::remove(file.c_str());
}

// A Ctrl-C that comes before the process reads, or while it waits, ends Wait, and the process reads when it goes on.
TEST(process, an_interrupt_ends_the_wait_for_input)
{
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    const standard_input input(ends[0]);
    debugged program("reading.clang-O0", "");
    ExceptionContext context;
    ASSERT_TRUE(ReadTaskContext(program.task, context));
    const std::uint32_t read_service = context.gpr[5] + 24; // the third argument of _start is the page of services
    testing::internal::CaptureStdout();

    HoldCtrlC(true);
    std::raise(SIGINT);
    EXPECT_EQ(program.run(), SIGBREAKF_CTRL_C);
    HoldCtrlC(false);
    // Until the process waits at its read of a line, having read no bytes at once; then it waits there.
    const auto reads_a_line = [&] {
        return ReadTaskContext(program.task, context) && context.ip == read_service && context.gpr[5] == 63;
    };
    interrupt_every(20000);
    for (int interrupts = 0; interrupts < 1000 && !reads_a_line(); interrupts++)
        EXPECT_EQ(program.run(), SIGBREAKF_CTRL_C);
    EXPECT_TRUE(reads_a_line());
    EXPECT_EQ(program.run(), SIGBREAKF_CTRL_C);
    interrupt_every(0);
    EXPECT_TRUE(reads_a_line());
    EXPECT_EQ(SysBase().TaskWait.back(), program.task);

    ASSERT_EQ(::write(ends[1], "x\n", 2), 2);
    close(ends[1]);
    EXPECT_EQ(program.run(), event_signal);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "asked for nothing: 0\nready\nread 2: x\nready\nend 0\n");
}

// A terminal is read through its owner's reader. A Ctrl-C that empties the input after Wait has found some leaves the
// read with nothing, and so Wait ends rather than the read waiting for another line.
TEST(process, a_terminal_is_read_through_its_owners_reader)
{
    const int keyboard = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(keyboard, 0);
    ASSERT_EQ(grantpt(keyboard), 0);
    ASSERT_EQ(unlockpt(keyboard), 0);
    const standard_input input(::open(ptsname(keyboard), O_RDWR | O_NOCTTY));
    static int reads;
    reads = 0;
    SetConsoleReader([](int descriptor, std::span<char> buffer) -> std::ptrdiff_t {
        if (++reads == 1) {
            tcflush(descriptor, TCIFLUSH);
            std::raise(SIGINT);
        }
        pollfd polled{.fd = descriptor, .events = POLLIN};
        if (poll(&polled, 1, 0) != 1) {
            errno = EAGAIN;
            return -1;
        }
        return ::read(descriptor, buffer.data(), buffer.size());
    });
    debugged program("reading.clang-O0", "");
    testing::internal::CaptureStdout();

    ASSERT_EQ(::write(keyboard, "lost\n", 5), 5);
    EXPECT_EQ(program.run(), SIGBREAKF_CTRL_C);
    EXPECT_EQ(reads, 1);

    // The end of the input is a line of its own, and a read of nothing.
    ASSERT_EQ(::write(keyboard, "kept\n\004", 6), 6);
    EXPECT_EQ(program.run(), event_signal);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "asked for nothing: 0\nready\nread 5: kept\nready\nend 0\n");
    EXPECT_GE(reads, 3);
    SetConsoleReader(nullptr);
    close(keyboard);
}

class loader : public testing::Test {
protected:
    ~loader() override { std::remove(file_.c_str()); }

    SegList* load(const std::string& image)
    {
        std::ofstream(file_, std::ios::binary) << image;
        return LoadSeg(dos_path(file_));
    }

    const std::string file_ = scratch_file("damaged");
    const std::string sound_ = contents_of(program_file("recursion.gcc-O2-moved"));
};

TEST_F(loader, refuses_what_it_cannot_load)
{
    const auto changed = [&](std::size_t offset, std::string_view bytes) {
        return std::string(sound_).replace(offset, bytes.size(), bytes);
    };
    constexpr std::size_t code_segment = 52 + 2 * 32;
    for (const std::string& image : {
             std::string(), sound_.substr(0, 51), sound_.substr(0, sound_.size() / 2),
             changed(5, "\1"),                               // little-endian
             changed(17, "\1"),                              // an object file
             changed(19, "\3"),                              // another processor
             changed(code_segment + 4, "\xff\xff\xff\xf0"),  // contents beyond the end of the file
             changed(code_segment + 20, "\xff\xff\xff\xf0"), // as large as the address space
         })
        EXPECT_EQ(load(image), nullptr);
    EXPECT_EQ(LoadSeg("nowhere:at/all"), nullptr);
    EXPECT_EQ(LoadSeg(dos_path(KIV_TEST_PROGRAMS)), nullptr);

    // Only a program that can be moved fits in twice.
    std::vector<std::shared_ptr<SegList>> kept;
    const std::string fixed = dos_path(program_file("objects//recursion.clang-O0"));
    for (SegList* loaded : {LoadSeg(fixed), load(sound_), load(sound_)}) {
        EXPECT_NE(loaded, nullptr);
        kept.emplace_back(loaded, UnLoadSeg);
    }
    EXPECT_EQ(LoadSeg(fixed), nullptr);
}

TEST_F(loader, damaged_programs_harm_only_themselves)
{
    std::mt19937 random(1);
    int started = 0;
    for (int round = 0; round < 300; ++round) {
        // The headers are at the two ends of the file.
        std::string image = sound_;
        for (int i = 0; i < 8; ++i) {
            const std::size_t offset = random() % (round % 3 == 0 ? image.size() : round % 3 == 1 ? 600 : 1000);
            image[round % 3 == 2 ? image.size() - 1 - offset : offset] = static_cast<char>(random());
        }
        if (SegList* segments = load(image)) {
            debugged program(segments, "3", nullptr);
            interrupt_every(20000);
            program.run();
            ++started;
        }
        ASSERT_EQ(GetMemoryAttrs(0x60010000, 0), MEMATTRF_NOT_MAPPED);
    }
    interrupt_every(0);
    EXPECT_GT(started, 20);
    EXPECT_LT(started, 280);
}

} // namespace
} // namespace kiv::platform

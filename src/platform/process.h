// A running program: its processor, its stack, and the few services through which it reaches the host.
#pragma once

#include "platform/loader.h"
#include "platform/processor.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace kiv::platform {

// The signals that the system itself raises or judges, numbered as the program's library numbers them.
enum program_signal {
    sigint = 2,
    sigill = 4,
    sigtrap = 5,
    sigfpe = 8,
    sigkill = 9,
    sigbus = 10,
    sigsegv = 11,
    sigalrm = 14,
    sigurg = 16,
    sigstop = 17,
    sigtstp = 18,
    sigcont = 19,
    sigchld = 20,
    sigttin = 21,
    sigttou = 22,
    sigwinch = 28,
};

struct FileHandle {
    int descriptor;
};

class process {
public:
    using streams = std::array<FileHandle*, 3>;

    // A process that waits for input stays at its system call, and reads when it runs again.
    enum class outcome { interrupted, exception, finished, waiting_for_input };

    // Sets the program up to enter `int _start(const char* arguments, int length, const void* services)`. Answers
    // null when there is no room for its stack.
    static std::unique_ptr<process> create(SegList& program, std::string_view arguments, const streams& files);

    process(const process&) = delete;
    process& operator=(const process&) = delete;
    ~process();

    // Runs for a short while.
    outcome run();

    ExceptionContext& registers() { return processor_.registers; }

    // The registers as an exception handler sees them, with the reason for a program exception in the msr.
    ExceptionContext exception_context() const;

    // The descriptor that the process waits to read, after a run that ended waiting for input.
    int awaited_input() const { return awaited_input_; }

    std::int32_t return_code() const { return static_cast<std::int32_t>(processor_.registers.gpr[3]); }

    // Has the program's handler of the signal, numbered as the program's library numbers them, run next, as if called
    // from where the program stands; answers false for a signal that the program does not handle, or when its stack
    // has no room for the handler's frame, and the signal is left to its default action. Given while the program is
    // single-stepped, the signal is the step: the next run ends in a trace exception at the handler's first
    // instruction.
    bool deliver_signal(int number);

private:
    process(memory& space, address_range area, const streams& files);

    std::uint32_t service_page() const;
    void prepare_services();
    void prepare_entry(std::uint32_t entry_point, std::string_view arguments);
    outcome system_call();
    outcome finish_system_call();
    outcome transfer(bool writing);
    outcome read_stream(int descriptor, std::uint32_t address, std::uint32_t length);
    outcome set_signal_handler();
    // What each running handler interrupted, the latest last. A system call that was reported stays done.
    struct interrupted_state {
        ExceptionContext registers;
        std::uint32_t reported_call;
        std::uint32_t frame; // the stack pointer that the handler was given
    };
    // The record of the handler that is returning; end() when the return is of none.
    std::vector<interrupted_state>::iterator handler_returning();
    outcome return_from_handler(std::vector<interrupted_state>::iterator returning);

    static constexpr std::uint32_t signal_default = 0, signal_ignored = 1;

    memory& memory_;
    address_range area_; // the stack, and above it the page of services
    streams files_;
    processor processor_;
    std::uint32_t reported_call_ = 0;          // the address of an sc whose exception was the last one reported
    int awaited_input_ = -1;
    bool trace_pending_ = false;               // a single step has delivered a signal, and so is done
    std::array<std::uint32_t, 32> handlers_{}; // of each signal: an address, or signal_default or signal_ignored
    std::vector<interrupted_state> interrupted_;
};

} // namespace kiv::platform

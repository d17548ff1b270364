// A process's surroundings. Its services are stubs that execute sc; the address of the sc tells which was called.
#include "platform/process.h"

#include "platform/kernel.h"

#include "utility/byte_cursor.h"

#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace kiv::platform {

namespace {

using std::uint32_t;

constexpr uint32_t stacks_start = 0x7f000000;
constexpr uint32_t stack_size = 8 << 20;
constexpr uint32_t stack_alignment = 16;
constexpr uint32_t instructions_per_turn = 1 << 18;
constexpr uint32_t largest_transfer = 1 << 20;

// External interrupts, problem state, floating point, machine checks, translation, recoverable.
constexpr uint32_t user_msr = 0xf032;

// The page of services: the table that _start is given, then the stubs. A handler of a signal returns to the last,
// which also names its service in r0 ("li r0,0x1d1"), so that a debugger knows it by its code.
constexpr uint32_t write_stub = 16, read_stub = 24, signal_stub = 32, exit_stub = 40, handler_return = 48;
constexpr uint32_t handler_return_call = handler_return + 4;
constexpr uint32_t sc_instruction = 0x44000002, blr_instruction = 0x4e800020, li_r0_handler_return = 0x380001d1;

// No program may handle or ignore these.
bool may_be_caught(uint32_t number)
{
    return number != sigkill && number != sigstop;
}

// A handler runs below the interrupted frame, after room for that frame's red zone. Its caller's frame, where its
// stack pointer points, holds the back chain, the word where the handler saves its return address, and from 16 bytes
// up the registers that the signal interrupted, in the order of an exception context, which its return takes back.
constexpr uint32_t handler_frame_gap = 288;
constexpr uint32_t saved_registers_offset = 16, saved_registers_size = 432;
constexpr uint32_t handler_caller_frame_size = saved_registers_offset + saved_registers_size;
constexpr std::size_t most_handlers_interrupted = 64;

// Calls `visit` with each field of the context and its offset in the saved registers.
template <typename Context, typename Visit>
void for_each_saved_field(Context& context, Visit visit)
{
    uint32_t offset = 0;
    const auto field = [&](auto& value) {
        visit(value, offset);
        offset += sizeof value;
    };
    field(context.flags);
    field(context.trap_type);
    field(context.msr);
    field(context.ip);
    for (auto& each : context.gpr)
        field(each);
    for (auto* each : {&context.cr, &context.xer, &context.ctr, &context.lr, &context.dsisr, &context.dar})
        field(*each);
    for (auto& each : context.fpr)
        field(each);
    field(context.fpscr);
}

std::array<byte, saved_registers_size> saved_registers_of(const ExceptionContext& context)
{
    std::array<byte, saved_registers_size> bytes{};
    for_each_saved_field(context, [&](const auto& value, uint32_t offset) {
        store_unsigned(bytes.data() + offset, sizeof value, byte_order::big, value);
    });
    return bytes;
}

ExceptionContext registers_saved_in(std::span<const byte, saved_registers_size> bytes)
{
    ExceptionContext context;
    for_each_saved_field(context, [&]<typename Field>(Field& value, uint32_t offset) {
        value = static_cast<Field>(load_unsigned(bytes.data() + offset, sizeof value, byte_order::big));
    });
    return context;
}

// What the stream has now, without waiting for more; nothing when a read would wait. A terminal's reader never
// waits; any other stream is read only once it has something, or has ended. A read of no bytes waits for none.
std::optional<ssize_t> read_now(int descriptor, std::span<char> buffer)
{
    ssize_t got = -1;
    if (buffer.empty()) {
        got = ::read(descriptor, buffer.data(), 0);
    } else if (const ConsoleReader reader = console_reader(); reader && ::isatty(descriptor)) {
        got = reader(descriptor, buffer);
    } else {
        pollfd wanted{.fd = descriptor, .events = POLLIN};
        const int found = ::poll(&wanted, 1, 0);
        if (found == 0)
            return std::nullopt;
        got = found < 0 ? -1 : ::read(descriptor, buffer.data(), buffer.size());
    }
    if (got < 0 && (errno == EAGAIN || errno == EINTR))
        return std::nullopt;
    return got;
}

} // namespace

process::process(memory& space, address_range area, const streams& files)
    : memory_(space), area_(area), files_(files), processor_(space)
{}

process::~process()
{
    memory_.unmap(area_);
}

std::unique_ptr<process> process::create(SegList& program, std::string_view arguments, const streams& files)
{
    constexpr uint32_t area_size = stack_size + memory::page_size;
    const auto start = program.space.find_free(stacks_start, area_size);
    if (!start || arguments.size() > stack_size / 2)
        return nullptr;

    std::unique_ptr<process> created(new process(program.space, {*start, area_size}, files));
    created->prepare_services();
    created->prepare_entry(program.entry_point, arguments);
    return created;
}

uint32_t process::service_page() const
{
    return area_.start + stack_size;
}

void process::prepare_services()
{
    const uint32_t page = service_page();
    const uint32_t words[] = {page + write_stub,    page + read_stub, page + signal_stub, 0,
                              sc_instruction,       blr_instruction,  sc_instruction,     blr_instruction,
                              sc_instruction,       blr_instruction,  sc_instruction,     0,
                              li_r0_handler_return, sc_instruction};
    memory_.map({page, memory::page_size}, may_execute);
    byte* out = memory_.locate(page, may_read);
    for (const uint32_t word : words) {
        store_u32(out, byte_order::big, word);
        out += 4;
    }
}

// The argument string lies at the top of the stack, and under it a frame whose back chain is null.
void process::prepare_entry(uint32_t entry_point, std::string_view arguments)
{
    const auto length = static_cast<uint32_t>(arguments.size());
    const uint32_t text = (service_page() - length - 1) / stack_alignment * stack_alignment;
    memory_.map({area_.start, stack_size}, may_write);
    memory_.write(text, bytes_of(arguments));

    ExceptionContext& state = registers();
    state.msr = user_msr;
    state.ip = entry_point;
    state.lr = service_page() + exit_stub;
    state.gpr[1] = text - 2 * stack_alignment;
    state.gpr[3] = text;
    state.gpr[4] = length;
    state.gpr[5] = service_page();
}

ExceptionContext process::exception_context() const
{
    ExceptionContext context = processor_.registers;
    if (context.trap_type == TRAP_PROGRAM)
        context.msr |= processor_.program_exception_reason();
    return context;
}

process::outcome process::run()
{
    // A single step that has given the program a signal ends before the handler's first instruction.
    if (std::exchange(trace_pending_, false))
        return outcome::exception;

    // A system call of the program's own does nothing once it has been reported.
    if (const uint32_t call = std::exchange(reported_call_, 0); call && call == registers().ip)
        return finish_system_call();

    switch (processor_.run(instructions_per_turn)) {
    case TRAP_NONE: return outcome::interrupted;
    case TRAP_SYSTEM_CALL: return system_call();
    default: return outcome::exception;
    }
}

process::outcome process::system_call()
{
    switch (registers().ip - service_page()) {
    case write_stub: return transfer(true);
    case read_stub: return transfer(false);
    case signal_stub: return set_signal_handler();
    case exit_stub: return outcome::finished;
    case handler_return_call:
        if (const auto returning = handler_returning(); returning != interrupted_.end())
            return return_from_handler(returning);
        [[fallthrough]];
    default: reported_call_ = registers().ip; return outcome::exception;
    }
}

// A handler returns with the stack pointer that it was given, which tells whose record is to go back. Those after it
// were of handlers that jumped out, and are done with.
std::vector<process::interrupted_state>::iterator process::handler_returning()
{
    const uint32_t frame = registers().gpr[1];
    const auto newest = std::ranges::find(interrupted_.rbegin(), interrupted_.rend(), frame, &interrupted_state::frame);
    return newest == interrupted_.rend() ? interrupted_.end() : std::prev(newest.base());
}

// The registers go back as the stack holds them, which the handler, or a debugger, may have changed; the msr stays
// the system's, but for the single-step bit, with which the step ends where the program goes on.
process::outcome process::return_from_handler(std::vector<interrupted_state>::iterator returning)
{
    const interrupted_state interrupted = std::move(*returning);
    interrupted_.erase(returning, interrupted_.end());
    const bool stepping = registers().msr & MSR_SINGLE_STEP;

    ExceptionContext restored = interrupted.registers;
    std::array<byte, saved_registers_size> saved;
    if (memory_.read(interrupted.frame + saved_registers_offset, saved) == saved.size()) {
        const ExceptionContext changed = registers_saved_in(saved);
        restored.ip = changed.ip;
        restored.gpr = changed.gpr;
        restored.cr = changed.cr;
        restored.xer = changed.xer;
        restored.ctr = changed.ctr;
        restored.lr = changed.lr;
        restored.fpr = changed.fpr;
        restored.fpscr = changed.fpscr;
    }
    if (stepping)
        restored.msr |= MSR_SINGLE_STEP;
    restored.trap_type = stepping ? TRAP_TRACE : TRAP_NONE;
    registers() = restored;
    reported_call_ = interrupted.reported_call;
    return stepping ? outcome::exception : outcome::interrupted;
}

// Serves signal(number, handler), which answers the handler before, or -1 for a number that is no signal's or for a
// signal that cannot be caught.
process::outcome process::set_signal_handler()
{
    auto& gpr = registers().gpr;
    const uint32_t number = gpr[3];
    if (number == 0 || number >= handlers_.size() || !may_be_caught(number)) {
        gpr[3] = static_cast<uint32_t>(-1);
    } else {
        gpr[3] = std::exchange(handlers_[number], gpr[4]);
    }
    return finish_system_call();
}

bool process::deliver_signal(int number)
{
    if (number <= 0 || static_cast<std::size_t>(number) >= handlers_.size() || handlers_[number] == signal_default)
        return false;
    if (handlers_[number] == signal_ignored)
        return true;

    ExceptionContext& state = registers();
    const uint32_t sp = state.gpr[1];
    const uint32_t below = handler_frame_gap + handler_caller_frame_size;
    const uint32_t frame = (sp - below) / stack_alignment * stack_alignment;
    if (sp < area_.start + below || sp > service_page() ||
        memory_.accessible_length(frame, handler_caller_frame_size, may_write) != handler_caller_frame_size)
        return false; // no room left on the stack: the signal has its default action

    ExceptionContext interrupted = state;
    interrupted.msr &= ~MSR_SINGLE_STEP;
    interrupted.trap_type = TRAP_NONE;
    std::array<byte, handler_caller_frame_size> caller_frame{};
    store_u32(caller_frame.data(), byte_order::big, sp);
    std::ranges::copy(saved_registers_of(interrupted), caller_frame.begin() + saved_registers_offset);
    memory_.store(frame, caller_frame);

    // A handler that jumps out never returns to the frame that it interrupted.
    if (interrupted_.size() == most_handlers_interrupted)
        interrupted_.erase(interrupted_.begin());
    interrupted_.push_back({interrupted, std::exchange(reported_call_, 0), frame});

    state.gpr[1] = frame;
    state.gpr[3] = static_cast<uint32_t>(number);
    state.lr = service_page() + handler_return;
    state.ip = handlers_[number];
    trace_pending_ = state.msr & MSR_SINGLE_STEP;
    state.trap_type = trace_pending_ ? TRAP_TRACE : TRAP_NONE;
    return true;
}

process::outcome process::finish_system_call()
{
    ExceptionContext& state = registers();
    state.ip += 4;
    state.trap_type = state.msr & MSR_SINGLE_STEP ? TRAP_TRACE : TRAP_NONE;
    return state.trap_type == TRAP_TRACE ? outcome::exception : outcome::interrupted;
}

// Serves write(stream, buffer, length) and read(stream, buffer, length); -1 answers whatever is wrong.
process::outcome process::transfer(bool writing)
{
    auto& gpr = registers().gpr;
    const uint32_t stream = gpr[3], address = gpr[4], length = std::min(gpr[5], largest_transfer);
    if (stream >= files_.size() || !files_[stream] || static_cast<std::int32_t>(gpr[5]) < 0 ||
        memory_.accessible_length(address, length, writing ? may_read : may_write) != length) {
        gpr[3] = static_cast<uint32_t>(-1);
        return finish_system_call();
    }
    if (!writing)
        return read_stream(files_[stream]->descriptor, address, length);

    std::vector<byte> buffer(length);
    memory_.read(address, buffer);
    const ssize_t written = ::write(files_[stream]->descriptor, buffer.data(), length);
    // The process stays at its sc, and so asks again when it next runs.
    if (written < 0 && errno == EINTR)
        return outcome::interrupted;
    gpr[3] = static_cast<uint32_t>(written);
    return finish_system_call();
}

// The process stays at its sc until the stream has something for it.
process::outcome process::read_stream(int descriptor, uint32_t address, uint32_t length)
{
    std::vector<byte> buffer(length);
    const std::optional<ssize_t> got = read_now(descriptor, {reinterpret_cast<char*>(buffer.data()), buffer.size()});
    if (!got) {
        awaited_input_ = descriptor;
        return outcome::waiting_for_input;
    }
    memory_.store(address, std::span(buffer).first(static_cast<std::size_t>(std::max<ssize_t>(*got, 0))));
    registers().gpr[3] = static_cast<uint32_t>(*got);
    return finish_system_call();
}

} // namespace kiv::platform

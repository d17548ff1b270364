// An interpreter of the 32-bit PowerPC user instruction set.
#pragma once

#include "platform/instruction.h"
#include "platform/memory.h"
#include "platform/platform.h"

#include <cstdint>
#include <span>

namespace kiv::platform {

class processor {
public:
    explicit processor(memory& space) : memory_(space) {}

    // Executes up to `count` instructions and answers the exception that stopped it, if one did. A faulting
    // instruction has had no effect and `ip` is at it; after a trace exception `ip` is at the next one.
    TrapType run(std::uint32_t count);

    // The msr bits that say why the last program exception was raised.
    std::uint32_t program_exception_reason() const { return reason_; }

    ExceptionContext registers;

private:
    // Whatever returns bool answers false when it has raised an exception.
    bool raise(TrapType trap, std::uint32_t reason = 0);
    bool illegal() { return raise(TRAP_PROGRAM, MSR_ILLEGAL_INSTRUCTION); }
    bool privileged() { return raise(TRAP_PROGRAM, MSR_PRIVILEGED_INSTRUCTION); }

    bool execute(instruction op);
    bool execute_branch_unit(instruction op);
    bool execute_extended(instruction op);
    bool execute_arithmetic(instruction op);
    bool execute_storage(instruction op);
    bool move_from_special(instruction op);
    bool move_to_special(instruction op);
    bool trap_if(unsigned conditions, std::uint32_t left, std::uint32_t right);

    bool condition_bit(unsigned bit) const { return registers.cr >> (31 - bit) & 1; }
    bool branch_condition_holds(instruction op);
    void branch(instruction op, bool taken, std::uint32_t target);

    template <typename Integer>
    void compare(unsigned field, Integer left, Integer right);
    void record(std::uint32_t result);
    void set_carry(bool carry);
    void set_overflow(bool overflow);
    std::uint32_t carry() const;
    std::uint32_t add_carrying(std::uint32_t left, std::uint32_t right, std::uint32_t carry_in);
    std::uint32_t shift_right_algebraic(std::uint32_t value, unsigned count);
    bool finish_logical(instruction op, std::uint32_t result);

    std::uint32_t base_or_zero(instruction op) const { return op.a() ? registers.gpr[op.a()] : 0; }
    bool check_access(std::uint32_t address, std::size_t length, page_rights right);
    template <typename Word>
    bool load(std::uint32_t address, Word& value);
    template <typename Word>
    bool store(std::uint32_t address, Word value);
    template <typename Word, typename Register, typename Convert>
    bool load_register(std::uint32_t address, Register& target, Convert convert);
    bool load_or_store(unsigned kind, instruction op, std::uint32_t offset);
    bool load_string(unsigned first, std::uint32_t address, unsigned length);
    bool store_string(unsigned first, std::uint32_t address, unsigned length);
    bool store_conditional(instruction op, std::uint32_t address);
    bool store_bytes(std::uint32_t address, std::span<const byte> bytes);

    memory& memory_;
    std::uint32_t next_ip_ = 0;
    std::uint32_t reason_ = 0;
    std::uint64_t time_base_ = 0; // counts instructions, so that runs repeat exactly
    bool reserved_ = false;
    std::uint32_t reserved_address_ = 0;
};

} // namespace kiv::platform
